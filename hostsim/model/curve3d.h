// SPDX-License-Identifier: MIT
// 3D splines and polylines (o3d_spline, o3d_polyline): curves through world points, for sweeps. A
// spline interpolates its points smoothly (open, or closed back to its first point); a polyline runs
// straight between them, each vertex's radius rounding its corner with a tangent arc (the end vertices
// of an open polyline stay sharp whatever their radius).
#pragma once

#include <vector>

#include "geometry/frame.h"
#include "model/path_feature.h"

namespace hostsim::model {

struct CurveVertex {
  geometry::Vec3 point;
  double radius = 0.0;
};

class Curve3D : public PathFeature {
 public:
  explicit Curve3D(bool spline) : PathFeature(FeatureKind::Curve3D), spline(spline) {}
  int type_code() const override;
  const char* title() const override { return spline ? "Сплайн" : "Ломаная"; }
  std::vector<double> lengths() const override;
  // errc::kBadNumber for fewer than two distinct points, more than kMaxVertices or a radius that does
  // not fit between its neighbours.
  geometry::Outcome<geometry::PathSpec> path(const BuildContext& ctx) const override;
  void write_definition(nlohmann::ordered_json& out) const override;
  static std::unique_ptr<Curve3D> read(const nlohmann::ordered_json& definition);

  // The most vertices one curve may have: beyond that one regeneration would hold the host.
  static constexpr size_t kMaxVertices = 10000;

  bool spline;
  bool closed = false;
  std::vector<CurveVertex> vertices;
};

}  // namespace hostsim::model
