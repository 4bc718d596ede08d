// SPDX-License-Identifier: MIT
// The two dictionaries of the part-modelling module's state, and which document each contour warning
// was written for.
#include "partwright/module_state.h"

#include <map>

namespace orvela::partwright {

namespace py = pybind11;

namespace {

// Created under the GIL on first use and never released: the dictionaries must outlive every module
// that holds them, and releasing Python objects after the interpreter has gone is not allowed.
py::dict process_dict(PyObject*& slot) {
  if (!slot) {
    slot = PyDict_New();
    if (!slot) throw py::error_already_set();
  }
  return py::reinterpret_borrow<py::dict>(slot);
}

PyObject* g_feature_layout_registry = nullptr;
PyObject* g_sketch_contour_warnings = nullptr;

struct WarningWriter {
  std::string doc_key;
  std::string text;
};

// Sketch name -> the document and text of its last warning written through this module. Plain C++
// values only, so its destruction at exit touches no Python object.
std::map<std::string, WarningWriter>& warning_writers() {
  static std::map<std::string, WarningWriter> writers;
  return writers;
}

}  // namespace

py::dict feature_layout_registry() { return process_dict(g_feature_layout_registry); }
py::dict sketch_contour_warnings() { return process_dict(g_sketch_contour_warnings); }

void set_sketch_contour_warning(const std::string& doc_key, const std::string& sketch_name,
                                const std::string& warning) {
  sketch_contour_warnings()[py::str(sketch_name)] = py::str(warning);
  warning_writers()[sketch_name] = WarningWriter{doc_key, warning};
}

void remove_sketch_contour_warning(const std::string& sketch_name) {
  py::dict warnings = sketch_contour_warnings();
  py::str key(sketch_name);
  if (warnings.contains(key)) PyDict_DelItem(warnings.ptr(), key.ptr());
  warning_writers().erase(sketch_name);
}

void clear_document_sketch_warnings(const std::string& doc_key) {
  py::dict warnings = sketch_contour_warnings();
  auto& writers = warning_writers();
  for (auto it = writers.begin(); it != writers.end();) {
    if (it->second.doc_key != doc_key) {
      ++it;
      continue;
    }
    py::str key(it->first);
    PyObject* current = PyDict_GetItemWithError(warnings.ptr(), key.ptr());
    if (!current && PyErr_Occurred()) throw py::error_already_set();
    if (current && PyUnicode_Check(current) && py::reinterpret_borrow<py::str>(current).cast<std::string>() ==
                                                   it->second.text) {
      if (PyDict_DelItem(warnings.ptr(), key.ptr()) != 0) throw py::error_already_set();
    }
    it = writers.erase(it);
  }
}

}  // namespace orvela::partwright
