// SPDX-License-Identifier: MIT
// The top part of a part (or assembly) document: its properties (name, designation, material) and its
// parametric history, the ordered list of features that the model tree shows, with the origin first.
//
// Regeneration. The model keeps one checkpoint body per feature, the body after that feature, so a
// change rebuilds from the first changed feature on and an appended feature costs one step.
// Invariants:
//   1. features_[0] is the Origin; checkpoints_.size() == features_.size().
//   2. first_dirty_ <= features_.size(); for every i < first_dirty_, checkpoints_[i] is the body after
//      features_[0..i] as they are now (an excluded feature passes the body on).
//   3. first_dirty_ == features_.size() means the model is up to date; result() is then the last
//      checkpoint.
// Transitions:
//   append()      up to date: applies only the new feature (first_dirty_ stays == size).
//                 otherwise:  the new feature joins the part to rebuild.
//   touch(i)      first_dirty_ = min(first_dirty_, i)              (an edit, a suppression)
//   remove(id)    first_dirty_ = min(first_dirty_, index of it)
//   regenerate()  rebuilds checkpoints_[first_dirty_..] in order; first_dirty_ = size
//   load()        replaces the history after the origin; everything after the origin is dirty.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geometry/body.h"
#include "model/feature.h"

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

class PartModel {
 public:
  explicit PartModel(std::string name);

  PartProperties& properties() { return properties_; }
  const PartProperties& properties() const { return properties_; }

  const std::vector<std::unique_ptr<Feature>>& features() const { return features_; }
  // The feature with `id`, or nullptr.
  Feature* find(uint64_t id) const;

  // Adds `f` at the end of the history with the next id.
  Feature& append(std::unique_ptr<Feature> f);
  // Marks the feature at `index` changed.
  void touch(size_t index);
  // Removes the feature `id`; false when there is none or it is the origin.
  bool remove(uint64_t id);
  // Replaces everything after the origin by `history` (ids kept) and marks it for rebuilding. Throws
  // std::invalid_argument when an id is 0, the origin's, or given twice; the part is then unchanged.
  void load(std::vector<StoredFeature> history);

  bool up_to_date() const { return first_dirty_ == features_.size(); }
  void regenerate();
  // The part's body (regenerates first when needed).
  const geometry::Body& result();

 private:

  PartProperties properties_;
  std::vector<std::unique_ptr<Feature>> features_;
  std::vector<geometry::Body> checkpoints_;
  size_t first_dirty_ = 0;
  uint64_t next_id_ = 1;
};

}  // namespace hostsim::model
