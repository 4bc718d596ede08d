// SPDX-License-Identifier: MIT
#include "render/png_file.h"

#include <csetjmp>
#include <cstdio>
#include <filesystem>

#include <png.h>
#include <unistd.h>

#include "core/replace_file.h"

namespace hostsim::render {
namespace {

bool write_to(FILE* f, int width, int height, const std::vector<uint8_t>& rgb) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_init_io(png, f);
  // zlib's fastest level after the one cheap row filter that suits rendered pictures: a picture is
  // written at every view change and most are read once; libpng's default (trying every filter on
  // every row, then level 6) took as long as drawing the picture.
  png_set_filter(png, 0, PNG_FILTER_SUB);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 3));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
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
  return files::replace_file(path, [&](int fd, const std::string&) {
    int own = ::dup(fd);
    if (own < 0) return false;
    FILE* f = ::fdopen(own, "wb");
    if (!f) {
      ::close(own);
      return false;
    }
    bool ok = write_to(f, width, height, rgb);
    return std::fclose(f) == 0 && ok;
  });
}

}  // namespace hostsim::render
