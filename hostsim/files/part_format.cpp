// SPDX-License-Identifier: MIT
#include "files/part_format.h"

#include <map>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "model/variables.h"

namespace hostsim::files {

using Json = nlohmann::ordered_json;

// Turns a part into its JSON object and back. Writing walks the features in history order and lets
// each fill its own definition; reading builds them again and loads them as one history. Name
// counters and variables come after that load, because the variables are read against the part's
// features.
Json write_part(const model::PartModel& part) {
  const auto& p = part.properties();
  Json j;
  j["name"] = p.name;
  j["marking"] = p.marking;
  j["material"] = p.material;
  j["density"] = p.density;
  Json features = Json::array();
  for (const auto& f : part.features()) {
    if (f->kind() == model::FeatureKind::Origin) continue;
    Json jf;
    jf["id"] = f->id();
    jf["kind"] = model::feature_kind_tag(f->kind());
    jf["name"] = f->name();
    jf["excluded"] = f->excluded();
    jf["hidden"] = f->hidden();
    Json def = Json::object();
    f->write_definition(def);
    jf["definition"] = std::move(def);
    features.push_back(std::move(jf));
  }
  j["features"] = std::move(features);
  j["name_counters"] = part.name_counters();
  Json vars = model::write_variables(part.variables(), part);
  // With both lists empty the member is left out, and read_part then leaves the part's variables
  // as they are.
  if (!vars.at("own").empty() || !vars.at("parameters").empty()) j["variables"] = std::move(vars);
  return j;
}

// Features gather in `history` first, so a bad entry throws before the part's own history is
// touched; the properties are already assigned by then.
void read_part(const Json& j, model::PartModel& part) {
  if (!j.is_object()) throw std::invalid_argument("part is not an object");
  try {
    auto& p = part.properties();
    p.name = j.at("name").get<std::string>();
    p.marking = j.at("marking").get<std::string>();
    p.material = j.at("material").get<std::string>();
    p.density = j.at("density").get<double>();
    std::vector<model::StoredFeature> history;
    for (const auto& jf : j.at("features")) {
      auto f = model::make_feature(jf.at("kind").get<std::string>(), jf.at("name").get<std::string>(),
                                   jf.at("definition"));
      f->set_excluded(jf.at("excluded").get<bool>());
      // Unlike "excluded", this key may be absent and then reads as false.
      f->set_hidden(jf.value("hidden", false));
      history.push_back({jf.at("id").get<uint64_t>(), std::move(f)});
    }
    part.load(std::move(history));
    if (j.contains("name_counters")) part.set_name_counters(j.at("name_counters").get<std::map<std::string, int>>());
    if (j.contains("variables")) part.variables() = model::read_variables(j.at("variables"), part);
  } catch (const nlohmann::json::exception& e) {
    // A missing key or wrong type surfaces as the one exception type the header promises.
    throw std::invalid_argument(e.what());
  }
}

}  // namespace hostsim::files
