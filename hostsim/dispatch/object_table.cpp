// SPDX-License-Identifier: MIT
#include "dispatch/object_table.h"

namespace hostsim::server {

// Keeps two maps in step, id to entry and object address to id, while staged_ lists the ids of the
// call in progress, once per hand-out. An object staged twice therefore gains two references at
// commit.
uint64_t ObjectTable::stage(const std::shared_ptr<HostObject>& obj) {
  uint64_t id;
  auto it = by_object_.find(obj.get());
  if (it != by_object_.end()) {
    id = it->second;
  } else {
    id = next_id_++;
    by_object_[obj.get()] = id;
    by_id_[id] = Entry{obj, 0};
  }
  staged_.push_back(id);
  return id;
}

void ObjectTable::commit() {
  for (uint64_t id : staged_) ++by_id_[id].count;
  staged_.clear();
}

void ObjectTable::rollback() {
  for (uint64_t id : staged_) {
    auto it = by_id_.find(id);
    // A zero count marks an id new in this call; ids counted earlier stay. The lookup covers an id
    // staged twice and already erased.
    if (it != by_id_.end() && it->second.count == 0) erase(id);
  }
  staged_.clear();
}

std::shared_ptr<HostObject> ObjectTable::find(uint64_t id) const {
  auto it = by_id_.find(id);
  return it == by_id_.end() ? nullptr : it->second.obj;
}

void ObjectTable::release(uint64_t id, uint64_t count) {
  auto it = by_id_.find(id);
  if (it == by_id_.end()) return;
  if (count >= it->second.count)
    erase(id);
  else
    it->second.count -= count;
}

void ObjectTable::erase(uint64_t id) {
  auto it = by_id_.find(id);
  if (it == by_id_.end()) return;
  // The address goes first, while the entry still keeps the object alive; left behind, it could
  // match a new object allocated at the same place.
  by_object_.erase(it->second.obj.get());
  by_id_.erase(it);
}

}  // namespace hostsim::server
