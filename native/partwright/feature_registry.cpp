// SPDX-License-Identifier: MIT
// The feature-bounds registry: _record_feature_bounds stores the world box of a built feature under its
// name for its document, _clear_doc_layout drops a document's entries. A record is complete before the
// registry is touched, so a bound that does not convert leaves the registry as it was.
#include "tooling/pytool.h"
#include "partwright/feature_bounds.h"
#include "partwright/host_access.h"
#include "partwright/module_state.h"
#include "partwright/tools.h"

namespace orvela::partwright {

// Keeps the world boxes of built features in a nested Python dict: document key, then feature
// name, then record. record_feature_bounds converts the bounds, has feature_bounds_numbers order
// and round them, and files the result; recorded_feature_layout later reads it back through the
// same doc_key. clear_doc_layout drops one document's entry, and forget_document_state does so
// together with that document's sketch warnings.
const ToolDecl kRecordFeatureBoundsDecl{"_record_feature_bounds",
                                        {{"doc7", "Any"},
                                         {"op_name", "str"},
                                         {"x0", "float"},
                                         {"x1", "float"},
                                         {"y0", "float"},
                                         {"y1", "float"},
                                         {"z0", "float"},
                                         {"z1", "float"},
                                         {"kind", "str"},
                                         {"cut", "bool", false}},
                                        "dict[str, Any]",
                                        std::nullopt};

py::object record_feature_bounds(py::handle doc7, py::handle op_name, py::handle x0, py::handle x1, py::handle y0,
                                 py::handle y1, py::handle z0, py::handle z1, py::handle kind, py::handle cut) {
  // Braced initialisers run left to right, so when several bounds are bad, the first in the order
  // x0, x1, y0, y1, z0, z1 raises.
  const std::array<std::array<double, 2>, 3> given{{{pytool::py_float(x0), pytool::py_float(x1)},
                                                    {pytool::py_float(y0), pytool::py_float(y1)},
                                                    {pytool::py_float(z0), pytool::py_float(z1)}}};
  const FeatureBoundsNumbers n = feature_bounds_numbers(given);
  py::dict record;
  record["name"] = op_name;
  record["kind"] = kind;
  record["cut"] = py::bool_(pytool::py_truth(cut));
  const char* axes[] = {"x", "y", "z"};
  // recorded_feature_layout looks these keys up by name (x0, x1, dx, cx and so on), so a renamed
  // key must change there too.
  for (int i = 0; i < 3; ++i) {
    record[py::str(std::string(axes[i]) + "0")] = n.lower[i];
    record[py::str(std::string(axes[i]) + "1")] = n.upper[i];
  }
  for (int i = 0; i < 3; ++i) record[py::str(std::string("d") + axes[i])] = n.size[i];
  for (int i = 0; i < 3; ++i) record[py::str(std::string("c") + axes[i])] = n.centre[i];

  py::dict registry = feature_layout_registry();
  py::str key = doc_key(doc7);
  if (!registry.contains(key)) registry[key] = py::dict();
  // The reference is borrowed from the registry and must not be released here.
  PyObject* entries = PyDict_GetItemWithError(registry.ptr(), key.ptr());
  if (!entries) throw py::error_already_set();
  // Recording a name again replaces its record but keeps its old place in the dict's order. The
  // caller gets the same dict object that is stored, so later changes to it show in the registry.
  if (PyObject_SetItem(entries, op_name.ptr(), record.ptr()) != 0) throw py::error_already_set();
  return record;
}

const ToolDecl kClearDocLayoutDecl{"_clear_doc_layout", {{"doc7", "Any"}}, "None", std::nullopt};

void clear_doc_layout(py::handle doc7) {
  py::dict registry = feature_layout_registry();
  py::str key = doc_key(doc7);
  // The check makes clearing an unrecorded document a no-op; deleting a missing key would leave a
  // KeyError pending behind a normal return.
  if (registry.contains(key)) PyDict_DelItem(registry.ptr(), key.ptr());
}

void forget_document_state(py::handle doc7) {
  clear_doc_layout(doc7);
  clear_document_sketch_warnings(doc_key(doc7).cast<std::string>());
}

}  // namespace orvela::partwright
