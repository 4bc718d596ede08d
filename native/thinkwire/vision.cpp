// SPDX-License-Identifier: MIT
// The agent's vision requests: a prompt and one picture sent without tools at temperature 0.0, first to
// the vision model and then to the chat model, through the agent's own client (so one endpoint and one
// key). The drawing's plan before the first modelling step and the inspector's verdict on the
// drawing-versus-model picture are built here from fixed texts; the agent's attributes and the module's
// picture encoder are read at call time, so a replaced client or encoder is the one used.
// A vision read-out is advice: a candidate that fails or says nothing is passed over, and no answer at
// all is an empty text, which the turn takes as "no read-out" rather than as its own failure.
#include <string>
#include <string_view>

#include "thinkwire/services.h"

namespace orvela::thinkwire {

namespace {

// The opening: the role, the rule against tool calls, and the marker of the task.
constexpr std::string_view kPlanHead =
    "Ты — главный инженер-конструктор САПР КОМПАС-3D. Внимательно изучи чертёж на изображении (НЕ вызывай инструменты, дай только точный инженерный разбор!).\n"
    "Задание пользователя: ";

// Then the marker of the drawing's tokens.
constexpr std::string_view kPlanTokensMarker =
    "\n"
    "Извлечённые метаданные/текст/токены: ";

// Then the marker of the drawing's own text.
constexpr std::string_view kPlanTextMarker =
    "\n"
    "Текст с чертежа (если есть): ";

// Last, after an empty line, the five points the read-out must answer.
constexpr std::string_view kPlanInstructions =
    "\n"
    "\n"
    "Ответь СТРОГО по 5 пунктам (ни одного размера, вида, скругления или отверстия с чертежа не пропусти!):\n"
    "1. ИНВЕНТАРИЗАЦИЯ ВСЕХ ВИДОВ И РАЗМЕРОВ:\n"
    "   - Перечисли все виды на чертеже (Главный вид, Вид слева/справа, Вид сверху, Разрез, Изометрия).\n"
    "   - Выпиши КАЖДОЕ число и символ (⌀, R, линейные размеры, толщины, глубины, смещения, фаски) и укажи, между какими именно выносными линиями или поверхностями стоит его стрелка. ОСОБОЕ ВНИМАНИЕ К ТОЛЩИНАМ на виде сбоку: 1.5 мм — это толщина пластины или выступ бобышки? Чему равна общая ширина 6.5 мм? Если 1.5 мм — пластина, то бобышка выступает на 6.5 - 1.5 = 5.0 мм.\n"
    "2. КЛАСС ДЕТАЛИ И ОПТИМАЛЬНАЯ СТРАТЕГИЯ ПОСТРОЕНИЯ:\n"
    "   - КЛАСС A (плоская или фигурная пластина, рычаг, маховик, кулачок, фланец с дугами и уступами): базовый 2D-контур одним чистым замкнутым эскизом `create_sketch` на `XOY` (`line` + `arc_center`/`arc_3points`), выдавить на толщину пластины (`extrude_sketch`), затем бобышки (`add_cylinder_3d`), отверстия (`cut_cylinder_3d`/`create_hole`) и скругления рёбер (`apply_fillet`). НИКОГДА не вырезай фигурный контур множеством `cut_box_3d`!\n"
    "   - КЛАСС B (тело вращения: вал, втулка, шкив с осью): `create_sketch` (половина сечения + `centerline`) -> `revolve_sketch`.\n"
    "   - КЛАСС C (3D-кронштейн, корпус или опора из блоков, стоек, пазов, арок, рёбер): `add_box_3d`, `place_box_relative`, `place_cylinder_relative`, `cut_arch_3d`, `add_rib_3d`, `extrude_world_profile`.\n"
    "   - КЛАСС D (ГОСТ или сложная 3D-геометрия): `create_gear_3d`, `create_spring_3d`, `create_pipe_3d`, `loft_sections`, `sweep_along_path`.\n"
    "3. ПРОВЕРКА РАЗМЕРНЫХ ЦЕПЕЙ И ТОЧНЫХ ТОЧЕК СТЫКА:\n"
    "   - Выбери простую систему координат: крайняя левая точка X=0 или центр главного отверстия (0,0), ось симметрии Y=0, основание Z=0, +Z вверх.\n"
    "   - Проверь все суммы по X, Y и Z (например, `15 + 18.5 + 15 = 48.5`), расстояния от края до центров отверстий, общую толщину = пластина + бобышка.\n"
    "   - Где дуга радиуса R встречает прямую `y = y0` (или `x = x0`), вычисли точные точки стыка по формуле `x = xc ± sqrt(R^2 - (y0 - yc)^2)` и задай дугу как `arc_3points(x1, y1, xm, ym, x2, y2)` (начало, вершина или середина дуги, конец — точки на дуге) вместо `arc_center` с `ccw`, чтобы контур был полностью замкнут и дуга никогда не повернула на 270° не в ту сторону.\n"
    "   - Проверь физическую согласованность: отверстия не выходят за край, бобышки соосны со своими отверстиями, стенка шире арки или отверстия в ней, скруглённый торец радиуса R имеет ширину 2*R.\n"
    "4. ПОШАГОВЫЙ ПЛАН ВЫЗОВОВ MCP (С КОНКРЕТНЫМИ ЧИСЛАМИ): точная последовательность вызовов инструментов, каждый вызов с именем и всеми аргументами, включая материал из основной надписи (если он указан), скругления и фаски.\n"
    "5. ПРОВЕРКА ПОКРЫТИЯ: подтверди, что каждый размер из пункта 1 использован в пункте 4 и что `bodies_count` будет равен 1.";

// First the inspector's role, the picture's halves and the plan's marker.
constexpr std::string_view kInspectorHead =
    "Ты — строгий независимый инженер ОТК (отдел технического контроля). Твоя задача — ЗАБРАКОВАТЬ 3D-модель при ЛЮБОМ отличии от чертежа!\n"
    "Посмотри на приложенное изображение:\n"
    "• СЛЕВА — исходный чертёж (ЭТАЛОН).\n"
    "• СПРАВА — построенная 3D-модель в КОМПАС-3D в 4 видах: Профиль XZ (X→, Z↑), Торец YZ (Y→, Z↑), Вид сверху XY (X→, Y↑), 3D Изометрия (Z↑).\n"
    "\n"
    "[СПЕЦИФИКАЦИЯ ЧЕРТЕЖА ИЗ ФАЗЫ 0]:\n"
    "";

// After the plan, the marker of the sizes the host reported.
constexpr std::string_view kInspectorSizesMarker =
    "\n"
    "\n"
    "[РЕАЛЬНЫЕ ГАБАРИТЫ И КООРДИНАТЫ В КОМПАС-3D]:\n"
    "";

// After the sizes, the five checks and the verdict format.
constexpr std::string_view kInspectorChecks =
    "\n"
    "\n"
    "Проверь КАЖДЫЙ пункт жёстко и честно (НЕ хвали модель!):\n"
    "1) `bodies_count == 1`? Нет ли отдельных либо лишних кусков, рогообразных шипов, ступенек либо случайных выступов?\n"
    "2) ГАБАРИТЫ X×Y×Z: совпадают ли точные общие размеры из заголовка справа с размерами чертежа слева (длина, ширина, толщина или высота)? Не спутаны ли толщина пластины и высота бобышки или выступа на виде сбоку?\n"
    "3) СИЛУЭТ И КОНТУР: повторяет ли форма на главном виде и виде сверху справа силуэт чертежа слева: дуги, уступы, скосы, скругления углов, симметрия, пазы, арки, рёбра?\n"
    "4) ОТВЕРСТИЯ, БОБЫШКИ И ВЫРЕЗЫ: все ли отверстия на месте (по расстояниям от краёв и между центрами), с верными диаметрами, сквозные, соосны ли бобышки с отверстиями?\n"
    "5) ВТОРИЧНЫЕ ЭЛЕМЕНТЫ: сделаны ли скругления углов (`apply_fillet`), фаски (`apply_chamfer`), пазы и рёбра жёсткости там, где они есть на чертеже?\n"
    "\n"
    "ФОРМАТ ОТВЕТА:\n"
    "- Если найдено ХОТЬ ОДНО расхождение — начни СТРОГО со строки `VERDICT: FAIL`, затем дай краткий нумерованный список дефектов и конкретную команду исправления (если базовый контур или толщина неверны — прямо скажи вызвать `reset_part` и построить единым замкнутым эскизом `create_sketch` + `extrude_sketch` или точными привязками с правильными числами!).\n"
    "- Пиши `VERDICT: PASS` ТОЛЬКО если силуэт, ВСЕ размеры X×Y×Z, толщины, дуги, отверстия, бобышки и скругления визуально и численно совпадают с чертежом!";

// How much of the drawing's own text, of the plan and of the four-view result the prompts quote.
constexpr int kPlanDrawingTextChars = 900;
constexpr int kInspectorQuoteChars = 2500;

py::str text(std::string_view s) { return py::str(s.data(), s.size()); }

// The first `n` characters (code points) of a text, as value[:n] gives them.
py::object first_chars(py::handle value, int n) {
  return value[py::slice(0, n, 1)];
}

py::object json_text(py::handle value) {
  return py::module_::import("json").attr("dumps")(value, py::arg("ensure_ascii") = false);
}

py::object join(std::initializer_list<py::object> parts) {
  py::list list;
  for (const auto& p : parts) list.append(p);
  return py::str("").attr("join")(list);
}

py::object encode_picture(py::handle path) {
  return py::module_::import("orvela.thinkwire").attr("_encode_image_data_url")(path);
}

}  // namespace

py::object call_vision_expert(py::object self, py::object prompt_text, py::object image_data_url) {
  py::list candidates;
  for (py::object name : {py::object(self.attr("vision_model")), py::object(self.attr("model"))}) {
    if (!candidates.contains(name)) candidates.append(name);
  }
  py::dict image_url;
  image_url["url"] = image_data_url;
  py::dict text_part, image_part;
  text_part["type"] = "text";
  text_part["text"] = prompt_text;
  image_part["type"] = "image_url";
  image_part["image_url"] = image_url;
  py::list content;
  content.append(text_part);
  content.append(image_part);
  py::dict message;
  message["role"] = "user";
  message["content"] = content;
  py::list messages;
  messages.append(message);

  for (py::handle candidate : candidates) {
    try {
      py::object reply = self.attr("client").attr("chat").attr("completions").attr("create")(
          py::arg("model") = candidate, py::arg("messages") = messages, py::arg("temperature") = 0.0);
      py::object said = reply.attr("choices")[py::int_(0)].attr("message").attr("content");
      if (said.is_none()) continue;
      py::object trimmed = said.attr("strip")();
      if (py::len(trimmed) > 0) return trimmed;
    } catch (py::error_already_set& e) {
      // A refused model, a network or server failure, a reply without choices: the next candidate.
      // An interrupt or an exit is the user's, not the model's, and goes on up.
      if (!e.matches(PyExc_Exception)) throw;
    }
  }
  return py::str("");
}

py::object run_blueprint_preanalysis(py::object self, py::object orig_img_path, py::object compact_meta,
                                     py::object user_prompt) {
  py::object data_url = encode_picture(orig_img_path);
  py::object tokens = compact_meta.attr("get")("extracted_tokens");
  if (!py::bool_(tokens)) tokens = py::dict();
  py::object pages = compact_meta.attr("get")("pages");
  py::object drawing_text = py::bool_(pages) ? pages[py::int_(0)].attr("get")("text", "")
                                             : compact_meta.attr("get")("ocr_text", "");
  py::object prompt = join({text(kPlanHead), py::str(user_prompt), text(kPlanTokensMarker), json_text(tokens),
                            text(kPlanTextMarker), first_chars(py::str(drawing_text), kPlanDrawingTextChars),
                            text(kPlanInstructions)});
  return self.attr("_call_vision_expert")(prompt, data_url);
}

py::object run_otk_visual_critique(py::object self, py::object comparison_img_path, py::object blueprint_spec,
                                   py::object quad_meta_text) {
  py::object data_url = encode_picture(comparison_img_path);
  if (!py::isinstance<py::str>(blueprint_spec) || !py::isinstance<py::str>(quad_meta_text)) {
    throw py::type_error("blueprint_spec и quad_meta_text должны быть строками");
  }
  py::object prompt = join({text(kInspectorHead), first_chars(blueprint_spec, kInspectorQuoteChars),
                            text(kInspectorSizesMarker), first_chars(quad_meta_text, kInspectorQuoteChars),
                            text(kInspectorChecks)});
  return self.attr("_call_vision_expert")(prompt, data_url);
}

}  // namespace orvela::thinkwire
