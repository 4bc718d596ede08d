// SPDX-License-Identifier: MIT
// How the part-modelling tools read host objects and the session. Host objects are late-bound: reading
// a member the object lacks raises AttributeError, a refusal of the host raises an ordinary error. The
// tools treat only the first as "missing" (Python's getattr with a default, hasattr); every other failure
// passes through, which pybind11's own getattr-with-default and hasattr would swallow.
//
// Like hostlink/session.cpp this is written against pybind11: the tools' arguments, the session and the
// host objects are Python objects. Callers hold the GIL.
#pragma once

#include "common/pycompat.h"
#include "tooling/py_attrs.h"
#include "tooling/tool_decl.h"

#include <pybind11/pybind11.h>

#include <string>
#include <type_traits>

namespace orvela::partwright {

namespace py = pybind11;

// getattr with a default and hasattr, taking only AttributeError as missing (tooling/py_attrs.h).
using pytool::attr_or;
using pytool::has_attr;

// A text member for a result or a comparison: "" when missing or None, str() of anything else.
std::string text_attr(py::handle obj, const char* name);

// A host constant read plainly from the session's 3D set (c3d): a missing name raises AttributeError.
py::object c3d(py::handle session, const char* name);

// A host constant of the session's 2D set (c2d), `dflt` when the set lacks it.
py::object c2d_or(py::handle session, const char* name, long dflt);

// `value or default` of a text argument, then str.strip(): an argument false as a value gives `dflt`;
// text is stripped; anything else raises the AttributeError that calling strip() on it raises. A text
// without a UTF-8 form raises utf8_argument's ValueError naming `argument` (when given).
std::string stripped_text_or(py::handle value, const char* dflt, const char* argument = nullptr);

// str.upper() of a text, the interpreter's own mapping (the base-plane and axis words are upper case).
std::string py_upper(const std::string& text);

// `a, b = pair`: the two items of a two-item iterable; Python's ValueError texts otherwise.
std::pair<py::object, py::object> unpack_pair(py::handle pair);

// A host listing as a list: a tuple or a list is a list, any other true value one item,
// none or another false value no item.
py::list as_item_list(py::handle listing);

// gc.collect(): releases the host object wrappers nothing references any more.
void collect_garbage();

// Raises FileNotFoundError with this message.
[[noreturn]] void raise_file_not_found(const std::string& message);

// The document key of a host document (see doc_key.h); never fails.
py::str doc_key(py::handle doc7);
extern const ToolDecl kDocKeyDecl;

// The module `orvela.topology`, which the tools call for faces; imported when the module loads.
py::object topology_module();

// ---- Small rules every area of the tools shares ----

// The session's last host error text (check_last_error(), which clears it on the host); "" when the
// host gives none.
std::string last_error_text(py::handle session);

// The host's last error text, or `hint` when the host gives none.
std::string host_error_or(py::handle session, const std::string& hint);

// The name a tool gives the feature it makes: the caller's `given`, exactly as passed, when it is true
// as a value, else the text `default_name` ("BaseExtrude_10", "CircularPattern_x6").
py::object feature_name_or(py::handle given, const std::string& default_name);
// The same with the default name made only when it is needed: making it may read further arguments,
// which a caller's own name must leave unread.
template <class MakeName, class = std::enable_if_t<std::is_invocable_r_v<std::string, MakeName&>>>
py::object feature_name_or(py::handle given, MakeName make_name) {
  if (PyObject_IsTrue(given.ptr()) == 1) return py::reinterpret_borrow<py::object>(given);
  if (PyErr_Occurred()) throw py::error_already_set();
  return py::str(make_name());
}

// `v > 0` as Python evaluates it; raises what the comparison raises (TypeError for None or text).
bool above_zero(py::handle v);

// dict(shape): a one-level copy of a shape record, which a tool rewrites without touching the caller's.
py::dict shape_copy(py::handle shape);

// ---- A caller's value in a failure message, and text arguments taken as UTF-8 ----
// Every tool that quotes a caller's value into a message, or takes a text argument as C++ text, goes
// through these two, so that a message stays bounded (see shorten_for_message in common/pycompat.h)
// and a text without a UTF-8 form is refused naming its argument instead of failing inside the binding.

// str(value) as a failure message quotes it: shortened by shorten_for_message, a lone surrogate (which
// has no UTF-8 form) written as Python escapes it, "\ud800". Never fails for a str; for any other
// object str() is called, and its failure passes through.
std::string message_value(py::handle value);

// The UTF-8 text of the str `text`, the argument `argument` of a tool. A str holding a lone surrogate
// raises ValueError in the words the tools' common argument check uses (pytool::lone_surrogate_message:
// the argument's name and the surrogate's position, never the value); a null `argument` says "текста".
// `text` must be a str (the caller checks the type).
std::string utf8_argument(py::handle text, const char* argument);

// A caller's text already in UTF-8, as a failure message quotes it: shorten_for_message of it.
inline std::string message_value(const std::string& text) { return shorten_for_message(text); }

// A file path as a failure message quotes it: shorten_for_message of it, as any value.
inline std::string message_path(const std::string& path) { return shorten_for_message(path); }

}  // namespace orvela::partwright
