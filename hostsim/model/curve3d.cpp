// SPDX-License-Identifier: MIT
#include "model/curve3d.h"

#include <nlohmann/json.hpp>

#include "core/constants.h"
#include "core/error_codes.h"

namespace hostsim::model {

using geometry::Outcome;
using Json = nlohmann::ordered_json;

// Holds a list of vertices and hands it on as a point path, which is either a spline or a polyline
// according to one flag set at construction. That flag also selects the type code and whether the
// vertex radii count.
int Curve3D::type_code() const { return spline ? k3d::o3d_spline : k3d::o3d_polyline; }

std::vector<double> Curve3D::lengths() const {
  std::vector<double> out;
  // Coordinates are listed along with the radius, four numbers a vertex: point (1, 2, 3) with
  // radius 0.5 adds 1, 2, 3, 0.5.
  for (const auto& v : vertices) out.insert(out.end(), {v.point.x, v.point.y, v.point.z, v.radius});
  return out;
}

Outcome<geometry::PathSpec> Curve3D::path(const BuildContext&) const {
  if (vertices.size() > kMaxVertices) return Outcome<geometry::PathSpec>::refused(errc::kBadNumber);
  geometry::PointPath p;
  p.closed = closed;
  p.spline = spline;
  for (const auto& v : vertices) {
    // A negative radius is refused for a spline too, although its radii are not used.
    if (v.radius < 0) return Outcome<geometry::PathSpec>::refused(errc::kBadNumber);
    p.points.push_back(v.point);
    // Radii stay parallel to points, one for each, so a spline gets zeros rather than an empty
    // list.
    p.radii.push_back(spline ? 0.0 : v.radius);
  }
  return geometry::PathSpec{p};
}

void Curve3D::write_definition(Json& out) const {
  Json list = Json::array();
  for (const auto& v : vertices) list.push_back({v.point.x, v.point.y, v.point.z, v.radius});
  out = Json{{"spline", spline}, {"closed", closed}, {"vertices", std::move(list)}};
}

std::unique_ptr<Curve3D> Curve3D::read(const Json& j) {
  auto f = std::make_unique<Curve3D>(j.at("spline").get<bool>());
  f->closed = j.at("closed").get<bool>();
  for (const auto& v : j.at("vertices")) {
    f->vertices.push_back({{v.at(0).get<double>(), v.at(1).get<double>(), v.at(2).get<double>()}, v.at(3).get<double>()});
  }
  return f;
}

namespace {

// Two type codes share this kind, so the first function picks the form from the code it is given,
// while reading takes it from the saved flag.
const FeatureKindRegistration registration({
    FeatureKind::Curve3D, "curve3d", {k3d::o3d_spline, k3d::o3d_polyline},
    [](int type_code) -> std::unique_ptr<Feature> { return std::make_unique<Curve3D>(type_code == k3d::o3d_spline); },
    [](const Json& j) -> std::unique_ptr<Feature> { return Curve3D::read(j); },
});

}  // namespace

}  // namespace hostsim::model
