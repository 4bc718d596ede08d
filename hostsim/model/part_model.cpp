// SPDX-License-Identifier: MIT
#include "model/part_model.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "model/origin.h"

namespace hostsim::model {

PartModel::PartModel(std::string name) {
  properties_.name = std::move(name);
  append(std::make_unique<Origin>());
}

Feature* PartModel::find(uint64_t id) const {
  for (const auto& f : features_)
    if (f->id() == id) return f.get();
  return nullptr;
}

Feature& PartModel::append(std::unique_ptr<Feature> f) {
  f->id_ = next_id_++;
  bool was_up_to_date = up_to_date();
  const Feature& added = *f;
  features_.push_back(std::move(f));
  if (was_up_to_date) {
    const geometry::Body before = checkpoints_.empty() ? geometry::Body() : checkpoints_.back();
    checkpoints_.push_back(added.excluded() ? before : added.apply(before));
    first_dirty_ = features_.size();
  } else {
    checkpoints_.emplace_back();
  }
  return *features_.back();
}

void PartModel::touch(size_t index) { first_dirty_ = std::min(first_dirty_, index); }

bool PartModel::remove(uint64_t id) {
  for (size_t i = 1; i < features_.size(); ++i) {
    if (features_[i]->id() != id) continue;
    features_.erase(features_.begin() + static_cast<std::ptrdiff_t>(i));
    checkpoints_.erase(checkpoints_.begin() + static_cast<std::ptrdiff_t>(i));
    first_dirty_ = std::min(first_dirty_, i);
    return true;
  }
  return false;
}

void PartModel::load(std::vector<StoredFeature> history) {
  std::set<uint64_t> ids{features_[0]->id()};
  for (const auto& s : history)
    if (s.id == 0 || !s.feature || !ids.insert(s.id).second)
      throw std::invalid_argument("feature id " + std::to_string(s.id) + " is not valid or not unique");
  features_.resize(1);
  checkpoints_.resize(1);
  next_id_ = *ids.rbegin() + 1;
  for (auto& s : history) {
    s.feature->id_ = s.id;
    features_.push_back(std::move(s.feature));
    checkpoints_.emplace_back();
  }
  first_dirty_ = 1;
}

void PartModel::regenerate() {
  for (size_t i = first_dirty_; i < features_.size(); ++i) {
    const geometry::Body before = i == 0 ? geometry::Body() : checkpoints_[i - 1];
    const Feature& f = *features_[i];
    checkpoints_[i] = f.excluded() ? before : f.apply(before);
  }
  first_dirty_ = features_.size();
}

const geometry::Body& PartModel::result() {
  if (!up_to_date()) regenerate();
  return checkpoints_.back();
}

}  // namespace hostsim::model
