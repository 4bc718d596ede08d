// SPDX-License-Identifier: MIT
#include "automation/client/member_kinds.h"

#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <unordered_map>
#include <unordered_set>

#include "automation/wire/wire.h"

namespace orvela::automation {
namespace {

struct Kinds {
  std::shared_mutex mu;
  // Interface name -> the folded names of its methods (inherited ones included, as the library lists them).
  std::unordered_map<std::string, std::unordered_set<std::string>> methods;
  // The folded names each library lists as properties (kept apart so that learning a library again
  // replaces its share), and their union.
  std::map<std::string, std::unordered_set<std::string>> properties_by_library;
  std::unordered_set<std::string> properties;
};

Kinds& kinds() {
  static Kinds* k = new Kinds;  // never destroyed: proxies may still ask during static destruction
  return *k;
}

}  // namespace

void learn_member_kinds(const typelib::Library& lib) {
  Kinds& k = kinds();
  std::unique_lock lock(k.mu);
  auto& own = k.properties_by_library[lib.guid + "\n" + std::to_string(lib.major) + "." + std::to_string(lib.minor) +
                                      "\n" + std::to_string(lib.lcid)];
  own.clear();
  for (const auto& i : lib.interfaces) {
    auto& methods = k.methods[i.name];
    methods.clear();
    for (const auto& m : i.members) {
      std::string folded = wire::fold_name(m.name);
      if (m.kind == typelib::MemberKind::Method)
        methods.insert(std::move(folded));
      else
        own.insert(std::move(folded));
    }
  }
  k.properties.clear();
  for (const auto& [_, names] : k.properties_by_library)
    k.properties.insert(names.begin(), names.end());
}

bool interface_described(const std::string& iface) {
  Kinds& k = kinds();
  std::shared_lock lock(k.mu);
  return k.methods.count(iface) != 0;
}

bool library_method(const std::string& iface, const std::string& folded) {
  Kinds& k = kinds();
  std::shared_lock lock(k.mu);
  auto it = k.methods.find(iface);
  return it != k.methods.end() && it->second.count(folded) && !k.properties.count(folded);
}

}  // namespace orvela::automation
