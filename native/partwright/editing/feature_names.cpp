// SPDX-License-Identifier: MIT
// What the feature editing and the feature deletion share: the name a caller passed, how a host name is
// matched against it, the layout record that follows a feature, and the rebuild after a change.
#include "common/pycompat.h"
#include "tooling/pytool.h"
#include "partwright/cad_names.h"
#include "partwright/editing/editing_host.h"
#include "partwright/host_access.h"
#include "partwright/module_state.h"

namespace orvela::partwright {

// Turns a caller's feature name into something host names can be compared with, and carries out
// the follow-up of a change. The checked name goes into NameKeys, and stripped_name supplies the
// trimmed host names for matches(). After a confirmed deletion the layout record is removed under
// the host's name, then the part is rebuilt.
std::string required_feature_name(py::handle feature_name) {
  if (feature_name.is_none()) {
    throw py::value_error("Укажите имя операции feature_name: пустое имя не называет ни одной операции дерева.");
  }
  if (!PyUnicode_Check(feature_name.ptr())) {
    throw py::attribute_error("'" + pytool::py_type_name(feature_name) + "' object has no attribute 'strip'");
  }
  std::string name = utf8_argument(feature_name, "feature_name");
  if (py_strip(name).empty()) {
    throw py::value_error("Укажите имя операции feature_name: пустое имя не называет ни одной операции дерева.");
  }
  // Returned with its outer blanks, since only the test above trims; NameKeys trims for itself.
  return name;
}

NameKeys::NameKeys(const std::string& name) : plain(py_lower(py_strip(name))), normal(normalize_cad_name(name)) {}

// Either key is enough. With "  Boss 1 " asked, plain is "boss 1", so "BOSS 1" matches.
bool NameKeys::matches(const std::string& candidate) const {
  return py_lower(candidate) == plain || normalize_cad_name(candidate) == normal;
}

std::string stripped_name(py::handle obj, const char* member) {
  py::object name = attr_or(obj, member, py::none());
  if (name.is_none() || !pytool::py_truth(name)) return std::string();
  return py_strip(pytool::py_str(name));
}

void remove_layout_record(py::handle doc7, const std::string& feature_name) {
  py::dict registry = feature_layout_registry();
  // A null result means either no entry or a failed lookup; only the pending Python error tells
  // them apart.
  PyObject* entries = PyDict_GetItemWithError(registry.ptr(), doc_key(doc7).ptr());
  if (!entries) {
    if (PyErr_Occurred()) throw py::error_already_set();
    return;
  }
  py::str key(feature_name);
  // Asking first keeps an absent record from raising KeyError on deletion; a negative answer is an
  // error.
  const int held = PyMapping_HasKeyWithError(entries, key.ptr());
  if (held < 0) throw py::error_already_set();
  if (held && PyObject_DelItem(entries, key.ptr()) != 0) throw py::error_already_set();
}

void rebuild_part(py::handle doc7, py::handle part5) {
  doc7.attr("RebuildDocument")();
  part5.attr("RebuildModel")();
}

}  // namespace orvela::partwright
