// SPDX-License-Identifier: MIT
#include "common/png_bands.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "common/shares.h"

namespace orvela::png {
namespace {

constexpr size_t kWindow = 32768;  // deflate's window: what a band may refer back to

void put32(std::string& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xFF));
}

void chunk(std::string& out, const char* type, const char* data, size_t n) {
  put32(out, static_cast<uint32_t>(n));
  const size_t start = out.size();
  out.append(type, 4);
  if (n > 0) out.append(data, n);
  const auto* bytes = reinterpret_cast<const Bytef*>(out.data() + start);
  put32(out, static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), bytes, static_cast<uInt>(out.size() - start))));
}

// Rows [y0, y1) of the picture behind the Sub filter into `out`: each row its filter byte (1), then each
// byte less the byte of the pixel to its left.
// Eight bytes less eight others, each byte on its own (modulo 256), in one 64-bit word: the top bit of
// each byte is set aside so that no borrow crosses into the byte above, then put back.
inline uint64_t bytes_minus(uint64_t a, uint64_t b) {
  constexpr uint64_t kTop = 0x8080808080808080ull;
  return ((a | kTop) - (b & ~kTop)) ^ ((a ^ ~b) & kTop);
}

void filter_rows(int width, int y0, int y1, const uint8_t* rgb, uint8_t* out) {
  const size_t stride = static_cast<size_t>(width) * 3;
  for (int y = y0; y < y1; ++y) {
    const uint8_t* src = rgb + static_cast<size_t>(y) * stride;
    uint8_t* dst = out + static_cast<size_t>(y - y0) * (stride + 1);
    dst[0] = 1;
    for (size_t i = 0; i < std::min<size_t>(3, stride); ++i) dst[1 + i] = src[i];
    size_t i = 3;
    for (; i + 8 <= stride; i += 8) {
      uint64_t here, left;
      std::memcpy(&here, src + i, 8);
      std::memcpy(&left, src + i - 3, 8);
      const uint64_t residue = bytes_minus(here, left);
      std::memcpy(dst + 1 + i, &residue, 8);
    }
    for (; i < stride; ++i) dst[1 + i] = static_cast<uint8_t>(src[i] - src[i - 3]);
  }
}

// One band of rows filtered and raw-deflated, primed with the window of filtered rows before it, so the
// band compresses as it would inside one stream. The last band ends the stream; the others end on a
// byte boundary (a sync flush), so the bands' outputs follow one another as one deflate stream.
struct Band {
  DeflatedPiece piece;
  bool ok = false;
};

Band deflate_band(int width, int y0, int y1, bool last, const uint8_t* rgb, const BandedDeflate& how) {
  Band band;
  const size_t row_bytes = static_cast<size_t>(width) * 3 + 1;
  const int primer_rows = std::min(y0, static_cast<int>((kWindow + row_bytes - 1) / row_bytes));
  std::vector<uint8_t> rows(static_cast<size_t>(y1 - y0 + primer_rows) * row_bytes);
  filter_rows(width, y0 - primer_rows, y1, rgb, rows.data());
  const size_t primer = static_cast<size_t>(primer_rows) * row_bytes;
  DeflatedPiece& piece = band.piece;
  piece.length = rows.size() - primer;
  piece.adler = adler32(adler32(0L, Z_NULL, 0), rows.data() + primer, static_cast<uInt>(piece.length));
  z_stream z{};
  if (deflateInit2(&z, how.level, Z_DEFLATED, -15, 8, how.filtered ? Z_FILTERED : Z_DEFAULT_STRATEGY) != Z_OK)
    return band;
  bool ok = true;
  if (primer > 0) {
    const size_t from = primer > kWindow ? primer - kWindow : 0;
    ok = deflateSetDictionary(&z, rows.data() + from, static_cast<uInt>(primer - from)) == Z_OK;
  }
  piece.deflated.resize(deflateBound(&z, static_cast<uLong>(piece.length)) + 16);
  z.next_in = rows.data() + primer;
  z.avail_in = static_cast<uInt>(piece.length);
  z.next_out = reinterpret_cast<Bytef*>(piece.deflated.data());
  z.avail_out = static_cast<uInt>(piece.deflated.size());
  ok = ok && deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH) == (last ? Z_STREAM_END : Z_OK) && z.avail_in == 0;
  piece.deflated.resize(piece.deflated.size() - z.avail_out);
  deflateEnd(&z);
  band.ok = ok;
  return band;
}

// The zlib header's two bytes: a 32 KiB window and the level's class (fastest, fast, default, best).
std::string zlib_header(int level) {
  const int flevel = level == Z_DEFAULT_COMPRESSION ? 2 : level <= 1 ? 0 : level <= 5 ? 1 : level == 6 ? 2 : 3;
  int cmf_flg = (0x78 << 8) | (flevel << 6);
  cmf_flg += (31 - cmf_flg % 31) % 31;  // the check bits below the level make the pair a multiple of 31
  return {static_cast<char>(cmf_flg >> 8), static_cast<char>(cmf_flg & 0xFF)};
}

}  // namespace

std::string encode_rgb(int width, int height, const uint8_t* rgb, const BandedDeflate& how) {
  if (width <= 0 || height <= 0) return {};
  // A band holds at least a window's worth of rows: a smaller one costs more in its seam and its thread
  // than it saves.
  const size_t filtered = static_cast<size_t>(height) * (static_cast<size_t>(width) * 3 + 1);
  const int count = static_cast<int>(std::clamp<size_t>(std::min<size_t>(filtered / kWindow, static_cast<size_t>(how.bands)), 1,
                                                        static_cast<size_t>(height)));
  std::vector<Band> bands(static_cast<size_t>(count));
  auto run = [&](int b) {
    const int y0 = static_cast<int>(static_cast<int64_t>(height) * b / count);
    const int y1 = static_cast<int>(static_cast<int64_t>(height) * (b + 1) / count);
    bands[static_cast<size_t>(b)] = deflate_band(width, y0, y1, b == count - 1, rgb, how);
  };
  run_shares(count, run);

  std::vector<DeflatedPiece> pieces;
  pieces.reserve(bands.size());
  for (auto& b : bands) {
    if (!b.ok) return {};
    pieces.push_back(std::move(b.piece));
  }
  return rgb_png_file(width, height, pieces, how.level);
}

std::string rgb_png_file(int width, int height, const std::vector<DeflatedPiece>& pieces, int level, size_t idat_bytes) {
  std::string stream = zlib_header(level);
  size_t total = stream.size() + 4;
  for (const auto& p : pieces) total += p.deflated.size();
  stream.reserve(total);
  uLong adler = adler32(0L, Z_NULL, 0);
  for (const auto& p : pieces) {
    stream += p.deflated;
    adler = adler32_combine(adler, p.adler, static_cast<z_off_t>(p.length));
  }
  put32(stream, static_cast<uint32_t>(adler));

  std::string header;
  put32(header, static_cast<uint32_t>(width));
  put32(header, static_cast<uint32_t>(height));
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, adaptive filters, no interlace
  const size_t per_chunk = idat_bytes > 0 ? idat_bytes : stream.size();
  std::string out = "\x89PNG\r\n\x1a\n";
  out.reserve(8 + 25 + stream.size() + (stream.size() / per_chunk + 1) * 12 + 12);
  chunk(out, "IHDR", header.data(), header.size());
  for (size_t at = 0; at < stream.size(); at += per_chunk)
    chunk(out, "IDAT", stream.data() + at, std::min(per_chunk, stream.size() - at));
  chunk(out, "IEND", nullptr, 0);
  return out;
}

}  // namespace orvela::png
