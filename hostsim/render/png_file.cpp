// SPDX-License-Identifier: MIT
#include "render/png_file.h"

#include <cerrno>
#include <filesystem>

#include <unistd.h>

#include "common/png_bands.h"
#include "core/replace_file.h"

namespace hostsim::render {
namespace {

// zlib's fastest level after the one cheap row filter that suits rendered pictures: a picture is
// written at every view change and most are read once; libpng's default (trying every filter on every
// row, then level 6) took as long as drawing the picture. Pictures of at least kBandedRows rows are
// deflated in kMostBands bands at once: deflating was half of a picture's time (the drawing's eight
// threads, then four for deflating, left the writing the longer; each band adds a few bytes).
constexpr int kLevel = 1;
constexpr int kBandedRows = 256;
constexpr int kMostBands = 8;

bool write_all(int fd, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool write_png(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
  if (width <= 0 || height <= 0 || rgb.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 3) return false;
  // Only a plain file (or nothing yet) is replaced by a picture: a named pipe or a device at the path
  // is no picture file.
  std::error_code ec;
  const auto present = std::filesystem::status(path, ec);
  if (std::filesystem::exists(present) && !std::filesystem::is_regular_file(present)) return false;
  const std::string bytes =
      orvela::png::encode_rgb(width, height, rgb.data(), {kLevel, false, height >= kBandedRows ? kMostBands : 1});
  if (bytes.empty()) return false;
  return files::replace_file(path, [&](int fd, const std::string&) { return write_all(fd, bytes); });
}

}  // namespace hostsim::render
