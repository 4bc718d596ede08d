// SPDX-License-Identifier: MIT
#include "model/feature.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/constants.h"
#include "model/angle_plane.h"
#include "model/axis_cone_face.h"
#include "model/axis_two_planes.h"
#include "model/extrusion.h"
#include "model/offset_plane.h"
#include "model/revolution.h"
#include "model/sketch.h"

namespace hostsim::model {

Feature::~Feature() = default;

namespace {

// Function-local, so registrations from other files' static initialisers find it constructed.
std::vector<FeatureKindEntry>& registered_kinds() {
  static std::vector<FeatureKindEntry> kinds;
  return kinds;
}

const FeatureKindEntry* registered(FeatureKind kind) {
  for (const auto& e : registered_kinds())
    if (e.kind == kind) return &e;
  return nullptr;
}

}  // namespace

FeatureKindRegistration::FeatureKindRegistration(const FeatureKindEntry& entry) {
  registered_kinds().push_back(entry);
}

const char* feature_kind_tag(FeatureKind kind) {
  switch (kind) {
    case FeatureKind::Origin: return "origin";
    case FeatureKind::OffsetPlane: return "offset_plane";
    case FeatureKind::AnglePlane: return "angle_plane";
    case FeatureKind::AxisTwoPlanes: return "axis_two_planes";
    case FeatureKind::AxisConeFace: return "axis_cone_face";
    case FeatureKind::Sketch: return "sketch";
    case FeatureKind::Extrusion: return "extrusion";
    case FeatureKind::Revolution: return "revolution";
    default: break;
  }
  const FeatureKindEntry* e = registered(kind);
  return e ? e->tag : "unknown";
}

std::unique_ptr<Feature> new_feature(int type_code) {
  switch (type_code) {
    case k3d::o3d_planeOffset: return std::make_unique<OffsetPlane>();
    case k3d::o3d_planeAngle: return std::make_unique<AnglePlane>();
    case k3d::o3d_axis2Planes: return std::make_unique<AxisTwoPlanes>();
    case k3d::o3d_axisConeFace: return std::make_unique<AxisConeFace>();
    case k3d::o3d_sketch: return std::make_unique<Sketch>();
    case k3d::o3d_baseExtrusion: return std::make_unique<Extrusion>(OperationKind::Base);
    case k3d::o3d_bossExtrusion: return std::make_unique<Extrusion>(OperationKind::Boss);
    case k3d::o3d_cutExtrusion: return std::make_unique<Extrusion>(OperationKind::Cut);
    case k3d::o3d_baseRotated: return std::make_unique<Revolution>(OperationKind::Base);
    case k3d::o3d_bossRotated: return std::make_unique<Revolution>(OperationKind::Boss);
    case k3d::o3d_cutRotated: return std::make_unique<Revolution>(OperationKind::Cut);
    default: break;
  }
  for (const auto& e : registered_kinds())
    for (int code : e.type_codes)
      if (code == type_code) return e.make_new(type_code);
  return nullptr;
}

std::unique_ptr<Feature> make_feature(const std::string& tag, const std::string& name,
                                      const nlohmann::ordered_json& definition) {
  // The origin is part of every part and never stored in a history, so no stored kind maps to it.
  std::unique_ptr<Feature> f;
  try {
    if (tag == "offset_plane") f = OffsetPlane::read(definition);
    else if (tag == "angle_plane") f = AnglePlane::read(definition);
    else if (tag == "axis_two_planes") f = AxisTwoPlanes::read(definition);
    else if (tag == "axis_cone_face") f = AxisConeFace::read(definition);
    else if (tag == "sketch") f = Sketch::read(definition);
    else if (tag == "extrusion") f = Extrusion::read(operation_of_tag(definition.at("operation").get<std::string>()), definition);
    else if (tag == "revolution") f = Revolution::read(operation_of_tag(definition.at("operation").get<std::string>()), definition);
    else
      for (const auto& e : registered_kinds())
        if (tag == e.tag) f = e.read(definition);
  } catch (const nlohmann::json::exception& e) {
    throw std::invalid_argument("feature '" + name + "': " + e.what());
  }
  if (!f) throw std::invalid_argument("unknown feature kind '" + tag + "'");
  f->set_name(name);
  return f;
}

}  // namespace hostsim::model
