// SPDX-License-Identifier: MIT
// The filters are written as plain loops over bytes, one loop per filter, so that the compiler turns
// them into vector code; the residues of all five are scored as they are made. A strip filters its rows
// in small batches and hands each to deflate at once (zlib keeps its own window), so the memory beside
// the picture stays a few hundred kilobytes a strip, however large the picture.
#include "sheetlens/png_encoder.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <vector>

#include <opencv2/core.hpp>
#include <zlib.h>

#include "common/png_bands.h"

namespace orvela::sheetlens {

namespace {

constexpr int kLevel = 6;                              // zlib's default level
constexpr size_t kWindow = 32768;                      // deflate's window, the dictionary of a strip
constexpr size_t kMinStripBytes = size_t(2) << 20;     // each strip holds at least this much
constexpr size_t kMaxStripBytes = size_t(64) << 20;    // keeps every strip within zlib's 32-bit counts
constexpr size_t kBatchBytes = size_t(256) << 10;      // filtered rows handed to deflate at a time
constexpr int kMaxStrips = 8;
constexpr size_t kIdatBytes = size_t(1) << 20;

using u8 = unsigned char;

// Sum of the residues as signed bytes, the measure libpng minimises.
inline uint64_t score(const u8* r, size_t n) {
  uint64_t s = 0;
  for (size_t i = 0; i < n; ++i) s += r[i] < 128 ? r[i] : 256u - r[i];
  return s;
}

// One row's residues under each of the five filters; `prev` is the row above (zeros above the first).
struct RowFilters {
  std::vector<u8> out[5];

  explicit RowFilters(size_t n) {
    for (auto& o : out) o.resize(n);
  }

  // Fills the five residue rows of `cur` and returns the filter with the smallest score (the lowest
  // type on a tie).
  int best(const u8* cur, const u8* prev, size_t n) {
    // A row like the one above (most of a drawing's white) leaves nothing under Up, the least any
    // filter can leave; only a row of zeros, which None leaves alike, would have the same score.
    if (std::memcmp(cur, prev, n) == 0) {
      std::memset(out[2].data(), 0, n);
      return 2;
    }
    constexpr size_t bpp = 3;
    const size_t head = std::min(bpp, n);
    u8 *none = out[0].data(), *sub = out[1].data(), *up = out[2].data(), *avg = out[3].data(), *pae = out[4].data();
    std::memcpy(none, cur, n);
    for (size_t i = 0; i < head; ++i) {
      sub[i] = cur[i];
      up[i] = u8(cur[i] - prev[i]);
      avg[i] = u8(cur[i] - (prev[i] >> 1));
      pae[i] = u8(cur[i] - prev[i]);  // left and upper left are zero: the predictor is the byte above
    }
    for (size_t i = bpp; i < n; ++i) sub[i] = u8(cur[i] - cur[i - bpp]);
    for (size_t i = bpp; i < n; ++i) up[i] = u8(cur[i] - prev[i]);
    for (size_t i = bpp; i < n; ++i) avg[i] = u8(cur[i] - ((unsigned(cur[i - bpp]) + prev[i]) >> 1));
    for (size_t i = bpp; i < n; ++i) {
      const int16_t a = cur[i - bpp], b = prev[i], c = prev[i - bpp];
      const int16_t pa = int16_t(std::abs(b - c)), pb = int16_t(std::abs(a - c)), pc = int16_t(std::abs(a + b - 2 * c));
      const int16_t bc = pb <= pc ? b : c;
      pae[i] = u8(cur[i] - ((pa <= pb && pa <= pc) ? a : bc));
    }
    int pick = 0;
    uint64_t low = score(none, n);
    for (int f = 1; f < 5; ++f) {
      const uint64_t s = score(out[f].data(), n);
      if (s < low) {
        low = s;
        pick = f;
      }
    }
    return pick;
  }
};

// Rows of the picture in RGB order: the rows themselves, or swapped copies of BGR rows.
class RowSource {
 public:
  RowSource(const PngPixels& p) : p_(p), n_(size_t(p.width) * 3), zero_(n_, 0) {
    if (p.bgr) {
      rows_[0].resize(n_);
      rows_[1].resize(n_);
    }
  }
  size_t bytes() const { return n_; }
  const u8* zero() const { return zero_.data(); }

  // Row `y` in RGB; with BGR pixels the pointer stays good until the second call after this one.
  const u8* row(int y) {
    const u8* src = p_.data + size_t(y) * p_.stride;
    if (!p_.bgr) return src;
    u8* dst = rows_[flip_ ^= 1].data();
    for (size_t i = 0; i < n_; i += 3) {
      dst[i] = src[i + 2];
      dst[i + 1] = src[i + 1];
      dst[i + 2] = src[i];
    }
    return dst;
  }

 private:
  const PngPixels& p_;
  size_t n_;
  std::vector<u8> zero_;
  std::vector<u8> rows_[2];
  int flip_ = 0;
};

struct Strip {
  int first = 0, end = 0;  // rows first..end-1
  png::DeflatedPiece piece;  // its length: the filtered bytes, filter type bytes included
  std::exception_ptr error;
};

class Deflater {
 public:
  explicit Deflater(std::string& out) : out_(out) {
    if (deflateInit2(&z_, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::runtime_error("Не удалось закодировать PNG: сжатие не запускается");
    // Level 6's lazy matching, with the longest match and the chain search of the levels above it: the
    // seams between strips cost a few bytes each, which this wins back many times over.
    deflateTune(&z_, 8, 16, 258, 256);
  }
  ~Deflater() { deflateEnd(&z_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  void dictionary(const u8* d, size_t n) {
    if (deflateSetDictionary(&z_, d, uInt(n)) != Z_OK) fail();
  }

  // Compresses `n` bytes; Z_NO_FLUSH, Z_SYNC_FLUSH (the strip ends on a byte boundary, not the stream)
  // or Z_FINISH.
  void put(const u8* d, size_t n, int flush) {
    z_.next_in = const_cast<u8*>(d);
    z_.avail_in = uInt(n);
    for (;;) {
      if (out_.size() - used_ < 64) out_.resize(std::max<size_t>(out_.size() * 2, 4096));
      z_.next_out = reinterpret_cast<u8*>(out_.data()) + used_;
      z_.avail_out = uInt(out_.size() - used_);
      const int rc = deflate(&z_, flush);
      used_ = out_.size() - z_.avail_out;
      if (rc == Z_STREAM_END) break;
      if (rc != Z_OK && rc != Z_BUF_ERROR) fail();
      if (z_.avail_in == 0 && z_.avail_out > 0 && flush != Z_FINISH) break;
    }
  }

  void finish() { out_.resize(used_); }

 private:
  [[noreturn]] void fail() { throw std::runtime_error("Не удалось закодировать PNG: ошибка сжатия"); }
  std::string& out_;
  size_t used_ = 0;
  z_stream z_{};
};

void write_strip(const PngPixels& p, Strip& s, bool last) {
  RowSource src(p);
  const size_t n = src.bytes(), line = n + 1;
  RowFilters filters(n);
  std::vector<u8> batch;
  batch.reserve(std::max(kBatchBytes, line));

  // Rows just above the strip, filtered again here, give the dictionary a single stream would have had.
  const int dict_rows = int(std::min<size_t>(size_t(s.first), (kWindow + line - 1) / line));
  const u8* prev = s.first - dict_rows > 0 ? src.row(s.first - dict_rows - 1) : src.zero();
  auto emit = [&](int y) {
    const u8* cur = src.row(y);
    const int f = filters.best(cur, prev, n);
    batch.push_back(u8(f));
    batch.insert(batch.end(), filters.out[f].begin(), filters.out[f].end());
    prev = cur;
  };
  s.piece.deflated.resize(std::max<size_t>(4096, size_t(s.end - s.first) * line / 64));
  Deflater z(s.piece.deflated);
  for (int y = s.first - dict_rows; y < s.first; ++y) emit(y);
  if (!batch.empty()) {
    const size_t d = std::min(batch.size(), kWindow);
    z.dictionary(batch.data() + batch.size() - d, d);
    batch.clear();
  }
  for (int y = s.first; y < s.end; ++y) {
    emit(y);
    if (batch.size() + line > kBatchBytes || y + 1 == s.end) {
      const bool end = y + 1 == s.end;
      s.piece.adler = adler32(s.piece.adler, batch.data(), uInt(batch.size()));
      s.piece.length += batch.size();
      z.put(batch.data(), batch.size(), end ? (last ? Z_FINISH : Z_SYNC_FLUSH) : Z_NO_FLUSH);
      batch.clear();
    }
  }
  z.finish();
}

}  // namespace

std::string encode_png_rgb(const PngPixels& p) {
  if (!p.data || p.width <= 0 || p.height <= 0 || p.stride < size_t(p.width) * 3)
    throw std::runtime_error("Не удалось закодировать PNG: пустое изображение");
  const size_t line = size_t(p.width) * 3 + 1, raw = line * size_t(p.height);
  if (line > kMaxStripBytes) throw std::runtime_error("Не удалось закодировать PNG: слишком широкое изображение");

  int count = int(std::min<size_t>(raw / kMinStripBytes, size_t(std::min(kMaxStrips, cv::getNumThreads()))));
  count = std::max({count, 1, int((raw + kMaxStripBytes - 1) / kMaxStripBytes)});
  count = std::min(count, p.height);
  std::vector<Strip> strips(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    strips[i].first = int(int64_t(p.height) * i / count);
    strips[i].end = int(int64_t(p.height) * (i + 1) / count);
  }
  auto run = [&](int i) {
    try {
      write_strip(p, strips[size_t(i)], i + 1 == count);
    } catch (...) {
      strips[size_t(i)].error = std::current_exception();
    }
  };
  if (count == 1) {
    run(0);
  } else {
    cv::parallel_for_(cv::Range(0, count), [&](const cv::Range& r) {
      for (int i = r.start; i < r.end; ++i) run(i);
    }, count);
  }
  for (const auto& s : strips)
    if (s.error) std::rethrow_exception(s.error);

  std::vector<png::DeflatedPiece> pieces;
  pieces.reserve(strips.size());
  for (auto& s : strips) pieces.push_back(std::move(s.piece));
  return png::rgb_png_file(p.width, p.height, pieces, kLevel, kIdatBytes);
}

}  // namespace orvela::sheetlens
