// SPDX-License-Identifier: MIT
#include "server/test_control.h"

#include "plugins/library_registry.h"

#include <chrono>
#include <thread>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "automation/wire/wire.h"
#include "app/host.h"
#include "geometry/shape.h"
#include "model/build_stats.h"
#include "geometry/fillet.h"
#include "geometry/kernel_guard.h"
#include "geometry/loft.h"
#include "model/kernel_bench.h"
#include "model/part_model.h"
#include "render/mesh_bench.h"
#include "render/model_picture.h"
#include "dispatch/dispatch.h"

namespace hostsim::server {
namespace {

using Json = nlohmann::json;
using orvela::wire::fold_name;

// Returns the error instead of throwing it, so the caller writes the throw and the end of the path
// stays visible there.
ComFailure malformed(const std::string& why) {
  return ComFailure(orvela::wire::E_INVALIDARG_, "test control: " + why);
}

// An absent key and a JSON null count alike: an error when `required`, otherwise "". A string that
// is present but empty passes even when `required`.
std::string text_field(const Json& r, const char* key, bool required) {
  auto it = r.find(key);
  if (it == r.end() || it->is_null()) {
    if (required) throw malformed(std::string("\"") + key + "\" is missing");
    return "";
  }
  if (!it->is_string()) throw malformed(std::string("\"") + key + "\" must be text");
  return it->get<std::string>();
}

// Absent and null give `dflt`. A number stored as floating point, such as 5.0, is refused rather
// than rounded.
int64_t int_field(const Json& r, const char* key, int64_t dflt) {
  auto it = r.find(key);
  if (it == r.end() || it->is_null()) return dflt;
  if (!it->is_number_integer() && !it->is_number_unsigned()) throw malformed(std::string("\"") + key + "\" must be an integer");
  // The JSON library keeps a parsed non-negative integer as unsigned and a negative one as signed,
  // so the value is read by its stored type first.
  return it->is_number_unsigned() ? static_cast<int64_t>(it->get<uint64_t>()) : it->get<int64_t>();
}

}  // namespace

// Compares the action with one name after another. Queries, benchmarks and "reset" return from
// their own blocks; the rest fall through to the member lookup and only arm state, which hidden()
// and before_call() consult when a call arrives later. Fields are checked before the maps are
// touched, so a malformed request leaves what was armed before as it was.
orvela::Value TestControl::handle(const Json& r, Host& host) {
  // Comes before any parsing, so even "pid" is refused while test control is off.
  if (!enabled_) throw ComFailure(E_ACCESSDENIED_, "test control is off: start the host with ORVELA_HOST_TEST_CONTROL=1");
  if (!r.is_object()) throw malformed("the request must be a map");
  std::string action = text_field(r, "action", true);
  if (action == "pid") return orvela::Value(static_cast<int64_t>(::getpid()));
  if (action == "libraries") {  // the loaded application libraries: [path, name, menu command] each
    orvela::ValueArray list;
    for (const auto& l : plugins::LibraryRegistry::instance().loaded())
      list.push_back(orvela::ValueArray{l.path, l.name, l.menu_text});
    return orvela::Value(std::move(list));
  }
  if (action == "library_command") {  // a pick of the menu command of loaded library "index"
    // A request without "index" picks library 0.
    plugins::LibraryRegistry::instance().pick_command(static_cast<size_t>(int_field(r, "index", 0)));
    return orvela::Value();
  }
  if (action == "stat") {
    std::string name = text_field(r, "name", true);
    const auto& stats = model::build_stats();
    if (name == "feature_builds") return orvela::Value(static_cast<int64_t>(stats.feature_builds));
    if (name == "kernel_seconds") return orvela::Value(stats.kernel_seconds);
    if (name == "requests") return orvela::Value(static_cast<int64_t>(requests_));
    throw malformed("unknown counter '" + name + "'");
  }
  if (action == "bench_extrusion") {
    // The counterpart of int_field for doubles: it takes integers too, so 100 and 100.0 mean the
    // same width, and absent or null gives the default.
    auto number = [&](const char* key, double dflt) {
      auto it = r.find(key);
      if (it == r.end() || it->is_null()) return dflt;
      if (!it->is_number()) throw malformed(std::string("\"") + key + "\" must be a number");
      return it->get<double>();
    };
    try {
      auto t = model::time_sketch_extrusion(number("width", 100.0), number("height", 60.0), number("depth", 20.0),
                                            static_cast<int>(int_field(r, "repeat", 20)));
      return orvela::Value(orvela::ValueArray{orvela::Value(t.median_seconds), orvela::Value(t.min_seconds),
                                              orvela::Value(t.volume)});
    } catch (const std::invalid_argument& e) {
      // Arguments the benchmark itself rejects thus reach the client as E_INVALIDARG, like a field
      // of the wrong type.
      throw malformed(e.what());
    }
  }
  if (action == "bench_loft") {
    // The baseline of the loft benchmark: the closed polygons lofted by the kernel with the host's flags,
    // then one volume and one optimal box, timed once.
    auto it = r.find("polygons");
    if (it == r.end() || !it->is_array()) throw malformed("\"polygons\" must be a list of point lists");
    std::vector<std::vector<geometry::Vec3>> polygons;
    for (const auto& poly : *it) {
      if (!poly.is_array()) throw malformed("a polygon must be a list of [x, y, z] points");
      auto& out = polygons.emplace_back();
      for (const auto& q : poly) {
        // The size is tested before the elements are read: indexing past the end of a const JSON
        // array is undefined.
        if (!q.is_array() || q.size() != 3 || !q[0].is_number() || !q[1].is_number() || !q[2].is_number())
          throw malformed("a point must be [x, y, z]");
        out.push_back({q[0].get<double>(), q[1].get<double>(), q[2].get<double>()});
      }
    }
    // The clock starts after the polygons are parsed, so the answer holds kernel time and no JSON
    // work.
    const auto t0 = std::chrono::steady_clock::now();
    auto m = geometry::loft_polygons_measured(polygons);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!m) throw malformed("the polygons loft into no solid");
    return orvela::Value(orvela::ValueArray{orvela::Value(seconds), orvela::Value(m->volume)});
  }
  if (action == "bench_mesh") {
    const auto& doc = host.active_document();
    // With no active document `part` is null as well, so one test covers both cases.
    model::PartModel* part = doc ? doc->part() : nullptr;
    if (!part) throw malformed("bench_mesh needs an active part");
    const geometry::Body& body = part->result();
    // Must precede the benchmark, which dereferences body.shape().
    if (body.empty() || !body.shape()) throw malformed("bench_mesh needs a part with a body");
    try {
      auto t = render::time_picture_meshing(body.shape()->shape, static_cast<int>(int_field(r, "repeat", 5)));
      return orvela::Value(orvela::ValueArray{orvela::Value(t.median_seconds), orvela::Value(t.min_seconds),
                                              orvela::Value(static_cast<int64_t>(t.faces)),
                                              orvela::Value(static_cast<int64_t>(t.triangles))});
    } catch (const std::invalid_argument& e) {
      throw malformed(e.what());
    }
  }
  if (action == "bench_fillet") {
    // The baseline of the fillet benchmark: the kernel's fillet of the active part's edges "edges" alone.
    const auto& doc = host.active_document();
    model::PartModel* part = doc ? doc->part() : nullptr;
    if (!part) throw malformed("bench_fillet needs an active part");
    auto edges = r.find("edges");
    auto radius = r.find("radius");
    if (edges == r.end() || !edges->is_array()) throw malformed("\"edges\" must be a list of edge ids");
    if (radius == r.end() || !radius->is_number()) throw malformed("\"radius\" must be a number");
    std::vector<int64_t> ids;
    for (const auto& id : *edges) {
      // True for signed and unsigned storage alike, so a parsed id such as 12, kept as unsigned,
      // is accepted.
      if (!id.is_number_integer()) throw malformed("an edge id must be an integer");
      ids.push_back(id.get<int64_t>());
    }
    geometry::KernelBudget budget;
    auto seconds = geometry::time_kernel_fillet(part->result(), ids, radius->get<double>());
    if (!seconds) throw malformed("the kernel rounds no such edges");
    return orvela::Value(*seconds);
  }
  if (action == "picture_facets") {
    const std::string from = text_field(r, "from", true);
    // Checked by name because the next step only asks whether it is "kernel"; a misspelt value
    // would otherwise select the renderer's own facets.
    if (from != "kernel" && from != "own") throw malformed("\"from\" must be \"kernel\" or \"own\"");
    render::draw_with_kernel_facets(from == "kernel");
    return {};
  }
  if (action == "reset") {
    // This switch lives in the renderer, not in the maps below, so it has to be put back
    // separately. The request counter is left running.
    render::draw_with_kernel_facets(false);
    fails_.clear();
    refusals_.clear();
    hidden_.clear();
    slow_ms_.clear();
    return {};
  }
  // The actions from here on need a member, so an unknown action without one is reported as a
  // missing "member". Folding the name here lets the maps be searched with the folded names that
  // hidden() and before_call() receive.
  std::string member = fold_name(text_field(r, "member", true));
  if (action == "fail") {
    // An HRESULT may come signed or as its unsigned 32-bit pattern (0x80004005).
    auto hr = static_cast<int32_t>(static_cast<uint32_t>(int_field(r, "hr", orvela::wire::E_FAIL_)));
    std::string text = text_field(r, "text", false);
    fails_[member].push_back({hr, text.empty() ? orvela::wire::hresult_text(hr) : text});
  } else if (action == "refuse") {
    Refusal ref;
    ref.code = static_cast<int>(int_field(r, "code", 0));
    // Left unset when absent or null, which asks for the host's own text; an empty string given on
    // purpose is kept as the description.
    if (r.contains("description") && !r["description"].is_null()) ref.description = text_field(r, "description", true);
    int64_t api = int_field(r, "api", 0);
    if (api == 5)
      ref.side = ErrorSide::Api5;
    else if (api == 7)
      ref.side = ErrorSide::Api7;
    else if (api != 0)
      throw malformed("\"api\" must be 5 or 7");
    // Queued only after "api" has been checked. Each refusal serves one call, so two of them
    // refuse the next two calls of the member.
    refusals_[member].push_back(std::move(ref));
  } else if (action == "hide") {
    // Without "iface" the second half is "", the entry that matches on every object. The set holds
    // a pair once, so a single unhide ends a hide that was sent twice.
    hidden_.insert({member, fold_name(text_field(r, "iface", false))});
  } else if (action == "unhide") {
    hidden_.erase({member, fold_name(text_field(r, "iface", false))});
  } else if (action == "slow") {
    int64_t ms = int_field(r, "ms", 0);
    if (ms < 0) throw malformed("\"ms\" must not be negative");
    // Zero removes the entry instead of storing a wait of no length. A later "slow" replaces the
    // earlier delay; delays do not add up.
    if (ms == 0)
      slow_ms_.erase(member);
    else
      slow_ms_[member] = ms;
  } else {
    throw malformed("unknown action '" + action + "'");
  }
  return {};
}

// Expects a name already folded. An object is affected if the member is hidden everywhere or on at
// least one of the interfaces it offers.
bool TestControl::hidden(const std::string& folded, const HostObject& obj) const {
  // Spares the usual case, with nothing hidden, from folding the name of each interface.
  if (hidden_.empty()) return false;
  if (hidden_.count({folded, ""})) return true;
  for (const auto* i : obj.interfaces())
    if (hidden_.count({folded, fold_name(i->name())})) return true;
  return false;
}

// The order matters when several effects are armed for one member: the delay comes first, then a
// failure, and only a call without a queued failure takes a refusal. With one "fail" and one
// "refuse" pending, the first call throws and the second is refused. Delays stay until ended; the
// other two are used up.
std::optional<TestControl::Refusal> TestControl::before_call(const std::string& folded) {
  if (auto s = slow_ms_.find(folded); s != slow_ms_.end())
    std::this_thread::sleep_for(std::chrono::milliseconds(s->second));
  if (auto f = fails_.find(folded); f != fails_.end()) {
    // Copied out because pop_front destroys the element, and erasing the entry destroys the whole
    // queue.
    Failure failure = f->second.front();
    f->second.pop_front();
    // An emptied queue is removed at once, so a queue found in the map has an element for front()
    // to return.
    if (f->second.empty()) fails_.erase(f);
    throw ComFailure(failure.hr, failure.text);
  }
  if (auto r = refusals_.find(folded); r != refusals_.end()) {
    Refusal ref = std::move(r->second.front());
    r->second.pop_front();
    if (r->second.empty()) refusals_.erase(r);
    return ref;
  }
  return std::nullopt;
}

}  // namespace hostsim::server
