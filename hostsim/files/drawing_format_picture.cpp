// SPDX-License-Identifier: MIT
#include "files/drawing_format_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "render/text_painter.h"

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
  render::Picture& picture() const { return pic_; }
  double px_per_mm() const { return k_; }

  // A polyline in sheet millimetres, `width_mm` wide, with the dash pattern running on along it.
  void polyline(const std::vector<Pt>& pts, double width_mm, const Pattern& pattern) {
    double phase = 0;
    for (size_t i = 0; i + 1 < pts.size(); ++i) phase = segment(pts[i], pts[i + 1], width_mm, pattern, phase);
  }

 private:
  double segment(Pt a, Pt b, double width_mm, const Pattern& pattern, double phase) {
    double len = std::hypot(b.x - a.x, b.y - a.y);
    if (!std::isfinite(len)) return phase;  // a line of no finite length shows nothing
    // Only the part of the line on the sheet (widened by the line's width) is stepped along: one
    // reaching far beyond it would otherwise cost a dot per half point of its whole length.
    double t0 = 0, t1 = 1;
    if (!clip(a, b, width_mm + 1 / k_, &t0, &t1)) return phase + len;
    double step = 0.5 / k_;  // half a point
    int n = std::max(1, static_cast<int>(std::ceil((t1 - t0) * len / step)));
    double period = 0;
    for (double p : pattern) period += p;
    for (int i = 0; i <= n; ++i) {
      double t = t0 + (t1 - t0) * i / n;
      double at = phase + t * len;
      if (period > 0 && !on(pattern, std::fmod(at, period))) continue;
      dot(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), width_mm);
    }
    return phase + len;
  }

  // The parameter range [t0, t1] of a..b within the sheet grown by `margin` mm (Liang-Barsky); false
  // when the line misses it.
  bool clip(Pt a, Pt b, double margin, double* t0, double* t1) const {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double x0 = -margin, y0 = -margin, x1 = pic_.width / k_ + margin, y1 = pic_.height / k_ + margin;
    const double p[4] = {-dx, dx, -dy, dy}, q[4] = {a.x - x0, x1 - a.x, a.y - y0, y1 - a.y};
    for (int i = 0; i < 4; ++i) {
      if (p[i] == 0) {
        if (q[i] < 0) return false;
        continue;
      }
      const double r = q[i] / p[i];
      if (p[i] < 0) *t0 = std::max(*t0, r);
      else *t1 = std::min(*t1, r);
    }
    return *t0 <= *t1;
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

// The points of an arc anticlockwise from a1 to a2 (degrees), at most a full turn, two degrees apart;
// none when an angle is not finite.
std::vector<Pt> circle_points(double xc, double yc, double r, double a1_deg, double a2_deg) {
  if (!std::isfinite(a1_deg) || !std::isfinite(a2_deg)) return {};
  // Turned into one turn first: an angle of many turns would otherwise take as many to reach.
  double sweep = std::fmod(a2_deg - a1_deg, 360.0);
  if (!(sweep > 0)) sweep += 360;
  if (!std::isfinite(sweep) || sweep > 360) sweep = 360;
  double a1 = std::fmod(a1_deg, 360.0) * std::numbers::pi / 180, a2 = a1 + sweep * std::numbers::pi / 180;
  int n = std::max(8, static_cast<int>(std::ceil((a2 - a1) / (std::numbers::pi / 90))));
  std::vector<Pt> pts;
  for (int i = 0; i <= n; ++i) {
    double a = a1 + (a2 - a1) * i / n;
    pts.push_back({xc + r * std::cos(a), yc + r * std::sin(a)});
  }
  return pts;
}

// ---- texts --------------------------------------------------------------------------------------------------

// Capital heights, as drawing standards size their fonts: 3.5 mm for the texts and dimensions of the
// views; in the stamp 7 mm for the name and designation, 5 mm for the material and organisation, 3.5 mm
// for mass and scale.
constexpr double kTextHeight = 3.5, kLineSpacing = 1.6, kGap = 1.0;

std::string general(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

std::string signed_general(double v) {
  if (v == 0) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%+g", v);
  return buf;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t p = text.find('\n', start);
    std::string line = text.substr(start, p == std::string::npos ? std::string::npos : p - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(std::move(line));
    if (p == std::string::npos) return out;
    start = p + 1;
  }
}

std::string trimmed(const std::string& s) {
  const char* blanks = " \t\r\n";
  size_t a = s.find_first_not_of(blanks);
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(blanks) - a + 1);
}

// The end of the host's cell markup ^(#NN~value)codes~ that starts at `i` of `s`, with the value's place;
// nullopt when none starts there. The markup's parts leave no choice (the value runs to the first ")",
// the codes to the first character not of theirs), so one scan finds it, as a regular expression would.
struct Markup {
  size_t end, value, value_size;
};
std::optional<Markup> markup_at(const std::string& s, size_t i) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto code = [&](char c) { return digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '=' || c == ';'; };
  if (s.compare(i, 3, "^(#") != 0) return std::nullopt;
  size_t j = i + 3, start = j;
  while (j < s.size() && digit(s[j])) ++j;
  if (j == start || j >= s.size() || s[j] != '~') return std::nullopt;
  const size_t value = ++j, close = s.find(')', value);
  if (close == std::string::npos || close == value) return std::nullopt;
  j = close + 1, start = j;
  while (j < s.size() && code(s[j])) ++j;
  if (j == start || j >= s.size() || s[j] != '~') return std::nullopt;
  return Markup{j + 1, value, close - value};
}

// A stamp cell as the sheet shows it: each markup ^(#NN~value)codes~ shows its value, line breaks run on
// as blanks, the cell's own blanks around it go.
std::string shown_cell(const std::string& cell) {
  std::string s;
  for (size_t i = 0; i < cell.size();) {
    if (auto m = markup_at(cell, i)) {
      s.append(cell, m->value, m->value_size);
      i = m->end;
    } else {
      s += cell[i++];
    }
  }
  std::replace(s.begin(), s.end(), '\n', ' ');
  std::replace(s.begin(), s.end(), '\r', ' ');
  return trimmed(s);
}

class Labeller {
 public:
  explicit Labeller(Canvas& c) : c_(c) {}
  bool ok() const { return font_.ok(); }
  // Texts are drawn `f` times their size (a fragment reduced to fit its picture).
  void set_fit(double f) { fit_ = f; }

  // Width in sheet millimetres of `text` at capital height `h` mm.
  double width(const std::string& text, double h) const {
    return font_.width(text, h * fit_ * c_.px_per_mm()) / c_.px_per_mm();
  }

  // One line of `text` whose baseline starts at `at` (sheet mm) running at `angle` degrees.
  void line(const std::string& text, Pt at, double h, double angle = 0) const {
    const double k = c_.px_per_mm();
    font_.draw(c_.picture(), text, at.x * k, c_.picture().height - at.y * k, h * fit_ * k, angle,
               render::TextAlignKind::Start);
  }

  // A text of a view, its first line's baseline starting at `at`, the next lines below it.
  void text(const std::string& text, Pt at) const {
    for (const auto& l : lines_of(text)) {
      line(l, at, kTextHeight);
      at.y -= kLineSpacing * kTextHeight * fit_;
    }
  }

  // A stamp value centred in the cell x0..x1 × y0..y1, at capital height `h` or smaller if it would
  // not fit the cell's width.
  void cell(const std::string& value, double x0, double y0, double x1, double y1, double h) const {
    if (value.empty()) return;
    double w = width(value, h), room = (x1 - x0) - 2 * kGap;
    if (w > room && w > 0) h *= room / w, w = room;
    line(value, {(x0 + x1 - w) / 2, (y0 + y1 - h) / 2}, h);
  }

  // The pieces of a dimension's text laid end to end along `u` from `start` (baseline, sheet mm): the
  // value, the deviations stacked in smaller print, then the suffix.
  struct Pieces {
    std::string main, high, low, suffix;
  };
  double pieces_width(const Pieces& p, double h) const {
    double w = width(p.main, h);
    if (!p.high.empty() || !p.low.empty()) w += kGap / 2 + std::max(width(p.high, 0.7 * h), width(p.low, 0.7 * h));
    if (!p.suffix.empty()) w += width(" " + p.suffix, h);
    return w;
  }
  void pieces(const Pieces& p, Pt start, Pt u, double h) const {
    const double angle = std::atan2(u.y, u.x) * 180 / std::numbers::pi;
    const Pt n{-u.y, u.x};
    auto along = [&](double s, double up) { return Pt{start.x + u.x * s + n.x * up, start.y + u.y * s + n.y * up}; };
    line(p.main, start, h, angle);
    double s = width(p.main, h);
    if (!p.high.empty() || !p.low.empty()) {
      s += kGap / 2;
      line(p.high, along(s, 0.7 * h), 0.7 * h, angle);
      line(p.low, along(s, -0.15 * h), 0.7 * h, angle);
      s += std::max(width(p.high, 0.7 * h), width(p.low, 0.7 * h));
    }
    if (!p.suffix.empty()) line(" " + p.suffix, along(s, 0), h, angle);
  }

  // What a dimension shows: prefix, sign and value (its own text, else its nominal value, else the
  // measured one), the deviations when on, the suffix.
  Pieces dimension_pieces(const model::DimensionText& t, double measured) const {
    Pieces p;
    std::string sign;
    switch (t.sign) {
      case 1: sign = font_.has_glyph(U'\u2300') ? "\u2300" : "\u00d8"; break;
      case 2: sign = "\u25a1"; break;
      case 3: sign = "R"; break;
      case 4: sign = "M"; break;
      default: break;
    }
    std::string value = !t.nominal_text.empty() ? t.nominal_text
                        : t.nominal_value != 0  ? general(t.nominal_value)
                                                : general(measured);
    p.main = t.prefix + sign + value;
    if (t.deviation_on) p.high = signed_general(t.high_deviation), p.low = signed_general(t.low_deviation);
    p.suffix = t.suffix;
    return p;
  }

 private:
  Canvas& c_;
  render::TextPainter font_;
  double fit_ = 1;
};

// The stamp's cells (sheet mm) and the capital height of each cell's value.
struct StampCell {
  int number;
  double x0, y0, x1, y1, height;
};
constexpr StampCell kStampCells[] = {
    {1, 85, 20, 155, 45, 7},   {2, 85, 45, 205, 60, 7},  {3, 85, 5, 155, 20, 5},
    {5, 170, 25, 187, 40, 3.5}, {6, 187, 25, 205, 40, 3.5}, {9, 155, 5, 205, 20, 5},
};

void draw_stamp(Canvas& c, const Labeller& labels, const model::Drawing& drawing) {
  // The cells' borders: the left columns apart from the values, the name, designation and material rows,
  // and the letter, mass and scale columns with their heading row.
  c.polyline({{85, 5}, {85, 60}}, kMain, {});
  c.polyline({{85, 45}, {205, 45}}, kMain, {});
  c.polyline({{85, 20}, {205, 20}}, kMain, {});
  c.polyline({{155, 5}, {155, 45}}, kMain, {});
  c.polyline({{155, 40}, {205, 40}}, kThin, {});
  c.polyline({{155, 25}, {205, 25}}, kThin, {});
  c.polyline({{170, 25}, {170, 45}}, kThin, {});
  c.polyline({{187, 25}, {187, 45}}, kThin, {});
  if (!labels.ok()) return;
  for (const auto& cell : kStampCells) {
    auto it = drawing.stamp.find(cell.number);
    if (it != drawing.stamp.end()) labels.cell(shown_cell(it->second), cell.x0, cell.y0, cell.x1, cell.y1, cell.height);
  }
}

Pt unit(Pt a, Pt b) {
  double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
  if (!(len > 0)) return {1, 0};
  Pt u{dx / len, dy / len};
  // Read from the left or from below, never upside down.
  if (u.x < -1e-9 || (std::fabs(u.x) <= 1e-9 && u.y < 0)) u = {-u.x, -u.y};
  return u;
}

// The box of a fragment's objects in sheet millimetres, texts with the room their lines take.
struct Extents {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  void add(Pt p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  bool empty() const { return x0 > x1; }
};

Extents extents_of(const model::Drawing& drawing, const Labeller& labels) {
  Extents e;
  for (const auto& v : drawing.views) {
    auto at = [&v](double x, double y) { return Pt{v.x + v.scale * x, v.y + v.scale * y}; };
    auto round = [&](double xc, double yc, double r) { e.add(at(xc - r, yc - r)), e.add(at(xc + r, yc + r)); };
    for (const auto& s : v.segments) e.add(at(s.x1, s.y1)), e.add(at(s.x2, s.y2));
    for (const auto& o : v.circles) round(o.xc, o.yc, o.radius);
    for (const auto& a : v.arcs) round(a.xc, a.yc, a.radius);
    for (const auto& r : v.rectangles) e.add(at(r.x, r.y)), e.add(at(r.x + r.width, r.y + r.height));
    for (const auto& a : v.axis_lines) e.add(at(a.x1, a.y1)), e.add(at(a.x2, a.y2));
    for (const auto& d : v.dimensions) {
      if (d.kind == model::DimensionKind::Linear) {
        e.add(at(d.x1, d.y1)), e.add(at(d.x2, d.y2));
        if (d.line) e.add(at(d.line->x, d.line->y));
      } else if (d.kind != model::DimensionKind::Angle) {
        round(d.xc, d.yc, d.radius);
      }
    }
    for (const auto& t : v.texts) {
      Pt p = at(t.x, t.y);
      const auto lines = lines_of(t.text);
      double w = 0;
      for (const auto& l : lines) w = std::max(w, labels.width(l, kTextHeight));
      e.add({p.x, p.y + kTextHeight}), e.add({p.x + w, p.y - kLineSpacing * kTextHeight * double(lines.size() - 1)});
    }
  }
  return e;
}

// Where a linear dimension's line runs: its ends on the line the file placed, or the measured points.
std::pair<Pt, Pt> dimension_line(const model::Dimension& d) {
  const Pt p1{d.x1, d.y1}, p2{d.x2, d.y2};
  if (!d.line) return {p1, p2};
  Pt u{std::cos(d.line->angle_deg * std::numbers::pi / 180), std::sin(d.line->angle_deg * std::numbers::pi / 180)};
  if (d.line->aligned) {
    const double len = std::hypot(p2.x - p1.x, p2.y - p1.y);
    if (len > 0) u = {(p2.x - p1.x) / len, (p2.y - p1.y) / len};
  }
  auto foot = [&](Pt p) {
    const double t = (p.x - d.line->x) * u.x + (p.y - d.line->y) * u.y;
    return Pt{d.line->x + t * u.x, d.line->y + t * u.y};
  };
  return {foot(p1), foot(p2)};
}

}  // namespace

render::Picture drawing_picture(const model::Drawing& drawing, bool framed, int width, int height, double k) {
  render::Picture pic = render::blank_picture(width, height);
  Canvas c(pic, k);
  Labeller labels(c);
  // The A4 frame (20 mm binding margin, 5 mm elsewhere) and the stamp, 185 x 55 mm, with its values.
  if (framed) {
    c.polyline({{20, 5}, {205, 5}, {205, 292}, {20, 292}, {20, 5}}, kMain, {});
    c.polyline({{20, 5}, {20, 60}, {205, 60}}, kMain, {});
    draw_stamp(c, labels, drawing);
  }
  // A fragment has no sheet: when its objects leave the picture (a drawing whose origin is the part's
  // corner has objects at negative coordinates), the whole of it is moved into the picture, centred,
  // and reduced when it is larger.
  double fit = 1, ox = 0, oy = 0;
  if (!framed && labels.ok()) {
    const Extents e = extents_of(drawing, labels);
    const double w = width / k, h = height / k, margin = 5;
    if (!e.empty() && (e.x0 < 0 || e.y0 < 0 || e.x1 > w || e.y1 > h)) {
      fit = std::min({1.0, (w - 2 * margin) / std::max(e.x1 - e.x0, 1e-9), (h - 2 * margin) / std::max(e.y1 - e.y0, 1e-9)});
      ox = w / 2 - fit * (e.x0 + e.x1) / 2, oy = h / 2 - fit * (e.y0 + e.y1) / 2;
      labels.set_fit(fit);
    }
  }
  for (const auto& v : drawing.views) {
    auto at = [&](double x, double y) { return Pt{ox + fit * (v.x + v.scale * x), oy + fit * (v.y + v.scale * y)}; };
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
      const double diag = d.radius * std::sqrt(0.5);
      if (d.kind == model::DimensionKind::Linear) {
        const auto [q1, q2] = dimension_line(d);
        Pt p1 = at(q1.x, q1.y), p2 = at(q2.x, q2.y);
        c.polyline({p1, p2}, kThin, {});
        // Extension lines from the measured points to a little beyond the dimension line.
        if (d.line)
          for (const auto& [from, to] : {std::pair{Pt{d.x1, d.y1}, q1}, std::pair{Pt{d.x2, d.y2}, q2}}) {
            const Pt a = at(from.x, from.y), b = at(to.x, to.y);
            const double len = std::hypot(b.x - a.x, b.y - a.y);
            if (len > 1e-9) c.polyline({a, {b.x + 2 * (b.x - a.x) / len, b.y + 2 * (b.y - a.y) / len}}, kThin, {});
          }
        // The text stands over the middle of the dimension line.
        auto pieces = labels.dimension_pieces(d.text, std::hypot(d.x2 - d.x1, d.y2 - d.y1));
        Pt u = unit(p1, p2), n{-u.y, u.x}, m{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2};
        double half = labels.pieces_width(pieces, kTextHeight) / 2;
        labels.pieces(pieces, {m.x + n.x * kGap - u.x * half, m.y + n.y * kGap - u.y * half}, u, kTextHeight);
      } else if (d.kind == model::DimensionKind::Diametral || d.kind == model::DimensionKind::Radial) {
        bool diametral = d.kind == model::DimensionKind::Diametral;
        Pt end = at(d.xc + diag, d.yc + diag);
        c.polyline({diametral ? at(d.xc - diag, d.yc - diag) : at(d.xc, d.yc), end}, kThin, {});
        // The text reads level beyond the line's outer end.
        auto pieces = labels.dimension_pieces(d.text, diametral ? 2 * d.radius : d.radius);
        labels.pieces(pieces, {end.x + kGap, end.y + kGap}, {1, 0}, kTextHeight);
      }
      // An angle dimension keeps no position on the sheet: neither its lines nor its text are drawn.
    }
    if (labels.ok())
      for (const auto& t : v.texts) labels.text(t.text, at(t.x, t.y));
  }
  return pic;
}

}  // namespace hostsim::files
