// SPDX-License-Identifier: MIT
// Drawing pictures on OpenCV: decoding any supported file into 8-bit RGB on white, the clean-up for the
// vision model (upright, resized, local contrast, unsharp mask), the views-area crop of a framed sheet
// and the region crop of the zoom tool. The size arithmetic is integer and exact: a scale is computed in
// double precision and each scaled side is cut toward zero, so 1000 × 700 enlarged by 1.4 gives 1400 × 979.
//
// A file's size is read from its header before it is decoded, and a picture above kMaxPicturePixels is
// refused then, so a small file that claims a huge picture never makes us allocate it.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace orvela::sheetlens {

constexpr int64_t kMaxPicturePixels = 180'000'000;

// A file the image decoder cannot read (not a picture, damaged, unknown format).
struct PictureError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A picture larger than kMaxPicturePixels.
struct PictureTooLarge : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};
// A missing input file.
struct PictureMissing : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct PixelSize {
  int width = 0;
  int height = 0;
};

// The size a picture file's header claims (PNG, JPEG, BMP, WebP, TIFF), or nullopt when the header is
// not one of those or cannot be read.
std::optional<PixelSize> picture_header_size(const std::string& bytes);

// The cleaned size of a w × h picture: enlarged toward 1400 px (at most 2.6 times) below 1100 px,
// reduced to `max_side` above it, else unchanged.
PixelSize cleaned_size(int w, int h, int max_side);

struct CleanedPicture {
  std::string path;
  PixelSize size;
};

// Cleans `src_path` into "<base>_vision.png" in the drawings folder. Throws PictureMissing,
// PictureTooLarge, PictureError, or std::runtime_error when the folder or the file cannot be written.
CleanedPicture normalize_blueprint_image(const std::string& src_path, int max_side = 2400);

// Packed 8-bit RGB pixels, row after row.
struct RgbPixels {
  int width = 0;
  int height = 0;
  const unsigned char* data = nullptr;
};

struct CleanedAndCropped {
  CleanedPicture cleaned;
  std::optional<std::string> crop;
};

// A page just rendered, still in memory: writes it as `page_path`, then its cleaned picture and views
// crop as normalize_blueprint_image and crop_blueprint_views_area of `page_path` would, without decoding
// the written pictures again. The page and the cleaned picture are encoded while the work after them
// goes on. Throws like normalize_blueprint_image; an error writing the page comes first.
CleanedAndCropped write_page_pictures(const RgbPixels& rgb, const std::string& page_path, int max_side = 2400);

// The views crop of a framed sheet, written beside `png_path` as "<base>_views_crop.png"; nullopt when
// the picture is no framed sheet, is already tight, or anything fails. Never throws.
std::optional<std::string> crop_blueprint_views_area(const std::string& png_path);

struct ZoomedPicture {
  std::string png;
  PixelSize size;
};

// The region x1..x2 × y1..y2 (percent, already clamped) of the picture file, enlarged by `scale` when
// its longer side stays within 2200 px, as PNG bytes. Throws like normalize_blueprint_image, and
// std::invalid_argument when the region holds no whole pixel.
ZoomedPicture zoom_picture_region(const std::string& path, double x1, double y1, double x2, double y2, double scale);

}  // namespace orvela::sheetlens
