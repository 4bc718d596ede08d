// SPDX-License-Identifier: MIT
#include "model/variables.h"

#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "model/expression.h"

namespace hostsim::model {

namespace {

using Json = nlohmann::ordered_json;

// ---- names -----------------------------------------------------------------------------------------------

std::string parameter_name(uint64_t feature, int index) {
  return "v" + std::to_string(feature) + "_" + std::to_string(index + 1);
}

// "v<id>_<n>" read back: the feature id and the 0-based parameter index.
std::optional<std::pair<uint64_t, int>> parse_parameter_name(const std::string& name) {
  // The shortest possible name is "v1_1", four characters.
  if (name.size() < 4 || name[0] != 'v') return std::nullopt;
  size_t bar = name.find('_');
  if (bar == std::string::npos || bar == 1 || bar + 1 == name.size()) return std::nullopt;
  // Everything but the first bar must be a digit, so a second "_" or a sign disqualifies the name.
  for (size_t i = 1; i < name.size(); ++i)
    if (i != bar && !std::isdigit(static_cast<unsigned char>(name[i]))) return std::nullopt;
  // This leaves at most 5 digits for the index and 18 for the id, which fit int and uint64_t, so
  // the conversions below cannot throw on overflow.
  if (name.size() - bar > 6 || bar > 19) return std::nullopt;
  // The name counts from 1 and the index from 0: "v7_1" gives feature 7, parameter 0, and "v7_0"
  // is no parameter name.
  int n = std::stoi(name.substr(bar + 1));
  if (n < 1) return std::nullopt;
  return std::make_pair(std::stoull(name.substr(1, bar - 1)), n - 1);
}

// Whether the expression of `bound` still drives `f`'s parameter (see BoundParameter::applied).
bool drives(const BoundParameter& bound, const FeatureParameter& p, const Feature& f) {
  // NaN has to be tested separately because it equals nothing, not even itself. Otherwise the
  // comparison is exact: after the expression wrote 10, a definition edited to 12 no longer
  // matches and the expression stops driving.
  return !bound.expression.empty() && (std::isnan(bound.applied) || p.get(f) == bound.applied);
}

}  // namespace

// ---- ModelVariables --------------------------------------------------------------------------------------

std::vector<VariableRef> ModelVariables::own() const {
  std::vector<VariableRef> out;
  for (const auto& v : table_.own) out.push_back({0, 0, v.name});
  return out;
}

// Id 0 marks the part's own variables in a VariableRef, so it is never looked up as a feature.
std::vector<VariableRef> ModelVariables::of_feature(uint64_t id) const {
  std::vector<VariableRef> out;
  const Feature* f = id == 0 ? nullptr : part_.find(id);
  if (!f) return out;
  const auto& params = feature_parameters(f->kind());
  // The index is the place in the kind's full list, not among the parameters offered. If the first
  // is unused, the second is still "v7_2", so names do not shift when the feature changes form. A
  // parameter without a `used` test is always offered.
  for (size_t i = 0; i < params.size(); ++i)
    if (!params[i].used || params[i].used(*f)) out.push_back({id, static_cast<int>(i), {}});
  return out;
}

std::vector<VariableRef> ModelVariables::all() const {
  std::vector<VariableRef> out = own();
  for (const auto& f : part_.features()) {
    auto mine = of_feature(f->id());
    out.insert(out.end(), mine.begin(), mine.end());
  }
  return out;
}

std::optional<VariableRef> ModelVariables::find(const std::string& name) const {
  for (const auto& v : table_.own)
    if (v.name == name) return VariableRef{0, 0, v.name};
  // Going through of_feature means a well-formed name is found only if its feature exists and uses
  // that parameter now.
  if (auto p = parse_parameter_name(name)) {
    for (const auto& v : of_feature(p->first))
      if (v.parameter == p->second) return v;
  }
  return std::nullopt;
}

std::optional<VariableInfo> ModelVariables::info(const VariableRef& v) const {
  VariableInfo out;
  if (v.feature == 0) {
    for (const auto& own : table_.own) {
      if (own.name != v.name) continue;
      out.name = own.name;
      out.expression = own.expression;
      out.value = own.value;
      out.note = own.note;
      out.external = true;
      return out;
    }
    return std::nullopt;
  }
  const Feature* f = part_.find(v.feature);
  // An unknown feature gets an empty list, so the range check below refuses it before `f` is
  // dereferenced.
  const auto& params = f ? feature_parameters(f->kind()) : std::vector<FeatureParameter>{};
  if (v.parameter < 0 || static_cast<size_t>(v.parameter) >= params.size()) return std::nullopt;
  out.name = parameter_name(v.feature, v.parameter);
  out.value = params[v.parameter].get(*f);
  out.parameter_note = params[v.parameter].note;
  auto it = table_.parameters.find({v.feature, v.parameter});
  if (it != table_.parameters.end()) {
    // An expression overridden by an edit in the definition is not reported, so evaluate_all
    // treats that parameter as a plain number even before propagate clears the expression. The
    // note is kept regardless.
    if (drives(it->second, params[v.parameter], *f)) out.expression = it->second.expression;
    out.note = it->second.note;
  }
  return out;
}

std::optional<VariableRef> ModelVariables::add(const std::string& name, double value, const std::string& note) {
  // Any name shaped like a parameter's is refused, even if no such feature exists: an own variable
  // "v9_2" would otherwise hide the parameter of a later feature 9, since find() looks at own
  // variables first.
  if (!is_expression_name(name) || parse_parameter_name(name) || find(name) || !std::isfinite(value)) return std::nullopt;
  table_.own.push_back({name, value, "", note});
  return VariableRef{0, 0, name};
}

// The value is applied first and the expressions that depend on it are tried afterwards; if one
// that worked before now fails, such as by dividing by a new zero, the table and the parameter are
// put back.
std::string ModelVariables::set_value(const VariableRef& v, double value) {
  if (!std::isfinite(value)) return "значение не является конечным числом";
  VariableTable before = table_;
  // Taken before anything is modified, so that propagate can tell failures this change causes from
  // those that were already there.
  std::set<std::string> failing_before = failing();
  Feature* f = nullptr;
  std::optional<double> old;
  if (v.feature == 0) {
    for (auto& own : table_.own)
      if (own.name == v.name) own.value = value, own.expression.clear();
  } else {
    f = part_.find(v.feature);
    if (!f) return "переменная удалена вместе с операцией";
    auto it = table_.parameters.find({v.feature, v.parameter});
    if (it != table_.parameters.end()) it->second.expression.clear();
    const auto& p = feature_parameters(f->kind())[v.parameter];
    old = p.get(*f);
    // An equal value is not written, which spares the feature a needless rebuild.
    if (*old != value) {
      p.set(*f, value);
      part_.touch(f->id());
    }
  }
  std::string why = propagate(failing_before);
  if (!why.empty()) {
    table_ = std::move(before);
    // propagate writes nothing when it refuses, so the one parameter set above is the only feature
    // value to restore.
    if (f) feature_parameters(f->kind())[v.parameter].set(*f, *old);
  }
  return why;
}

std::string ModelVariables::set_expression(const VariableRef& v, const std::string& expression) {
  VariableTable before = table_;
  std::set<std::string> failing_before = failing();
  // The variable being changed gets no allowance for having failed before: its new expression must
  // evaluate, or the change is refused.
  if (auto now = info(v)) failing_before.erase(now->name);
  if (v.feature == 0) {
    for (auto& own : table_.own)
      if (own.name == v.name) own.expression = expression;
  } else {
    if (!part_.find(v.feature)) return "переменная удалена вместе с операцией";
    BoundParameter& bound = table_.parameters[{v.feature, v.parameter}];
    bound.expression = expression;
    // NaN makes the new expression drive the parameter whatever value the feature holds now;
    // propagate replaces it with the value written. An empty expression just leaves the current
    // value standing.
    bound.applied = std::numeric_limits<double>::quiet_NaN();
  }
  std::string why = propagate(failing_before);
  if (!why.empty()) table_ = std::move(before);
  return why;
}

bool ModelVariables::set_note(const VariableRef& v, const std::string& note) {
  if (v.feature == 0) {
    for (auto& own : table_.own)
      if (own.name == v.name) {
        own.note = note;
        return true;
      }
    return false;
  }
  if (!part_.find(v.feature)) return false;
  // This may create an entry holding only a note. With no expression it never drives the
  // parameter.
  table_.parameters[{v.feature, v.parameter}].note = note;
  return true;
}

// Each expression is evaluated on demand, dependencies first, by a lookup that calls itself
// through the expression reader. Results and failures are remembered, so a variable used in
// several places is worked out once and the order of all() does not matter. Nothing is written to
// the model.
ModelVariables::Evaluation ModelVariables::evaluate_all() const {
  Evaluation e;
  std::set<std::string> in_progress;
  // Why the name looked up last has no value although the model has that variable (its expression
  // fails, or it closes a cycle); empty after a lookup that gave a value or found no such variable. An
  // expression stops at its first failing lookup, so this is what it failed on: the reader alone would
  // call such a name unknown.
  std::string dependency_failure;
  std::function<std::optional<double>(const std::string&)> value_of = [&](const std::string& name) -> std::optional<double> {
    dependency_failure.clear();
    if (auto done = e.values.find(name); done != e.values.end()) return done->second;
    if (auto failed = e.failures.find(name); failed != e.failures.end()) {
      dependency_failure = failed->second;
      return std::nullopt;
    }
    auto ref = find(name);
    if (!ref) return std::nullopt;
    auto now = info(*ref);
    // A plain value ends the recursion and is not recorded: `values` holds expression results
    // only.
    if (now->expression.empty()) return now->value;
    // Meeting a name whose evaluation has not finished means a cycle. With a = b and b = a,
    // starting at a leads through b back to a, and the failure is recorded for a there.
    if (!in_progress.insert(name).second) {
      dependency_failure = e.failures.emplace(name, "циклическая ссылка на переменную " + name).first->second;
      return std::nullopt;
    }
    std::string inner;
    auto v = evaluate_expression(now->expression, value_of, &inner);
    in_progress.erase(name);
    if (!v) {
      std::string why = "ошибка в выражении переменной " + name + ": " +
                        (dependency_failure.empty() ? inner : dependency_failure);
      // emplace keeps an entry already present, so a variable that closed a cycle keeps the cycle
      // message instead of the longer one built as the recursion unwinds.
      dependency_failure = e.failures.emplace(name, std::move(why)).first->second;
      return std::nullopt;
    }
    e.values[name] = *v;
    return v;
  };
  // Parameters their features do not use now are not in all(), so their expressions are not
  // evaluated and cannot block a change.
  for (const auto& ref : all()) {
    auto now = info(ref);
    if (!now->expression.empty()) value_of(now->name);
  }
  return e;
}

std::set<std::string> ModelVariables::failing() const {
  std::set<std::string> out;
  for (const auto& [name, why] : evaluate_all().failures) out.insert(name);
  return out;
}

std::string ModelVariables::propagate(const std::set<std::string>& failing_before) {
  // Every value first, written only when all of them evaluate, so a refused change leaves the model
  // as it was. Expressions that failed already before the change (one naming the variable of a deleted
  // feature) keep their last values and do not block changes elsewhere.
  Evaluation e = evaluate_all();
  for (const auto& [name, why] : e.failures)
    if (!failing_before.count(name)) return why;
  // The result is stored as the variable's plain value too, so it remains available if the
  // expression fails later.
  for (auto& own : table_.own)
    if (auto it = e.values.find(own.name); !own.expression.empty() && it != e.values.end()) own.value = it->second;
  for (auto& [key, bound] : table_.parameters) {
    if (bound.expression.empty()) continue;
    Feature* f = part_.find(key.first);
    if (!f) continue;
    const auto& p = feature_parameters(f->kind())[key.second];
    // This has to come before the write: it compares the feature's value with the last one
    // applied, and writing first would destroy the edit it is meant to detect.
    if (!drives(bound, p, *f)) {
      bound.expression.clear();  // edited in the definition since
      continue;
    }
    auto it = e.values.find(parameter_name(key.first, key.second));
    if (it == e.values.end()) continue;  // a parameter the feature does not use now, or a failing one
    if (p.get(*f) != it->second) {
      p.set(*f, it->second);
      part_.touch(f->id());
    }
    // Recorded even if the feature already held the value, because a new expression still has NaN
    // here and later edits could not be noticed.
    bound.applied = it->second;
  }
  return "";
}

// ---- in files ---------------------------------------------------------------------------------------------

Json write_variables(const VariableTable& table, const PartModel& part) {
  Json j;
  Json own = Json::array();
  for (const auto& v : table.own)
    own.push_back(Json{{"name", v.name}, {"value", v.value}, {"expression", v.expression}, {"note", v.note}});
  j["own"] = std::move(own);
  Json params = Json::array();
  for (const auto& [key, bound] : table.parameters) {
    // Entries with neither an expression nor a note carry nothing worth storing; clearing an
    // expression can leave such entries in the table.
    if (!part.find(key.first) || (bound.expression.empty() && bound.note.empty())) continue;
    params.push_back(Json{{"feature", key.first}, {"parameter", key.second}, {"expression", bound.expression},
                          {"note", bound.note}});
  }
  j["parameters"] = std::move(params);
  return j;
}

// The part's features must already be read with their parameter values, since the entries are
// checked against them and take their applied values from them.
VariableTable read_variables(const Json& j, const PartModel& part) {
  VariableTable t;
  for (const auto& v : j.at("own"))
    t.own.push_back({v.at("name").get<std::string>(), v.at("value").get<double>(), v.at("expression").get<std::string>(),
                     v.at("note").get<std::string>()});
  for (const auto& p : j.at("parameters")) {
    const uint64_t id = p.at("feature").get<uint64_t>();
    const int index = p.at("parameter").get<int>();
    const Feature* f = part.find(id);
    if (!f) continue;  // nothing it could drive; the part's writer leaves such entries out
    const auto& params = feature_parameters(f->kind());
    if (index < 0 || static_cast<size_t>(index) >= params.size())
      throw std::invalid_argument("variable of feature " + std::to_string(id) + ": no parameter " +
                                  std::to_string(index));
    // `applied` is not stored in the file. Taking the feature's present value lets the expression
    // go on driving the parameter, while a later edit in the definition is still recognised.
    t.parameters[{id, index}] = BoundParameter{p.at("expression").get<std::string>(), p.at("note").get<std::string>(),
                                               params[static_cast<size_t>(index)].get(*f)};
  }
  return t;
}

}  // namespace hostsim::model
