// SPDX-License-Identifier: MIT
// orvela.sidekeel, the assistant panel: a rail button on the host's tab strip and a chat dock beside the
// host's workspace, on CPython's tkinter driven from C++. The panel's classes are ordinary Python classes
// (SettingsDialog derives from tkinter.Toplevel) whose methods are the C++ functions declared here; their
// state lives in instance attributes, so a test or a caller sees and replaces it as it would in Python.
//
// Every function takes the Python objects it was called with, unchanged (the binding checks only the
// number and names of the arguments). Names the panel takes from other modules, its constants and its
// facilities (tk, filedialog, messagebox, ...) are read from the module at each call through
// module_attr(), so a replaced name is the one used.
//
// The files, one per area of the panel:
//   bind.cpp       load effects, constants, the definitions in their order
//   app.cpp        the application object's construction and its small handlers
//   entry.cpp      main, the single-instance test, the web interface, run
//   settings.cpp   the settings file
//   hostwin.cpp    host-window discovery and ownership
//   rail.cpp       the rail button
//   sync.cpp       following the host window, dock placement, open/close, splitter
//   dock.cpp       the dock's layout
//   feed.cpp       chat cards and step rows
//   approval.cpp   approval cards
//   turn.cpp       the agent turn runner
//   controls.cpp   prompt, stop/continue and mode controls
//   dataset.cpp    saving a conversation to the dataset
//   drawing.cpp    drawing inputs and the active-document badge
//   dialog.cpp     the settings dialog
//   clipboard.cpp  clipboard key bindings that work in every keyboard layout
//   fonts.cpp      the stand-in for the Windows fonts and the symbol font
#pragma once

#include <pybind11/pybind11.h>

namespace orvela::sidekeel {

namespace py = pybind11;

// The loaded module orvela.sidekeel, and one of its attributes as it stands now.
py::module_ panel_module();
py::object module_attr(const char* name);

// ---- module functions (settings.cpp, hostwin.cpp, clipboard.cpp, entry.cpp) ----
py::object _load_settings();
py::object _save_settings(py::object data);
// Shows what the settings' loads and saves left to tell (a settings file refused, a key not saved), each
// once: in a warning box over `dialog` when it is not None, else as a card in `app`'s chat, where the
// notices of later saves then appear by themselves (the app of the latest call).
void show_settings_notices(py::object app, py::object dialog);
py::object _find_kompas_hwnd_fast();
py::object _get_window_rect(py::object hwnd);
py::object _get_kompas_workspace_rect(py::object khwnd);
py::object _set_win32_owner(py::object child_tk, py::object owner_hwnd);
py::object _install_ru_clipboard_bindings(py::object root);
py::object _focus_or_toggle_existing(py::object open_dock);
py::object _launch_web_ui();
py::object main();

// ---- SettingsDialog (dialog.cpp) ----
namespace dialog {
py::object init(py::object self, py::object master);
py::object _on_preset(py::object self, py::object key);
py::object _paste_key(py::object self);
py::object _save(py::object self);
// Closes the window, then drops the attributes that hold its fields and variables (see dialog.cpp).
py::object destroy(py::object self);
}  // namespace dialog

// ---- KompasNativeAssistantApp, in the class's order ----
namespace app {
py::object init(py::object self, py::object start_open, py::object initial_action);  // app.cpp
py::object _build_rail_button(py::object self);                                           // rail.cpp
py::object _draw_rail_icon(py::object self, py::object hover);
py::object _set_rail_preset(py::object self, py::object preset);
py::object _on_rail_rpress(py::object self, py::object event);
py::object _on_rail_rmotion(py::object self, py::object event);
py::object _on_rail_rrelease(py::object self, py::object event);
py::object _build_dock_panel(py::object self);                                            // dock.cpp
py::object _make_flat_tool_btn(py::object self, py::object parent, py::object text, py::object cmd);
py::object _on_mousewheel(py::object self, py::object event);
py::object update_header_badges(py::object self);                                         // controls.cpp
py::object _toggle_execution_mode(py::object self);
py::object _open_settings(py::object self);
py::object _reset_chat(py::object self);
py::object _sync_with_kompas_loop(py::object self);                                       // sync.cpp
py::object _position_windows(py::object self);
py::object toggle_chat(py::object self);
py::object open_chat(py::object self);
py::object close_chat(py::object self);
py::object _start_splitter_resize(py::object self, py::object event);
py::object _do_splitter_resize(py::object self, py::object event);
py::object _end_splitter_resize(py::object self, py::object _event);
py::object _refresh_active_doc_badge_loop(py::object self);                               // drawing.cpp
py::object _refresh_active_doc_from_title(py::object self);
py::object _refresh_active_doc_once(py::object self);                                     // app.cpp
py::object _scroll_bottom(py::object self);                                               // feed.cpp
py::object _add_chat_card(py::object self, py::object title, py::object body, py::object accent);
py::object _add_step_row(py::object self, py::object step_idx, py::object summary);
py::object _show_approval_card_sync(py::object self, py::object tool_name, py::object args,
                                    py::object summary_ru);                                // approval.cpp
py::object _resolve_approval(py::object self, py::object decision);
py::object pick_drawing_file(py::object self);                                            // drawing.cpp
py::object build_from_active_kompas_drawing(py::object self);
py::object _on_enter(py::object self, py::object event);                                  // controls.cpp
py::object send_prompt(py::object self);
py::object _on_stop_or_continue(py::object self);
py::object _set_aux_action_button(py::object self, py::object mode);
py::object _execute_agent_turn(py::object self, py::object prompt, py::object drawing_path,
                               py::object user_label, py::object override_drawing_img);   // turn.cpp
py::object save_to_dataset(py::object self);                                              // dataset.cpp
py::object run(py::object self);                                                          // entry.cpp
}  // namespace app

// Adds the panel's font rules to the process's fontconfig (fonts.cpp); the module's load calls it, before
// any window exists. Does nothing when fontconfig cannot be set up.
void use_panel_fonts();

}  // namespace orvela::sidekeel
