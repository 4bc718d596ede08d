// SPDX-License-Identifier: MIT
// Releasing deep values without recursion.
#include "trailkeep/json_value.h"

namespace orvela::trailkeep {

void JsonValue::release_children_slow() noexcept {
  // Children with children of their own are moved to the work list before their parent is emptied, so
  // every destructor that runs finds at most one level to free.
  std::vector<JsonValue> work;
  auto keep = [&work](JsonValue& c) {
    try {
      work.push_back(std::move(c));
    } catch (...) {
      // Out of memory: this child is then freed by plain recursion.
    }
  };
  auto take = [&keep](JsonValue& v) {
    if (auto* a = std::get_if<JsonArray>(&v.v_)) {
      for (auto& c : *a)
        if (c.has_children()) keep(c);
      a->clear();
    } else if (auto* o = std::get_if<JsonObject>(&v.v_)) {
      for (auto& m : *o)
        if (m.value.has_children()) keep(m.value);
      o->clear();
    }
  };
  take(*this);
  while (!work.empty()) {
    JsonValue v = std::move(work.back());
    work.pop_back();
    take(v);
  }
}

}  // namespace orvela::trailkeep
