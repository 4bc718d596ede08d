// SPDX-License-Identifier: MIT
// Snapping and diagnosis by plain pairwise scans over the ends (lists are tens of primitives, not
// thousands, and the order of the scans decides which of equally near partners wins).
#include "partwright/sketch/contour_snap.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "partwright/sketch/arc_points.h"

namespace orvela::partwright {

namespace {

// Gathers the ends of style-1 lines, arcs and open point chains, closes the small gaps between
// them, and words one warning about what is left. collect_contour_ends appends the ends of one
// primitive per call to a shared ContourInput, and snap_contour_ends then consumes that input, so
// every primitive has to be collected before the second stage starts. Welding changes coordinates
// in place, and the search for open vertices measures the changed coordinates, so these two passes
// cannot trade places. Faulty fields leave as exceptions during collection; the second stage
// reports through its outcome instead.
constexpr double kClosedGap = 1e-6;   // ends this close already meet
constexpr double kClusterTol = 0.001;  // ends this close are one vertex
constexpr size_t kMaxListedGaps = 6;

// f"{v:.{decimals}f}" of a float.
std::string fixed(double v, int decimals) {
  // printf may write a NaN with a sign, depending on the library, so it is spelled out here. A
  // finite double has at most 309 digits before the point, so the buffer holds it with its sign
  // and the one to three decimals asked for in these messages.
  if (std::isnan(v)) return "nan";
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

const char* kind_word(ContourEndKind k) {
  switch (k) {
    case ContourEndKind::Line: return "line";
    case ContourEndKind::Arc: return "arc";
    case ContourEndKind::Poly: return "poly";
  }
  return "";
}

double distance(const ContourEnd& a, const ContourEnd& b) { return std::hypot(a.x - b.x, a.y - b.y); }

std::string vertex_text(const ContourEnd& e) {
  return "(" + fixed(e.x, 3) + ", " + fixed(e.y, 3) + ") [" + kind_word(e.kind) + "#" + std::to_string(e.idx) + "]";
}

void move_to(ContourEnd& e, double x, double y) {
  e.x = x;
  e.y = y;
  e.moved = true;
}

}  // namespace

void collect_contour_ends(const ShapeReader& s, size_t idx, ContourInput& input) {
  const std::string word = normalized_type_word(s);
  const int64_t style = s.integer_or("style", 1);
  // Primitives of another style give no ends, so they neither attract a weld nor appear as a gap.
  if (style != 1) return;
  if (word == "line") {
    const double x1 = s.number("x1"), y1 = s.number("y1"), x2 = s.number("x2"), y2 = s.number("y2");
    // The two ends of so short a line would fall into one cluster below and pass for a closed
    // vertex, hiding a real gap at that spot.
    if (std::hypot(x2 - x1, y2 - y1) < kClosedGap) return;
    input.ends.push_back({idx, 0, x1, y1, false, ContourEndKind::Line});
    input.ends.push_back({idx, 1, x2, y2, false, ContourEndKind::Line});
  } else if (word == "arc_3points") {
    const double x1 = s.number("x1"), y1 = s.number("y1"), x2 = s.number("x2"), y2 = s.number("y2");
    input.ends.push_back({idx, 0, x1, y1, true, ContourEndKind::Arc});
    input.ends.push_back({idx, 1, x2, y2, true, ContourEndKind::Arc});
  } else if (word == "arc" || word == "arc_center") {
    const double xc = s.number("xc"), yc = s.number("yc"), r = s.number("radius");
    const double a1 = s.number("start_angle_deg"), a2 = s.number("end_angle_deg");
    const ArcPoints p = arc_center_to_3pts(xc, yc, r, a1, a2, s.flag_or("ccw", true));
    // The half degree of slack keeps a half circle whose sweep comes out a hair above 180 from
    // being noted, while a sweep of 181 is.
    if (p.sweep_deg > 180.5) {
      input.arc_notes.push_back("дуга #" + std::to_string(idx) + " имеет угол охвата " + fixed(p.sweep_deg, 1) +
                                "° (>180° — большая дуга через (" + fixed(p.mid.first, 2) + ", " +
                                fixed(p.mid.second, 2) +
                                "))! Если нужна короткая дуга, переверните `ccw` или используйте "
                                "`arc_3points(x1, y1, xm, ym, x2, y2)`");
    }
    input.ends.push_back({idx, 0, p.start.first, p.start.second, true, ContourEndKind::Arc});
    input.ends.push_back({idx, 1, p.end.first, p.end.second, true, ContourEndKind::Arc});
  } else if (word == "polyline" || word == "contour") {
    if (s.flag_or("closed", true)) return;
    const size_t n = s.point_count("points");
    if (n < 2) return;
    ContourInput::ConvertedPoints converted{idx, {}};
    converted.points.reserve(n);
    for (size_t i = 0; i < n; ++i) converted.points.push_back(s.point_coords("points", i));
    const auto& first = converted.points.front();
    const auto& last = converted.points.back();
    // A chain end needs both coordinates; a shorter point is the caller's index error.
    if (first.size() < 2 || last.size() < 2) throw std::out_of_range("list index out of range");
    // Copied out before `converted` is moved away, because `first` and `last` refer into its
    // points.
    const double fx = first[0], fy = first[1], lx = last[0], ly = last[1];
    input.converted.push_back(std::move(converted));
    input.ends.push_back({idx, 0, fx, fy, false, ContourEndKind::Poly});
    input.ends.push_back({idx, 1, lx, ly, false, ContourEndKind::Poly});
  }
}

ContourOutcome snap_contour_ends(ContourInput input, double snap_tol) {
  ContourOutcome out;
  out.ends = std::move(input.ends);
  std::vector<ContourEnd>& ends = out.ends;
  // No arc note is lost here: collection adds two ends for every arc it notes, so a list without
  // ends has no notes either.
  if (ends.empty()) return out;

  // Welding: each end with its nearest end of another primitive. Ends move in place, so a pair welded
  // from its first member is already closed when its second is visited.
  for (size_t i = 0; i < ends.size(); ++i) {
    // The start value lies beyond the tolerance, so a partner found may still be too far and is
    // turned down after the scan. With a tolerance of 0.05, an end 0.3 away is picked as partner
    // and then refused. The strict comparison lets the first of equally near ends win.
    double best = snap_tol + 1.0;
    std::optional<size_t> partner;
    for (size_t j = 0; j < ends.size(); ++j) {
      if (j == i || ends[j].idx == ends[i].idx) continue;
      const double d = distance(ends[i], ends[j]);
      if (d < best) {
        best = d;
        partner = j;
      }
    }
    // Only the nearest end counts. If it already meets this one, nothing moves, even when a third
    // end lies within the tolerance.
    if (!partner || !(best > kClosedGap && best <= snap_tol)) continue;
    ContourEnd& a = ends[i];
    ContourEnd& p = ends[*partner];
    if (!a.fixed && p.fixed) {
      move_to(a, p.x, p.y);
      ++out.welded;
    } else if (a.fixed && !p.fixed) {
      move_to(p, a.x, a.y);
      ++out.welded;
    } else if (!a.fixed && !p.fixed) {
      // Two free ends share the shift: ends at (0, 0) and (0.02, 0) both land on (0.01, 0). Two
      // fixed ends match none of the branches and stay apart, uncounted.
      const double mx = 0.5 * (a.x + p.x), my = 0.5 * (a.y + p.y);
      move_to(a, mx, my);
      move_to(p, mx, my);
      ++out.welded;
    }
  }

  // Vertices: ends within kClusterTol of a cluster's first member join it; a cluster of one is open.
  std::vector<std::vector<size_t>> clusters;
  for (size_t i = 0; i < ends.size(); ++i) {
    bool joined = false;
    for (auto& c : clusters) {
      // Distance is taken to the first member only, so clusters do not grow by chaining: ends at
      // 0, 0.0008 and 0.0016 on one axis give a pair and a single. Ends that were not welded, such
      // as two arc ends 0.0005 apart, still count as one vertex here.
      if (distance(ends[c.front()], ends[i]) <= kClusterTol) {
        c.push_back(i);
        joined = true;
        break;
      }
    }
    if (!joined) clusters.push_back({i});
  }
  std::vector<size_t> open;
  for (const auto& c : clusters) {
    if (c.size() == 1) open.push_back(c.front());
  }

  std::string contour_text;
  if (!open.empty()) {
    std::vector<std::string> gaps;
    std::vector<bool> used(open.size(), false);
    for (size_t a = 0; a < open.size(); ++a) {
      if (used[a]) continue;
      double best = 1e9;
      std::optional<size_t> partner;
      // Starting after `a` is enough, since every earlier open end is already used. Each end
      // appears in one gap at most: four open ends give two gaps, and with an odd number one is
      // listed alone. The partner may be the other end of the same primitive, so a lone line is
      // reported as a gap as wide as its length.
      for (size_t b = a + 1; b < open.size(); ++b) {
        if (used[b]) continue;
        const double d = distance(ends[open[a]], ends[open[b]]);
        if (d < best) {
          best = d;
          partner = b;
        }
      }
      used[a] = true;
      if (partner) {
        used[*partner] = true;
        gaps.push_back(vertex_text(ends[open[a]]) + " ↔ " + vertex_text(ends[open[*partner]]) + " (зазор " +
                       fixed(best, 3) + " мм)");
      } else {
        gaps.push_back(vertex_text(ends[open[a]]));
      }
    }
    contour_text = "РАЗРЫВ КОНТУРА (выдавливание даст ошибку 19!): не соединены вершины: ";
    for (size_t k = 0; k < gaps.size() && k < kMaxListedGaps; ++k) contour_text += (k ? "; " : "") + gaps[k];
    contour_text += ". Соедините их точными координатами через `edit_sketch`!";
  }
  std::string arc_text;
  if (!input.arc_notes.empty()) {
    arc_text = "ВНИМАНИЕ ПО ДУГЕ: ";
    for (size_t k = 0; k < input.arc_notes.size(); ++k) arc_text += (k ? "; " : "") + input.arc_notes[k];
  }
  if (!contour_text.empty() && !arc_text.empty()) out.warning = contour_text + " | " + arc_text;
  else if (!contour_text.empty()) out.warning = contour_text;
  else if (!arc_text.empty()) out.warning = arc_text;
  return out;
}

}  // namespace orvela::partwright
