// SPDX-License-Identifier: MIT
// Reading host objects and the session the way the tools' Python contracts read them.
#include "partwright/host_access.h"

#include "common/pycompat.h"
#include "tooling/pytool.h"
#include "partwright/doc_key.h"
#include "tooling/py_errors.h"

#include <cstdio>

namespace orvela::partwright {

// Reads host objects, session values and caller arguments through Python calls and turns them into
// the C++ or Python values the tools work with. Optional members go through attr_or, so an absent
// member becomes a default while other failures pass to the caller. doc_key is the exception: it
// turns ordinary failures into a shared key. Text arguments pass through utf8_argument, and values
// quoted in messages through message_value, which copes with text that has no UTF-8 form.
std::string text_attr(py::handle obj, const char* name) {
  py::object v = attr_or(obj, name, py::none());
  return v.is_none() ? std::string() : pytool::py_str(v);
}

py::object c3d(py::handle session, const char* name) { return session.attr("c3d").attr(name); }

py::object c2d_or(py::handle session, const char* name, long dflt) {
  return attr_or(session.attr("c2d"), name, py::int_(dflt));
}

std::string stripped_text_or(py::handle value, const char* dflt, const char* argument) {
  // Truth is tested before stripping, so None and "" give `dflt`, while a text of blanks only is
  // true and comes back as "".
  if (!pytool::py_truth(value)) return dflt;
  if (!PyUnicode_Check(value.ptr())) {
    throw py::attribute_error("'" + pytool::py_type_name(value) + "' object has no attribute 'strip'");
  }
  return utf8_argument(py::str(value).attr("strip")(), argument);
}

std::string py_upper(const std::string& text) { return py::str(text).attr("upper")().cast<std::string>(); }

std::pair<py::object, py::object> unpack_pair(py::handle pair) {
  py::iterator it = py::iter(pair);
  py::object items[2];
  for (int i = 0; i < 2; ++i) {
    if (it == py::iterator::sentinel()) {
      throw py::value_error("not enough values to unpack (expected 2, got " + std::to_string(i) + ")");
    }
    // The iterator drops its current item when it advances, so the array takes a reference of its
    // own first.
    items[i] = py::reinterpret_borrow<py::object>(*it);
    ++it;
  }
  // Asks for one item beyond the pair: three items are refused here, and a longer iterable is read
  // no further.
  if (it != py::iterator::sentinel()) throw py::value_error("too many values to unpack (expected 2)");
  return {items[0], items[1]};
}

py::list as_item_list(py::handle listing) {
  if (PyTuple_Check(listing.ptr()) || PyList_Check(listing.ptr())) {
    // Makes a new list even from a list, so a caller can change the result without altering the
    // host's listing.
    PyObject* list = PySequence_List(listing.ptr());
    if (!list) throw py::error_already_set();
    return py::reinterpret_steal<py::list>(list);
  }
  py::list out;
  // A text is one item here, not a sequence of characters: "abc" gives a list holding "abc".
  if (!listing.is_none() && pytool::py_truth(listing)) out.append(listing);
  return out;
}

void collect_garbage() { py::module_::import("gc").attr("collect")(); }

void raise_file_not_found(const std::string& message) { pytool::raise_python(PyExc_FileNotFoundError, message); }

namespace {

// A text property of a document: empty when missing or None; nullopt when it holds something else.
std::optional<std::string> doc_text_property(py::handle doc7, const char* name) {
  py::object value = attr_or(doc7, name, py::none());
  if (value.is_none()) return std::string();
  // An empty text and nullopt differ for doc_key: after an empty path it can go on to the name,
  // while nullopt ends the search with the shared key.
  if (!PyUnicode_Check(value.ptr())) return std::nullopt;
  return value.cast<std::string>();
}

}  // namespace

const ToolDecl kDocKeyDecl{
    "_doc_key", {{"doc7", "Any"}}, "str", "Устойчивый строковый ключ активного документа КОМПАС-3D."};

py::str doc_key(py::handle doc7) {
  try {
    auto path = doc_text_property(doc7, "PathName");
    if (!path) return py::str(kActiveDocKey);
    if (auto key = doc_key_from_path(*path)) return py::str(*key);
    auto name = doc_text_property(doc7, "Name");
    if (!name) return py::str(kActiveDocKey);
    if (auto key = doc_key_from_name(*name)) return py::str(*key);
  } catch (py::error_already_set& e) {
    // Any failure of the document gives the shared key; an interrupt is no failure of the document.
    if (!pytool::ordinary_error(e)) throw;
  } catch (const std::exception&) {
    // A text the interpreter cannot hand over as UTF-8 (a lone surrogate) counts as unreadable.
  }
  // Also reached without a failure, when neither the path nor the name yields a key. Documents
  // that end here share one key and cannot be told apart by it.
  return py::str(kActiveDocKey);
}

py::object topology_module() { return py::module_::import("orvela.topology"); }

std::string last_error_text(py::handle session) {
  py::object text = session.attr("check_last_error")();
  return pytool::py_truth(text) ? pytool::py_str(text) : std::string();
}

std::string host_error_or(py::handle session, const std::string& hint) {
  // Read once and kept, because reading clears the error on the host and a second call could not
  // return the same text.
  const std::string text = last_error_text(session);
  return text.empty() ? hint : text;
}

py::object feature_name_or(py::handle given, const std::string& default_name) {
  return pytool::py_truth(given) ? py::reinterpret_borrow<py::object>(given) : py::object(py::str(default_name));
}

bool above_zero(py::handle v) { return pytool::py_compare(v, py::int_(0), Py_GT); }

py::dict shape_copy(py::handle shape) { return py::module_::import("builtins").attr("dict")(shape); }

std::string message_value(py::handle value) {
  py::str text(value);
  PyObject* bytes = PyUnicode_AsEncodedString(text.ptr(), "utf-8", "backslashreplace");
  if (!bytes) throw py::error_already_set();
  // Owns the encoded bytes. The view passed below points into their buffer, so this object must
  // live until the shortened copy is made.
  const py::bytes held = py::reinterpret_steal<py::bytes>(bytes);
  return shorten_for_message(std::string_view(PyBytes_AS_STRING(bytes), PyBytes_GET_SIZE(bytes)));
}

std::string utf8_argument(py::handle text, const char* argument) {
  Py_ssize_t size = 0;
  // The buffer belongs to the str object, so it is copied out, with its size so that embedded NUL
  // characters survive.
  if (const char* utf8 = PyUnicode_AsUTF8AndSize(text.ptr(), &size)) return std::string(utf8, size);
  if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) throw py::error_already_set();
  // The pending encode error has to be cleared before further Python calls are made and the
  // ValueError replaces it.
  PyErr_Clear();
  const Py_ssize_t length = PyUnicode_GET_LENGTH(text.ptr());
  Py_ssize_t at = 0;
  while (at < length && !Py_UNICODE_IS_SURROGATE(PyUnicode_READ_CHAR(text.ptr(), at))) ++at;
  const std::string message =
      pytool::lone_surrogate_message(argument ? argument : "текста", at, PyUnicode_READ_CHAR(text.ptr(), at));
  PyErr_SetString(PyExc_ValueError, message.c_str());
  throw py::error_already_set();
}

}  // namespace orvela::partwright
