// SPDX-License-Identifier: MIT
// Path arguments of the file tools and the Russian form of the file system's refusals.
#include "partwright/file_arguments.h"

#include <cerrno>
#include <cstring>

#include "common/errors.h"
#include "common/pypath.h"
#include "partwright/document_paths.h"
#include "partwright/host_access.h"
#include "tooling/py_errors.h"

namespace orvela::partwright {

// Turns callers' path arguments into absolute paths and file-system failures into Python errors
// with Russian text. make_folders catches an OsFailure and hands its errno to raise_file_error,
// which joins the failed action, the path and the text from os_reason.
std::string absolute_argument_path(py::handle value, const char* argument) {
  PyObject* p = PyOS_FSPath(value.ptr());
  if (!p) throw py::error_already_set();
  // PyOS_FSPath returns a new reference, so it is stolen, not borrowed. The result may be bytes,
  // which the next check refuses.
  py::object path = py::reinterpret_steal<py::object>(p);
  if (!PyUnicode_Check(path.ptr())) throw py::type_error(std::string(argument) + " must be text, not bytes");
  const std::string text = utf8_argument(path, argument);
  if (text.find('\0') != std::string::npos) pytool::raise_python(PyExc_ValueError, "embedded null byte");
  return py_abspath(text);
}

namespace {

const char* russian_reason(int err) {
  switch (err) {
    case ENOSPC: return "нет места на диске";
    case EDQUOT: return "превышена дисковая квота";
    case EACCES:
    case EPERM: return "нет прав на запись";
    case EROFS: return "файловая система доступна только для чтения";
    case EISDIR: return "по этому пути находится папка";
    case ENOTDIR: return "часть пути не является папкой";
    case EEXIST: return "по этому пути уже есть файл, а не папка";
    case ENOENT: return "папка не найдена";
    case ENAMETOOLONG: return "слишком длинное имя";
    case ELOOP: return "слишком много ссылок в пути";
    case EIO: return "ошибка ввода-вывода";
    case EFBIG: return "файл слишком велик";
    // Codes not listed share this phrase; os_reason still appends the number and the system's own
    // text, so they can be told apart.
    default: return "ошибка файловой системы";
  }
}

}  // namespace

std::string os_reason(int err) {
  return std::string(russian_reason(err)) + " ([Errno " + std::to_string(err) + "] " + std::strerror(err) + ")";
}

void raise_file_error(const std::string& what, const std::string& path, int err) {
  pytool::raise_python(PyExc_RuntimeError, what + " '" + message_path(path) + "': " + os_reason(err));
}

void make_folders(const std::string& folder) {
  // An empty folder counts as nothing to create, not as an error.
  if (folder.empty()) return;
  try {
    py_makedirs(folder);
  } catch (const OsFailure& e) {
    raise_file_error("Не удалось создать папку", folder, e.err);
  }
}

}  // namespace orvela::partwright
