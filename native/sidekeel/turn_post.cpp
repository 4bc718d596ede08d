// SPDX-License-Identifier: MIT
#include "sidekeel/turn_post.h"

#include "sidekeel/panel.h"

namespace orvela::sidekeel {

void post_to_gui(py::handle self, py::object fn) {
  py::object root = self.attr("root");
  try {
    root.attr("after")(0, fn);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_RuntimeError) && !e.matches(module_attr("tk").attr("TclError"))) throw;
  }
}

bool truthy(py::handle v) {
  const int t = PyObject_IsTrue(v.ptr());
  if (t < 0) throw py::error_already_set();
  return t != 0;
}

}  // namespace orvela::sidekeel
