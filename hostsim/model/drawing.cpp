// SPDX-License-Identifier: MIT
#include "model/drawing.h"

#include <utility>

namespace hostsim::model {
namespace {

// Keyed by the document's control block: a closed and freed document never hands its content to a
// later document that happens to get the same address.
using Table = std::map<std::weak_ptr<Document>, std::shared_ptr<Drawing>, std::owner_less<std::weak_ptr<Document>>>;

// Keeps the content of 2D documents in one table shared by the whole process. drawing_of finds or
// creates an entry, attach_drawing sets or replaces one, and find_drawing looks without creating.
// The weak keys don't keep documents alive; entries of freed documents are swept when content is
// created or attached.
Table& table() {
  static Table t;
  return t;
}

void forget_expired() {
  auto& t = table();
  // erase returns the next iterator, so the loop never advances one it has just invalidated.
  for (auto it = t.begin(); it != t.end();) it = it->first.expired() ? t.erase(it) : std::next(it);
}

bool is_2d(const Document& doc) { return doc.kind() == DocumentKind::Drawing || doc.kind() == DocumentKind::Fragment; }

}  // namespace

std::vector<const Dimension*> Drawing::dimensions(size_t v, DimensionKind kind) const {
  std::vector<const Dimension*> out;
  // The returned pointers point into this view's vector and last only until that vector changes.
  if (v >= views.size()) return out;
  for (const auto& d : views[v].dimensions)
    if (d.kind == kind) out.push_back(&d);
  return out;
}

std::shared_ptr<Drawing> drawing_of(const std::shared_ptr<Document>& doc) {
  if (!doc || !is_2d(*doc)) return nullptr;
  auto& t = table();
  auto it = t.find(doc);
  if (it != t.end()) return it->second;
  forget_expired();
  auto d = std::make_shared<Drawing>();
  DrawingView system;
  system.number = 0;
  system.name = "Системный вид";
  d->views.push_back(std::move(system));
  t[doc] = d;
  return d;
}

void attach_drawing(const std::shared_ptr<Document>& doc, std::shared_ptr<Drawing> drawing) {
  if (!doc || !is_2d(*doc)) return;
  forget_expired();
  table()[doc] = std::move(drawing);
}

std::shared_ptr<Drawing> find_drawing(const Document& doc) {
  for (const auto& [key, drawing] : table()) {
    // A bare reference can't serve as the key, so entries are compared by address; an expired key
    // locks to null and can't match.
    auto d = key.lock();
    if (d.get() == &doc) return drawing;
  }
  return nullptr;
}

}  // namespace hostsim::model
