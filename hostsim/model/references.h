// SPDX-License-Identifier: MIT
// What a feature's definition refers to: the plane a sketch or construction plane is placed on, the
// axis a plane turns about, the face an axis runs through. Each names a base plane or axis of the
// origin, another feature of the same part (by its id), or a face of the part's body (by its face id,
// geometry/body.h). References are kept by id, so they survive renaming, save and open.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "geometry/frame.h"

namespace hostsim::model {

struct PlaneRef {
  enum class Kind { BasePlane, Feature, Face };
  Kind kind = Kind::BasePlane;
  geometry::BasePlaneKind base = geometry::BasePlaneKind::XOY;
  uint64_t feature = 0;  // Kind::Feature: a construction plane
  int64_t face = 0;      // Kind::Face: a planar face of the body
  bool operator==(const PlaneRef&) const = default;
};

struct AxisRef {
  enum class Kind { BaseAxis, Feature };
  Kind kind = Kind::BaseAxis;
  geometry::BaseAxisKind base = geometry::BaseAxisKind::OZ;
  uint64_t feature = 0;
  bool operator==(const AxisRef&) const = default;
};

// File forms: {"base": "XOY"}, {"feature": 7}, {"face": 12}; {"base": "OZ"}, {"feature": 9}.
nlohmann::ordered_json to_json(const PlaneRef& r);
nlohmann::ordered_json to_json(const AxisRef& r);
// Throw std::invalid_argument for anything else.
PlaneRef plane_ref_from_json(const nlohmann::ordered_json& j);
AxisRef axis_ref_from_json(const nlohmann::ordered_json& j);

}  // namespace hostsim::model
