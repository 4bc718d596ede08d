// SPDX-License-Identifier: MIT
// One entry of a part's history (the host's model tree): its kind, its name as the tree shows it, its
// suppression flag and its definition. A feature turns the body before it into the body after it;
// kinds that build no geometry (the origin, planes, sketches) pass the body on unchanged.
//
// Ids: each feature gets an id from its part when it is added, unique within the part and never
// reused; files keep it, so ids (and the face and edge ids derived from them) survive save and open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "geometry/body.h"

namespace hostsim::model {

enum class FeatureKind { Origin };

class Feature {
 public:
  virtual ~Feature();

  uint64_t id() const { return id_; }
  FeatureKind kind() const { return kind_; }
  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }
  bool excluded() const { return excluded_; }
  void set_excluded(bool e) { excluded_ = e; }

  // Writes the definition (the feature's own parameters) into `out`, an object.
  virtual void write_definition(nlohmann::ordered_json& out) const = 0;
  // The body after this feature, given the body before it.
  virtual geometry::Body apply(const geometry::Body& before) const { return before; }

 protected:
  Feature(FeatureKind kind, std::string name) : kind_(kind), name_(std::move(name)) {}

 private:
  friend class PartModel;  // assigns ids
  uint64_t id_ = 0;
  FeatureKind kind_;
  std::string name_;
  bool excluded_ = false;
};

// The kind's tag in files ("origin").
const char* feature_kind_tag(FeatureKind kind);

// A feature of the kind tagged `tag`, named `name`, from its definition as written by
// write_definition. Throws std::invalid_argument for an unknown tag or a definition it cannot read.
std::unique_ptr<Feature> make_feature(const std::string& tag, const std::string& name,
                                      const nlohmann::ordered_json& definition);

}  // namespace hostsim::model
