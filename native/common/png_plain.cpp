// SPDX-License-Identifier: MIT
#include "common/png_plain.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <zlib.h>

namespace orvela::png {
namespace {

constexpr uint64_t kMostPixels = 50'000'000;

uint32_t get32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Chunks that say nothing of the pixels: text, time, the physical size.
bool harmless(std::string_view type) {
  for (const char* t : {"tEXt", "zTXt", "iTXt", "tIME", "pHYs"})
    if (type == t) return true;
  return false;
}

// A row of `n` bytes unfiltered in place by its filter `type`: `above` is the row before, unfiltered
// (none for the first row). False for a type that does not exist.
bool unfilter(int type, uint8_t* row, const uint8_t* above, size_t n) {
  switch (type) {
    case 0:
      return true;
    case 1: {
      // Three running sums, one a channel, so no byte waits on the store of the one three before it.
      uint8_t a = row[0], b = n > 1 ? row[1] : 0, c = n > 2 ? row[2] : 0;
      for (size_t i = 3; i + 2 < n; i += 3) {
        a = static_cast<uint8_t>(a + row[i]), b = static_cast<uint8_t>(b + row[i + 1]), c = static_cast<uint8_t>(c + row[i + 2]);
        row[i] = a, row[i + 1] = b, row[i + 2] = c;
      }
      return true;
    }
    case 2:
      if (above)
        for (size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + above[i]);
      return true;
    case 3:
      for (size_t i = 0; i < n; ++i) {
        const unsigned left = i >= 3 ? row[i - 3] : 0, up = above ? above[i] : 0;
        row[i] = static_cast<uint8_t>(row[i] + ((left + up) >> 1));
      }
      return true;
    case 4:
      for (size_t i = 0; i < n; ++i) {
        const int left = i >= 3 ? row[i - 3] : 0, up = above ? above[i] : 0, corner = above && i >= 3 ? above[i - 3] : 0;
        const int p = left + up - corner, pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - corner);
        const int pred = pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
        row[i] = static_cast<uint8_t>(row[i] + pred);
      }
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<PlainRgb> read_plain_rgb(std::string_view file) {
  static const char kSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
  if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) return std::nullopt;
  const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
  PlainRgb out;
  std::string stream;  // the IDAT chunks' data, joined
  bool header = false, ended = false;
  for (size_t at = 8; !ended;) {
    if (file.size() - at < 12) return std::nullopt;
    const uint32_t length = get32(bytes + at);
    if (length > file.size() - at - 12) return std::nullopt;
    const std::string_view type = file.substr(at + 4, 4);
    const unsigned char* data = bytes + at + 8;
    if (crc32(crc32(0L, Z_NULL, 0), bytes + at + 4, length + 4) != get32(data + length)) return std::nullopt;
    if (type == "IHDR") {
      // 8 bits, RGB, deflate, the adaptive filters, no interlacing; once, and first.
      if (header || at != 8 || length != 13 || data[8] != 8 || data[9] != 2 || data[10] != 0 || data[11] != 0 || data[12] != 0)
        return std::nullopt;
      const uint32_t w = get32(data), h = get32(data + 4);
      // A picture past some fifty million pixels is the full decoder's to take (or refuse) as it always has.
      if (w == 0 || h == 0 || uint64_t{w} * h > kMostPixels) return std::nullopt;
      out.width = static_cast<int>(w), out.height = static_cast<int>(h);
      header = true;
    } else if (type == "IDAT") {
      if (!header) return std::nullopt;
      stream.append(reinterpret_cast<const char*>(data), length);
    } else if (type == "IEND") {
      ended = true;
    } else if (!header || !harmless(type)) {
      return std::nullopt;
    }
    at += 12 + length;
  }
  if (!header || stream.empty() || stream.size() > UINT32_MAX) return std::nullopt;

  const size_t row = static_cast<size_t>(out.width) * 3;
  out.rgb.resize(row * static_cast<size_t>(out.height));
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  z.next_in = reinterpret_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  bool ok = true;
  int result = Z_OK;
  // Each row's filter byte, then its bytes straight into their place in the picture.
  for (int y = 0; ok && y < out.height; ++y) {
    uint8_t filter = 0;
    uint8_t* dst = out.rgb.data() + row * static_cast<size_t>(y);
    z.next_out = &filter;
    z.avail_out = 1;
    result = inflate(&z, Z_SYNC_FLUSH);
    if (z.avail_out != 0 || (result != Z_OK && result != Z_STREAM_END)) {
      ok = false;
      break;
    }
    z.next_out = dst;
    z.avail_out = static_cast<uInt>(row);
    while (ok && z.avail_out > 0) {
      result = inflate(&z, Z_SYNC_FLUSH);
      if (result == Z_STREAM_END && z.avail_out > 0) ok = false;
      else if (result != Z_OK && result != Z_STREAM_END) ok = false;
    }
    ok = ok && unfilter(filter, dst, y > 0 ? dst - row : nullptr, row);
  }
  // The stream holds the rows and nothing after them.
  if (ok && result != Z_STREAM_END) {
    uint8_t extra = 0;
    z.next_out = &extra;
    z.avail_out = 1;
    result = inflate(&z, Z_FINISH);
    ok = result == Z_STREAM_END && z.avail_out == 1;
  }
  inflateEnd(&z);
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace orvela::png
