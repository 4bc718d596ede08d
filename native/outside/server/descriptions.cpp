// SPDX-License-Identifier: MIT
// The one table of parameter descriptions. A row names its tool, or none for a parameter that means the
// same in every tool; the first row that fits wins.
#include "descriptions.h"

namespace orvela::server {

namespace {

const std::vector<ParamDescription> kDescriptions = {
    {"", "operation_name", "Имя элемента в дереве построения; без него имя даётся автоматически."},
};

}  // namespace

const std::vector<ParamDescription>& parameter_descriptions() { return kDescriptions; }

void describe_parameters(std::string_view tool, nlohmann::ordered_json& schema) {
  auto props = schema.find("properties");
  if (props == schema.end()) return;
  for (auto& [name, prop] : props->items()) {
    const ParamDescription* found = nullptr;
    for (const auto& row : kDescriptions) {
      if (row.parameter != name) continue;
      if (row.tool == tool) {
        found = &row;
        break;
      }
      if (row.tool.empty() && !found) found = &row;
    }
    if (found) prop["description"] = std::string(found->text);
  }
}

}  // namespace orvela::server
