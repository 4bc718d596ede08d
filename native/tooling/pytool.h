// SPDX-License-Identifier: MIT
// The binding side of tool declarations (tooling/tool_decl.h): a module-level Python function made from
// one declaration and a C++ implementation, the result dictionaries tools return, and the conversions
// tools apply to their arguments with Python's own semantics.
//
// The function is a real Python function (a two-line shim compiled from the declaration that hands its
// arguments on to the implementation), because only the interpreter's own argument binding gives callers
// exactly Python's behaviour: positional or keyword arguments, defaults, and TypeError texts such as
// "create_part() missing 1 required positional argument: 'session'". It carries __name__, __qualname__,
// __module__, __doc__ (the declared text, or None), __defaults__ and __annotations__ (the declared types
// evaluated), so inspect.signature() and help() read it as they read any Python function.
//
// A tool's declaration stands beside its implementation (both named in the area's header); the
// module's bind.cpp defines the function from the two, in module order:
//
//   const ToolDecl kCreateThingDecl{"create_thing",        // thing.cpp, beside create_thing()
//       {{"session", "KompasSession"}, {"size", "float"}, {"name", "Optional[str]", nullptr}},
//       "dict[str, Any]", "Создаёт ..."};
//   pytool::ToolModule tools(m);                           // bind.cpp
//   tools.annotation_name("KompasSession", hostlink.attr("KompasSession"));
//   tools.define(kCreateThingDecl, create_thing);
//   // py::object create_thing(py::handle session, py::handle size, py::handle name)
//
// The implementation gets one argument per declared parameter, in declaration order, exactly as the
// caller passed them (defaults filled in); or, when it takes `const ToolArgs&`, all of them by position
// or name. The GIL is held throughout.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "tooling/tool_decl.h"

namespace orvela::pytool {

namespace py = pybind11;

// The arguments of one call, bound by the interpreter, in declaration order.
class ToolArgs {
 public:
  ToolArgs(const ToolDecl& decl, py::tuple values) : decl_(decl), values_(std::move(values)) {}

  size_t size() const { return values_.size(); }
  py::object operator[](size_t i) const { return values_[i]; }
  // By parameter name; throws std::logic_error for a name the declaration does not have.
  py::object operator[](std::string_view name) const;
  const ToolDecl& decl() const { return decl_; }

 private:
  const ToolDecl& decl_;
  py::tuple values_;
};

using ToolImpl = std::function<py::object(const ToolArgs&)>;

// A check a module runs on a tool's arguments after the common ones and before the implementation; it
// raises to refuse the call.
using ArgumentCheck = std::function<void(const ToolArgs&)>;

namespace detail {

template <class T>
struct call_arity : call_arity<decltype(&T::operator())> {};
template <class C, class R, class... A>
struct call_arity<R (C::*)(A...) const> : std::integral_constant<size_t, sizeof...(A)> {};
template <class C, class R, class... A>
struct call_arity<R (C::*)(A...)> : std::integral_constant<size_t, sizeof...(A)> {};
template <class R, class... A>
struct call_arity<R (*)(A...)> : std::integral_constant<size_t, sizeof...(A)> {};

template <class Call>
py::object result_object(Call&& call) {
  using R = decltype(call());
  if constexpr (std::is_void_v<R>) {
    call();
    return py::none();
  } else if constexpr (std::is_base_of_v<py::object, std::decay_t<R>>) {
    return call();
  } else {
    return py::cast(call());
  }
}

template <class F, size_t... I>
py::object call_unpacked(F& f, const ToolArgs& a, std::index_sequence<I...>) {
  return result_object([&]() -> decltype(auto) { return f(a[I]...); });
}

}  // namespace detail

// Defines the tool functions of one extension module.
class ToolModule {
 public:
  // The annotations of the module's tools may use the builtins and typing's Any, Optional, Union, List,
  // Dict, Tuple and Sequence; add further names (a session class) with annotation_name.
  explicit ToolModule(py::module_ module);

  ToolModule& annotation_name(const char* name, py::object value);

  // Defines decl.name in the module from the declaration and `impl`, registers it in the process-wide
  // tool registry and returns the function. `impl` takes either `const ToolArgs&` or one py::handle (or
  // py::object) per declared parameter; it returns a py::object, a value py::cast converts, or nothing
  // (the function then returns None). Throws std::invalid_argument for a faulty declaration (see
  // validate_decl; a public tool must also have an input schema), std::logic_error when `impl` takes
  // another number of parameters, and the interpreter's error when a declared type does not evaluate.
  //
  // Before `impl` runs, every call passes refuse_unconvertible_arguments and then `check` (when given),
  // so a refused argument never reaches the implementation; and a conversion failure inside `impl` that
  // one argument caused (pybind11's cast_error, UnicodeEncodeError, OverflowError, the automation
  // layer's refusal of a huge integer) is raised again as the ValueError of refuse_unconvertible_arguments
  // naming that argument, with the failure as its cause; a cast_error no such argument explains is a
  // TypeError naming the first argument declared as one scalar that holds a value of another kind.
  template <class F>
  py::object define(const ToolDecl& decl, F impl, ArgumentCheck check = {}) {
    if constexpr (std::is_invocable_v<F&, const ToolArgs&>) {
      return define_impl(decl, [impl = std::move(impl)](const ToolArgs& a) mutable {
        return detail::result_object([&]() -> decltype(auto) { return impl(a); });
      }, decl.params.size(), std::move(check));
    } else {
      constexpr size_t arity = detail::call_arity<F>::value;
      return define_impl(decl, [impl = std::move(impl)](const ToolArgs& a) mutable {
        return detail::call_unpacked(impl, a, std::make_index_sequence<arity>{});
      }, arity, std::move(check));
    }
  }

  const std::string& module_name() const { return module_name_; }

 private:
  py::object define_impl(const ToolDecl& decl, ToolImpl impl, size_t impl_arity, ArgumentCheck check);

  py::module_ module_;
  std::string module_name_;
  py::dict namespace_;  // the functions' globals: annotation names and the implementations they call
};

// Refuses, with a ValueError naming the parameter, an argument no conversion of the tools can take: text
// holding a lone surrogate (it has no UTF-8 form) in a parameter declared str, an integer beyond 64 bits
// in one declared int or str, a float that is not finite given for one declared int (no int() takes it), an
// integer beyond the range of float in one declared float; lists and tuples of
// those types are looked through. Values inside Any, dict and object types are left to the tool. The
// message shows at most a short excerpt of the value, never the value itself when it is long.
void refuse_unconvertible_arguments(const ToolArgs& args);

// The argument of `args` holding a lone surrogate or an integer beyond 64 bits anywhere inside it (dict
// keys and values, lists, tuples; bounded in depth and count) as the ValueError text that names it, or
// nullopt. Used to name the argument behind a conversion failure.
std::optional<std::string> unconvertible_argument_message(const ToolArgs& args);

// The ValueError text for a text argument `path` ("sketch_name", "shapes[0]['type']") whose character at
// `at` (0-based) is the lone surrogate `c`; the one wording of that refusal across the tools.
std::string lone_surrogate_message(const std::string& path, Py_ssize_t at, Py_UCS4 c);

// The input schema of a declaration as a Python dictionary (see input_schema).
py::dict input_schema_dict(const ToolDecl& decl);

// Defines _tool_registry() in `m`: the read-only view of the process-wide registry that tool_decl.h
// describes. One module defines it (orvela._automation, which imports no tool module).
void define_tool_registry_view(py::module_& m);

// A JSON value as the Python value json.loads would give (dicts keep their order).
py::object json_to_python(const nlohmann::ordered_json& value);

// Takes the dictionaries and lists of `value`, a tree of plain JSON values such as json_to_python makes,
// out of the garbage collector's walks. The COM worker runs a full collection after every job, and each
// walks every tracked container of the process: a tool list of some hundreds of containers kept through
// a whole turn costs that collection more than the rest of its work. Such a tree holds no cycle; one a
// caller makes through it later is kept, never freed early (a dictionary given a container is tracked
// again by Python itself).
void untrack_json_tree(py::handle value);

// A copy of such a tree with dictionaries and lists of its own (out of the collector's walks, as above)
// and the same texts, numbers and other leaves: what json_to_python would make again, for a fraction of
// its cost, since no text is decoded anew.
py::object copy_json_tree(py::handle value);

// A tool's result dictionary, built in key order: `status` first for a tool, no status for a query
// tool. Setting a key that is already present replaces its value in its place.
class ToolResult {
 public:
  explicit ToolResult(std::string_view status);
  static ToolResult query() { return ToolResult(); }

  template <class T>
  ToolResult& set(std::string_view key, T&& value) {
    if constexpr (std::is_base_of_v<py::handle, std::decay_t<T>>) {
      dict_[py::str(key.data(), key.size())] = py::reinterpret_borrow<py::object>(value);
    } else {
      dict_[py::str(key.data(), key.size())] = py::cast(std::forward<T>(value));
    }
    return *this;
  }
  // `warning` and `note` are added only when there is something to say.
  ToolResult& set_text_if_any(std::string_view key, const std::string& text);
  // Counts such as auto_snapped_micro_gaps are added only above zero.
  ToolResult& set_count_if_positive(std::string_view key, int64_t count);

  py::dict dict() const { return dict_; }

 private:
  ToolResult() = default;
  py::dict dict_;
};

// float(v): numbers, bools and numeric text; raises the TypeError or ValueError that float() raises.
double py_float(py::handle v);

// v taken as a number the way arithmetic with a float takes it: int, bool, float or an object with
// __float__ or __index__; text and None raise TypeError ("must be real number, not str").
double py_real(py::handle v);

// bool(v); raises what bool() raises.
bool py_truth(py::handle v);

// Python's comparison `a op b` (Py_EQ, Py_LT ...); raises what the comparison raises.
bool py_compare(py::handle a, py::handle b, int op);

// format(v, "g"): how default names carry a size exactly as the caller passed it.
std::string py_format_g(py::handle v);

// d.get(key): the value under `key`, or None; `d` is any object with a get method (a result dictionary
// or a mapping a caller passed). Raises what the call raises.
py::object py_dict_get(py::handle d, const char* key);

// An integer as messages show it: repr() while it is short, else "целое число из N двоичных разрядов",
// so a huge value is never written out.
std::string py_int_excerpt(py::handle v);

// str(v) as UTF-8; raises what str() raises, and UnicodeEncodeError for text with a lone surrogate.
std::string py_str(py::handle v);

// os.fsdecode(path) of a path in the file system's own bytes; raises what decoding raises.
py::object py_fsdecode(std::string_view path);

// The name of v's type, as error messages show it ("NoneType", "list").
std::string py_type_name(py::handle v);

}  // namespace orvela::pytool
