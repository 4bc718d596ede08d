// SPDX-License-Identifier: MIT
// activate_document: makes another open document the host's active tab, chosen by its 0-based position
// in the host's list or by a fragment of its name or path (case ignored, first match in list order).
// A blank argument or a position outside the list is refused with the list of open documents rather
// than taken as a name: an empty text is contained in every name, and "7" of three documents would
// otherwise activate whichever document happens to have a 7 in its name.
#include <climits>
#include <optional>

#include "common/pycompat.h"
#include "tooling/pytool.h"
#include "partwright/host_access.h"
#include "partwright/inspect/inspect_host.h"
#include "tooling/py_errors.h"
#include "tooling/py_numbers.h"

namespace orvela::partwright {

namespace {

using pytool::py_str;

py::ssize_t document_count(py::handle documents) { return py::int_(documents.attr("Count")).cast<py::ssize_t>(); }

// "[(0, 'A'), (1, 'B')]": the open documents, position and name.
std::string open_documents_text(py::handle documents) {
  std::string out = "[";
  const py::ssize_t count = document_count(documents);
  for (py::ssize_t i = 0; i < count; ++i) {
    py::object doc = documents.attr("Item")(i);
    if (i) out += ", ";
    out += "(" + std::to_string(i) + ", '" + (doc.is_none() ? std::string() : text_attr(doc, "Name")) + "')";
  }
  return out + "]";
}

// The position `name_or_index` stands for: an int (bool included), or a text of ASCII digits with
// blanks around; nullopt for anything else.
std::optional<long long> position_of(py::handle name_or_index) {
  if (PyLong_Check(name_or_index.ptr())) return pytool::py_int_saturating(name_or_index);
  if (!PyUnicode_Check(name_or_index.ptr())) return std::nullopt;
  const std::string text = py_strip(utf8_argument(name_or_index, "name_or_index"));
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  // A number of more digits than a long long holds is past every tab; only digits make a number, so a
  // long name is still looked for as a name.
  if (text.size() > 18) return LLONG_MAX;
  return std::stoll(text);
}

}  // namespace

const ToolDecl kActivateDocumentDecl{
    "activate_document",
    {{"session", "KompasSession"}, {"name_or_index", "Union[str, int]"}},
    "dict[str, Any]",
    "Переключает активную вкладку документа в КОМПАС-3D по индексу (0, 1, ...) или имени файла."};

py::object activate_document(py::handle session, py::handle name_or_index) {
  py::tuple apps = session.attr("ensure_connected")();
  py::object documents = apps[1].attr("Documents");
  if (document_count(documents) == 0) pytool::raise_python(PyExc_ValueError, "В КОМПАС-3D сейчас нет открытых документов.");

  // A text is taken whole (a lone surrogate refused naming the argument); messages quote it shortened.
  const std::string as_text = PyUnicode_Check(name_or_index.ptr()) ? utf8_argument(name_or_index, "name_or_index")
                                                                   : py_str(name_or_index);
  py::object target = py::none();
  if (const auto position = position_of(name_or_index)) {
    const py::ssize_t count = document_count(documents);
    if (*position < 0 || *position >= count) {
      pytool::raise_python(PyExc_ValueError, "Номер документа " + message_value(as_text) + " вне списка открытых вкладок (0.." +
                                         std::to_string(count - 1) + "): " + open_documents_text(documents));
    }
    target = documents.attr("Item")(py::int_(*position));
  } else {
    const std::string wanted = py_lower(py_strip(as_text));
    if (wanted.empty()) {
      pytool::raise_python(PyExc_ValueError,
                   "Не указан документ: передайте номер вкладки (0, 1, ...) или часть имени файла. Открытые "
                   "вкладки: " + open_documents_text(documents));
    }
    const py::ssize_t count = document_count(documents);
    for (py::ssize_t i = 0; i < count && target.is_none(); ++i) {
      py::object doc = documents.attr("Item")(i);
      if (doc.is_none()) continue;
      const std::string name = py_lower(text_attr(doc, "Name"));
      const std::string path = py_lower(text_attr(doc, "PathName"));
      if (name.find(wanted) != std::string::npos || path.find(wanted) != std::string::npos) target = doc;
    }
  }
  if (target.is_none()) {
    pytool::raise_python(PyExc_ValueError,
                 "Документ '" + message_value(as_text) + "' не найден среди открытых вкладок: " + open_documents_text(documents));
  }
  target.attr("Active") = true;

  PyObject* code = PyNumber_Long(attr_or(target, "DocumentType", py::int_(0)).ptr());
  if (!code) throw py::error_already_set();
  pytool::ToolResult r("ok");
  r.set("active_document", attr_or(target, "Name", py::str("")));
  r.set("path", attr_or(target, "PathName", py::str("")));
  r.set("document_type_code", py::reinterpret_steal<py::object>(code));
  return r.dict();
}

}  // namespace orvela::partwright
