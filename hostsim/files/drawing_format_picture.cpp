// SPDX-License-Identifier: MIT
#include "files/drawing_format_picture.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace hostsim::files {
namespace {

// Sheet millimetres, origin at the sheet's lower left corner.
struct Pt {
  double x, y;
};

// A dash pattern in millimetres: drawn, gap, drawn, gap ... ; empty for a continuous line.
using Pattern = std::vector<double>;

class Canvas {
 public:
  Canvas(render::Picture& pic, double k) : pic_(pic), k_(k) {}

  // A polyline in sheet millimetres, `width_mm` wide, with the dash pattern running on along it.
  void polyline(const std::vector<Pt>& pts, double width_mm, const Pattern& pattern) {
    double phase = 0;
    for (size_t i = 0; i + 1 < pts.size(); ++i) phase = segment(pts[i], pts[i + 1], width_mm, pattern, phase);
  }

 private:
  double segment(Pt a, Pt b, double width_mm, const Pattern& pattern, double phase) {
    double len = std::hypot(b.x - a.x, b.y - a.y);
    double step = 0.5 / k_;  // half a point
    int n = std::max(1, static_cast<int>(std::ceil(len / step)));
    double period = 0;
    for (double p : pattern) period += p;
    for (int i = 0; i <= n; ++i) {
      double t = static_cast<double>(i) / n;
      double at = phase + t * len;
      if (period > 0 && !on(pattern, std::fmod(at, period))) continue;
      dot(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), width_mm);
    }
    return phase + len;
  }

  static bool on(const Pattern& pattern, double at) {
    for (size_t i = 0; i < pattern.size(); ++i) {
      if (at < pattern[i]) return i % 2 == 0;
      at -= pattern[i];
    }
    return true;
  }

  void dot(double x_mm, double y_mm, double width_mm) {
    double cx = x_mm * k_, cy = pic_.height - y_mm * k_;
    double r = std::max(0.5, width_mm * k_ / 2);
    int x0 = static_cast<int>(std::floor(cx - r + 0.5)), x1 = static_cast<int>(std::floor(cx + r - 0.5));
    int y0 = static_cast<int>(std::floor(cy - r + 0.5)), y1 = static_cast<int>(std::floor(cy + r - 0.5));
    for (int y = std::max(0, y0); y <= std::min(pic_.height - 1, y1); ++y)
      for (int x = std::max(0, x0); x <= std::min(pic_.width - 1, x1); ++x) {
        size_t i = (static_cast<size_t>(y) * pic_.width + x) * 3;
        pic_.rgb[i] = pic_.rgb[i + 1] = pic_.rgb[i + 2] = 0;
      }
  }

  render::Picture& pic_;
  double k_;
};

constexpr double kMain = 0.5, kThin = 0.18;

double width_of(int style) { return style == 1 ? kMain : kThin; }

Pattern pattern_of(int style) {
  if (style == 3) return {12, 2, 1, 2};
  if (style == 4) return {4, 1.5};
  return {};
}

std::vector<Pt> circle_points(double xc, double yc, double r, double a1_deg, double a2_deg) {
  double a1 = a1_deg * std::numbers::pi / 180, a2 = a2_deg * std::numbers::pi / 180;
  while (a2 <= a1) a2 += 2 * std::numbers::pi;
  int n = std::max(8, static_cast<int>(std::ceil((a2 - a1) / (std::numbers::pi / 90))));
  std::vector<Pt> pts;
  for (int i = 0; i <= n; ++i) {
    double a = a1 + (a2 - a1) * i / n;
    pts.push_back({xc + r * std::cos(a), yc + r * std::sin(a)});
  }
  return pts;
}

}  // namespace

render::Picture drawing_picture(const model::Drawing& drawing, bool framed, int width, int height, double k) {
  render::Picture pic = render::blank_picture(width, height);
  Canvas c(pic, k);
  // The A4 frame (20 mm binding margin, 5 mm elsewhere) and the stamp's outline, 185 x 55 mm.
  if (framed) {
    c.polyline({{20, 5}, {205, 5}, {205, 292}, {20, 292}, {20, 5}}, kMain, {});
    c.polyline({{20, 5}, {20, 60}, {205, 60}}, kMain, {});
  }
  for (const auto& v : drawing.views) {
    auto at = [&v](double x, double y) { return Pt{v.x + v.scale * x, v.y + v.scale * y}; };
    for (const auto& s : v.segments) c.polyline({at(s.x1, s.y1), at(s.x2, s.y2)}, width_of(s.style), pattern_of(s.style));
    auto arc = [&](int style, double xc, double yc, double r, double a1, double a2) {
      std::vector<Pt> pts;
      for (const auto& p : circle_points(xc, yc, r, a1, a2)) pts.push_back(at(p.x, p.y));
      c.polyline(pts, width_of(style), pattern_of(style));
    };
    for (const auto& o : v.circles) arc(o.style, o.xc, o.yc, o.radius, 0, 360);
    for (const auto& a : v.arcs) arc(a.style, a.xc, a.yc, a.radius, a.angle1, a.angle2);
    for (const auto& r : v.rectangles)
      c.polyline({at(r.x, r.y), at(r.x + r.width, r.y), at(r.x + r.width, r.y + r.height), at(r.x, r.y + r.height),
                  at(r.x, r.y)},
                 width_of(r.style), pattern_of(r.style));
    for (const auto& a : v.axis_lines) c.polyline({at(a.x1, a.y1), at(a.x2, a.y2)}, kThin, pattern_of(3));
    for (const auto& d : v.dimensions) {
      if (d.kind == model::DimensionKind::Linear)
        c.polyline({at(d.x1, d.y1), at(d.x2, d.y2)}, kThin, {});
      else if (d.kind == model::DimensionKind::Diametral)
        c.polyline({at(d.xc - d.radius * std::sqrt(0.5), d.yc - d.radius * std::sqrt(0.5)),
                    at(d.xc + d.radius * std::sqrt(0.5), d.yc + d.radius * std::sqrt(0.5))},
                   kThin, {});
      else if (d.kind == model::DimensionKind::Radial)
        c.polyline({at(d.xc, d.yc), at(d.xc + d.radius * std::sqrt(0.5), d.yc + d.radius * std::sqrt(0.5))}, kThin, {});
    }
  }
  return pic;
}

}  // namespace hostsim::files
