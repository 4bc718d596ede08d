// SPDX-License-Identifier: MIT
#include "shapesmith/involute.h"

#include <algorithm>
#include <cmath>

#include "common/pycompat.h"

namespace orvela::shapesmith {

// Computes a gear's outline tooth by tooth from its radii and the involute, where a flank point at
// roll parameter t has radius rb * sqrt(1 + t * t) and has turned by t - atan(t). The radii and
// the roll range are settled first, since a pointed tooth lowers the tip, and the loop then emits
// points in order of increasing angle.
GearOutline involute_gear_outline(double m, long long z, double alpha, double x, double rotation, double cx,
                                  double cy, long long n) {
  GearOutline out;
  const double zd = static_cast<double>(z);
  const double d = m * zd;
  const double rb = (d * 0.5) * std::cos(alpha);
  double ra = (2 * x + (zd + 2.0)) * (m * 0.5);
  double rf = (2 * x + (zd - 2.5)) * (m * 0.5);
  if (!(rf > 0.2 * m)) rf = 0.2 * m;
  const double inv_alpha = std::tan(alpha) - alpha;
  // Half the tooth's angle at the base circle. For 20 teeth at 20 degrees without shift it is
  // 0.0785 + 0.0149 = 0.0934 rad.
  const double psi_b = M_PI / (2.0 * zd) + (2 * x * std::tan(alpha)) / zd + inv_alpha;
  const double p = 2.0 * M_PI / zd;
  if (ra <= rb) ra = rb + 0.5 * m;
  double t_end = std::sqrt(std::max((ra / rb) * (ra / rb) - 1.0, 1e-6));
  const double r_start = std::max(rf, rb) / rb;
  const double t_start = std::sqrt(std::max(r_start * r_start - 1.0, 0.0));
  if (t_end - std::atan(t_end) >= psi_b - 0.004) {
    // The flanks would meet at or below the tip: end them 0.008 rad either side of the centre line.
    double lo = t_start, hi = t_end;
    for (int i = 0; i < 20; ++i) {
      const double mid = 0.5 * (lo + hi);
      if (mid - std::atan(mid) < psi_b - 0.008) lo = mid;
      else hi = mid;
    }
    t_end = lo;
    ra = rb * std::sqrt(1 + t_end * t_end);
  }

  auto add_polar = [&](double r, double theta) {
    const double px = cx + r * std::cos(theta), py = cy + r * std::sin(theta);
    if (!out.points.empty()) {
      const auto& last = out.points.back();
      if (!(std::hypot(px - last[0], py - last[1]) > 1e-4)) return;
    }
    out.points.push_back({py_round(px, 5), py_round(py, 5)});
  };
  const double denom = static_cast<double>(std::max(n - 1, 1LL));
  auto roll = [&](long long k) { return t_start + (static_cast<double>(k) / denom) * (t_end - t_start); };
  for (long long i = 0; i < z; ++i) {
    const double phi = rotation + static_cast<double>(i) * p;
    // With the root below the base circle the foot is widened slightly; the cap keeps it short of
    // the gap's middle at 0.5 * p.
    double h = rf < rb ? psi_b + 0.04 * p : psi_b;
    h = std::min(h, 0.48 * p);
    add_polar(rf, phi - 0.5 * p);
    add_polar(rf, phi - h);
    for (long long k = 0; k < n; ++k) {
      const double t = roll(k);
      add_polar(rb * std::sqrt(1 + t * t), phi - (psi_b - (t - std::atan(t))));
    }
    add_polar(ra, phi);
    for (long long k = n - 1; k >= 0; --k) {
      const double t = roll(k);
      add_polar(rb * std::sqrt(1 + t * t), phi + (psi_b - (t - std::atan(t))));
    }
    add_polar(rf, phi + h);
  }
  out.pitch_diameter = d;
  out.tip_radius = ra;
  out.root_radius = rf;
  out.base_radius = rb;
  return out;
}

int helical_section_count(double twist_rad) {
  // A twist of 20 degrees gives 2 + 3 = 5 sections.
  const double count = std::floor(std::fabs(twist_rad) * (180.0 / M_PI) / 8.0) + 3.0;
  if (!(count < 7.0)) return 7;
  return static_cast<int>(count);
}

}  // namespace orvela::shapesmith
