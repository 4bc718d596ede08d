// SPDX-License-Identifier: MIT
#include "geometry/placed.h"

#include <deque>
#include <mutex>
#include <tuple>

#include <BRep_Builder.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Trsf.hxx>

#include "geometry/shape.h"

namespace hostsim::geometry {
namespace {

// What a compound was made of: the shapes (held, so an address is not reused while it is kept) and
// their placements.
struct CompoundKey {
  std::vector<std::shared_ptr<const Body::Shape>> shapes;
  std::vector<std::tuple<double, double, double>> at;
  bool operator==(const CompoundKey&) const = default;
};

constexpr size_t kKeptCompounds = 8;

}  // namespace

Body placed_compound(const std::vector<PlacedBody>& bodies) {
  CompoundKey key;
  for (const auto& p : bodies) {
    if (p.body.empty() || !p.body.shape()) continue;
    key.shapes.push_back(p.body.shape());
    key.at.emplace_back(p.at.x, p.at.y, p.at.z);
  }
  if (key.shapes.empty()) return Body();
  if (key.shapes.size() == 1 && key.at[0] == std::make_tuple(0.0, 0.0, 0.0)) {
    for (const auto& p : bodies)
      if (!p.body.empty() && p.body.shape()) return p.body;
  }
  static std::mutex mutex;
  static std::deque<std::pair<CompoundKey, Body>> kept;
  {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& [k, b] : kept)
      if (k == key) return b;
  }
  TopoDS_Compound compound;
  BRep_Builder builder;
  builder.MakeCompound(compound);
  for (size_t i = 0; i < key.shapes.size(); ++i) {
    const auto& [x, y, z] = key.at[i];
    gp_Trsf t;
    t.SetTranslation(gp_Vec(x, y, z));
    builder.Add(compound, key.shapes[i]->shape.Moved(TopLoc_Location(t)));
  }
  Body out = unnumbered_body(compound);
  std::lock_guard<std::mutex> lock(mutex);
  kept.emplace_back(std::move(key), out);
  if (kept.size() > kKeptCompounds) kept.pop_front();
  return out;
}

PlacedMass placed_mass(const std::vector<PlacedBody>& bodies) {
  struct Measured {
    MassProperties m;
    Vec3 centre;
    double mass;
    double density;
  };
  std::vector<Measured> parts;
  PlacedMass out;
  Vec3 moment{0, 0, 0};
  for (const auto& p : bodies) {
    if (p.body.empty()) continue;
    Measured one{mass_properties(p.body), {}, 0.0, p.density};
    one.centre = one.m.centre + p.at;
    one.mass = p.density * one.m.volume;
    out.m.volume += one.m.volume;
    out.m.area += one.m.area;
    out.mass += one.mass;
    moment = moment + one.mass * one.centre;
    parts.push_back(one);
  }
  if (out.mass != 0.0) out.m.centre = (1.0 / out.mass) * moment;
  // Each body's moments about its own centre, weighted by its density, moved to the common centre
  // (Steiner): an axial moment gains mass times the squared distance across its axis, a product
  // mass times the two offsets.
  for (const auto& one : parts) {
    const double rho = one.density;
    const Vec3 d = one.centre - out.m.centre;
    out.m.jx += rho * one.m.jx + one.mass * (d.y * d.y + d.z * d.z);
    out.m.jy += rho * one.m.jy + one.mass * (d.x * d.x + d.z * d.z);
    out.m.jz += rho * one.m.jz + one.mass * (d.x * d.x + d.y * d.y);
    out.m.jxy += rho * one.m.jxy + one.mass * d.x * d.y;
    out.m.jyz += rho * one.m.jyz + one.mass * d.y * d.z;
    out.m.jxz += rho * one.m.jxz + one.mass * d.x * d.z;
  }
  return out;
}

}  // namespace hostsim::geometry
