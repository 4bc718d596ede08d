// SPDX-License-Identifier: MIT
// What every edit of the part says about the model it leaves: its number of solid bodies after the
// rebuild and, when an edit has split the part (a cut made deeper, a variable or a sketch changed so
// that a boss no longer touches the rest), the warning the layout listing gives for such a part. An
// edit that answers "ok" over a part fallen apart would otherwise let the agent build on in the air.
#include "partwright/editing/editing_host.h"
#include "partwright/tools.h"

namespace orvela::partwright {

void add_warning(py::dict& result, const std::string& text) {
  if (text.empty()) return;
  py::str key("warning");
  if (result.contains(key)) {
    result[key] = py::str(py::str(result[key]).cast<std::string>() + " " + text);
  } else {
    result[key] = py::str(text);
  }
}

void add_bodies_report(py::dict& result, py::handle session, py::handle doc7) {
  const int64_t bodies = get_bodies_count(session, doc7);
  result["bodies_count"] = py::int_(bodies);
  add_warning(result, several_bodies_warning(bodies));
}

}  // namespace orvela::partwright
