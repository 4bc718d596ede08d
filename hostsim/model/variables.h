// SPDX-License-Identifier: MIT
// The parametric variables of a part: the part's own variables (AddVariable; external, so an assembly
// can drive them) and one variable for each numeric parameter of a feature (an extrusion's depth, a
// revolution's angle, a plane's offset), each with a value or an expression over other variables.
//
// Naming. The host names a feature's parameter variables after the feature's id and the parameter's
// place in its kind's list: "v<id>_<n>", n from 1 ("v7_1" is the first depth of the feature with id 7).
// Ids never change and survive save and open, so neither do the names; a parameter the feature does not
// use in its current form (side 2 of a one-sided extrusion) is not offered.
//
// Expressions: numbers, variable names, + - * / ^, parentheses, unary signs and the functions sin,
// cos, tan (degrees), sqrt and abs. Names are case-sensitive. An expression that does not parse,
// names an unknown variable, divides by zero or refers to itself (directly or through others) is
// refused and the variable keeps what it had.
//
// Propagation. After any change the expressions are evaluated again; a feature whose parameter gets a
// new value is written and touched (PartModel::touch), so the next regeneration rebuilds from the first
// of them and everything after it follows. A parameter changed in its feature's definition since its
// expression last wrote it keeps that value and loses the expression, so an edit is never undone by a
// later change of some variable.
//
// Where they live. The table belongs to the document: it is kept beside the document (keyed by its
// owner, so a new document at an old address never sees an old table), written into the part's file
// and read back with it.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "model/document.h"
#include "model/feature.h"
#include "model/part_model.h"

namespace hostsim::model {

// The parameters a kind offers (FeatureParameter) are registered with the kind (model/feature.h).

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

// One variable: a part's own (feature 0, by name) or a feature's parameter (by index).
struct VariableRef {
  uint64_t feature = 0;
  int parameter = 0;
  std::string name;
  bool operator==(const VariableRef&) const = default;
};

struct VariableInfo {
  std::string name;
  std::string expression;
  double value = 0.0;
  std::string note;
  std::string parameter_note;
  bool external = false;
};

// The variables of one part as the host's objects see them.
class ModelVariables {
 public:
  ModelVariables(PartModel& part, VariableTable& table) : part_(part), table_(table) {}

  // The part's own variables, in the order they were added.
  std::vector<VariableRef> own() const;
  // The variables of the feature `id` (its used parameters, in order); empty for an unknown id.
  std::vector<VariableRef> of_feature(uint64_t id) const;
  // Every variable of the model: the part's own, then each feature's in history order.
  std::vector<VariableRef> all() const;
  // The variable named `name` (exact), if the model has one.
  std::optional<VariableRef> find(const std::string& name) const;
  // What the variable is now; nullopt once it is gone (its feature deleted).
  std::optional<VariableInfo> info(const VariableRef& v) const;

  // A new variable of the part; nullopt when `name` is not a name ("" or not a letter, then letters,
  // digits and "_") or the model has a variable of that name.
  std::optional<VariableRef> add(const std::string& name, double value, const std::string& note);
  // Assigns a value (dropping any expression) or an expression; "" when done, else why it was refused
  // (nothing changed then).
  std::string set_value(const VariableRef& v, double value);
  std::string set_expression(const VariableRef& v, const std::string& expression);
  bool set_note(const VariableRef& v, const std::string& note);

 private:
  struct Evaluation {
    std::map<std::string, double> values;        // of every variable with an expression that evaluates
    std::map<std::string, std::string> failures;  // name -> why its expression does not
  };
  Evaluation evaluate_all() const;
  // The variables whose expressions do not evaluate now.
  std::set<std::string> failing() const;
  // Evaluates every expression and writes changed parameters into their features; "" or why not (an
  // expression failing that is not in `failing_before`).
  std::string propagate(const std::set<std::string>& failing_before);

  PartModel& part_;
  VariableTable& table_;
};

// The table of the document `doc` (part and assembly documents), made empty when it has none yet.
VariableTable& variables_of(const std::shared_ptr<Document>& doc);
// The table of a part of a live document, for writing its file; nullptr when it has none.
const VariableTable* find_variables(const PartModel& part);
// A table read from the file of the part being loaded: handed to the document that turns out to hold
// `part` (with the same history) the first time its variables are asked for.
void stage_variables(const PartModel& part, VariableTable table);

// The table as a file stores it, and back (nlohmann's exceptions for a malformed one). Only the
// parameters of features `part` still has are written.
nlohmann::ordered_json write_variables(const VariableTable& table, const PartModel& part);
VariableTable read_variables(const nlohmann::ordered_json& j);

// The value of `expression` with `lookup` giving each name's value (nullopt: unknown name); nullopt
// and the reason in `why` when it cannot be evaluated.
std::optional<double> evaluate_expression(const std::string& expression,
                                          const std::function<std::optional<double>(const std::string&)>& lookup,
                                          std::string* why);

}  // namespace hostsim::model
