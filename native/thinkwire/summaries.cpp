// SPDX-License-Identifier: MIT
// format_tool_summary_ru: one Russian line per tool call, for the approval question, the command line's
// progress line and the panel's step cards. The values are shown as the model sent them, in Python's
// own text form (str(): 10 stays "10", 10.0 stays "10.0", null reads "None"), never rounded or checked.
// The line is built for every call the model makes, whatever it sent, before the tool has checked
// anything, so it is total: arguments that are not a dictionary read as an empty one, a value with
// nothing to count counts 0, and a value whose text form fails reads as its type's repr.
#include <cctype>
#include <functional>
#include <string>
#include <unordered_map>

#include "thinkwire/services.h"
#include "tooling/py_errors.h"
#include "tooling/pytool.h"

namespace orvela::thinkwire {

namespace {

// str() of a value as UTF-8; a lone surrogate (JSON can carry one) shows as its escape, and a value
// whose __str__ raises is shown by its type instead of ending the turn.
std::string text_form(py::handle value) {
  PyObject* text = PyObject_Str(value.ptr());
  if (text) {
    PyObject* bytes = PyUnicode_AsEncodedString(text, "utf-8", "backslashreplace");
    Py_DECREF(text);
    if (bytes) {
      std::string out(PyBytes_AS_STRING(bytes), static_cast<size_t>(PyBytes_GET_SIZE(bytes)));
      Py_DECREF(bytes);
      return out;
    }
  }
  PyErr_Clear();
  return "<" + std::string(Py_TYPE(value.ptr())->tp_name) + ">";
}

// bool(value); a value whose truth test fails is there and is something, so it reads as set (an interrupt
// or an exit request still passes through).
bool reads_set(py::handle value) {
  return orvela::pytool::value_or_on_error([&] { return orvela::pytool::py_truth(value); }, true);
}

// The call's arguments as the rows read them.
class Args {
 public:
  explicit Args(py::handle args) {
    if (py::isinstance<py::dict>(args)) d_ = py::reinterpret_borrow<py::dict>(args);
  }

  // The value under `key`; none when absent (a present null is None as well, but counts as present).
  py::object get(const char* key) const {
    PyObject* v = PyDict_GetItemString(d_.ptr(), key);
    return v ? py::reinterpret_borrow<py::object>(v) : py::object();
  }
  bool has(const char* key) const { return PyDict_GetItemString(d_.ptr(), key) != nullptr; }

  // A plain read: the value's text form, `fallback` when the key is absent.
  std::string text(const char* key, const std::string& fallback = "None") const {
    py::object v = get(key);
    return v ? text_form(v) : fallback;
  }
  // An or-read: the value when it is truthy, else `fallback`.
  std::string text_or(const char* key, const std::string& fallback) const {
    py::object v = get(key);
    return v && reads_set(v) ? text_form(v) : fallback;
  }
  bool flag(const char* key) const {
    py::object v = get(key);
    return v && reads_set(v);
  }
  // How many elements the value holds: items of a list, keys of an object, characters of a text; 0
  // for an absent key and for a value with no elements to count (null, a number, true or false).
  std::string count(const char* key) const {
    py::object v = get(key);
    if (!v || v.is_none() || PyBool_Check(v.ptr()) || PyNumber_Check(v.ptr())) return "0";
    const Py_ssize_t n = PyObject_Length(v.ptr());
    if (n < 0) {
      PyErr_Clear();
      return "0";
    }
    return std::to_string(n);
  }
  // The last component of the path under `key` (a Windows drive such as "C:" set aside first).
  std::string file_name(const char* key) const {
    std::string path = text(key, "");
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) path.erase(0, 2);
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
  }

 private:
  py::dict d_;
};

using Phrase = std::function<std::string(const Args&)>;

const std::unordered_map<std::string, Phrase>& phrase_table() {
  static const auto* table = new std::unordered_map<std::string, Phrase>{
      {"create_part", [](const Args& a) { return "Создать новую деталь «" + a.text("name", "Деталь") + "»"; }},
      {"create_assembly", [](const Args& a) { return "Создать сборку «" + a.text("name", "Сборка") + "»"; }},
      {"open_document", [](const Args& a) { return "Открыть файл " + a.file_name("file_path"); }},
      {"save_document",
       [](const Args& a) { return "Сохранить документ " + a.text_or("file_path", "(текущий файл)"); }},
      {"close_document", [](const Args&) { return std::string("Закрыть активный документ"); }},
      {"activate_document", [](const Args& a) { return "Переключить вкладку -> " + a.text("name_or_index"); }},
      {"create_sketch",
       [](const Args& a) {
         const std::string where = a.flag("face_selector") ? a.text("face_selector") : a.text("plane", "XOY");
         return "Создать эскиз на " + where + " (" + a.count("shapes") + " эл.)";
       }},
      {"edit_sketch",
       [](const Args& a) {
         return "Изменить эскиз " + a.text_or("sketch_name", "(последний)") + " [" + a.text("mode", "replace") + "]";
       }},
      {"edit_feature_params", [](const Args& a) { return "Изменить операцию «" + a.text("feature_name") + "»"; }},
      {"delete_feature", [](const Args& a) { return "Удалить из дерева «" + a.text("feature_name") + "»"; }},
      {"extrude_sketch", [](const Args& a) { return "Выдавить эскиз на " + a.text("depth") + " мм"; }},
      {"cut_extrude_sketch",
       [](const Args& a) {
         return a.flag("through_all") ? std::string("Вырезать эскиз (насквозь)")
                                      : "Вырезать эскиз (" + a.text("depth") + " мм)";
       }},
      {"revolve_sketch", [](const Args& a) { return "Вращение эскиза на " + a.text("angle_deg", "360") + "°"; }},
      {"add_box_3d",
       [](const Args& a) {
         return "Добавить 3D-блок " + a.text("dx") + "×" + a.text("dy") + "×" + a.text("dz") + " мм в (" +
                a.text("x") + "," + a.text("y") + "," + a.text("z") + ")";
       }},
      {"cut_box_3d",
       [](const Args& a) {
         return "Вырезать 3D-блок " + a.text("dx") + "×" + a.text("dy") + "×" + a.text("dz") + " мм в (" +
                a.text("x") + "," + a.text("y") + "," + a.text("z") + ")";
       }},
      {"add_cylinder_3d",
       [](const Args& a) {
         return "Добавить цилиндр ⌀" + a.text("diameter") + " L=" + a.text("length") + " по оси " +
                a.text("axis", "Z");
       }},
      {"cut_cylinder_3d",
       [](const Args& a) { return "Вырезать цилиндр ⌀" + a.text("diameter") + " по оси " + a.text("axis", "Z"); }},
      {"place_box_relative",
       [](const Args& a) {
         return std::string(a.flag("cut") ? "Вырезать" : "Поставить") + " блок " + a.text("dx") + "×" + a.text("dy") +
                "×" + a.text("dz") + " относительно «" + a.text("ref", "model") + "»";
       }},
      {"place_cylinder_relative",
       [](const Args& a) {
         return std::string(a.flag("cut") ? "Вырезать" : "Поставить") + " цилиндр ⌀" + a.text("diameter") + " по " +
                a.text("axis", "Z") + " отн. «" + a.text("ref", "model") + "»";
       }},
      {"cut_arch_3d",
       [](const Args& a) {
         return "Арочный проём R" + a.text("radius") + " + ноги " + a.text("leg_height", "0") + " мм по " +
                a.text("axis", "Y") + " отн. «" + a.text("ref", "model") + "»";
       }},
      {"add_rib_3d",
       [](const Args& a) {
         return "Ребро жёсткости " + a.text("thickness") + "×" + a.text("run") + "×" + a.text("rise") + " к " +
                a.text("side", "-X") + " «" + a.text("ref", "model") + "»";
       }},
      {"list_feature_layout", [](const Args&) { return std::string("Проверить карту координат элементов"); }},
      {"reset_part", [](const Args&) { return std::string("Очистить деталь для перестроения с нуля"); }},
      {"create_spiral_3d",
       [](const Args& a) { return "3D-спираль ⌀" + a.text("diameter") + " × " + a.text("turns") + " вит."; }},
      {"create_curve_3d",
       [](const Args& a) {
         return "3D-" + a.text("curve_type", "spline") + " (" + a.count("points") + " точек)";
       }},
      {"loft_sections",
       [](const Args& a) {
         return std::string(a.flag("cut") ? "Вырез по сечениям (Loft)" : "Построение по сечениям (Loft)");
       }},
      {"sweep_along_path",
       [](const Args& a) {
         return std::string(a.flag("cut") ? "Вырез по траектории " : "Протяжка по траектории ") + a.text("path_name");
       }},
      {"apply_draft", [](const Args& a) { return "Уклон граней " + a.text("angle_deg") + "°"; }},
      {"create_gear_3d",
       [](const Args& a) {
         return "Шестерня ГОСТ m=" + a.text("module") + " z=" + a.text("teeth") + " b=" + a.text("width") + " мм";
       }},
      {"create_spring_3d",
       [](const Args& a) {
         return "3D-пружина D=" + a.text("diameter") + " d=" + a.text("wire_diameter") + " (" + a.text("turns") +
                " вит.)";
       }},
      {"create_physical_thread_3d",
       [](const Args& a) {
         return "Физическая 3D-резьба M" + a.text("diameter") + "×" + a.text("pitch") + " L=" + a.text("length");
       }},
      {"create_pipe_3d",
       [](const Args& a) {
         return "3D-труба ⌀" + a.text("outer_diameter") + " (" + a.count("points") + " точек)";
       }},
      {"create_keyway_3d",
       [](const Args& a) {
         return "Шпоночный паз ГОСТ (d=" + a.text("shaft_diameter") + ", " + a.text("kind", "hub") + ")";
       }},
      {"extrude_world_profile",
       [](const Args& a) {
         return std::string(a.flag("cut") ? "Вырез" : "Выдавливание") + " профиля в плоскости " +
                a.text("plane_axis") + "=" + a.text("plane_coord") + " на " + a.text("extent") + " мм";
       }},
      {"create_hole",
       [](const Args& a) {
         return "Отверстие ⌀" + a.text("diameter") + " в (" + a.text("x", "0") + ", " + a.text("y", "0") + ")";
       }},
      {"apply_fillet", [](const Args& a) { return "Скругление R" + a.text("radius") + " мм"; }},
      {"apply_chamfer", [](const Args& a) { return "Фаска " + a.text("distance1") + " мм"; }},
      {"add_thread", [](const Args& a) { return "Резьба шаг " + a.text_or("pitch", "авто"); }},
      {"apply_shell", [](const Args& a) { return "Оболочка толщина " + a.text("thickness") + " мм"; }},
      {"circular_pattern",
       [](const Args& a) {
         return "Круговой массив ×" + a.text("count") + " вокруг " + a.text("axis", "OZ");
       }},
      {"linear_pattern",
       [](const Args& a) { return "Линейный массив " + a.text("count1") + "×" + a.text("count2", "1"); }},
      {"set_variable",
       [](const Args& a) {
         const std::string value = a.flag("expression") ? a.text("expression") : a.text("value");
         return "Переменная " + a.text("name") + " = " + value;
       }},
      {"set_material",
       [](const Args& a) {
         return "Материал «" + a.text("material_name") + "» (" + a.text("density_g_cm3") + " г/см³)";
       }},
      {"add_assembly_component", [](const Args& a) { return "Вставить в сборку " + a.file_name("file_path"); }},
      {"add_assembly_mate",
       [](const Args& a) {
         return "Сопряжение " + a.text("mate_type") + " между комп. #" + a.text("component1_index") + " и #" +
                a.text("component2_index");
       }},
      {"search_kompas_sdk",
       [](const Args& a) {
         return "Поиск по KOMPAS SDK/справке: «" + a.text("query", "") + "» (" + a.text("source", "all") + ")";
       }},
      {"inspect_sdk_interface",
       [](const Args& a) { return "Методы интерфейса SDK «" + a.text("interface_name", "") + "»"; }},
      {"get_kompas_help_article",
       [](const Args& a) { return "Статья справки КОМПАС-3D: «" + a.text("page_or_query", "") + "»"; }},
      {"zoom_drawing_region",
       [](const Args& a) {
         return "Увеличить участок чертежа [" + a.text("x1_pct") + ".." + a.text("x2_pct") + "%]";
       }},
  };
  return *table;
}

}  // namespace

py::object format_tool_summary_ru(py::object tool_name, py::object args) {
  // A name that is not text matches no row; it is shown as the text it reads as.
  if (!py::isinstance<py::str>(tool_name)) return py::str(text_form(tool_name));
  const auto& table = phrase_table();
  const auto row = table.find(text_form(tool_name));
  if (row == table.end()) return tool_name;
  return py::str(row->second(Args(args)));
}

}  // namespace orvela::thinkwire
