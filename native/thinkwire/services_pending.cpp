// SPDX-License-Identifier: MIT
// Placeholders until the client, vision, picture, summary and command-line code lands.
#include "thinkwire/services.h"

namespace orvela::thinkwire {

namespace {
// Needs the GIL, since it touches Python's error state. As [[noreturn]], it lets the functions
// below end without a return value.
[[noreturn]] void pending(const char* what) {
  PyErr_SetString(PyExc_NotImplementedError, what);
  // The exception object takes over the error set just above, so that call must come first.
  throw py::error_already_set();
}
}  // namespace

// Arguments are unnamed and unread, so every call raises, even one passing None.
py::object make_chat_client(py::object, py::object) { pending("chat client"); }
py::object call_vision_expert(py::object, py::object, py::object) { pending("_call_vision_expert"); }
py::object run_blueprint_preanalysis(py::object, py::object, py::object, py::object) {
  pending("_run_blueprint_preanalysis");
}
py::object run_otk_visual_critique(py::object, py::object, py::object, py::object) {
  pending("_run_otk_visual_critique");
}
py::object encode_image_data_url(py::object) { pending("_encode_image_data_url"); }
py::object build_side_by_side_comparison(py::object, py::object) { pending("_build_side_by_side_comparison"); }
py::object format_tool_summary_ru(py::object, py::object) { pending("format_tool_summary_ru"); }
// With no arguments to take, it still raises NotImplementedError, carrying "cli_main" as its
// message.
py::object cli_main() { pending("cli_main"); }

}  // namespace orvela::thinkwire
