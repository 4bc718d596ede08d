// SPDX-License-Identifier: MIT
// Clipboard keys that work in every keyboard layout. The toolkit binds Ctrl+V, C, X and A to the Latin
// key symbols, which a Russian layout never produces, so these class bindings test the physical key
// instead (the window layer turns the event's X key code into the Windows virtual-key code, which is the
// same in every layout). Shift+Insert pastes as well, and a right-click menu offers paste, copy and cut.
// The bindings are added ("+") to the classes Entry and Text, so every entry and text field of the
// process has them, those made later included, and the toolkit's own bindings stay in force.
#include <pybind11/pybind11.h>

#include "sidekeel/panel.h"
#include "tooling/py_attrs.h"
#include "tooling/py_numbers.h"
#include "winlayer/winlayer.h"

namespace orvela::sidekeel {

using namespace pybind11::literals;

namespace {

constexpr int kVkA = 0x41, kVkC = 0x43, kVkV = 0x56, kVkX = 0x58;

// Selects the whole text of an entry (insertion cursor at the end) or a text widget; other widgets
// are left alone.
void select_all(const py::object& widget) {
  py::object tk = module_attr("tk");
  if (py::isinstance(widget, tk.attr("Entry"))) {
    widget.attr("select_range")(0, "end");
    widget.attr("icursor")("end");
  } else if (py::isinstance(widget, tk.attr("Text"))) {
    widget.attr("tag_add")("sel", "1.0", "end");
  }
}

// The Windows virtual-key code of a key event's physical key; 0 when the event has no key code.
int event_virtual_key(const py::object& event) {
  // The toolkit gives "??" for a field an event lacks.
  py::object code = pytool::attr_or(event, "keycode", py::int_(0));
  if (!py::isinstance<py::int_>(code)) return 0;
  const int64_t keycode = pytool::py_int_saturating(code);
  if (keycode <= 0 || keycode > 0xFFFF) return 0;
  return winlayer::virtual_key_from_keycode(static_cast<unsigned>(keycode));
}

}  // namespace

py::object _install_ru_clipboard_bindings(py::object root) {
  py::object tk = module_attr("tk");
  // The field that was right-clicked last; the menu's commands act on it.
  py::list target_holder;
  target_holder.append(py::none());
  py::object ctx_menu = tk.attr("Menu")(root, "tearoff"_a = 0, "bg"_a = module_attr("K_HEADER_BG"),
                                        "fg"_a = module_attr("K_TEXT"),
                                        "activebackground"_a = module_attr("K_ACCENT_DARK"),
                                        "activeforeground"_a = "#ffffff");
  const std::pair<const char*, const char*> commands[] = {
      {"Вставить", "<<Paste>>"}, {"Копировать", "<<Copy>>"}, {"Вырезать", "<<Cut>>"}};
  for (const auto& [label, virtual_event] : commands) {
    std::string ev = virtual_event;
    ctx_menu.attr("add_command")(
        "label"_a = label, "command"_a = py::cpp_function([target_holder, ev]() {
          py::object target = target_holder[0];
          if (target.is_none()) return;
          target.attr("event_generate")(ev);
        }));
  }

  py::cpp_function on_ctrl([](py::object event) -> py::object {
    const int vk = event_virtual_key(event);
    const char* virtual_event = vk == kVkV ? "<<Paste>>" : vk == kVkC ? "<<Copy>>" : vk == kVkX ? "<<Cut>>" : nullptr;
    if (virtual_event != nullptr) {
      event.attr("widget").attr("event_generate")(virtual_event);
      return py::str("break");
    }
    if (vk == kVkA) {
      select_all(event.attr("widget"));
      return py::str("break");
    }
    return py::none();
  });
  py::cpp_function on_shift_insert([](py::object event) -> py::object {
    event.attr("widget").attr("event_generate")("<<Paste>>");
    return py::str("break");
  });
  py::cpp_function on_rclick([target_holder, ctx_menu](py::object event) {
    py::object widget = event.attr("widget");
    target_holder[0] = widget;
    widget.attr("focus_set")();
    ctx_menu.attr("tk_popup")(event.attr("x_root"), event.attr("y_root"));
  });
  for (const char* cls : {"Entry", "Text"}) {
    root.attr("bind_class")(cls, "<Control-KeyPress>", on_ctrl, "+");
    // On X11 the toolkit gives Ctrl+A of the Latin layout to "line start", a binding of that very key
    // which takes precedence over any-key patterns; bound to the key itself, Ctrl+A selects all in the
    // Latin layout as in the Russian one (and as the toolkit does on Windows).
    root.attr("bind_class")(cls, "<Control-Key-a>", on_ctrl, "+");
    root.attr("bind_class")(cls, "<Shift-Insert>", on_shift_insert, "+");
    root.attr("bind_class")(cls, "<Button-3>", on_rclick, "+");
  }
  return py::none();
}

}  // namespace orvela::sidekeel
