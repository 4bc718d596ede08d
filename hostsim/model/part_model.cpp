// SPDX-License-Identifier: MIT
#include "model/part_model.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <stdexcept>

#include "core/error_codes.h"
#include "core/model_space.h"
#include "geometry/kernel_guard.h"
#include "model/build_context.h"
#include "model/build_stats.h"
#include "model/origin.h"

namespace hostsim::model {

namespace {

// errc::kOutsideModelSpace when a length of the definition of `f` lies outside the model space; else 0.
int outside_model_space(const Feature& f) {
  // The first length that fails decides, before any geometry is attempted.
  for (double v : f.lengths())
    if (!in_model_space(v)) return errc::kOutsideModelSpace;
  return 0;
}

}  // namespace

// One function-local instance serves the whole process, so the counts add up over all parts.
BuildStats& build_stats() {
  static BuildStats stats;
  return stats;
}

PartModel::PartModel(std::string name) {
  properties_.name = std::move(name);
  auto origin = std::make_unique<Origin>();
  // The origin takes id 1 and the next feature gets 2; load relies on 0 never being a valid id.
  origin->id_ = next_id_++;
  features_.push_back(std::move(origin));
  // The empty checkpoint pairs with the origin and gives the first real feature a body to start
  // from. With one feature, first_dirty_ = 1 already means up to date.
  checkpoints_.emplace_back();
  first_dirty_ = 1;
}

Feature* PartModel::find(uint64_t id) const {
  for (const auto& f : features_)
    if (f->id() == id) return f.get();
  return nullptr;
}

ptrdiff_t PartModel::index_of(uint64_t id) const {
  for (size_t i = 0; i < features_.size(); ++i)
    if (features_[i]->id() == id) return static_cast<ptrdiff_t>(i);
  return -1;
}

// Needs index >= 1 and an up-to-date checkpoint at index - 1. It changes neither the history nor
// the checkpoints; the caller decides whether to store the result.
Checkpoint PartModel::build_at(size_t index, const Feature& f) const {
  const Checkpoint& before = checkpoints_[index - 1];
  // Excluded features return before the timer starts and are not counted as builds.
  if (f.excluded()) return Checkpoint{before.body, {}, 0};
  auto start = std::chrono::steady_clock::now();
  // A failure or a fault of the kernel that reaches past the geometry layer refuses the feature rather
  // than ending the host; every kind's build, patterns and mirrors too, runs guarded here.
  // Each build has the kernel's time budget of its own; one that overran is refused whatever it left.
  auto built = [&]() -> geometry::Outcome<Built> {
    if (int code = outside_model_space(f)) return geometry::Outcome<Built>::refused(code);
    geometry::KernelBudget budget;
    auto out = geometry::Outcome<Built>::refused(errc::kBooleanFailed);
    try {
      if (!geometry::run_guarded([&] { out = f.build(BuildContext(*this, index)); }))
        out = geometry::Outcome<Built>::refused(errc::kBooleanFailed);
    } catch (...) {
      out = geometry::Outcome<Built>::refused(errc::kBooleanFailed);
    }
    // Tested after the guarded call, so an overrun replaces a finished body as well as any other
    // error code.
    if (budget.exceeded()) return geometry::Outcome<Built>::refused(errc::kKernelBudget);
    return out;
  }();
  auto& stats = build_stats();
  ++stats.feature_builds;
  stats.kernel_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The earlier body is passed on with the error, so later features still have something to build
  // on.
  if (!built.ok()) return Checkpoint{before.body, {}, built.error()};
  return Checkpoint{std::move(built.value().body), std::move(built.value().datum), 0};
}

geometry::Outcome<Feature*> PartModel::create(std::unique_ptr<Feature>& f) {
  regenerate();
  Checkpoint cp = build_at(features_.size(), *f);
  if (cp.error != 0) return geometry::Outcome<Feature*>::refused(cp.error);
  // The id and the default name are given only after a successful build, so a refused feature uses
  // up neither. The first unnamed feature of a title gets the suffix ":1", the next ":2".
  f->id_ = next_id_++;
  if (f->name().empty()) f->set_name(std::string(f->title()) + ":" + std::to_string(++name_counters_[f->title()]));
  features_.push_back(std::move(f));
  checkpoints_.push_back(std::move(cp));
  first_dirty_ = features_.size();
  return features_.back().get();
}

void PartModel::touch(uint64_t id) {
  ptrdiff_t i = index_of(id);
  // The minimum keeps an earlier pending change: with first_dirty_ 3, touching index 5 leaves 3,
  // while touching index 1 lowers it to 1. An unknown id is ignored.
  if (i >= 0) first_dirty_ = std::min(first_dirty_, static_cast<size_t>(i));
}

// Compares the face with the body's next free number after each feature. If that is 7 after the
// first feature and 11 after the second, faces 7 to 10 belong to the second. A failed or excluded
// feature passes on the earlier body, counter included, so it is not taken for a creator. The
// checkpoints must be up to date.
uint64_t PartModel::face_creator(int64_t face_id) const {
  for (size_t i = 1; i < checkpoints_.size(); ++i)
    if (checkpoints_[i].body.next_face_id() > face_id) return features_[i]->id();
  return 0;
}

uint64_t PartModel::edge_creator(int64_t edge_id) const {
  for (size_t i = 1; i < checkpoints_.size(); ++i)
    if (checkpoints_[i].body.next_edge_id() > edge_id) return features_[i]->id();
  return 0;
}

std::vector<uint64_t> PartModel::dependents(uint64_t id) const {
  std::vector<uint64_t> out;
  ptrdiff_t at = index_of(id);
  if (at < 0) return out;
  // References point backwards, so only later features are searched. The result holds direct users
  // only, not the users of those users.
  for (size_t i = static_cast<size_t>(at) + 1; i < features_.size(); ++i) {
    const Feature& f = *features_[i];
    auto refs = f.feature_refs();
    bool uses = std::find(refs.begin(), refs.end(), id) != refs.end();
    for (int64_t face : f.face_refs()) uses = uses || face_creator(face) == id;
    for (int64_t edge : f.edge_refs()) uses = uses || edge_creator(edge) == id;
    if (uses) out.push_back(f.id());
  }
  return out;
}

int PartModel::remove(uint64_t id) {
  regenerate();  // face creators are read from up-to-date checkpoints
  ptrdiff_t at = index_of(id);
  // Index 0 is the origin and -1 an unknown id; both are refused along with features still in use.
  if (at <= 0 || !dependents(id).empty()) return errc::kInvalidOperation;
  auto i = static_cast<size_t>(at);
  // Both vectors lose the same position, which keeps each checkpoint beside its feature. Those
  // that moved down were built on the removed feature, so position i becomes dirty.
  features_.erase(features_.begin() + at);
  checkpoints_.erase(checkpoints_.begin() + at);
  first_dirty_ = std::min(first_dirty_, i);
  return 0;
}

void PartModel::load(std::vector<StoredFeature> history) {
  std::set<uint64_t> ids{features_[0]->id()};
  // The whole history is checked before anything is changed, which is what leaves the part intact
  // on a throw. Seeding the set with the origin's id makes a clash with it count as a duplicate.
  for (const auto& s : history)
    if (s.id == 0 || !s.feature || !ids.insert(s.id).second)
      throw std::invalid_argument("feature id " + std::to_string(s.id) + " is not valid or not unique");
  features_.resize(1);
  checkpoints_.resize(1);
  // The set is sorted, so its last entry is the highest id: ids 1, 4 and 9 give 10 next. An empty
  // history gives the origin's id plus one.
  next_id_ = *ids.rbegin() + 1;
  for (auto& s : history) {
    s.feature->id_ = s.id;
    features_.push_back(std::move(s.feature));
    // An empty placeholder keeps the two vectors the same size until regenerate fills it.
    checkpoints_.emplace_back();
  }
  first_dirty_ = 1;
}

void PartModel::regenerate() {
  // The origin stands for the base planes and axes, which need no build.
  if (first_dirty_ == 0) first_dirty_ = 1;
  // Ascending order matters, because build_at reads the checkpoint just before the one it makes.
  for (size_t i = first_dirty_; i < features_.size(); ++i) checkpoints_[i] = build_at(i, *features_[i]);
  first_dirty_ = features_.size();
}

// The reference points into checkpoints_, so a later create, remove or load may invalidate it.
const geometry::Body& PartModel::result() {
  regenerate();
  return checkpoints_.back().body;
}

const Checkpoint* PartModel::checkpoint(uint64_t id) {
  regenerate();
  ptrdiff_t i = index_of(id);
  return i < 0 ? nullptr : &checkpoints_[static_cast<size_t>(i)];
}

}  // namespace hostsim::model
