// SPDX-License-Identifier: MIT
// A PDF drawing as the drawing reader sees it, on MuPDF: page count, page pictures (whole or clipped,
// RGB without alpha, as PNG bytes), plain text (whole or clipped) and positioned text blocks.
//
// MuPDF contexts are not shared between threads: the library keeps one base context with its locks
// (fz_locks_context over std::mutex) and each thread clones its own from it on first use. A PdfDocument
// belongs to the thread that opened it. Every MuPDF error becomes a PdfError with MuPDF's message; the
// document is released by the destructor on every path.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct fz_context;
struct fz_document;

namespace orvela::sheetlens {

struct PdfError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A rectangle in page coordinates: points of 1/72 inch, origin at the top left, y downward.
struct PdfRect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct PdfTextBlock {
  PdfRect bbox;
  std::string text;  // the block's lines joined by "\n"
};

struct PdfPicture {
  std::string png;
  std::vector<unsigned char> rgb;  // the pixels, row after row (render_pixels)
  int width = 0;
  int height = 0;
  double dpi = 0;  // the resolution used: lower than asked when the pixel limit required it
};

// The most pixels a page picture may have; a larger page is rendered at the highest resolution that fits.
constexpr int64_t kMaxRenderPixels = 40'000'000;

class PdfDocument {
 public:
  // Opens the file; throws PdfError with MuPDF's message when it cannot.
  explicit PdfDocument(const std::string& path);
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  int page_count();
  PdfRect page_bound(int index);
  // Renders page `index` (0-based) or its `clip` at `dpi` into PNG bytes.
  PdfPicture render_png(int index, double dpi, const PdfRect* clip = nullptr);
  // Renders as render_png does into RGB samples only, for a caller that writes the picture itself.
  PdfPicture render_pixels(int index, double dpi, const PdfRect* clip = nullptr);
  // The page's text, each line followed by "\n" and each block by one more; with `clip`, only the
  // characters whose centre lies inside it.
  std::string text(int index, const PdfRect* clip = nullptr);
  // The text blocks in MuPDF's order; picture blocks are skipped.
  std::vector<PdfTextBlock> blocks(int index);

 private:
  ::fz_context* ctx_ = nullptr;
  ::fz_document* doc_ = nullptr;
};

// The resolution at which a `width_pt` × `height_pt` area stays within kMaxRenderPixels at most `dpi`.
double dpi_within_pixel_limit(double width_pt, double height_pt, double dpi);

}  // namespace orvela::sheetlens
