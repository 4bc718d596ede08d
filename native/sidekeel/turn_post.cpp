// SPDX-License-Identifier: MIT
#include "sidekeel/turn_post.h"

#include "sidekeel/panel.h"

namespace orvela::sidekeel {

void post_to_gui(py::handle self, py::object fn) {
  py::object root = self.attr("root");
  try {
    root.attr("after")(0, fn);
  } catch (py::error_already_set& e) {
    // The tk lookup runs only when the error is no RuntimeError, since && stops at the first false
    // operand.
    if (!e.matches(PyExc_RuntimeError) && !e.matches(module_attr("tk").attr("TclError"))) throw;
  }
}

}  // namespace orvela::sidekeel
