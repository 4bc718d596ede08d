// SPDX-License-Identifier: MIT
// The objects one client connection holds, as the host counts them. Every time an object goes out in
// a reply it counts one reference more and keeps the id it already has, so a client sees the same
// object under the same id; the client gives references back in "rel" pairs (id, count), and an
// object whose count reaches zero leaves the table (a later reply gives it a new id). Closing the
// connection drops the whole table.
//
// References a call hands out are staged and count only once the call has succeeded (commit); a call
// that fails after staging drops what it staged (rollback), so no reference leaks to a client that
// never saw it.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace hostsim::server {

class HostObject;

class ObjectTable {
 public:
  // The id of `obj` in this table, assigning the next one if it has none; counted at commit().
  uint64_t stage(const std::shared_ptr<HostObject>& obj);
  void commit();
  void rollback();

  // The object with `id`, or nullptr.
  std::shared_ptr<HostObject> find(uint64_t id) const;
  // Gives back `count` references of `id` (ids not held, and counts beyond those held, are ignored).
  void release(uint64_t id, uint64_t count);
  size_t size() const { return by_id_.size(); }

 private:
  struct Entry {
    std::shared_ptr<HostObject> obj;
    uint64_t count = 0;
  };
  void erase(uint64_t id);

  std::unordered_map<uint64_t, Entry> by_id_;
  std::unordered_map<const HostObject*, uint64_t> by_object_;
  std::vector<uint64_t> staged_;
  uint64_t next_id_ = 1;
};

}  // namespace hostsim::server
