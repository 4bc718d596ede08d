// SPDX-License-Identifier: MIT
#include "sdkfiles/help_archive.h"

#include <zip.h>

#include <ctime>
#include <filesystem>
#include <stdexcept>

namespace hostsim::sdkfiles {
namespace {

// 2024-01-01 00:00:00 UTC, the date of the help's notice.
constexpr time_t kStamp = 1704067200;

[[noreturn]] void fail(zip_t* z, const std::string& path, const std::string& what) {
  std::string reason = zip_strerror(z);
  zip_discard(z);
  throw std::runtime_error("cannot write the help archive " + path + ": " + what + ": " + reason);
}

}  // namespace

void write_help_archive(const std::string& path, const std::vector<HelpMember>& members) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  int code = 0;
  // libzip writes the archive into a temporary file beside `path` and renames it over `path` when it is
  // closed, so a reader never sees a half-written archive.
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!z) {
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    std::string reason = zip_error_strerror(&err);
    zip_error_fini(&err);
    throw std::runtime_error("cannot write the help archive " + path + ": " + reason);
  }
  for (const HelpMember& m : members) {
    // The buffers stay alive until zip_close, which reads them.
    zip_source_t* src = zip_source_buffer(z, m.data.data(), m.data.size(), 0);
    if (!src) fail(z, path, m.name);
    zip_int64_t idx = zip_file_add(z, m.name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (idx < 0) {
      zip_source_free(src);
      fail(z, path, m.name);
    }
    if (zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 9) != 0 ||
        zip_file_set_mtime(z, static_cast<zip_uint64_t>(idx), kStamp, 0) != 0)
      fail(z, path, m.name);
  }
  if (zip_close(z) != 0) fail(z, path, "closing");
}

}  // namespace hostsim::sdkfiles
