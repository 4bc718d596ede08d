// SPDX-License-Identifier: MIT
#include "sheetlens/pictures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "sheetlens/drawing_files.h"
#include "sheetlens/facilities.h"
#include "sheetlens/png_encoder.h"

namespace orvela::sheetlens {

namespace {

// The casts widen each byte before its shift, because 0x80 or more moved 24 places does not fit in
// int. None of these four readers checks bounds: the caller must know the bytes are there.
uint32_t be32(const unsigned char* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t be16(const unsigned char* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t le32(const unsigned char* p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }
uint16_t le16(const unsigned char* p) { return uint16_t(p[1] << 8 | p[0]); }

// The bytes at p begin with the characters of `magic` (compared as bytes).
template <size_t N>
bool same(const unsigned char* p, const char (&magic)[N]) { return std::memcmp(p, magic, N - 1) == 0; }

// Walks the marker segments from just after the FF D8 the caller has matched, until a frame header
// gives the size. A segment's length counts its own two bytes but not the marker, hence the step
// of 2 + len: a segment at 2 with length 16 puts the next marker at 20.
std::optional<PixelSize> jpeg_size(const unsigned char* p, size_t n) {
  size_t i = 2;
  while (i + 3 < n) {
    if (p[i] != 0xFF) return std::nullopt;
    unsigned char m = p[i + 1];
    // A marker may be preceded by extra FF fill bytes, so move one byte only and look again.
    if (m == 0xFF) {
      ++i;
      continue;
    }
    // These markers stand alone; reading a length after them would misplace the rest of the walk.
    if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
      i += 2;
      continue;
    }
    // The image data or the end of the file has come before a frame header, so there is no size to
    // find.
    if (m == 0xD9 || m == 0xDA) return std::nullopt;
    size_t len = be16(p + i + 2);
    // C4, C8 and CC lie in the frame header range but are not frame headers.
    bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    // The height is stored before the width; i + 8 is the last byte read.
    if (sof && i + 8 < n) return PixelSize{be16(p + i + 7), be16(p + i + 5)};
    i += 2 + len;
  }
  return std::nullopt;
}

// Reads only the first directory. The caller has checked the byte order mark and that eight bytes
// exist, which covers the directory offset at 4.
std::optional<PixelSize> tiff_size(const unsigned char* p, size_t n) {
  bool le = p[0] == 'I';
  auto u16 = [&](size_t o) { return le ? le16(p + o) : be16(p + o); };
  auto u32 = [&](size_t o) { return le ? le32(p + o) : be32(p + o); };
  size_t ifd = u32(4);
  if (ifd + 2 > n) return std::nullopt;
  size_t count = u16(ifd);
  int64_t w = -1, h = -1;
  for (size_t k = 0; k < count; ++k) {
    size_t e = ifd + 2 + 12 * k;
    // In a directory cut short, the entries that fit still count.
    if (e + 12 > n) break;
    unsigned tag = u16(e), type = u16(e + 2);
    // A 16-bit value sits in the first two bytes of the four-byte field in either byte order, so
    // it must not be read as 32 bits. Any other type gives -1, which is refused below just like a
    // missing tag.
    int64_t v = type == 3 ? u16(e + 8) : type == 4 ? int64_t(u32(e + 8)) : -1;
    if (tag == 256) w = v;
    if (tag == 257) h = v;
  }
  if (w < 0 || h < 0 || w > INT32_MAX || h > INT32_MAX) return std::nullopt;
  return PixelSize{int(w), int(h)};
}

std::string read_file(const std::string& path) {
  if (!is_regular_file(path)) throw PictureMissing("Файл изображения не найден: " + path);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PictureError("Не удалось открыть изображение '" + path + "'");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool is_jpeg(const std::string& b) { return b.size() > 3 && uint8_t(b[0]) == 0xFF && uint8_t(b[1]) == 0xD8; }

// An 8-bit BGR picture on white: alpha (and a palette's transparent index, which the PNG decoder turns
// into alpha) is composited onto white, grey and 16-bit pictures become 8-bit colour. JPEG goes through
// the colour decoder, which turns it upright by its EXIF orientation and converts CMYK and grey.
cv::Mat decode_bgr(const std::string& path) {
  std::string bytes = read_file(path);
  auto size = picture_header_size(bytes);
  if (!size) throw PictureError("Не удалось распознать изображение '" + path + "': формат не поддерживается");
  // The product is taken in 64 bits: two sides near INT32_MAX would overflow int and could slip
  // under the limit.
  if (int64_t(size->width) * size->height > kMaxPicturePixels)
    throw PictureTooLarge("Изображение '" + path + "' слишком велико: " + std::to_string(size->width) + "×" +
                          std::to_string(size->height) + " пикселей (допустимо не более 180 Мпикс).");
  // Wraps the bytes without copying them, so `bytes` must live until decoding is done.
  cv::Mat raw(1, int(bytes.size()), CV_8UC1, bytes.data());
  cv::Mat img;
  try {
    img = cv::imdecode(raw, is_jpeg(bytes) ? cv::IMREAD_COLOR : cv::IMREAD_UNCHANGED);
  } catch (const cv::Exception&) {
    img.release();
  }
  if (img.empty()) throw PictureError("Не удалось распознать изображение '" + path + "': файл повреждён");
  // Depth is settled before channels, because the alpha loop below reads the samples as single
  // bytes.
  if (img.depth() == CV_16U) {
    // 65535 / 257 is exactly 255, so full white stays full white.
    img.convertTo(img, CV_8U, 1.0 / 257.0);
  } else if (img.depth() == CV_32F || img.depth() == CV_64F) {
    img.convertTo(img, CV_8U, 255.0);
  } else if (img.depth() != CV_8U) {
    img.convertTo(img, CV_8U);
  }
  if (img.channels() == 1) {
    cv::cvtColor(img, img, cv::COLOR_GRAY2BGR);
  } else if (img.channels() == 4) {
    cv::Mat out(img.rows, img.cols, CV_8UC3);
    for (int y = 0; y < img.rows; ++y) {
      const uint8_t* s = img.ptr<uint8_t>(y);
      uint8_t* d = out.ptr<uint8_t>(y);
      for (int x = 0; x < img.cols; ++x, s += 4, d += 3) {
        unsigned a = s[3];
        // Adding 127 rounds to the nearest value. Black at alpha 128 gives (0 + 255 × 127 + 127) /
        // 255 = 127; alpha 255 keeps the sample and alpha 0 gives 255.
        for (int c = 0; c < 3; ++c) d[c] = uint8_t((s[c] * a + 255u * (255u - a) + 127u) / 255u);
      }
    }
    img = out;
  } else if (img.channels() != 3) {
    throw PictureError("Не удалось распознать изображение '" + path + "': неподдерживаемое число каналов");
  }
  return img;
}

std::string encode_png(const cv::Mat& bgr) {
  // Passing the row step lets a crop that is only a view into a larger picture be encoded without
  // a copy.
  return encode_png_rgb({bgr.data, bgr.cols, bgr.rows, bgr.step[0], true});
}

cv::Mat resized(const cv::Mat& img, int w, int h) {
  // The result then shares its pixels with the input, so callers must not write into it.
  if (w == img.cols && h == img.rows) return img;
  cv::Mat out;
  cv::resize(img, out, cv::Size(std::max(w, 1), std::max(h, 1)), 0, 0, cv::INTER_LANCZOS4);
  return out;
}

// Local contrast of the lines (CLAHE on L*) and an unsharp mask; on any failure the picture stays.
cv::Mat contrast_and_sharpen(const cv::Mat& bgr) {
  if (facility_off(FacilityKind::Contrast)) return bgr;
  try {
    cv::Mat lab;
    cv::cvtColor(bgr, lab, cv::COLOR_BGR2Lab);
    std::vector<cv::Mat> ch;
    cv::split(lab, ch);
    // Only lightness is equalised; the two colour channels pass through, so coloured lines keep
    // their hue.
    cv::createCLAHE(2.0, cv::Size(8, 8))->apply(ch[0], ch[0]);
    cv::merge(ch, lab);
    cv::Mat back, blur, out;
    cv::cvtColor(lab, back, cv::COLOR_Lab2BGR);
    cv::GaussianBlur(back, blur, cv::Size(0, 0), 1.1, 1.1);
    // The weights sum to 1, so flat areas keep their value while edges gain contrast: a pixel of
    // 100 whose blurred value is 120 becomes 145 - 54 = 91.
    cv::addWeighted(back, 1.45, blur, -0.45, 0, out);
    return out;
  } catch (...) {
    return bgr;
  }
}

cv::Mat cleaned_of(cv::Mat img, int max_side, PixelSize& size);

}  // namespace

// Picks the format by signature. The minimum length in each test covers the furthest fixed offset
// its branch reads, such as byte 23 for PNG and byte 29 for WebP, so keep the two in step.
std::optional<PixelSize> picture_header_size(const std::string& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  if (n >= 24 && same(p, "\x89PNG\r\n\x1a\n") && same(p + 12, "IHDR")) {
    uint32_t w = be32(p + 16), h = be32(p + 20);
    if (w > INT32_MAX || h > INT32_MAX) return std::nullopt;
    return PixelSize{int(w), int(h)};
  }
  if (n >= 4 && p[0] == 0xFF && p[1] == 0xD8) return jpeg_size(p, n);
  if (n >= 26 && p[0] == 'B' && p[1] == 'M') {
    uint32_t dib = le32(p + 14);
    // The 12-byte header variant stores its sides in 16 bits.
    if (dib == 12) return PixelSize{le16(p + 18), le16(p + 20)};
    int32_t w = int32_t(le32(p + 18)), h = int32_t(le32(p + 22));
    // A negative height marks rows stored top down and is valid, but INT32_MIN has no positive
    // counterpart for std::abs.
    if (w <= 0 || h == INT32_MIN) return std::nullopt;
    return PixelSize{w, std::abs(h)};
  }
  if (n >= 30 && same(p, "RIFF") && same(p + 8, "WEBP")) {
    // The low 14 bits hold the side; the two above them are a scaling hint.
    if (same(p + 12, "VP8 ")) return PixelSize{le16(p + 26) & 0x3FFF, le16(p + 28) & 0x3FFF};
    if (same(p + 12, "VP8L")) {
      uint32_t b = le32(p + 21);
      // Both sides are stored less one, in 14 bits each: a stored 799 means 800.
      return PixelSize{int(b & 0x3FFF) + 1, int((b >> 14) & 0x3FFF) + 1};
    }
    if (same(p + 12, "VP8X")) {
      int w = int(p[24] | p[25] << 8 | p[26] << 16) + 1, h = int(p[27] | p[28] << 8 | p[29] << 16) + 1;
      return PixelSize{w, h};
    }
    return std::nullopt;
  }
  if (n >= 8 && ((p[0] == 'I' && p[1] == 'I' && p[2] == 42 && p[3] == 0) || (p[0] == 'M' && p[1] == 'M' && p[2] == 0 && p[3] == 42)))
    return tiff_size(p, n);
  return std::nullopt;
}

// `max_side` plays no part below 1100. There the 2.6 cap takes over once the longer side is under
// about 538: 400 × 300 becomes 1040 × 780. With a `max_side` of 2400, 4800 × 3600 is halved to
// 2400 × 1800.
PixelSize cleaned_size(int w, int h, int max_side) {
  int longest = std::max(w, h);
  if (longest < 1100) {
    double scale = std::min(1400.0 / std::max(longest, 1), 2.6);
    return {int(w * scale), int(h * scale)};
  }
  if (longest > max_side) {
    double scale = double(max_side) / longest;
    return {int(w * scale), int(h * scale)};
  }
  return {w, h};
}

CleanedPicture normalize_blueprint_image(const std::string& src_path, int max_side) {
  std::string out_path = drawings_dir() + "/" + base_name(src_path) + "_vision.png";
  PixelSize size;
  cv::Mat img = cleaned_of(decode_bgr(src_path), max_side, size);
  write_file_replacing(out_path, encode_png(img));
  return {out_path, size};
}

namespace {

// The views crop of a decoded picture written to "<base of png_path>_views_crop.png" beside it.
std::optional<std::string> crop_views_of(const cv::Mat& img, const std::string& png_path) {
  if (facility_off(FacilityKind::CropArrays)) return std::nullopt;
  try {
    const int w = img.cols, h = img.rows;
    // This minimum also keeps the crop inside the picture: at 400 px the margins around the search
    // window are at least 14 px, more than the 8 px the crop may reach beyond it.
    if (std::min(w, h) < 400) return std::nullopt;
    // Dark flags on the grey levels the usual RGB-to-grey rule gives (ITU-R 601-2 luma, fixed point).
    cv::Mat dark(h, w, CV_8UC1);
    for (int y = 0; y < h; ++y) {
      const uint8_t* s = img.ptr<uint8_t>(y);
      uint8_t* d = dark.ptr<uint8_t>(y);
      for (int x = 0; x < w; ++x, s += 3) {
        // Pixels are in BGR order, so s[2] is red. The weights sum to 65536 and 0x8000 rounds, so
        // white stays 255.
        unsigned grey = (s[2] * 19595u + s[1] * 38470u + s[0] * 7471u + 0x8000u) >> 16;
        d[x] = grey < 190 ? 1 : 0;
      }
    }
    // The dark fraction of rows r0..r1 and columns c0..c1, ends excluded; an empty area counts as
    // 0 and so fails the tests below.
    auto share = [&](int r0, int r1, int c0, int c1) {
      if (r1 <= r0 || c1 <= c0) return 0.0;
      return double(cv::countNonZero(dark(cv::Range(r0, r1), cv::Range(c0, c1)))) / (double(r1 - r0) * (c1 - c0));
    };
    // The window searched for views, leaving out the sheet's edges and its bottom band. A 2339 ×
    // 1654 page gives x 268..2257 and y 140..1281.
    const int x0 = int(w * 0.115), x1 = int(w * 0.965), y0 = int(h * 0.085), y1 = int(h * 0.775);
    // A framed sheet is recognised by enough ink in two places: a strip at the right edge, then
    // the band along the bottom.
    if (!(share(int(h * 0.15), int(h * 0.75), int(w * 0.95), int(w * 0.995)) > 0.015)) return std::nullopt;
    if (!(share(int(h * 0.78), int(h * 0.98), int(w * 0.15), int(w * 0.95)) > 0.03)) return std::nullopt;
    int64_t ink = 0;
    int bx0 = INT32_MAX, bx1 = -1, by0 = INT32_MAX, by1 = -1;
    for (int y = y0; y < y1; ++y) {
      const uint8_t* d = dark.ptr<uint8_t>(y);
      for (int x = x0; x < x1; ++x) {
        if (!d[x]) continue;
        ++ink;
        bx0 = std::min(bx0, x);
        bx1 = std::max(bx1, x);
        by0 = std::min(by0, y);
        by1 = std::max(by1, y);
      }
    }
    // Besides rejecting a nearly empty window, this ensures the box limits were set before they
    // are used.
    if (ink < 200) return std::nullopt;
    // For a shorter side of 1654 the padding is 57 px; below about 915 px the minimum of 32
    // applies.
    const int pad = int(std::max(32.0, std::min(w, h) * 0.035));
    const int left = std::max(x0 - 8, bx0 - pad), top = std::max(y0 - 8, by0 - pad);
    const int right = std::min(x1 + 8, bx1 + pad), bottom = std::min(y1 + 8, by1 + pad);
    const int cw = right - left, ch = bottom - top;
    if (double(cw) * ch / (double(w) * h) > 0.65 || cw < 180 || ch < 180) return std::nullopt;
    cv::Mat crop = img(cv::Rect(left, top, cw, ch));
    const int longest = std::max(cw, ch);
    if (longest < 1500) {
      // A longer side of 1000 is enlarged 1.6 times to 1600; one of 600 stops at 2.2 times, giving
      // 1320.
      double s = std::min(1600.0 / std::max(longest, 1), 2.2);
      crop = resized(crop, int(cw * s), int(ch * s));
    }
    std::string dir = folder_of(png_path);
    std::string out = (dir.empty() ? std::string() : dir + "/") + base_name(png_path) + "_views_crop.png";
    write_file_replacing(out, encode_png(crop));
    return out;
  } catch (...) {
    return std::nullopt;
  }
}

cv::Mat cleaned_of(cv::Mat img, int max_side, PixelSize& size) {
  // Resizing comes first, so the contrast tiles and the blur radius act on the final pixels.
  size = cleaned_size(img.cols, img.rows, max_side);
  return contrast_and_sharpen(resized(img, size.width, size.height));
}

}  // namespace

std::optional<std::string> crop_blueprint_views_area(const std::string& png_path) {
  try {
    // Decoding throws for a missing, damaged or oversized file, outside the try block in
    // crop_views_of; the handler here turns that into nullopt.
    return crop_views_of(decode_bgr(png_path), png_path);
  } catch (...) {
    return std::nullopt;
  }
}

CleanedAndCropped write_page_pictures(const RgbPixels& rgb, const std::string& page_path, int max_side) {
  // The tasks only read the pixels and the names, which outlive them: a future of std::async waits for
  // its task when it goes, also when an error leaves this function early.
  auto page = std::async(std::launch::async, [&] {
    write_file_replacing(page_path, encode_png_rgb({rgb.data, rgb.width, rgb.height, size_t(rgb.width) * 3, false}));
  });
  const std::string out_path = drawings_dir() + "/" + base_name(page_path) + "_vision.png";
  // The reduction treats each channel alike, so the page is reduced first and only the smaller picture
  // is turned into OpenCV's channel order: the same pixels for a fraction of the work.
  const cv::Mat view(rgb.height, rgb.width, CV_8UC3, const_cast<unsigned char*>(rgb.data));
  CleanedAndCropped out;
  out.cleaned.path = out_path;
  out.cleaned.size = cleaned_size(rgb.width, rgb.height, max_side);
  cv::Mat bgr;
  // The resized picture may still be the caller's own pixels, which the page task is reading, so
  // the channel swap must go into a separate Mat.
  cv::cvtColor(resized(view, out.cleaned.size.width, out.cleaned.size.height), bgr, cv::COLOR_RGB2BGR);
  const cv::Mat img = contrast_and_sharpen(bgr);
  // From here both this task and the crop read `img`, so nothing may modify it until the task has
  // finished.
  auto cleaned = std::async(std::launch::async, [&] { write_file_replacing(out_path, encode_png(img)); });
  out.crop = crop_views_of(img, out_path);
  // get() rethrows a task's error; waiting for the page first makes its error the one reported.
  page.get();
  cleaned.get();
  return out;
}

ZoomedPicture zoom_picture_region(const std::string& path, double x1, double y1, double x2, double y2, double scale) {
  cv::Mat img = decode_bgr(path);
  const int w = img.cols, h = img.rows;
  // The percentages must already lie within 0..100, or the rectangle leaves the picture. Edges are
  // cut down to whole pixels: on a width of 1000, 10 to 10.05 percent gives 100..100, which is
  // refused.
  const int left = int(w * x1 / 100), top = int(h * y1 / 100), right = int(w * x2 / 100), bottom = int(h * y2 / 100);
  if (right <= left || bottom <= top)
    throw std::invalid_argument("Выбранный регион меньше одного пикселя изображения.");
  cv::Mat crop = img(cv::Rect(left, top, right - left, bottom - top));
  const int cw = crop.cols, ch = crop.rows;
  // The scale is applied whole or not at all: at scale 2 a 1000 px side becomes 2000, while a 1200
  // px side would exceed 2200 and stays 1200.
  if (std::max(cw, ch) * scale <= 2200) crop = resized(crop, int(cw * scale), int(ch * scale));
  return {encode_png(crop), {crop.cols, crop.rows}};
}

}  // namespace orvela::sheetlens
