// SPDX-License-Identifier: MIT
// The picture side of the step loop: the latest picture any tool returned, the queue of the four
// picture-making tools' pictures, the feedback after each reply's calls (the current render, or after a
// four-view sheet the drawing-versus-model comparison judged by the inspector, with at most two
// correction rounds) and the one reminder of the four-view check in a drawing task. A model that builds
// from a drawing sees nothing of what it built unless it is shown here.
#include "thinkwire/agent.h"
#include "thinkwire/turn_state.h"
#include "tooling/py_errors.h"
#include "tooling/pytool.h"

namespace orvela::thinkwire {

namespace {

// Each tool result passes through after_tool_result, which updates the turn state: the four-view
// flag, the original drawing's path and data URL, the latest picture and the queue. Later
// end_of_step_feedback reads the back of that queue, without emptying it, and appends at most one
// user message. A picture of another tool gives a plain render message; a four-view sheet gives a
// comparison and then either a demand for corrections or a request for a self-check. reminder_due
// reads the same four-view flag, so a sheet recorded earlier suppresses the reminder.
const char* const kQuadTool = "render_quad_view_preview";
const char* const kPictureTools[] = {"render_quad_view_preview", "render_model_preview", "analyze_drawing",
                                     "zoom_drawing_region"};

// The type check comes first, so None or any other non-text value is simply no match.
bool is_name(const py::object& v, const char* name) { return PyUnicode_Check(v.ptr()) && v.equal(py::str(name)); }

py::dict text_part(py::object text) {
  py::dict d;
  d["type"] = "text";
  d["text"] = text;
  return d;
}

py::dict image_part(py::object url) {
  py::dict u;
  u["url"] = url;
  py::dict d;
  d["type"] = "image_url";
  d["image_url"] = u;
  return d;
}

void append_user(TurnState& st, py::object content) {
  py::dict m;
  m["role"] = "user";
  m["content"] = content;
  st.messages.append(m);
}

// Null is tested first because is_none and py_truth need a real object; None, an empty text and an
// empty list all count as not filled.
bool filled(const py::object& v) { return v && !v.is_none() && pytool::py_truth(v); }

// The image_path of the four-view result text, or the empty text.
py::object quad_image_path(const py::object& result_text) {
  try {
    py::object obj = py::module_::import("json").attr("loads")(result_text);
    // Valid JSON that is no object, such as a list, ends like unreadable JSON: the empty text
    // makes the caller skip the comparison and leaves the step running.
    if (!PyDict_Check(obj.ptr())) return py::str("");
    py::object path = obj.attr("get")("image_path");
    return filled(path) ? py::object(py::str(path)) : py::object(py::str(""));
  } catch (py::error_already_set& e) {
    if (!orvela::pytool::ordinary_error(e)) throw;
    return py::str("");
  }
}

}  // namespace

void thought(TurnState& st, const py::object& text) {
  if (given(st.cb.on_thought)) st.cb.on_thought(text);
}

void after_tool_result(TurnState& st, const py::object& tool_name, const py::object& result_text,
                       const py::object& pictures) {
  if (is_name(tool_name, kQuadTool)) {
    // Set from the tool name alone; neither the result text nor the pictures are consulted.
    st.quad_preview_done = true;
  } else if (is_name(tool_name, "analyze_drawing") && !filled(st.orig_drawing_img_path)) {
    // A drawing read by the tool gives the drawing picture the later comparisons need; what cannot
    // be read here changes nothing, and a failed encoding leaves the path without its data URL.
    try {
      py::object obj = py::module_::import("json").attr("loads")(result_text);
      // A JSON list or number has no get; the AttributeError this raises is caught below like a
      // parse error.
      py::object imgs = obj.attr("get")("rendered_images");
      if (filled(imgs)) {
        // Only the first image becomes the reference: of ["a.png", "b.png"] it is a.png. Once the
        // path is filled, later analyze_drawing results skip this branch.
        py::object first = imgs[py::int_(0)];
        if (is_existing_file(first)) {
          st.orig_drawing_img_path = first;
          st.orig_drawing_data_url = st.module.attr("_encode_image_data_url")(first);
        }
      }
    } catch (py::error_already_set& e) {
      if (!orvela::pytool::ordinary_error(e)) throw;
    }
  }
  if (filled(pictures)) {
    py::object last = pictures[py::int_(-1)];
    // Updated for a picture of any tool, while the queue below takes only the four picture tools
    // and only with vision on.
    st.latest_preview_data_url = last;
    bool picture_tool = false;
    for (const char* n : kPictureTools) picture_tool = picture_tool || is_name(tool_name, n);
    if (picture_tool && vision_on(st)) st.pending_vision_feedback.push_back({tool_name, last, result_text});
  }
}

void end_of_step_feedback(TurnState& st) {
  if (st.pending_vision_feedback.empty() || !vision_on(st)) return;
  // Only the newest picture gets feedback: when a zoom is queued after a four-view sheet, the zoom
  // is shown and no comparison runs.
  PendingPicture last = st.pending_vision_feedback.back();
  if (!is_name(last.tool, kQuadTool)) {
    py::list content;
    content.append(text_part(py::str("[Актуальный рендер окна КОМПАС-3D]: проверь соответствие геометрии заданию.")));
    content.append(image_part(last.data_url));
    append_user(st, content);
    return;
  }
  py::object quad_path = quad_image_path(last.result_text);
  py::object comp_path = py::none();
  // The comparison needs both pictures; with either path missing comp_path stays None, the
  // inspector is not called and the self-check message is sent.
  if (filled(st.orig_drawing_img_path) && filled(quad_path)) {
    comp_path = st.module.attr("_build_side_by_side_comparison")(st.orig_drawing_img_path, quad_path);
  }
  py::object comp_url = filled(comp_path) ? py::object(st.module.attr("_encode_image_data_url")(comp_path))
                                          : py::object(py::none());
  py::object report = py::str("");
  // Once the correction rounds are used up the inspector is not asked again, so report stays empty
  // and the flow falls through to the self-check.
  if (filled(comp_path) && st.otk_fail_rounds < kMaxOtkFixRounds) {
    thought(st, py::str("🔍 ОТК сравнивает построенную 3D-модель с исходным чертежом (бок о бок)..."));
    report = st.agent.attr("_run_otk_visual_critique")(comp_path, st.blueprint_spec_text, last.result_text);
    if (report.is_none()) report = py::str("");
    if (pytool::py_truth(report)) thought(st, py::str("🧾 Заключение ОТК:\n") + py::str(report));
  }
  // Upper-casing lets "Verdict: fail" match as well; a report without this phrase is no rejection
  // and is quoted in the self-check text.
  const bool rejected = pytool::py_truth(report) && py::str(report).attr("upper")().contains("VERDICT: FAIL");
  if (rejected && st.otk_fail_rounds < kMaxOtkFixRounds) {
    // Counted before the text is built, so the first rejection reads 1/2 and the second 2/2; a
    // third sheet then skips the inspector.
    ++st.otk_fail_rounds;
    py::str fix = py::str("[ОТК ЗАБРАКОВАЛ МОДЕЛЬ — ИТЕРАЦИЯ ИСПРАВЛЕНИЯ " + std::to_string(st.otk_fail_rounds) + "/" +
                          std::to_string(kMaxOtkFixRounds) + "]:\n") +
                  py::str(report) +
                  py::str("\n\nОБЯЗАТЕЛЬНОЕ ТРЕБОВАНИЕ: НЕ завершай ответ текстом! Прямо сейчас исправь КАЖДЫЙ "
                          "найденный дефект (удали неверные операции через `delete_feature` или начни чисто через "
                          "`reset_part`, затем построй точно через `place_box_relative`, `place_cylinder_relative`, "
                          "`cut_arch_3d`, `add_rib_3d`) и снова вызови `render_quad_view_preview` для повторной "
                          "приёмки ОТК!");
    py::list content;
    content.append(text_part(fix));
    // If encoding the comparison gave nothing, the sheet itself is sent, so the demand still comes
    // with a picture.
    content.append(image_part(filled(comp_url) ? comp_url : last.data_url));
    append_user(st, content);
    return;
  }
  py::object text = py::str("[ВИЗУАЛЬНАЯ САМОПРОВЕРКА 4 ПРОЕКЦИЙ КОМПАС-3D]:\n");
  if (pytool::py_truth(report)) text = text + py::str("Заключение ОТК:\n") + py::str(report) + py::str("\n\n");
  text = text + py::str("Проверь `bodies_count == 1` и совпадение всех 4 проекций с заданием. Если всё точно — "
                        "заверши ответ кратким инженерным отчётом; если есть недочёт — исправь.");
  py::list content;
  content.append(text_part(text));
  if (filled(comp_url)) {
    content.append(image_part(comp_url));
  } else {
    // Without a comparison picture the two halves go separately, the drawing first when its data
    // URL is known, then the sheet.
    if (filled(st.orig_drawing_data_url)) content.append(image_part(st.orig_drawing_data_url));
    content.append(image_part(last.data_url));
  }
  append_user(st, content);
}

// Asking has a side effect: a true answer sets forced_quad_reminder, so the next call answers
// false while the flag stands. Call it only when the reminder will really be appended.
bool reminder_due(TurnState& st) {
  if (!filled(st.drawing_path) || !vision_on(st) || st.tool_step_counter <= 0 || st.quad_preview_done ||
      st.forced_quad_reminder)
    return false;
  st.forced_quad_reminder = true;
  return true;
}

// Checks nothing itself; the conditions and the once-only rule live in reminder_due.
void append_reminder(TurnState& st) {
  append_user(st, py::str("СТОП: ты ещё не сделал обязательную 4-видовую проверку! Вызови "
                          "`render_quad_view_preview`, чтобы инженер ОТК сравнил построенную 3D-модель с "
                          "чертежом."));
}

}  // namespace orvela::thinkwire
