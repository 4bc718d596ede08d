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
// Expressions (model/expression.h): numbers, variable names, + - * / ^, parentheses, unary signs and
// the functions sin, cos, tan (degrees), sqrt and abs. Names are case-sensitive. An expression that
// does not parse, names an unknown variable, divides by zero or refers to itself (directly or through
// others) is refused and the variable keeps what it had.
//
// Propagation. After any change the expressions are evaluated again; a feature whose parameter gets a
// new value is written and touched (PartModel::touch), so the next regeneration rebuilds from the first
// of them and everything after it follows. A parameter changed in its feature's definition since its
// expression last wrote it keeps that value and loses the expression, so an edit is never undone by a
// later change of some variable.
//
// Where they live. The table (model/variable_table.h) is held by the part, so it lives and dies with
// its document; the part's file stores it and reading the file gives it back.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "model/feature.h"
#include "model/part_model.h"
#include "model/variable_table.h"

namespace hostsim::model {

// The parameters a kind offers (FeatureParameter) are registered with the kind (model/feature.h).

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
  explicit ModelVariables(PartModel& part) : part_(part), table_(part.variables()) {}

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

// The table as a file stores it (only the parameters of features `part` still has), and back for
// `part` as just read: parameters of features it does not have are dropped, and each expression is
// taken to have written what its feature holds (the file was written with every expression applied).
// nlohmann's exceptions for a malformed table, std::invalid_argument for a parameter its feature's kind
// does not have.
nlohmann::ordered_json write_variables(const VariableTable& table, const PartModel& part);
VariableTable read_variables(const nlohmann::ordered_json& j, const PartModel& part);

}  // namespace hostsim::model
