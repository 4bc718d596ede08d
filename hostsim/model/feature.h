// SPDX-License-Identifier: MIT
// One entry of a part's history (the host's model tree): its kind, its name as the tree shows it, its
// suppression and hidden flags and its definition. A feature turns the state of the part before it
// (the body and the planes and axes built so far) into its own contribution: the body after it, and
// for construction features and sketches the plane or axis it stands for. Kinds that build no
// geometry (the origin, planes, axes, sketches) pass the body on unchanged.
//
// Ids: each feature gets an id from its part when it is added, unique within the part and never
// reused; files keep it, so ids (and the face and edge ids derived from them) survive save and open.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "geometry/body.h"
#include "geometry/frame.h"
#include "geometry/outcome.h"

namespace hostsim::model {

// Each kind is defined in a file of its own that registers it (FeatureKindRegistration below).
enum class FeatureKind {
  Origin, OffsetPlane, AnglePlane, AxisTwoPlanes, AxisConeFace, Sketch, Extrusion, Revolution,
  Fillet, Chamfer, Shell, Thread, CircularPattern, LinearPattern, MirrorBody, MirrorFeatures
};

// What a feature stands for besides the body: the plane of a construction plane or a sketch, the line
// of an axis.
struct Datum {
  std::optional<geometry::Frame> plane;
  std::optional<geometry::Axis> axis;
};

// A feature's contribution when it was built.
struct Built {
  geometry::Body body;
  Datum datum;
};

class BuildContext;

class Feature {
 public:
  virtual ~Feature();

  uint64_t id() const { return id_; }
  FeatureKind kind() const { return kind_; }
  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }
  bool excluded() const { return excluded_; }
  void set_excluded(bool e) { excluded_ = e; }
  bool hidden() const { return hidden_; }
  void set_hidden(bool h) { hidden_ = h; }

  // The host's type code of the feature (o3d_sketch, o3d_bossExtrusion ...): what EntityCollection
  // files it under.
  virtual int type_code() const = 0;
  // The word the host names an unnamed feature of this kind with: "Эскиз" gives "Эскиз:1".
  virtual const char* title() const = 0;
  // The features and faces the definition refers to: a feature cannot be deleted while a later one
  // refers to it or to a face or an edge it made.
  virtual std::vector<uint64_t> feature_refs() const { return {}; }
  virtual std::vector<int64_t> face_refs() const { return {}; }
  virtual std::vector<int64_t> edge_refs() const { return {}; }
  // The coordinates, sizes and distances of the definition, mm, that the host's model space bounds
  // (core/model_space.h): a feature with one outside it is refused before it is built.
  virtual std::vector<double> lengths() const { return {}; }

  // Builds the feature on the state `ctx` gives; the refusal is the host error code that says why it
  // cannot be built there.
  virtual geometry::Outcome<Built> build(const BuildContext& ctx) const = 0;
  // Writes the definition (the feature's own parameters) into `out`, an object.
  virtual void write_definition(nlohmann::ordered_json& out) const = 0;

 protected:
  Feature(FeatureKind kind, std::string name = "") : kind_(kind), name_(std::move(name)) {}

 private:
  friend class PartModel;  // assigns ids
  uint64_t id_ = 0;
  FeatureKind kind_;
  std::string name_;
  bool excluded_ = false;
  bool hidden_ = false;
};

// A numeric parameter of a feature kind, offered as a variable (model/variables.h).
struct FeatureParameter {
  const char* note;  // what the parameter is, as the variable's ParameterNote shows it
  double (*get)(const Feature&);
  void (*set)(Feature&, double);
  // Whether the feature uses the parameter in its current form; nullptr: always.
  bool (*used)(const Feature&) = nullptr;
};

// The parameter that is the member `Member` of the kind's class F; `used` as in FeatureParameter.
template <class F, double F::*Member>
FeatureParameter member_parameter(const char* note, bool (*used)(const Feature&) = nullptr) {
  return {note, [](const Feature& f) { return static_cast<const F&>(f).*Member; },
          [](Feature& f, double v) { static_cast<F&>(f).*Member = v; }, used};
}

// A feature kind, found by the factories below through this entry: the host type codes NewEntity
// makes it for, its tag in files, how a new or a stored one is made and the parameters it offers as
// variables. Every kind registers one, in its own file, during static initialisation (see
// FeatureKindRegistration).
struct FeatureKindEntry {
  FeatureKind kind;
  const char* tag;
  std::vector<int> type_codes;
  // A new feature with an empty definition for one of `type_codes`; nullptr for a kind NewEntity does
  // not make (the origin).
  std::unique_ptr<Feature> (*make_new)(int type_code);
  // Reads a definition as write_definition wrote it (nlohmann's exceptions for a malformed one);
  // nullptr for a kind never stored (the origin).
  std::unique_ptr<Feature> (*read)(const nlohmann::ordered_json& definition);
  // The parameters offered as variables, in their fixed order ("v<id>_<n>" counts them from 1).
  std::vector<FeatureParameter> parameters = {};
};

struct FeatureKindRegistration {
  explicit FeatureKindRegistration(FeatureKindEntry entry);
};

// The makers of an entry for a kind whose class F has a default constructor and a static
// `read(definition)`.
template <class F>
std::unique_ptr<Feature> make_new_of(int) {
  return std::make_unique<F>();
}
template <class F>
std::unique_ptr<Feature> read_of(const nlohmann::ordered_json& definition) {
  return F::read(definition);
}

// The kind's tag in files ("offset_plane", "sketch", "extrusion" ...); "unknown" for a kind nothing
// registered.
const char* feature_kind_tag(FeatureKind kind);

// The parameters `kind` offers as variables, in their fixed order (empty for a kind that offers none).
const std::vector<FeatureParameter>& feature_parameters(FeatureKind kind);

// A new feature of the host type `type_code` with an empty definition, as NewEntity makes one;
// nullptr for a type the host does not build.
std::unique_ptr<Feature> new_feature(int type_code);

// A feature of the kind tagged `tag`, named `name`, from its definition as written by
// write_definition. Throws std::invalid_argument for an unknown tag or a definition it cannot read.
std::unique_ptr<Feature> make_feature(const std::string& tag, const std::string& name,
                                      const nlohmann::ordered_json& definition);

}  // namespace hostsim::model
