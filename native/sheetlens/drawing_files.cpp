// SPDX-License-Identifier: MIT
#include "sheetlens/drawing_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

#include "common/platform.h"
#include "common/replace_file.h"

namespace orvela::sheetlens {

// The folder is checked or made on each call, so a folder removed between two reads is made again
// before the next picture is written.
std::string drawings_dir() {
  std::string dir = platform::temp_dir() + "/orvela_drawings";
  platform::ensure_private_dir(dir, "drawings folder");
  return dir;
}

static std::string_view last_component(std::string_view path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string base_name(std::string_view path) {
  std::string_view name = last_component(path);
  size_t dot = name.find_last_of('.');
  // Position of the first character that is no point. ".profile" has its last point at 0 and this
  // at 1, so the whole name stays; a name of points alone finds nothing here and stays whole too.
  size_t first = name.find_first_not_of('.');
  // Python's splitext: leading points belong to the name, not to an extension.
  if (dot == std::string_view::npos || first == std::string_view::npos || dot < first) return std::string(name);
  return std::string(name.substr(0, dot));
}

std::string folder_of(std::string_view path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return "";
  // A slash at position 0 is kept, so "/a.pdf" gives "/" and not the "" that stands for a bare
  // name; "d/a.pdf" gives "d".
  return std::string(path.substr(0, slash == 0 ? 1 : slash));
}

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void write_file_replacing(const std::string& path, std::string_view bytes) {
  const auto refused = [&path](int e) {
    return std::runtime_error("Не удалось записать файл '" + path + "': " + std::strerror(e));
  };
  // Pictures of drawings are the user's alone.
  try {
    platform::replace_file(path, bytes, platform::kPrivateFileMode, platform::FlushKind::file_and_folder);
  } catch (const std::system_error& e) {
    // Callers get one exception type with the path and the system's error text in it.
    throw refused(e.code().value());
  }
}

}  // namespace orvela::sheetlens
