// SPDX-License-Identifier: MIT
// Raster pictures of a part by the host's own renderer, read back as PNG: the model fills the middle
// of the picture in the proportions each projection shows, with a blank border; an L-shaped part
// shows its upright where each projection puts it; planes, axes and sketches appear only when not
// hidden; the picture's size follows the resolution; formats other than PNG and sizes out of range
// are refused; a drawing is written as its blank sheet.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

#include <unistd.h>
#include <zlib.h>

#include "common/png_bands.h"
#include "part_fixture.h"
#include "render/png_file.h"

namespace hostsim_test {
namespace {

constexpr int kFront = 1, kRear = 2, kUp = 3, kLeft = 5, kRight = 6, kIsometric = 7, kPng = 3;

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* at(int x, int y) const { return rgb.data() + (static_cast<size_t>(y) * width + x) * 3; }
  bool background(int x, int y) const {
    const uint8_t* p = at(x, y);
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
  }
  // Saturated points: the colours of planes and axes, never of the grey-blue faces or dark edges.
  int saturated() const {
    int n = 0;
    for (size_t i = 0; i < rgb.size(); i += 3) n += std::abs(int(rgb[i]) - int(rgb[i + 2])) > 100;
    return n;
  }
  struct Box {
    int x0, y0, x1, y1;  // inclusive
    int w() const { return x1 - x0 + 1; }
    int h() const { return y1 - y0 + 1; }
  };
  Box content() const {
    Box b{width, height, -1, -1};
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (!background(x, y)) b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y), b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
    return b;
  }
};

Image read_png(const std::string& path) {
  Image img;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return img;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return Image{};
  }
  png_init_io(png, f);
  png_read_info(png, info);
  img.width = static_cast<int>(png_get_image_width(png, info));
  img.height = static_cast<int>(png_get_image_height(png, info));
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB || png_get_bit_depth(png, info) != 8) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return Image{};
  }
  img.rgb.resize(static_cast<size_t>(img.width) * img.height * 3);
  for (int y = 0; y < img.height; ++y) png_read_row(png, img.rgb.data() + static_cast<size_t>(y) * img.width * 3, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return img;
}

// The banded PNG writer (pictures of several bands are deflated on threads, a band at a time), as the host
// writes its pictures (zlib's fastest level, four bands from 256 rows) and as the client writes its sheet
// (the default level, sixteen bands): every picture reads back as its very pixels, across the seams
// between bands, and with each band primed with the rows before it the file is no larger than one stream
// at the same level makes. The picture repeats itself every 37 rows, so a band that did not see the rows
// before it would grow.
TEST(PngFileTest, PicturesReadBackAsTheirPixelsAndStaySmall) {
  const std::string dir = std::filesystem::temp_directory_path() / ("orvela-png-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  struct Case {
    int width, height;
  };
  const std::string path = dir + "/picture.png";
  auto host = [&](int width, int height, const std::vector<uint8_t>& rgb) {
    return hostsim::render::write_png(path, width, height, rgb);
  };
  auto sheet = [&](int width, int height, const std::vector<uint8_t>& rgb) {
    const std::string bytes = orvela::png::encode_rgb(width, height, rgb.data(), {6, true, 16});
    FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return f && std::fclose(f) == 0 && ok && !bytes.empty();
  };
  struct Writer {
    const char* name;
    std::function<bool(int, int, const std::vector<uint8_t>&)> write;
    int level;
  };
  for (const Writer& w : {Writer{"host", host, 1}, Writer{"sheet", sheet, 6}})
    for (const Case c : {Case{1, 1}, Case{7, 255}, Case{300, 256}, Case{1200, 900}, Case{5, 1001}}) {
      SCOPED_TRACE(std::string(w.name) + " " + std::to_string(c.width) + " x " + std::to_string(c.height));
      std::vector<uint8_t> rgb(static_cast<size_t>(c.width) * c.height * 3);
      uint32_t noise = 12345;
      std::vector<uint8_t> motif(static_cast<size_t>(c.width) * 3 * 37);
      for (auto& b : motif) b = static_cast<uint8_t>((noise = noise * 1103515245u + 12345u) >> 24);
      for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = motif[i % motif.size()];
      ASSERT_TRUE(w.write(c.width, c.height, rgb));
      const Image back = read_png(path);
      EXPECT_EQ(back.width, c.width);
      EXPECT_EQ(back.height, c.height);
      EXPECT_TRUE(back.rgb == rgb);

      std::vector<uint8_t> rows;
      for (int y = 0; y < c.height; ++y) {
        const uint8_t* r = &rgb[static_cast<size_t>(y) * c.width * 3];
        rows.push_back(1);
        for (int i = 0; i < c.width * 3; ++i) rows.push_back(static_cast<uint8_t>(r[i] - (i >= 3 ? r[i - 3] : 0)));
      }
      std::vector<uint8_t> one(compressBound(static_cast<uLong>(rows.size())));
      uLongf one_size = static_cast<uLongf>(one.size());
      ASSERT_EQ(compress2(one.data(), &one_size, rows.data(), static_cast<uLong>(rows.size()), w.level), Z_OK);
      const auto file_size = std::filesystem::file_size(path);
      EXPECT_LE(file_size, 57 + one_size + one_size / 100 + 64) << "one stream: " << one_size << " bytes";
    }
  std::filesystem::remove_all(dir);
}

class RasterTest : public PartTest {
 protected:
  // A block `dx` x `dy` x `dz` on XOY with its corner at the origin.
  void block(double dx, double dy, double dz) {
    ASSERT_TRUE(extrude(o3d::baseExtrusion, rect_sketch(0, 0, dx, dy), {dtNormal, Side{dz}}));
  }
  // The L: a 100 x 20 x 20 foot along X and on it, at X 0..20, a 20 x 40 x 60 upright that
  // overhangs the foot towards +Y.
  void l_shape() {
    block(100, 20, 20);
    uint64_t top = offset_plane(base(o3d::planeXOY), 20, true);
    ASSERT_TRUE(extrude(o3d::bossExtrusion, sketch(top, [&](uint64_t d) { rect(d, 0, 0, 20, 40); }), {dtNormal, Side{60}}));
  }

  // The client's sequence: hide what is asked, switch the projection, zoom to all, then export.
  Value save(const std::string& path, int projection, int dpi, bool hide = true, int format = kPng, double scale = 1.0) {
    if (hide)
      for (const char* p : {"hideAllPlanes", "hideAllAxis", "hideAllSketches"}) client_->put(doc5_, p, true);
    uint64_t projections = client_->invoke_object(doc5_, "GetViewProjectionCollection");
    client_->put(projections, "viewProjectionScheme", 1);
    client_->invoke(projections, "refresh");
    client_->invoke(client_->invoke_object(projections, "GetByIndex", {projection}), "SetCurrent");
    uint64_t frames = client_->get_object(doc7_, "DocumentFrames");
    EXPECT_EQ(client_->get(frames, "Count"), Value(1));
    uint64_t frame = client_->invoke_object(frames, "Item", {0});
    EXPECT_EQ(client_->invoke(frame, "ZoomPrevNextOrAll", {2}), Value(true));
    client_->invoke(frame, "RefreshWindow");
    uint64_t p = client_->invoke_object(doc5_, "RasterFormatParam");
    client_->invoke(p, "Init");
    client_->put(p, "format", format);
    client_->put(p, "colorBPP", 24);
    client_->put(p, "colorType", 3);
    client_->put(p, "extResolution", dpi);
    client_->put(p, "extScale", scale);
    client_->put(p, "onlyThinLine", false);
    return client_->invoke(doc5_, "SaveAsToRasterFormat", {path, obj(p)});
  }
  Image picture(int projection, int dpi = 96, bool hide = true) {
    std::string path = work_dir_ + "/view" + std::to_string(projection) + ".png";
    EXPECT_EQ(save(path, projection, dpi, hide), Value(true));
    return read_png(path);
  }
};

TEST_F(RasterTest, ABlockFillsTheMiddleInTheProportionsOfEachProjection) {
  block(100, 60, 20);
  struct Case {
    int projection;
    double across, up;  // the block's extent along the picture's right and up, mm
  } cases[] = {{kFront, 60, 20}, {kRear, 60, 20}, {kRight, 100, 20}, {kLeft, 100, 20}, {kUp, 60, 100}};
  for (const auto& c : cases) {
    Image img = picture(c.projection);
    ASSERT_EQ(img.width, 768) << c.projection;
    ASSERT_EQ(img.height, 576) << c.projection;
    Image::Box b = img.content();
    double scale = 0.9 * std::min(768 / c.across, 576 / c.up);
    EXPECT_NEAR(b.w(), c.across * scale, 3) << "projection " << c.projection;
    EXPECT_NEAR(b.h(), c.up * scale, 3) << "projection " << c.projection;
    EXPECT_NEAR((b.x0 + b.x1) / 2.0, 768 / 2.0, 2) << "projection " << c.projection;
    EXPECT_NEAR((b.y0 + b.y1) / 2.0, 576 / 2.0, 2) << "projection " << c.projection;
    // Inside: the shaded face, not the background.
    EXPECT_FALSE(img.background((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2)) << "projection " << c.projection;
    EXPECT_EQ(img.saturated(), 0) << "planes and axes hidden";
  }
  Image iso = picture(kIsometric);
  Image::Box b = iso.content();
  EXPECT_GT(b.x0, 0);
  EXPECT_GT(b.y0, 0);
  EXPECT_LT(b.x1, 767);
  EXPECT_LT(b.y1, 575);
}

TEST_F(RasterTest, AnLShapeShowsItsUprightWhereEachProjectionPutsIt) {
  l_shape();
  // Points of the content box, as fractions of its width and height from its top left corner, and
  // whether the part covers them there.
  struct Probe {
    double fx, fy;
    bool covered;
  };
  struct Case {
    const char* what;
    int projection;
    double aspect;  // content width / height
    std::vector<Probe> probes;
  } cases[] = {
      {"right: +X to the right, +Z up; upright on the left", kRight, 100.0 / 80, {{0.1, 0.1, true}, {0.9, 0.1, false}, {0.9, 0.9, true}}},
      {"left: mirrored, upright on the right", kLeft, 100.0 / 80, {{0.1, 0.1, false}, {0.9, 0.1, true}, {0.1, 0.9, true}}},
      {"front: +Y to the right; the foot under the left half", kFront, 40.0 / 80, {{0.75, 0.1, true}, {0.25, 0.9, true}, {0.75, 0.9, false}}},
      {"rear: mirrored, the foot under the right half", kRear, 40.0 / 80, {{0.25, 0.9, false}, {0.75, 0.9, true}}},
      {"top: -X up the picture, +Y to the right", kUp, 40.0 / 100, {{0.75, 0.1, true}, {0.25, 0.9, true}, {0.75, 0.9, false}}},
  };
  for (const auto& c : cases) {
    Image img = picture(c.projection);
    Image::Box b = img.content();
    ASSERT_GT(b.w(), 10) << c.what;
    EXPECT_NEAR(double(b.w()) / b.h(), c.aspect, 0.03) << c.what;
    for (const auto& p : c.probes) {
      int x = b.x0 + static_cast<int>(p.fx * (b.w() - 1)), y = b.y0 + static_cast<int>(p.fy * (b.h() - 1));
      EXPECT_EQ(!img.background(x, y), p.covered) << c.what << " at " << p.fx << ", " << p.fy;
    }
  }
  // The isometric keeps Z up: the upright's top is the highest point of the picture, on its left half.
  Image iso = picture(kIsometric);
  Image::Box b = iso.content();
  int top_x = -1;
  for (int x = b.x0; x <= b.x1 && top_x < 0; ++x)
    if (!iso.background(x, b.y0)) top_x = x;
  EXPECT_LT(top_x, (b.x0 + b.x1) / 2) << "the upright stands at X 0..20, the foot runs off to the right";
}

TEST_F(RasterTest, PlanesAxesAndSketchesShowUnlessHiddenAndTheSizeFollowsTheResolution) {
  block(100, 60, 20);
  Image shown = picture(kIsometric, 96, false);
  EXPECT_GT(shown.saturated(), 50) << "planes and axes of the origin are drawn";
  Image hidden = picture(kIsometric, 96, true);
  EXPECT_EQ(hidden.saturated(), 0);
  // With planes and axes hidden and sketches shown: the block's own sketch, consumed by the
  // extrusion, stays hidden; a loose sketch on the top face and the plane under it show as asked.
  client_->put(doc5_, "hideAllSketches", false);
  EXPECT_EQ(picture(kIsometric, 96, false).saturated(), 0) << "a consumed sketch is not shown";
  uint64_t top = offset_plane(base(o3d::planeXOY), 20, true);
  ASSERT_NE(sketch(top, [&](uint64_t d) { rect(d, 10, 10, 30, 20); }), 0u);
  struct Hide {
    bool planes, sketches;
    bool saturated;
  } hides[] = {{true, false, true}, {true, true, false}, {false, true, true}};
  for (const auto& h : hides) {
    client_->put(doc5_, "hideAllPlanes", h.planes);
    client_->put(doc5_, "hideAllSketches", h.sketches);
    EXPECT_EQ(picture(kIsometric, 96, false).saturated() > 0, h.saturated) << h.planes << h.sketches;
  }

  struct Size {
    int dpi;
    double scale;
    int width, height;
  } sizes[] = {{72, 1.0, 576, 432}, {150, 1.0, 1200, 900}, {192, 0.5, 768, 576}};
  for (const auto& s : sizes) {
    std::string path = work_dir_ + "/size" + std::to_string(s.dpi) + ".dat";  // the path is kept as given
    ASSERT_EQ(save(path, kIsometric, s.dpi, true, kPng, s.scale), Value(true)) << s.dpi;
    Image img = read_png(path);
    EXPECT_EQ(img.width, s.width) << s.dpi;
    EXPECT_EQ(img.height, s.height) << s.dpi;
  }
}

TEST_F(RasterTest, OtherFormatsAndSizesOutOfRangeAreRefused) {
  block(10, 10, 10);
  take_errors();
  struct Case {
    int format, dpi;
    int64_t code;
    const char* text;
  } cases[] = {
      {0, 96, 1007, "Растровый формат 0 не поддерживается: записывается только PNG (ksRasterFormatPNG)."},
      {kPng, 10, 28, "Ошибочный числовой параметр операции."},
      {kPng, 5000, 28, "Ошибочный числовой параметр операции."},
  };
  for (const auto& c : cases) {
    std::string path = work_dir_ + "/refused.png";
    EXPECT_EQ(save(path, kIsometric, c.dpi, true, c.format), Value(false)) << c.format << " " << c.dpi;
    EXPECT_FALSE(std::filesystem::exists(path));
    Errors e = take_errors();
    EXPECT_EQ(e.api7, c.code);
    EXPECT_EQ(e.description, c.text);
  }
}

TEST_F(RasterTest, ADrawingIsWrittenAsItsBlankSheetAndTakesNoDrawingCalls) {
  EXPECT_EQ(client_->invoke(app5_, "ActiveDocument2D"), Value()) << "a part is active";
  ASSERT_NE(client_->invoke_object(docs_, "Add", {1, true}), 0u);
  uint64_t doc2d = client_->invoke_object(app5_, "ActiveDocument2D");
  ASSERT_NE(doc2d, 0u);
  take_errors();
  EXPECT_EQ(client_->invoke(doc2d, "ksLineSeg", {0.0, 0.0, 10.0, 10.0, 1}), Value(0));
  EXPECT_EQ(take_errors().api7, 4);
  uint64_t p = client_->invoke_object(doc2d, "RasterFormatParam");
  client_->invoke(p, "Init");
  client_->put(p, "format", kPng);
  client_->put(p, "colorBPP", 24);
  client_->put(p, "extResolution", 96);
  client_->put(p, "extScale", 1.0);
  std::string path = work_dir_ + "/sheet.png";
  ASSERT_EQ(client_->invoke(doc2d, "SaveAsToRasterFormat", {path, obj(p)}), Value(true));
  Image img = read_png(path);
  EXPECT_EQ(img.width, 794) << "A4 upright at 96 dpi";
  EXPECT_EQ(img.height, 1123);
  EXPECT_EQ(img.content().x1, -1) << "nothing on the sheet";
}

}  // namespace
}  // namespace hostsim_test
