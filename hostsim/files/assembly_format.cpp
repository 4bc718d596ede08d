// SPDX-License-Identifier: MIT
#include "files/assembly_format.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/error_codes.h"
#include "core/model_space.h"
#include "files/document_file.h"
#include "files/file_watch.h"
#include "files/part_format.h"

namespace hostsim::files {
namespace {

using Json = nlohmann::ordered_json;

// Sub-assemblies read sub-assemblies: a chain deeper than this (a file that came to hold itself after
// it was inserted) is read as missing instead of recursing without end.
constexpr int kMaxDepth = 16;
// Counts nested component reads for both read_component and assembly_file_contains; each raises it
// around its nested call and lowers it afterwards. Being per thread, reads on different threads do
// not use up each other's depth.
thread_local int g_depth = 0;

const char* base_word(int base) {
  switch (base) {
    case 0: return "XOY";
    case 1: return "XOZ";
    default: return "YOZ";
  }
}

// The entity goes under exactly one of the keys base, plane or face, and that key is what tells
// read_end its kind.
Json write_end(const model::MateEnd& e) {
  Json j;
  j["component"] = e.component;
  switch (e.entity.kind) {
    case model::MateEntity::Kind::BasePlane: j["base"] = base_word(e.entity.base); break;
    case model::MateEntity::Kind::Plane: j["plane"] = e.entity.id; break;
    case model::MateEntity::Kind::Face: j["face"] = e.entity.id; break;
  }
  return j;
}

// With neither base nor plane present, face is required; its absence throws a JSON exception,
// which read_assembly turns into std::invalid_argument.
model::MateEnd read_end(const Json& j) {
  model::MateEnd e;
  e.component = j.at("component").get<int>();
  if (j.contains("base")) {
    std::string w = j.at("base").get<std::string>();
    e.entity.kind = model::MateEntity::Kind::BasePlane;
    if (w == "XOY") e.entity.base = 0;
    else if (w == "XOZ") e.entity.base = 1;
    else if (w == "YOZ") e.entity.base = 2;
    else throw std::invalid_argument("unknown base plane " + w);
  } else if (j.contains("plane")) {
    e.entity.kind = model::MateEntity::Kind::Plane;
    e.entity.id = j.at("plane").get<int64_t>();
  } else {
    e.entity.kind = model::MateEntity::Kind::Face;
    e.entity.id = j.at("face").get<int64_t>();
  }
  return e;
}

double coordinate(const Json& j) {
  double v = j.get<double>();
  if (!in_model_space(v)) throw std::invalid_argument("origin beyond the model space");
  return v;
}

// An empty part standing for a component whose file could not be read.
std::shared_ptr<model::Document> stand_in(const std::string& name, const std::string& marking) {
  auto doc = std::make_shared<model::Document>(model::DocumentKind::Part, name);
  doc->part()->properties().name = name;
  doc->part()->properties().marking = marking;
  return doc;
}

}  // namespace

// A linked component is written as its path and placement, an embedded one with its whole part
// and, recursively, its assembly. Name and marking are written for both, so that read_assembly can
// still label a linked component whose file cannot be read.
Json write_assembly(const model::AssemblyModel& assembly) {
  Json j;
  Json comps = Json::array();
  for (const auto& c : assembly.components()) {
    Json jc;
    jc["file"] = c.file;
    jc["link"] = c.linked;
    const auto& props = c.doc->part()->properties();
    jc["name"] = props.name;
    jc["marking"] = props.marking;
    jc["fixed"] = c.fixed;
    auto o = c.doc->placement();
    jc["origin"] = {o.x, o.y, o.z};
    if (!c.linked) {
      jc["document_type"] = model::document_type_code(c.doc->kind());
      jc["part"] = write_part(*c.doc->part());
      if (c.doc->assembly()) jc["assembly"] = write_assembly(*c.doc->assembly());
    }
    comps.push_back(std::move(jc));
  }
  j["components"] = std::move(comps);
  Json mates = Json::array();
  for (const auto& m : assembly.mates()) {
    Json jm;
    jm["type"] = m.code;
    jm["first"] = write_end(m.first);
    jm["second"] = write_end(m.second);
    jm["direction"] = m.direction;
    jm["value"] = m.value;
    jm["side"] = m.side;
    mates.push_back(std::move(jm));
  }
  j["mates"] = std::move(mates);
  return j;
}

// Everything is read into local vectors and moved into the assembly only at the end, so input that
// throws leaves its components and mates as they were. Components come before mates because the
// mate check needs their number.
void read_assembly(const Json& j, model::AssemblyModel& assembly) {
  if (!j.is_object()) throw std::invalid_argument("assembly is not an object");
  try {
    std::vector<model::Component> comps;
    for (const auto& jc : j.at("components")) {
      model::Component c;
      c.file = jc.at("file").get<std::string>();
      c.linked = jc.at("link").get<bool>();
      c.fixed = jc.at("fixed").get<bool>();
      const auto& o = jc.at("origin");
      if (!o.is_array() || o.size() != 3) throw std::invalid_argument("origin is not three numbers");
      geometry::Vec3 origin{coordinate(o[0]), coordinate(o[1]), coordinate(o[2])};
      std::string name = jc.at("name").get<std::string>(), marking = jc.at("marking").get<std::string>();
      if (c.linked) {
        int error = 0;
        // The stamp is taken before the file is read: if the file changes during the read, the
        // stored stamp is the older one and refresh_components reads it again.
        c.stamp = model::file_stamp(c.file);
        c.doc = read_component(c.file, error);
        // An unreadable link does not fail the assembly; an empty part takes its place and the
        // component is flagged missing.
        if (!c.doc) {
          c.missing = true;
          c.doc = stand_in(name, marking);
        }
      } else {
        auto kind = model::document_kind(jc.value("document_type", 4));
        if (!kind || !model::is_3d(*kind)) throw std::invalid_argument("component is not a 3D document");
        c.doc = std::make_shared<model::Document>(*kind, name);
        read_part(jc.at("part"), *c.doc->part());
        if (c.doc->assembly() && jc.contains("assembly")) read_assembly(jc.at("assembly"), *c.doc->assembly());
      }
      c.doc->set_placement(origin);
      comps.push_back(std::move(c));
    }
    std::vector<model::Mate> mates;
    for (const auto& jm : j.at("mates")) {
      model::Mate m;
      m.code = jm.at("type").get<int>();
      m.first = read_end(jm.at("first"));
      m.second = read_end(jm.at("second"));
      // Component numbers run from -1 to one below the count: with 3 components, -1 to 2 pass and
      // 3 is refused.
      for (const auto* e : {&m.first, &m.second})
        if (e->component < -1 || e->component >= static_cast<int>(comps.size()))
          throw std::invalid_argument("mate of a component the assembly does not have");
      m.direction = jm.at("direction").get<int>();
      m.value = jm.at("value").get<double>();
      if (!std::isfinite(m.value)) throw std::invalid_argument("mate value is not a number");
      // Any negative side becomes -1 and all else 1, so -5 gives -1, while 0 or an absent side
      // gives 1.
      m.side = jm.value("side", 1) < 0 ? -1 : 1;
      mates.push_back(m);
    }
    assembly.components() = std::move(comps);
    assembly.mates() = std::move(mates);
    // Resetting the watch record makes the next refresh_components register and look at the new
    // components from the first one on.
    assembly.link_watch() = {};
  } catch (const nlohmann::json::exception& e) {
    throw std::invalid_argument(e.what());
  }
}

// Answers nullptr with error set when the chain is too deep, the load fails with a FileError or
// the document is not 3D; on success error is left untouched, so callers test the pointer.
std::shared_ptr<model::Document> read_component(const std::string& path, int& error) {
  if (g_depth >= kMaxDepth) {
    error = errc::kFileUnreadable;
    return nullptr;
  }
  // Loading an assembly comes back here through read_assembly for its own links, so the depth is
  // held up for the whole load.
  ++g_depth;
  std::shared_ptr<model::Document> doc;
  try {
    doc = load_document(path);
  } catch (const FileError& e) {
    error = e.code();
  }
  --g_depth;
  if (doc && !model::is_3d(doc->kind())) {
    error = errc::kBadDocumentType;
    return nullptr;
  }
  return doc;
}

// Searches the raw JSON without building documents. Paths are compared as exact strings, and a
// file that cannot be opened or parsed, or has no assembly, counts as not containing the target.
bool assembly_file_contains(const std::string& path, const std::string& target) {
  if (g_depth >= kMaxDepth) return true;  // a chain this deep is taken to loop
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  Json j = Json::parse(ss.str(), nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("assembly") || !j["assembly"].is_object()) return false;
  const auto& comps = j["assembly"].value("components", Json::array());
  if (!comps.is_array()) return false;
  for (const auto& c : comps) {
    if (!c.is_object() || !c.contains("file") || !c["file"].is_string()) continue;
    std::string file = c["file"].get<std::string>();
    if (file == target) return true;
    ++g_depth;
    bool inside = c.value("link", true) && assembly_file_contains(file, target);
    --g_depth;
    if (inside) return true;
  }
  return false;
}

// Answers true when resolve ran, which happens once for all changed positions together: those from
// take_moved and those reloaded here.
bool refresh_components(model::Document& assembly) {
  auto* a = assembly.assembly();
  if (!a) return false;
  std::vector<int> changed = a->take_moved();
  auto& comps = a->components();
  // Only the files of components inserted since the last rebuild are looked at, unless the watcher saw
  // a watched file change (or lost a watch) or some file cannot be watched: then every one is, as the
  // components do not say which file changed. A new file is watched before it is looked at, so that a
  // change after the look shows at the next rebuild.
  auto& w = a->link_watch();
  // Both counters are read before any file is watched or looked at, so a change arriving during
  // this pass differs from the stored count and makes the next pass look at every link.
  const uint64_t changes = file_changes(), losses = file_watch_losses();
  // After a lost watch or a shrunken component list the recorded position no longer holds, so
  // watching restarts from component 0.
  if (losses != w.losses || w.watched > comps.size()) w = {0, false, w.changes, losses};
  // With 5 components, 3 of them watched and no change seen, only 3 and 4 are looked at; after a
  // change, 0 to 4 are. This must be computed before w.watched moves on.
  const size_t from = w.unwatched || changes != w.changes ? 0 : w.watched;
  for (size_t k = w.watched; k < comps.size(); ++k)
    if (comps[k].linked && !watch_file(comps[k].file)) w.unwatched = true;
  w.watched = comps.size();
  w.changes = changes;
  for (size_t k = from; k < comps.size(); ++k) {
    auto& c = comps[k];
    if (!c.linked) continue;
    auto stamp = model::file_stamp(c.file);
    if (stamp == c.stamp) continue;
    // Stored even if the read below fails, so a broken file is not retried until its stamp changes
    // again.
    c.stamp = stamp;
    int error = 0;
    auto doc = read_component(c.file, error);
    // The placement lives in the component's document, so it is copied out before that document is
    // replaced and then given to the new one.
    const auto origin = c.doc->placement();
    // What was read before is gone: objects that still show it answer as disconnected.
    c.doc->mark_closed();
    if (doc) {
      c.doc = doc;
      c.missing = false;
    } else {
      // p points into the old document, which stays alive until stand_in has copied both strings
      // and c.doc is reassigned.
      const auto& p = c.doc->part()->properties();
      c.doc = stand_in(p.name, p.marking);
      c.missing = true;
    }
    c.doc->set_placement(origin);
    changed.push_back(static_cast<int>(k));
  }
  if (changed.empty()) return false;
  a->resolve(changed, assembly);
  return true;
}

}  // namespace hostsim::files
