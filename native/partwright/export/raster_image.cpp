// SPDX-License-Identifier: MIT
// RGB pictures for the verification sheet: PNG read through libpng and written in bands
// (common/png_bands.h), rectangles, the quarter turn, the Lanczos shrink and pasting.
#include "partwright/export/raster_image.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <png.h>

#include "common/png_bands.h"
#include "common/png_plain.h"
#include "common/replace_file.h"
#include "common/shares.h"

namespace orvela::partwright {

namespace {

// The bands a written picture is deflated in at once: a sheet of about 3 MB in sixteen of some 58 rows.
constexpr int kSheetBands = 16;
// Pictures of at least this many rows are resampled on several threads.
constexpr int kThreadedRows = 256;

}  // namespace

RgbImage::RgbImage(int w, int h, Rgb fill) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 3) {
  fill_rect(*this, 0, 0, w - 1, h - 1, fill);
}

Rgb RgbImage::at(int x, int y) const {
  const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
  return {p[0], p[1], p[2]};
}

void RgbImage::set(int x, int y, Rgb c) {
  uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
  p[0] = c.r, p[1] = c.g, p[2] = c.b;
}

namespace {

// The whole content of the file at `path`, none when it cannot be read.
std::optional<std::string> file_content(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::string out;
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return std::nullopt;
  return out;
}

}  // namespace

RgbImage read_png(const std::string& path) {
  // The host's pictures are the plainest PNG files, read here at about twice libpng's speed; any other
  // file, and any fault in one, goes to libpng, which tells what is wrong with it.
  if (auto content = file_content(path)) {
    if (auto plain = png::read_plain_rgb(*content)) {
      RgbImage out;
      out.width = plain->width, out.height = plain->height;
      out.pixels = std::move(plain->rgb);
      return out;
    }
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    throw PictureReadError("cannot identify image file '" + path + "': " + image.message);
  image.format = PNG_FORMAT_RGB;
  RgbImage out;
  out.width = static_cast<int>(image.width), out.height = static_cast<int>(image.height);
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  const png_color white{255, 255, 255};
  if (!png_image_finish_read(&image, &white, out.pixels.data(), 0, nullptr)) {
    const std::string why = image.message;
    png_image_free(&image);
    throw PictureReadError("cannot read image file '" + path + "': " + why);
  }
  return out;
}

void write_png_replacing(const RgbImage& image, const std::string& path) {
  // Every row behind the Sub filter at zlib's default level, with zlib's strategy for filtered rows as
  // libpng chooses it; trying every filter on every row and the best level took several times as long
  // for a few percent of size on these flat-coloured sheets. The rows are deflated in bands at once.
  const std::string bytes = png::encode_rgb(image.width, image.height, image.pixels.data(), {6, true, kSheetBands});
  if (bytes.empty()) throw std::system_error(EIO, std::generic_category(), path);
  platform::replace_file(path, bytes, platform::kUsualFileMode, platform::FlushKind::file_and_folder);
}

void fill_rect(RgbImage& image, int x0, int y0, int x1, int y1, Rgb fill) {
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min(x1, image.width - 1), y1 = std::min(y1, image.height - 1);
  if (x0 > x1 || y0 > y1) return;
  // The first row pixel by pixel, the others copies of it.
  const size_t stride = static_cast<size_t>(image.width) * 3, span = static_cast<size_t>(x1 - x0 + 1) * 3;
  uint8_t* first = &image.pixels[static_cast<size_t>(y0) * stride + static_cast<size_t>(x0) * 3];
  for (size_t i = 0; i < span; i += 3) first[i] = fill.r, first[i + 1] = fill.g, first[i + 2] = fill.b;
  for (int y = y0 + 1; y <= y1; ++y) std::memcpy(first + static_cast<size_t>(y - y0) * stride, first, span);
}

void fill_rect(RgbImage& image, int x0, int y0, int x1, int y1, Rgb fill, Rgb outline) {
  fill_rect(image, x0, y0, x1, y1, outline);
  fill_rect(image, x0 + 1, y0 + 1, x1 - 1, y1 - 1, fill);
}

RgbImage rotate_ccw(const RgbImage& image) {
  RgbImage out(image.height, image.width, {0, 0, 0});
  // The source's right edge becomes the top row: source (x, y) lands at (y, width - 1 - x).
  const size_t in_stride = static_cast<size_t>(image.width) * 3, out_stride = static_cast<size_t>(out.width) * 3;
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* src = &image.pixels[static_cast<size_t>(y) * in_stride];
    uint8_t* column = &out.pixels[static_cast<size_t>(y) * 3];
    for (int x = 0; x < image.width; ++x) {
      uint8_t* dst = column + static_cast<size_t>(image.width - 1 - x) * out_stride;
      dst[0] = src[3 * x], dst[1] = src[3 * x + 1], dst[2] = src[3 * x + 2];
    }
  }
  return out;
}

void fitted_size(int w, int h, int max_w, int max_h, int* out_w, int* out_h) {
  *out_w = w, *out_h = h;
  if (w <= max_w && h <= max_h) return;
  const double aspect = static_cast<double>(w) / h;
  // Of the two whole sizes about the exact one, the one whose ratio is nearer the picture's.
  auto nearest = [](double exact, auto error) {
    const double lo = std::floor(exact), hi = std::ceil(exact);
    return static_cast<int>(std::max(error(hi) < error(lo) ? hi : lo, 1.0));
  };
  if (static_cast<double>(max_w) / max_h >= aspect) {
    *out_h = max_h;
    *out_w = nearest(max_h * aspect, [&](double n) { return std::fabs(aspect - n / max_h); });
  } else {
    *out_w = max_w;
    *out_h = nearest(max_w / aspect, [&](double n) { return n == 0 ? 0.0 : std::fabs(aspect - max_w / n); });
  }
}

namespace {

double lanczos3(double x) {
  x = std::fabs(x);
  if (x < 1e-12) return 1.0;
  if (x >= 3.0) return 0.0;
  const double px = M_PI * x;
  return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// The source indices and weights of each output sample along one axis of `in` samples resampled to
// `out`, the weights of sample i at weights[i * width].
struct Taps {
  int width = 0;  // weights per sample (the widest kernel; narrower ones end in zeros)
  std::vector<int> first;
  std::vector<float> weights;
};

Taps make_taps(int in, int out) {
  Taps t;
  const double scale = static_cast<double>(in) / out;
  const double stretch = std::max(scale, 1.0);
  const double support = 3.0 * stretch;
  std::vector<std::vector<double>> all(out);
  for (int i = 0; i < out; ++i) {
    const double centre = (i + 0.5) * scale;
    const int lo = std::max(0, static_cast<int>(std::floor(centre - support)));
    const int hi = std::min(in, static_cast<int>(std::ceil(centre + support)));
    double sum = 0;
    for (int j = lo; j < hi; ++j) {
      all[i].push_back(lanczos3((j + 0.5 - centre) / stretch));
      sum += all[i].back();
    }
    if (sum != 0)
      for (double& v : all[i]) v /= sum;
    t.first.push_back(lo);
    t.width = std::max(t.width, static_cast<int>(all[i].size()));
  }
  t.weights.assign(static_cast<size_t>(out) * t.width, 0.0f);
  for (int i = 0; i < out; ++i) {
    // A kernel cut by the border starts early enough that all `width` samples it reads exist (no
    // kernel is wider than the input); the samples before its own first get zero weights.
    const int lo = t.first[i];
    t.first[i] = std::max(0, std::min(lo, in - t.width));
    for (size_t k = 0; k < all[i].size(); ++k)
      t.weights[static_cast<size_t>(i) * t.width + (lo + static_cast<int>(k) - t.first[i])] = static_cast<float>(all[i][k]);
  }
  return t;
}

// The taps of `in` samples resampled to `out`, made once for each pair of sizes: the sheet shrinks every
// host picture of a resolution to the same few sizes, and making them is a tenth of a shrink.
std::shared_ptr<const Taps> taps(int in, int out) {
  static std::mutex lock;
  static std::map<std::pair<int, int>, std::shared_ptr<const Taps>> made;
  constexpr size_t kKept = 16;
  {
    std::lock_guard<std::mutex> hold(lock);
    if (auto it = made.find({in, out}); it != made.end()) return it->second;
  }
  auto t = std::make_shared<const Taps>(make_taps(in, out));
  std::lock_guard<std::mutex> hold(lock);
  if (made.size() >= kKept) made.clear();
  return made.emplace(std::pair{in, out}, t).first->second;
}

// acc[i] += w * src[i]: the two rows never overlap.
void add_scaled(float* __restrict acc, const float* __restrict src, float w, size_t n) {
  for (size_t i = 0; i < n; ++i) acc[i] += w * src[i];
}

uint8_t to_byte(float v) { return static_cast<uint8_t>(v <= 0.0f ? 0 : v >= 255.0f ? 255 : static_cast<int>(v + 0.5f)); }

}  // namespace

RgbImage resize_lanczos(const RgbImage& image, int w, int h, int threads) {
  if (image.width <= 0 || image.height <= 0 || w <= 0 || h <= 0) return RgbImage(std::max(w, 0), std::max(h, 0), {0, 0, 0});
  const auto across_taps = taps(image.width, w), down_taps = taps(image.height, h);
  const Taps &across = *across_taps, &down = *down_taps;
  // Both passes add whole rows at a time, which the compiler runs in vector registers: the rows pass
  // works on the picture turned on its side (column x of the picture is row x there), so each of its
  // outputs is the same sum, in the same order, as a pixel-by-pixel pass would make. It goes through the
  // picture in bands of kBand rows, so that the turned band and its sums stay in the cache. A large
  // picture's bands, and then its output rows, are shared among a few threads: every output is still the
  // one sum it always was.
  constexpr int kBand = 32;
  const int workers = image.height >= kThreadedRows ? std::max(threads, 1) : 1;
  const size_t row = static_cast<size_t>(w) * 3;
  // Every value of the rows pass is written before the second pass reads it, so it starts unfilled.
  std::unique_ptr<float[]> mid(new float[row * image.height]);
  // Most of a host's picture is its white background. Where every sample an output of the rows pass
  // reads in a band is white, that output is the sum of its weights times white, added in the same
  // order by the same code (white_sums), so the band's stretch of white is not added up again.
  std::vector<float> white_sums(static_cast<size_t>(w) * 3, 0.0f);
  {
    const float white[3] = {255.0f, 255.0f, 255.0f};
    for (int x = 0; x < w; ++x) {
      const float* wt = &across.weights[static_cast<size_t>(x) * across.width];
      for (int k = 0; k < across.width; ++k) add_scaled(&white_sums[x * 3], white, wt[k], 3);
    }
  }
  auto narrow = [&](int part) {
    std::vector<float> turned(static_cast<size_t>(image.width) * kBand * 3), narrowed(static_cast<size_t>(w) * kBand * 3);
    // white[x]: whether column x's stretch in the band is all white; coloured[x] counts the columns
    // before x that are not; needed[x] how many outputs that are not all white read column x (as a
    // running sum of where their reach begins and ends). Only the columns such an output reads are
    // turned into the band.
    std::vector<uint8_t> white(static_cast<size_t>(image.width));
    std::vector<int> coloured(static_cast<size_t>(image.width) + 1), needed(static_cast<size_t>(image.width) + 1);
    for (int y0 = part * kBand; y0 < image.height; y0 += workers * kBand) {
      const int rows = std::min(kBand, image.height - y0);
      const size_t column = static_cast<size_t>(rows) * 3;
      std::fill(white.begin(), white.end(), uint8_t{255});
      for (int y = 0; y < rows; ++y) {
        const uint8_t* src = &image.pixels[static_cast<size_t>(y0 + y) * image.width * 3];
        for (int x = 0; x < image.width; ++x) white[x] &= src[3 * x] & src[3 * x + 1] & src[3 * x + 2];
      }
      for (int x = 0; x < image.width; ++x) coloured[x + 1] = coloured[x] + (white[x] != 255);
      std::fill(needed.begin(), needed.end(), 0);
      for (int x = 0; x < w; ++x) {
        const int from = across.first[x];
        if (coloured[from + across.width] != coloured[from]) ++needed[from], --needed[from + across.width];
      }
      for (int x = 0, reach = 0; x < image.width; ++x) {
        reach += needed[x];
        if (reach == 0) continue;
        float* dst = &turned[x * column];
        if (white[x] == 255) {
          std::fill(dst, dst + column, 255.0f);
          continue;
        }
        for (int y = 0; y < rows; ++y) {
          const uint8_t* src = &image.pixels[(static_cast<size_t>(y0 + y) * image.width + x) * 3];
          dst[y * 3] = src[0], dst[y * 3 + 1] = src[1], dst[y * 3 + 2] = src[2];
        }
      }
      for (int x = 0; x < w; ++x) {
        float* sums = &narrowed[x * column];
        const int from = across.first[x];
        if (coloured[from + across.width] == coloured[from]) {
          for (size_t i = 0; i < column; i += 3) std::memcpy(sums + i, &white_sums[x * 3], 3 * sizeof(float));
          continue;
        }
        std::fill(sums, sums + column, 0.0f);
        const float* wt = &across.weights[static_cast<size_t>(x) * across.width];
        for (int k = 0; k < across.width; ++k) add_scaled(sums, &turned[(from + k) * column], wt[k], column);
      }
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x < w; ++x) {
          const float* src = &narrowed[x * column + y * 3];
          float* dst = &mid[(y0 + y) * row + x * 3];
          dst[0] = src[0], dst[1] = src[1], dst[2] = src[2];
        }
    }
  };
  RgbImage out(w, h, {0, 0, 0});
  auto lower = [&](int part) {
    std::vector<float> acc(row);
    for (int y = h * part / workers; y < h * (part + 1) / workers; ++y) {
      std::fill(acc.begin(), acc.end(), 0.0f);
      const float* wt = &down.weights[static_cast<size_t>(y) * down.width];
      for (int k = 0; k < down.width; ++k) add_scaled(acc.data(), &mid[(down.first[y] + k) * row], wt[k], row);
      uint8_t* dst = &out.pixels[y * row];
      for (size_t i = 0; i < row; ++i) dst[i] = to_byte(acc[i]);
    }
  };
  run_shares(workers, narrow);
  run_shares(workers, lower);
  return out;
}

void paste(RgbImage& image, const RgbImage& part, int x, int y) {
  const int i0 = std::max(0, -x), i1 = std::min(part.width, image.width - x);
  if (i1 <= i0) return;
  for (int j = std::max(0, -y); j < part.height && y + j < image.height; ++j)
    std::memcpy(&image.pixels[(static_cast<size_t>(y + j) * image.width + x + i0) * 3],
                &part.pixels[(static_cast<size_t>(j) * part.width + i0) * 3], static_cast<size_t>(i1 - i0) * 3);
}

}  // namespace orvela::partwright
