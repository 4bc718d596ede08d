// SPDX-License-Identifier: MIT
// The previews folder, fresh-file saves and path arguments of the export and preview tools.
#include "partwright/export/previews.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "common/platform.h"
#include "partwright/document_paths.h"

namespace orvela::partwright {

std::string previews_folder() {
  // The temporary folder is the user's own already; the previews folder in it is checked the same
  // way, so a link or a folder someone else made there is refused rather than written into.
  const std::string folder = platform::temp_dir() + "/orvela_previews";
  platform::ensure_private_dir(folder, "previews folder");
  return folder;
}

namespace {

std::optional<uintmax_t> regular_file_size(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec))) return std::nullopt;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return std::nullopt;
  return size;
}

[[noreturn]] void raise_os_error(int err, const std::string& path) {
  errno = err;
  PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
  throw py::error_already_set();
}

}  // namespace

std::optional<uintmax_t> save_fresh_file(const std::string& target, const std::function<bool(const std::string&)>& save) {
  std::error_code ec;
  // A folder at the target is the host's to refuse; anything else is only replaced once the new file
  // is whole, so no one ever finds a half-written picture or exchange file at the path.
  const bool folder = std::filesystem::is_directory(std::filesystem::symlink_status(target, ec));
  const std::string written = folder ? target : temporary_sibling(target);
  const bool saved = save(written);
  const auto size = saved ? regular_file_size(written) : std::nullopt;
  if (folder) return size;
  if (!size) {
    std::filesystem::remove(written, ec);
    return std::nullopt;
  }
  std::filesystem::rename(written, target, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(written, ignored);
    raise_os_error(ec.value(), target);
  }
  return size;
}

void make_folders(const std::string& folder) {
  if (folder.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder)) raise_os_error(ec ? ec.value() : EEXIST, folder);
}

std::string absolute_argument_path(py::handle value) {
  PyObject* p = PyOS_FSPath(value.ptr());
  if (!p) throw py::error_already_set();
  py::object path = py::reinterpret_steal<py::object>(p);
  if (!PyUnicode_Check(path.ptr())) throw py::type_error("output_path must be text, not bytes");
  return absolute_path(path.cast<std::string>());
}

}  // namespace orvela::partwright
