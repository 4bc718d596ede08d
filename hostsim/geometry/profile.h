// SPDX-License-Identifier: MIT
// Sketch contours turned into faces: the region a sketch's closed contours bound on its plane, which
// extrusions and revolutions sweep.
//
// How contours close. Curves that close by themselves (circles, ellipses, closed splines, an arc whose
// ends meet) are loops of their own. The other curves join where their ends meet: ends within
// kContourTolerance of each other count as one point (the host moves them onto it, so a contour drawn
// as separate segments and arcs is closed when its ends coincide to a micron). A point where one curve
// ends alone leaves the contour open; a point where three or more meet is a branching the host does
// not build.
//
// Which side is material. Loops may nest: the area inside an outer loop is material, a loop inside it
// is a hole, a loop inside the hole is material again, and so on; loops side by side give separate
// faces. Loops must not cross or touch each other or themselves.
#pragma once

#include <memory>
#include <vector>

#include "geometry/curves.h"
#include "geometry/frame.h"
#include "geometry/outcome.h"

namespace hostsim::geometry {

inline constexpr double kContourTolerance = 1e-3;  // mm

class Region {
 public:
  struct Data;  // defined where OpenCASCADE is included
  explicit Region(std::shared_ptr<const Data> data) : data_(std::move(data)) {}
  const std::shared_ptr<const Data>& data() const { return data_; }
  // The area of the region, mm².
  double area() const;

 private:
  std::shared_ptr<const Data> data_;
};

// The region the contours of `curves` bound on the plane `frame`. Refusals: errc::kEmptySketch (no
// curve), kOpenContour (an end meets no other), kStarPoint (three or more ends meet), kSelfIntersection
// (a loop crosses itself or encloses nothing), kContoursIntersect (two loops cross or touch),
// kBadContour (a curve the host cannot build).
Outcome<Region> build_region(const Frame& frame, const std::vector<Curve2>& curves);

// The wall a thin-walled feature sweeps instead of `region`: the band from `inward` inside the region's
// boundary to `outward` outside it (boundaries of holes move the opposite way, away from the material).
// Corners of straight edges stay sharp. errc::kBadThickness when both are 0, either is negative, or
// the inward offset leaves no room.
Outcome<Region> thin_band(const Region& region, const Frame& frame, double outward, double inward);

}  // namespace hostsim::geometry
