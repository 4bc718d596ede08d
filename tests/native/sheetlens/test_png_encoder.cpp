// SPDX-License-Identifier: MIT
// The drawing reader's PNG writer: every picture decodes to its own pixels, whatever its size, channel
// order and row padding, and a drawing comes out no larger than libpng's default filtering at level 6.
#include "sheetlens/png_encoder.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using orvela::sheetlens::encode_png_rgb;

cv::Mat decoded(const std::string& png) {
  return cv::imdecode(cv::Mat(1, int(png.size()), CV_8UC1, const_cast<char*>(png.data())), cv::IMREAD_UNCHANGED);
}

// A sheet: white, a frame, lines and text-like noise, so that all filters find rows to win on.
cv::Mat drawing(int w, int h) {
  cv::Mat m(h, w, CV_8UC3, cv::Scalar(255, 255, 255));
  cv::rectangle(m, {w / 20, h / 20}, {w - w / 20, h - h / 20}, cv::Scalar(0, 0, 0), 3);
  cv::RNG rng(36);
  for (int i = 0; i < 60; ++i)
    cv::line(m, {rng.uniform(0, w), rng.uniform(0, h)}, {rng.uniform(0, w), rng.uniform(0, h)},
             cv::Scalar(rng.uniform(0, 90), rng.uniform(0, 90), rng.uniform(0, 255)), rng.uniform(1, 4), cv::LINE_AA);
  for (int i = 0; i < 40; ++i)
    cv::putText(m, "A-A 40H7", {rng.uniform(0, w), rng.uniform(0, h)}, cv::FONT_HERSHEY_SIMPLEX, 0.8,
                cv::Scalar(20, 20, 20), 2, cv::LINE_AA);
  return m;
}

TEST(PngEncoder, PicturesDecodeToTheirOwnPixels) {
  struct Case {
    int w, h;
    bool noise;
  };
  // One pixel, a row narrower than a filter's reach, a picture of several strips, pure noise.
  const std::vector<Case> cases = {{1, 1, true}, {1, 7, true}, {2, 3, false}, {1200, 2500, false}, {640, 480, true}};
  for (const auto& c : cases) {
    cv::Mat bgr = drawing(c.w, c.h);
    if (c.noise) cv::randu(bgr, cv::Scalar::all(0), cv::Scalar::all(256));
    // BGR rows with padding between them, and the same pixels as packed RGB.
    cv::Mat padded(c.h, c.w + 5, CV_8UC3, cv::Scalar(1, 2, 3));
    bgr.copyTo(padded(cv::Rect(0, 0, c.w, c.h)));
    const cv::Mat view = padded(cv::Rect(0, 0, c.w, c.h));
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    for (const std::string& png : {encode_png_rgb({view.data, c.w, c.h, view.step[0], true}),
                                   encode_png_rgb({rgb.data, c.w, c.h, rgb.step[0], false})}) {
      const cv::Mat back = decoded(png);
      ASSERT_FALSE(back.empty()) << c.w << "x" << c.h;
      ASSERT_EQ(back.type(), CV_8UC3);
      ASSERT_EQ(back.size(), bgr.size());
      EXPECT_EQ(cv::norm(back, bgr, cv::NORM_INF), 0) << c.w << "x" << c.h;
    }
  }
}

TEST(PngEncoder, DrawingsAreNoLargerThanLibpngAtLevelSix) {
  for (const auto& size : {cv::Size(900, 700), cv::Size(1696, 2400), cv::Size(2573, 3640)}) {
    const cv::Mat bgr = drawing(size.width, size.height);
    std::vector<uchar> reference;
    ASSERT_TRUE(cv::imencode(".png", bgr, reference, {cv::IMWRITE_PNG_COMPRESSION, 6}));
    const std::string ours = encode_png_rgb({bgr.data, bgr.cols, bgr.rows, bgr.step[0], true});
    EXPECT_LE(ours.size(), reference.size()) << size;
  }
}

TEST(PngEncoder, AnEmptyPictureIsRefused) {
  const unsigned char px[3] = {0, 0, 0};
  EXPECT_THROW(encode_png_rgb({px, 0, 1, 3, false}), std::runtime_error);
  EXPECT_THROW(encode_png_rgb({nullptr, 1, 1, 3, false}), std::runtime_error);
  EXPECT_THROW(encode_png_rgb({px, 1, 1, 2, false}), std::runtime_error);
}

}  // namespace
