// SPDX-License-Identifier: MIT
// The shim is compiled from the parameter names alone (identifiers, checked first), so nothing a caller
// passes ever reaches the compiler; defaults are set as objects afterwards.
#include "tooling/pysignature.h"

#include <stdexcept>

namespace orvela::pysig {

py::object signature_function(const std::string& module_name, const std::string& qualname,
                              const std::vector<Param>& params, const char* doc, py::object impl) {
  py::module_ builtins = py::module_::import("builtins");
  py::module_ keyword = py::module_::import("keyword");
  const size_t dot = qualname.rfind('.');
  const std::string name = dot == std::string::npos ? qualname : qualname.substr(dot + 1);
  std::string list;
  py::list defaults;
  for (const Param& p : params) {
    if (!py::str(p.name).attr("isidentifier")().cast<bool>() || keyword.attr("iskeyword")(p.name).cast<bool>() ||
        p.name == "_orvela_impl")
      throw std::invalid_argument(qualname + ": '" + p.name + "' is no parameter name");
    if (p.default_value) defaults.append(*p.default_value);
    else if (!defaults.empty()) throw std::invalid_argument(qualname + ": '" + p.name + "' follows a default");
    list += (list.empty() ? "" : ", ") + p.name;
  }
  py::dict globals;
  globals["__name__"] = module_name;
  globals["__builtins__"] = builtins;
  globals["_orvela_impl"] = std::move(impl);
  const std::string source = "def " + name + "(" + list + "):\n    return _orvela_impl(" + list + ")\n";
  builtins.attr("exec")(builtins.attr("compile")(source, "<" + module_name + ">", "exec"), globals);
  py::object f = globals[py::str(name)];
  f.attr("__qualname__") = qualname;
  f.attr("__defaults__") = defaults.empty() ? py::object(py::none()) : py::object(py::tuple(defaults));
  f.attr("__doc__") = doc ? py::object(py::str(doc)) : py::object(py::none());
  return f;
}

py::object plain_class(const char* module_name, const char* name, const char* doc, py::tuple bases) {
  py::dict ns;
  ns["__module__"] = module_name;
  if (doc) ns["__doc__"] = doc;
  return py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(&PyType_Type))(name, bases, ns);
}

void set_method(py::object cls, const char* name, const std::vector<Param>& params, const char* doc,
                py::object impl) {
  const std::string module_name = cls.attr("__module__").cast<std::string>();
  const std::string qualname = cls.attr("__qualname__").cast<std::string>() + "." + name;
  py::setattr(cls, name, signature_function(module_name, qualname, params, doc, std::move(impl)));
}

void wrap_with_signature(py::object scope, const char* name, const std::vector<Param>& params) {
  const bool is_class = PyType_Check(scope.ptr());
  // A class's own entry, not an inherited or bound one: pybind11 keeps methods as instance-method
  // objects, which called with `self` first call the function with it.
  py::object impl = is_class ? py::object(scope.attr("__dict__")[name]) : py::object(scope.attr(name));
  const std::string module_name = scope.attr(is_class ? "__module__" : "__name__").cast<std::string>();
  const std::string qualname =
      is_class ? scope.attr("__qualname__").cast<std::string>() + "." + name : std::string(name);
  // The text after the signature line of a pybind11 docstring ("f(a, b=1)\n--\n\ntext").
  std::optional<std::string> doc;
  py::object raw = impl.attr("__doc__");
  if (!raw.is_none()) {
    std::string text = raw.cast<std::string>();
    const size_t cut = text.find("\n--\n\n");
    doc = cut == std::string::npos ? text : text.substr(cut + 5);
  }
  py::object f = signature_function(module_name, qualname, params, doc && !doc->empty() ? doc->c_str() : nullptr,
                                    std::move(impl));
  py::setattr(scope, name, f);
}

}  // namespace orvela::pysig
