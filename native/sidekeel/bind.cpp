// SPDX-License-Identifier: MIT
// orvela.sidekeel: the assistant panel (panel.h). Loading it replaces a missing standard stream with a
// writer on the null device, loads the package modules it uses in a fixed order, sets its constants and
// defines its functions and classes in their order. It opens no window and starts no thread: windows,
// timers and threads come from main() and the application object.
#include <pybind11/pybind11.h>

#include <dlfcn.h>

#include <string>

#include "common/pypath.h"
#include "sidekeel/panel.h"
#include "tooling/py_errors.h"
#include "tooling/pysignature.h"

namespace py = pybind11;
namespace sk = orvela::sidekeel;
namespace pysig = orvela::pysig;

namespace {

// The folder of this module's own file (the loader sets __file__ only after the module is made).
std::string module_folder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&module_folder), &info) == 0 || info.dli_fname == nullptr)
    throw std::runtime_error("sidekeel: the module's own file cannot be found");
  return orvela::py_dirname(orvela::py_abspath(info.dli_fname));
}

// A missing stream (no console) becomes a UTF-8 writer on the null device, so writes to it go nowhere.
void replace_missing_stream(const py::module_& sys, const char* name) {
  if (!sys.attr(name).is_none()) return;
  py::object open = py::module_::import("builtins").attr("open");
  sys.attr(name) = open(py::module_::import("os").attr("devnull"), "w", py::arg("encoding") = "utf-8");
}

py::object make_settings_dialog(const py::object& toplevel) {
  py::object cls = pysig::plain_class("orvela.sidekeel", "SettingsDialog", nullptr, py::make_tuple(toplevel));
  using O = py::object;
  pysig::add_method(cls, "__init__", {"self", "master"}, nullptr,
      [](O self, O master) { return sk::dialog::init(self, master); });
  pysig::add_method(cls, "_on_preset", {"self", "key"}, nullptr,
      [](O self, O key) { return sk::dialog::_on_preset(self, key); });
  pysig::add_method(cls, "_paste_key", {"self"}, nullptr, [](O self) { return sk::dialog::_paste_key(self); });
  pysig::add_method(cls, "_save", {"self"}, nullptr, [](O self) { return sk::dialog::_save(self); });
  pysig::add_method(cls, "destroy", {"self"}, nullptr, [](O self) { return sk::dialog::destroy(self); });
  return cls;
}

py::object make_app_class(const py::object& k_border) {
  py::object cls = pysig::plain_class("orvela.sidekeel", "KompasNativeAssistantApp");
  using O = py::object;
  namespace a = sk::app;
  const O none = py::none();
  // The methods in the class's order, each with its parameters (self first) and its C++ callable.
#define SK_METHOD0(n) pysig::add_method(cls, #n, {"self"}, nullptr, [](O self) { return a::n(self); })
#define SK_EVENT(n, p) pysig::add_method(cls, #n, {"self", p}, nullptr, [](O self, O e) { return a::n(self, e); })
  pysig::add_method(cls, "__init__", {"self", {"start_open", py::bool_(false)}, {"initial_action", py::str("none")}},
                    nullptr, [](O self, O start_open, O initial_action) {
                      return a::init(self, start_open, initial_action);
                    });
  SK_METHOD0(_build_rail_button);
  pysig::add_method(cls, "_draw_rail_icon", {"self", {"hover", py::bool_(false)}}, nullptr,
      [](O self, O hover) { return a::_draw_rail_icon(self, hover); });
  pysig::add_method(cls, "_set_rail_preset", {"self", "preset"}, nullptr,
      [](O self, O preset) { return a::_set_rail_preset(self, preset); });
  SK_EVENT(_on_rail_rpress, "event");
  SK_EVENT(_on_rail_rmotion, "event");
  SK_EVENT(_on_rail_rrelease, "event");
  SK_METHOD0(_build_dock_panel);
  pysig::add_method(cls, "_make_flat_tool_btn", {"self", "parent", "text", "cmd"}, nullptr,
      [](O self, O parent, O text, O cmd) { return a::_make_flat_tool_btn(self, parent, text, cmd); });
  SK_EVENT(_on_mousewheel, "event");
  SK_METHOD0(update_header_badges);
  SK_METHOD0(_toggle_execution_mode);
  SK_METHOD0(_open_settings);
  SK_METHOD0(_reset_chat);
  SK_METHOD0(_sync_with_kompas_loop);
  SK_METHOD0(_position_windows);
  SK_METHOD0(toggle_chat);
  SK_METHOD0(open_chat);
  SK_METHOD0(close_chat);
  SK_EVENT(_start_splitter_resize, "event");
  SK_EVENT(_do_splitter_resize, "event");
  SK_EVENT(_end_splitter_resize, "_event");
  SK_METHOD0(_refresh_active_doc_badge_loop);
  SK_METHOD0(_refresh_active_doc_from_title);
  SK_METHOD0(_refresh_active_doc_once);
  SK_METHOD0(_scroll_bottom);
  pysig::add_method(cls, "_add_chat_card", {"self", "title", "body", {"accent", k_border}}, nullptr,
      [](O self, O title, O body, O accent) { return a::_add_chat_card(self, title, body, accent); });
  pysig::add_method(cls, "_add_step_row", {"self", "step_idx", "summary"}, nullptr,
      [](O self, O step_idx, O summary) { return a::_add_step_row(self, step_idx, summary); });
  pysig::add_method(cls, "_show_approval_card_sync", {"self", "tool_name", "args", "summary_ru"}, nullptr,
      [](O self, O tool_name, O args, O summary_ru) {
        return a::_show_approval_card_sync(self, tool_name, args, summary_ru);
      });
  pysig::add_method(cls, "_resolve_approval", {"self", "decision"}, nullptr,
      [](O self, O decision) { return a::_resolve_approval(self, decision); });
  SK_METHOD0(pick_drawing_file);
  SK_METHOD0(build_from_active_kompas_drawing);
  SK_EVENT(_on_enter, "event");
  SK_METHOD0(send_prompt);
  SK_METHOD0(_on_stop_or_continue);
  pysig::add_method(cls, "_set_aux_action_button", {"self", "mode"}, nullptr,
      [](O self, O mode) { return a::_set_aux_action_button(self, mode); });
  pysig::add_method(cls, "_execute_agent_turn",
                    {"self", "prompt", "drawing_path", "user_label", {"override_drawing_img", none}}, nullptr,
                    [](O self, O prompt, O drawing_path, O user_label, O override_img) {
                      return a::_execute_agent_turn(self, prompt, drawing_path, user_label, override_img);
                    });
  SK_METHOD0(save_to_dataset);
  SK_METHOD0(run);
#undef SK_METHOD0
#undef SK_EVENT
  return cls;
}

}  // namespace

PYBIND11_MODULE(sidekeel, m) {
  orvela::pytool::register_error_map();
  // 1. The facilities, under the names the panel's code reads them by.
  py::module_ sys = py::module_::import("sys");
  for (const char* name : {"argparse", "asyncio", "json", "os", "re", "subprocess", "threading", "webbrowser"})
    m.attr(name) = py::module_::import(name);
  py::module_ tk = py::module_::import("tkinter");
  m.attr("sys") = sys;
  m.attr("tk") = tk;
  m.attr("filedialog") = py::module_::import("tkinter.filedialog");
  m.attr("messagebox") = py::module_::import("tkinter.messagebox");

  // 2. No console: the missing streams write nowhere, each tested on its own. The fonts' rules are in
  // place before any window of the toolkit is made.
  replace_missing_stream(sys, "stdout");
  replace_missing_stream(sys, "stderr");
  sk::use_panel_fonts();

  // 3. The package modules, in this order; a name that cannot be loaded fails the load.
  m.attr("partwright") = py::module_::import("orvela.partwright");
  m.attr("kompas_worker") = py::module_::import("orvela.hostlink").attr("kompas_worker");
  m.attr("trajectory_logger") = py::module_::import("orvela.trailkeep").attr("trajectory_logger");
  m.attr("analyze_drawing_file") = py::module_::import("orvela.sheetlens").attr("analyze_drawing_file");
  py::module_ thinkwire = py::module_::import("orvela.thinkwire");
  for (const char* name : {"PROVIDER_PRESETS", "ApprovalDecision", "UniversalKompasAgent", "format_tool_summary_ru"})
    m.attr(name) = thinkwire.attr(name);

  // 4. Titles, the settings location, the palette and the fonts.
  m.attr("RAIL_WIN_TITLE") = "КОМПАС-3D × ZO-Zivizu";
  m.attr("DOCK_WIN_TITLE") = "КОМПАС-3D × ZU-Dizozivor (MCP)";
  m.attr("SETTINGS_PATH") = orvela::py_abspath(orvela::py_join(
      orvela::py_join(orvela::py_join(orvela::py_join(module_folder(), ".."), ".."), "configs"),
      "user_ai_settings.json"));
  const std::pair<const char*, const char*> palette[] = {
      {"K_RAIL_BG", "#1e1e1e"},   {"K_RAIL_HOVER", "#303030"}, {"K_HEADER_BG", "#262626"},
      {"K_TOOLBAR_BG", "#303030"}, {"K_BODY_BG", "#383838"},    {"K_CARD_BG", "#2c2c2c"},
      {"K_INPUT_BG", "#232323"},  {"K_BORDER", "#4a4a4a"},     {"K_ACCENT", "#36b2c6"},
      {"K_ACCENT_DARK", "#236e7a"}, {"K_WARN", "#d49b38"},     {"K_ERR", "#c95656"},
      {"K_OK", "#57a773"},        {"K_TEXT", "#e0e0e0"},       {"K_MUTED", "#9a9a9a"}};
  for (const auto& [name, value] : palette) m.attr(name) = value;
  m.attr("FONT_MAIN") = py::make_tuple("Segoe UI", 9);
  m.attr("FONT_BOLD") = py::make_tuple("Segoe UI", 9, "bold");
  m.attr("FONT_SMALL") = py::make_tuple("Segoe UI", 8);
  m.attr("FONT_MONO") = py::make_tuple("Consolas", 8);

  // 5. The functions and classes, in their order.
  using O = py::object;
  pysig::def(m, "_load_settings", {}, nullptr, [] { return sk::_load_settings(); });
  pysig::def(m, "_save_settings", {"data"}, nullptr, [](O data) { return sk::_save_settings(data); });
  pysig::def(m, "_find_kompas_hwnd_fast", {}, nullptr, [] { return sk::_find_kompas_hwnd_fast(); });
  pysig::def(m, "_get_window_rect", {"hwnd"}, nullptr, [](O hwnd) { return sk::_get_window_rect(hwnd); });
  pysig::def(m, "_get_kompas_workspace_rect", {"khwnd"}, nullptr,
      [](O khwnd) { return sk::_get_kompas_workspace_rect(khwnd); });
  pysig::def(m, "_set_win32_owner", {"child_tk", "owner_hwnd"}, nullptr,
      [](O child_tk, O owner_hwnd) { return sk::_set_win32_owner(child_tk, owner_hwnd); });
  pysig::def(m, "_install_ru_clipboard_bindings", {"root"}, nullptr,
      [](O root) { return sk::_install_ru_clipboard_bindings(root); });
  m.attr("SettingsDialog") = make_settings_dialog(tk.attr("Toplevel"));
  m.attr("KompasNativeAssistantApp") = make_app_class(m.attr("K_BORDER"));
  pysig::def(m, "_focus_or_toggle_existing", {{"open_dock", py::bool_(true)}}, nullptr,
      [](O open_dock) { return sk::_focus_or_toggle_existing(open_dock); });
  pysig::def(m, "_launch_web_ui", {}, nullptr, [] { return sk::_launch_web_ui(); });
  pysig::def(m, "main", {}, nullptr, [] { return sk::main(); });
}
