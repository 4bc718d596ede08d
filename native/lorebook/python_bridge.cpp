// SPDX-License-Identifier: MIT
// The interpreter's services for the help index: the syntax tree of a wrapper module through the ast
// module (reduced at once to plain C++ records, so no Python object outlives the call) and HTML
// character references through html.unescape. Each call takes the interpreter lock itself, because
// the index calls it from a thread that released the lock while it waits for the index lock.
#include "lorebook/python_bridge.h"

#include <stdexcept>

#include "lorebook/errors.h"
#include "tooling/py_attrs.h"

namespace py = pybind11;

namespace orvela::lorebook::binding {
namespace {

// UTF-8 of a str; characters UTF-8 cannot carry (lone surrogates) become "?".
std::string utf8(py::handle s) {
  py::object b = py::reinterpret_steal<py::object>(PyUnicode_AsEncodedString(s.ptr(), "utf-8", "replace"));
  if (!b) throw py::error_already_set();
  return std::string(PyBytes_AS_STRING(b.ptr()), static_cast<size_t>(PyBytes_GET_SIZE(b.ptr())));
}

std::optional<std::string> docstring(const py::module_& ast, py::handle node) {
  py::object d = ast.attr("get_docstring")(node, py::arg("clean") = true);
  if (d.is_none()) return std::nullopt;
  return utf8(d);
}

ExprSyntax expr_syntax(const py::module_& ast, py::handle e) {
  if (py::isinstance(e, ast.attr("Name"))) return {ExprKind::Name, utf8(e.attr("id"))};
  if (py::isinstance(e, ast.attr("Attribute"))) return {ExprKind::Attribute, utf8(e.attr("attr"))};
  if (py::isinstance(e, ast.attr("Constant"))) return {ExprKind::Constant, utf8(py::repr(e.attr("value")))};
  return {ExprKind::Other, {}};
}

FunctionSyntax function_syntax_in(const py::module_& ast, py::handle node) {
  FunctionSyntax f;
  if (pytool::has_attr(node, "name")) f.name = utf8(node.attr("name"));
  if (pytool::has_attr(node, "lineno")) f.lineno = node.attr("lineno").cast<int>();
  py::handle args = node.attr("args");
  for (py::handle a : args.attr("args")) f.args.push_back(utf8(a.attr("arg")));
  for (py::handle d : args.attr("defaults")) f.defaults.push_back(expr_syntax(ast, d));
  if (py::isinstance(node, ast.attr("FunctionDef")) || py::isinstance(node, ast.attr("AsyncFunctionDef")))
    f.docstring = docstring(ast, node);
  return f;
}

ClassStatement class_statement(const py::module_& ast, py::handle st) {
  ClassStatement out;
  // Exactly a function definition: an asynchronous one is a different node type.
  if (py::type::handle_of(st).is(ast.attr("FunctionDef"))) {
    out.kind = ClassStatement::Kind::Function;
    out.function = function_syntax_in(ast, st);
  } else if (py::isinstance(st, ast.attr("Assign"))) {
    out.kind = ClassStatement::Kind::Assign;
    for (py::handle t : st.attr("targets"))
      if (py::isinstance(t, ast.attr("Name"))) out.target_names.push_back(utf8(t.attr("id")));
    py::handle value = st.attr("value");
    if (py::isinstance(value, ast.attr("Dict"))) {
      std::vector<std::string> keys;
      for (py::handle k : value.attr("keys"))
        if (!k.is_none() && py::isinstance(k, ast.attr("Constant")) && py::isinstance<py::str>(k.attr("value")))
          keys.push_back(utf8(k.attr("value")));
      out.dict_keys = std::move(keys);
    }
  }
  return out;
}

class InterpreterServices final : public PythonServices {
 public:
  std::vector<ClassSyntax> module_classes(const std::string& source, const std::string& filename) override {
    py::gil_scoped_acquire gil;
    try {
      py::module_ ast = py::module_::import("ast");
      py::object tree = ast.attr("parse")(py::str(source), py::str(filename));
      std::vector<ClassSyntax> classes;
      for (py::handle node : tree.attr("body")) {
        if (!py::isinstance(node, ast.attr("ClassDef"))) continue;
        ClassSyntax c;
        c.name = utf8(node.attr("name"));
        for (py::handle b : node.attr("bases"))
          if (py::isinstance(b, ast.attr("Name"))) c.base_names.push_back(utf8(b.attr("id")));
        c.docstring = docstring(ast, node);
        for (py::handle st : node.attr("body")) c.body.push_back(class_statement(ast, st));
        classes.push_back(std::move(c));
      }
      return classes;
    } catch (py::error_already_set& e) {
      if (e.matches(PyExc_SyntaxError)) throw SourceSyntaxError(utf8(py::str(e.value())));
      throw std::runtime_error(e.what());
    }
  }

  std::string html_unescape(const std::string& s) override {
    py::gil_scoped_acquire gil;
    try {
      return utf8(py::module_::import("html").attr("unescape")(py::str(s)));
    } catch (py::error_already_set& e) {
      throw std::runtime_error(e.what());
    }
  }
};

}  // namespace

FunctionSyntax function_syntax(py::handle node) {
  return function_syntax_in(py::module_::import("ast"), node);
}

void register_python_services() {
  // Lives as long as the process: the index may call it from any thread until the very end.
  static InterpreterServices* services = new InterpreterServices();
  set_python_services(services);
}

}  // namespace orvela::lorebook::binding
