// SPDX-License-Identifier: MIT
#include "sheetlens/ocr_picture.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace orvela::sheetlens {
namespace {

// The paper's brightness at each point: the picture with its dark strokes closed away, blurred, on a
// small copy (the light of a photo changes slowly).
cv::Mat paper_of(const cv::Mat& grey) {
  const double f = std::min(1.0, 480.0 / std::max(grey.cols, grey.rows));
  cv::Mat small, paper;
  cv::resize(grey, small, cv::Size(), f, f, cv::INTER_AREA);
  cv::dilate(small, paper, cv::getStructuringElement(cv::MORPH_RECT, {9, 9}));
  cv::GaussianBlur(paper, paper, cv::Size(0, 0), 6);
  cv::resize(paper, paper, grey.size(), 0, 0, cv::INTER_LINEAR);
  return paper;
}

// The turn of the drawing's long lines away from the axes, in degrees (weighted median; 0 without such
// lines). Lines within 8 degrees of an axis count; a drawing's frame, outlines and dimension lines
// run along the axes of the sheet.
double turn_of(const cv::Mat& mask) {
  const double f = std::min(1.0, 1200.0 / std::max(mask.cols, mask.rows));
  cv::Mat m;
  cv::resize(mask, m, cv::Size(), f, f, cv::INTER_AREA);
  cv::threshold(m, m, 60, 255, cv::THRESH_BINARY);
  std::vector<cv::Vec4i> lines;
  const int min_len = std::max(40, std::min(m.cols, m.rows) / 8);
  cv::HoughLinesP(m, lines, 1, CV_PI / 720, 80, min_len, 4);
  std::vector<std::pair<double, double>> turns;  // (turn, length)
  double total = 0;
  for (const auto& l : lines) {
    const double a = std::atan2(double(l[3] - l[1]), double(l[2] - l[0])) * 180 / CV_PI;
    const double d = a - 90 * std::round(a / 90);
    if (std::fabs(d) > 8) continue;
    const double len = std::hypot(l[2] - l[0], l[3] - l[1]);
    turns.push_back({d, len});
    total += len;
  }
  if (turns.empty()) return 0;
  std::sort(turns.begin(), turns.end());
  double run = 0;
  for (const auto& [d, len] : turns)
    if ((run += len) >= total / 2) return d;
  return 0;
}

// The capital height of the picture's texts in points: the larger side of the letter-sized ink blots,
// at their 70th percentile (digits and capitals outnumber the lower-case letters of a drawing's texts,
// and a turned letter is as large as an upright one).
double cap_height_of(const cv::Mat& mask) {
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
  const int limit = std::max(12, std::min(mask.cols, mask.rows) / 12);
  std::vector<int> sizes;
  for (int i = 1; i < n; ++i) {
    const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
    const int area = stats.at<int>(i, cv::CC_STAT_AREA);
    const int big = std::max(w, h), small = std::min(w, h);
    if (big < 6 || big > limit || small * 5 < big || area * 10 < w * h) continue;
    sizes.push_back(big);
  }
  if (sizes.size() < 3) return 0;
  auto at = sizes.begin() + long(sizes.size() * 7 / 10);
  std::nth_element(sizes.begin(), at, sizes.end());
  return *at;
}

}  // namespace

OcrPicture prepare_for_ocr(const cv::Mat& grey) {
  OcrPicture out;
  if (grey.empty() || grey.type() != CV_8UC1) return out;
  cv::Mat even;
  cv::divide(grey, paper_of(grey), even, 255.0);
  cv::Mat mask;  // ink 255
  const double level = cv::threshold(even, mask, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
  const double ink_share = double(cv::countNonZero(mask)) / double(mask.total());
  if (ink_share == 0 || ink_share > 0.5 || level > 250) return out;

  out.turn_degrees = turn_of(mask);
  if (std::fabs(out.turn_degrees) > 0.2) {
    const cv::Point2f centre(even.cols / 2.0f, even.rows / 2.0f);
    const cv::Mat r = cv::getRotationMatrix2D(centre, out.turn_degrees, 1.0);
    cv::warpAffine(even, even, r, even.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
    cv::threshold(even, mask, level, 255, cv::THRESH_BINARY_INV);
  }

  const double cap = cap_height_of(mask);
  double s = cap > 0 ? kOcrCapHeight / cap : 1.0;
  s = std::clamp(s, 0.5, 3.0);
  // The copy stays within 40 million points.
  s = std::min(s, std::sqrt(40e6 / double(even.total())));
  out.scale = s;
  if (std::fabs(s - 1) > 0.05) cv::resize(even, even, cv::Size(), s, s, s > 1 ? cv::INTER_CUBIC : cv::INTER_AREA);
  cv::threshold(even, mask, level, 255, cv::THRESH_BINARY_INV);

  // Long straight lines: runs of ink longer than any stroke of a letter, along either axis.
  const int run = int(std::lround(2.5 * kOcrCapHeight));
  cv::Mat across, down, lines;
  cv::morphologyEx(mask, across, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, {run, 1}));
  cv::morphologyEx(mask, down, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, {1, run}));
  cv::bitwise_or(across, down, lines);
  cv::dilate(lines, lines, cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
  mask.setTo(0, lines);

  // What is left and is no letter: blots larger than the largest title letters, thin rings (circles
  // of holes) larger than a letter, short lines, and specks of noise.
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
  std::vector<uint8_t> drop(size_t(n), 0);
  const double speck = std::max(4.0, kOcrCapHeight * kOcrCapHeight / 150);
  for (int i = 1; i < n; ++i) {
    const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
    const int area = stats.at<int>(i, cv::CC_STAT_AREA);
    const int big = std::max(w, h), small = std::min(w, h);
    const bool huge = big > 2.8 * kOcrCapHeight;
    const bool ring = small > 1.6 * kOcrCapHeight && small * 10 > big * 8 && area < 0.22 * w * h;
    // A short dimension line between its arrows: long and thin, longer than any dash of a text.
    const bool stub = big > 1.5 * kOcrCapHeight && small < 0.4 * kOcrCapHeight && big > 4 * small;
    drop[size_t(i)] = huge || ring || stub || area < speck;
    // Diameter signs are kept by their place: Tesseract reads them as 0, O, 2, G or a quote.
    if (!drop[size_t(i)] && big > 0.6 * kOcrCapHeight && big < 1.7 * kOcrCapHeight && small * 10 > big * 7) {
      const cv::Rect box(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP), w, h);
      if (const int slant = crossed_circle(labels(box) == i); slant != 0) {
        (slant > 0 ? out.diameters : out.turned_diameters).push_back(box);
      }
    }
  }
  out.ink = cv::Mat(mask.size(), CV_8UC1, cv::Scalar(255));
  for (int y = 0; y < mask.rows; ++y) {
    const int* l = labels.ptr<int>(y);
    uint8_t* o = out.ink.ptr<uint8_t>(y);
    for (int x = 0; x < mask.cols; ++x)
      if (l[x] > 0 && !drop[size_t(l[x])]) o[x] = 0;
  }
  return out;
}

// The slant of the glyph in `mask` (ink 255) when it is a circle crossed by a slash: two holes, one
// on each side of the slash, apart along both axes (an 8 or a B has its two one above the other, a
// 0 or an O one); +1 when the slash rises to the right as in upright text, -1 when it falls (text
// turned a quarter anticlockwise), 0 for any other glyph.
int crossed_circle(const cv::Mat& mask) {
  if (mask.cols < 6 || mask.rows < 6) return 0;
  std::vector<std::vector<cv::Point>> contours;
  std::vector<cv::Vec4i> tree;
  cv::findContours(mask.clone(), contours, tree, cv::RETR_CCOMP, cv::CHAIN_APPROX_SIMPLE);
  std::vector<cv::Point2d> holes;
  const double least = std::max(4.0, 0.01 * mask.total());
  for (size_t i = 0; i < contours.size(); ++i) {
    if (tree[i][3] < 0 || cv::contourArea(contours[i]) < least) continue;
    const cv::Moments m = cv::moments(contours[i]);
    holes.push_back({m.m10 / m.m00, m.m01 / m.m00});
  }
  if (holes.size() != 2) return 0;
  const cv::Point2d upper = holes[0].y < holes[1].y ? holes[0] : holes[1];
  const cv::Point2d lower = holes[0].y < holes[1].y ? holes[1] : holes[0];
  if (lower.y - upper.y < 0.1 * mask.rows || std::fabs(lower.x - upper.x) < 0.12 * mask.cols) return 0;
  return lower.x > upper.x ? 1 : -1;
}

}  // namespace orvela::sheetlens
