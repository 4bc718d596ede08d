// SPDX-License-Identifier: MIT
// The top part of a part (or assembly) document: its properties (name, designation, material) and its
// parametric history, the ordered list of features that the model tree shows, with the origin first.
//
// Regeneration. The model keeps one checkpoint per feature: the body after it, what it stands for
// (its plane or axis) and whether it could be built. A change rebuilds from the first changed feature
// on, and a feature added at the end costs one build.
// Invariants:
//   1. features_[0] is the Origin; checkpoints_.size() == features_.size().
//   2. first_dirty_ <= features_.size(); for every i < first_dirty_, checkpoints_[i] is what
//      features_[0..i] as they are now give (an excluded feature, or one that cannot be built, passes
//      the body on and stands for nothing; a failed one keeps its error code).
//   3. first_dirty_ == features_.size() means the model is up to date; result() is then the last
//      checkpoint's body.
// Transitions:
//   create(f)     brings the model up to date, then builds only `f` on the last checkpoint: added
//                 (first_dirty_ stays == size) when it builds, left out with its error when not.
//   touch(id)     first_dirty_ = min(first_dirty_, index of it)        (an edit, a suppression)
//   remove(id)    first_dirty_ = min(first_dirty_, index of it)
//   regenerate()  rebuilds checkpoints_[first_dirty_..] in order; first_dirty_ = size
//   load()        replaces the history after the origin; everything after the origin is dirty.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "geometry/body.h"
#include "geometry/outcome.h"
#include "model/feature.h"
#include "model/variable_table.h"

namespace hostsim::model {

struct PartProperties {
  std::string name;
  std::string marking;
  std::string material = "Сталь 10";
  double density = 7.85;  // g/cm³
};

// A feature read back from a file, with the id it was saved with.
struct StoredFeature {
  uint64_t id = 0;
  std::unique_ptr<Feature> feature;
};

// The state of the part right after one feature.
struct Checkpoint {
  geometry::Body body;
  Datum datum;
  int error = 0;  // the host error code of a feature that could not be built; 0 when it was
};

class PartModel {
 public:
  explicit PartModel(std::string name);

  PartProperties& properties() { return properties_; }
  const PartProperties& properties() const { return properties_; }

  const std::vector<std::unique_ptr<Feature>>& features() const { return features_; }
  // The feature with `id`, or nullptr; its position in the history, or -1.
  Feature* find(uint64_t id) const;
  ptrdiff_t index_of(uint64_t id) const;

  // Adds `f` at the end of the history when it can be built there (named by default when it has no
  // name), taking it from `f`, and answers it; otherwise leaves the history and `f` as they were and
  // answers the error code.
  geometry::Outcome<Feature*> create(std::unique_ptr<Feature>& f);
  // Marks the feature `id` changed (its definition, name-independent state or suppression).
  void touch(uint64_t id);
  // Removes the feature `id`. errc::kInvalidOperation for the origin, for a feature a later one
  // refers to (directly or through a face it made), or for an id the part does not have.
  int remove(uint64_t id);
  // The later features that refer to `id`.
  std::vector<uint64_t> dependents(uint64_t id) const;
  // Replaces everything after the origin by `history` (ids kept) and marks it for rebuilding. Throws
  // std::invalid_argument when an id is 0, the origin's, or given twice; the part is then unchanged.
  void load(std::vector<StoredFeature> history);

  void regenerate();
  // The part's body (regenerates first when needed).
  const geometry::Body& result();
  // The checkpoint of the feature `id`, up to date; nullptr when there is no such feature.
  const Checkpoint* checkpoint(uint64_t id);
  // The checkpoint at `index` as it stands (not regenerated): for building contexts.
  const Checkpoint& checkpoint_at(size_t index) const { return checkpoints_[index]; }
  // The feature that made the face `face_id` (the one whose build first numbered it); 0 when none.
  uint64_t face_creator(int64_t face_id) const;
  // The same for an edge.
  uint64_t edge_creator(int64_t edge_id) const;

  // How many features of each title were ever named by default, so names are not given twice.
  const std::map<std::string, int>& name_counters() const { return name_counters_; }
  void set_name_counters(std::map<std::string, int> c) { name_counters_ = std::move(c); }

  // The part's variables beyond its features' parameters (model/variables.h works on them).
  VariableTable& variables() { return variables_; }
  const VariableTable& variables() const { return variables_; }

 private:
  // Builds the feature at `index` (== size for one being added) on the checkpoint before it.
  Checkpoint build_at(size_t index, const Feature& f) const;

  PartProperties properties_;
  std::vector<std::unique_ptr<Feature>> features_;
  std::vector<Checkpoint> checkpoints_;
  size_t first_dirty_ = 0;
  uint64_t next_id_ = 1;
  std::map<std::string, int> name_counters_;
  VariableTable variables_;
};

}  // namespace hostsim::model
