// SPDX-License-Identifier: MIT
#include "model/references.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

namespace hostsim::model {

using Json = nlohmann::ordered_json;
using geometry::BaseAxisKind;
using geometry::BasePlaneKind;

namespace {

// These words are also the spelling in files: to_json writes them and plane_ref_from_json finds a
// kind by comparing with each of them, so changing one leaves files with the old word unreadable.
const char* plane_word(BasePlaneKind k) {
  switch (k) {
    case BasePlaneKind::XOY: return "XOY";
    case BasePlaneKind::XOZ: return "XOZ";
    case BasePlaneKind::YOZ: return "YOZ";
  }
  return "";
}
const char* axis_word(BaseAxisKind k) {
  switch (k) {
    case BaseAxisKind::OX: return "OX";
    case BaseAxisKind::OY: return "OY";
    case BaseAxisKind::OZ: return "OZ";
  }
  return "";
}

}  // namespace

Json to_json(const PlaneRef& r) {
  // Only the field the kind selects is written. The others come back as their defaults, so a
  // reference still holding an unused id does not compare equal to itself once reread.
  switch (r.kind) {
    case PlaneRef::Kind::BasePlane: return Json{{"base", plane_word(r.base)}};
    case PlaneRef::Kind::Feature: return Json{{"feature", r.feature}};
    case PlaneRef::Kind::Face: return Json{{"face", r.face}};
  }
  return Json();
}

Json to_json(const AxisRef& r) {
  if (r.kind == AxisRef::Kind::BaseAxis) return Json{{"base", axis_word(r.base)}};
  return Json{{"feature", r.feature}};
}

PlaneRef plane_ref_from_json(const Json& j) {
  PlaneRef r;
  // The first key found decides, in the order base, feature, face: {"base": "XOZ", "feature": 7}
  // gives the plane XOZ and the 7 is ignored.
  if (j.contains("base")) {
    std::string w = j.at("base").get<std::string>();
    for (auto k : {BasePlaneKind::XOY, BasePlaneKind::XOZ, BasePlaneKind::YOZ})
      if (w == plane_word(k)) {
        // The kind is left alone because a new PlaneRef already starts as BasePlane.
        r.base = k;
        return r;
      }
    throw std::invalid_argument("unknown base plane '" + w + "'");
  }
  if (j.contains("feature")) {
    r.kind = PlaneRef::Kind::Feature;
    r.feature = j.at("feature").get<uint64_t>();
    return r;
  }
  if (j.contains("face")) {
    r.kind = PlaneRef::Kind::Face;
    r.face = j.at("face").get<int64_t>();
    return r;
  }
  throw std::invalid_argument("not a plane reference");
}

AxisRef axis_ref_from_json(const Json& j) {
  AxisRef r;
  if (j.contains("base")) {
    std::string w = j.at("base").get<std::string>();
    for (auto k : {BaseAxisKind::OX, BaseAxisKind::OY, BaseAxisKind::OZ})
      if (w == axis_word(k)) {
        r.base = k;
        return r;
      }
    throw std::invalid_argument("unknown base axis '" + w + "'");
  }
  if (j.contains("feature")) {
    r.kind = AxisRef::Kind::Feature;
    r.feature = j.at("feature").get<uint64_t>();
    return r;
  }
  // Axes have no face form, so {"face": 12}, valid for a plane, ends here.
  throw std::invalid_argument("not an axis reference");
}

}  // namespace hostsim::model
