// SPDX-License-Identifier: MIT
// Keeps the automation object that shows a piece of the host's state (a document, a feature) for as
// long as some client holds it, so the same document read twice is the same object (and keeps its id
// on the connection). The cache holds objects weakly: once no client holds one, the next request makes
// a new one.
#pragma once

#include <map>
#include <memory>

namespace hostsim::server {

template <class Key, class Object>
class FacadeCache {
 public:
  // The live object for `key`, else the one `make()` builds.
  // Makes `obj` the live object for `key` (an object that comes to show the state `key` names after
  // it was made, such as a new entity once it is created).
  void put(const Key& key, const std::shared_ptr<Object>& obj) { map_[key] = obj; }

  template <class Make>
  std::shared_ptr<Object> get(const Key& key, Make&& make) {
    auto& slot = map_[key];
    if (auto live = slot.lock()) return live;
    std::shared_ptr<Object> fresh = make();
    slot = fresh;
    if (map_.size() >= 2 * swept_size_) sweep();
    return fresh;
  }

 private:
  // Drops the entries of objects no client holds; run as the map doubles, so it costs O(1) a request.
  void sweep() {
    for (auto it = map_.begin(); it != map_.end();) it = it->second.expired() ? map_.erase(it) : std::next(it);
    swept_size_ = map_.size() < 16 ? 16 : map_.size();
  }

  std::map<Key, std::weak_ptr<Object>> map_;
  size_t swept_size_ = 16;
};

}  // namespace hostsim::server
