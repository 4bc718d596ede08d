// SPDX-License-Identifier: MIT
// What a part keeps of its variables besides its features' own parameters: the part's own variables
// and, for a feature parameter, its expression and note. Plain data, held by the part
// (PartModel::variables()) and so by its document; model/variables.h gives the operations on it.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace hostsim::model {

struct OwnVariable {
  std::string name;
  double value = 0.0;
  std::string expression;  // empty: the value stands
  std::string note;
};

struct BoundParameter {
  std::string expression;
  std::string note;
  // The value the expression last wrote. A parameter whose feature now holds another value was edited in
  // its definition (SetSideParam, radius ...): that edit wins and the expression no longer applies.
  // NaN: not written yet.
  double applied = std::numeric_limits<double>::quiet_NaN();
};

struct VariableTable {
  std::vector<OwnVariable> own;                                    // in the order they were added
  std::map<std::pair<uint64_t, int>, BoundParameter> parameters;  // (feature id, parameter index)
};

}  // namespace hostsim::model
