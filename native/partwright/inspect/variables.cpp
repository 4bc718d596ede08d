// SPDX-License-Identifier: MIT
// list_variables and set_variable. Both walk the model the same way: the part's own variables (scope
// "top_part") first, then each feature of the tree under its name. The walk over the features is
// forgiving, since the tree may hold objects that answer little; the part's own list is not.
#include <functional>
#include <optional>

#include "common/pycompat.h"
#include "tooling/pytool.h"
#include "partwright/argument_checks.h"
#include "partwright/host_access.h"
#include "partwright/inspect/inspect_host.h"
#include "partwright/tools.h"
#include "tooling/py_errors.h"

namespace orvela::partwright {

namespace {

using pytool::py_float;
using pytool::py_truth;

// The part's feature interface (IFeature7), none when the document has no top part.
py::object top_feature(py::handle session, py::handle doc7) {
  py::object top = doc7.attr("TopPart");
  return session.attr("cast_to")(top, session.attr("mod7").attr("IFeature7"));
}

// Variables(False, False) of a feature as a list; a failing call or no answer gives no variables.
py::list feature_variables(py::handle feature) {
  return pytool::value_or_on_error([&] { return as_item_list(feature.attr("Variables")(false, false)); }, py::list());
}

// The features of the tree (SubFeatures(0, True, False)) as a list.
py::list sub_features(py::handle top) { return as_item_list(top.attr("SubFeatures")(0, true, false)); }

py::object scope_label(py::handle feature) { return attr_or(feature, "Name", py::str("feature")); }

py::float_ rounded_value(py::handle variable) {
  return py::float_(py_round(py_float(attr_or(variable, "Value", py::float_(0.0))), 5));
}

// One VariableRecord; errors other than a missing property pass through.
py::dict variable_record(py::handle variable, py::handle scope) {
  py::dict rec;
  rec["scope"] = scope;
  rec["name"] = attr_or(variable, "Name", py::str(""));
  rec["expression"] = attr_or(variable, "Expression", py::str(""));
  rec["value"] = rounded_value(variable);
  py::object note = attr_or(variable, "Note", py::str(""));
  if (note.is_none() || !py_truth(note)) note = attr_or(variable, "ParameterNote", py::str(""));
  rec["note"] = note;
  rec["external"] = py_truth(attr_or(variable, "External", py::bool_(false)));
  rec["read_only"] = py_truth(attr_or(variable, "ReadOnly", py::bool_(false)));
  return rec;
}

// Runs `step` for every feature of the tree, in the host's order, until it answers true; any error
// of the walk ends it quietly.
void walk_features(py::handle top, const std::function<bool(py::handle feature, py::handle label)>& step) {
  try {
    for (py::handle f : sub_features(top)) {
      py::object label = scope_label(f);
      if (step(f, label)) return;
    }
  } catch (py::error_already_set& e) {
    if (!pytool::ordinary_error(e)) throw;
  } catch (const std::exception&) {
  }
}

}  // namespace

const ToolDecl kListVariablesDecl{
    "list_variables",
    {{"session", "KompasSession"}, {"include_feature_vars", "bool", true}},
    "dict[str, Any]",
    "Читает все внешние переменные и параметрические переменные операций/эскизов активной модели."};

py::object list_variables(py::handle session, py::handle include_feature_vars) {
  py::tuple parts = session.attr("get_top_part")();
  py::object top = top_feature(session, parts[1]);
  py::list out;
  auto collect_from_feat = [&](py::handle f_obj, py::handle scope) {
    for (py::handle v : feature_variables(f_obj)) {
      if (v.is_none()) continue;
      out.append(variable_record(v, scope));
    }
  };
  if (!top.is_none()) {
    collect_from_feat(top, py::str("top_part"));
    if (py_truth(include_feature_vars)) {
      walk_features(top, [&](py::handle f, py::handle label) {
        collect_from_feat(f, label);
        return false;
      });
    }
  }
  pytool::ToolResult r = pytool::ToolResult::query();
  r.set("count", py::int_(py::len(out)));
  r.set("variables", out);
  return r.dict();
}

const ToolDecl kSetVariableDecl{
    "set_variable",
    {{"session", "KompasSession"},
     {"name", "str"},
     {"value", "Optional[float]", nullptr},
     {"expression", "Optional[str]", nullptr},
     {"scope", "Optional[str]", nullptr},
     {"create_if_missing", "bool", false},
     {"note", "Optional[str]", nullptr}},
    "dict[str, Any]",
    "\n"
    "    Изменяет значение или формулу параметрической переменной модели (либо создаёт новую внешнюю переменную)\n"
    "    и перестраивает 3D-модель.\n"
    "    "};

py::object set_variable(py::handle session, py::handle name, py::handle value, py::handle expression,
                        py::handle scope, py::handle create_if_missing, py::handle note) {
  if (value.is_none() && expression.is_none()) {
    pytool::raise_python(PyExc_ValueError, "Передайте новое числовое value или формулу expression.");
  }
  // A variable drives sizes: NaN, an infinity or a value beyond the model space would be written as its
  // value and the model rebuilt from it (the host answers, and the features it drives drop out).
  refuse_unusable_number(value, "value");
  py::tuple parts = session.attr("get_top_part")();
  py::object doc7 = parts[1], part5 = parts[2];
  py::object raw_top = doc7.attr("TopPart");
  py::object top = session.attr("cast_to")(raw_top, session.attr("mod7").attr("IFeature7"));
  const std::string target_name = py_strip(utf8_argument(py::str(name), "name"));
  const std::optional<std::string> wanted_scope =
      scope.is_none() ? std::nullopt : std::optional<std::string>(py_lower(utf8_argument(py::str(scope), "scope")));

  // The variable of `f_obj` named exactly `target_name` within the asked scope, or none. The variables
  // are read even outside the scope, so a part whose own list cannot be read fails the same way with or
  // without a scope.
  auto search_feat = [&](py::handle f_obj, py::handle sc) -> py::object {
    for (py::handle v : feature_variables(f_obj)) {
      if (v.is_none() || text_attr(v, "Name") != target_name) continue;
      if (!wanted_scope || py_lower(pytool::py_str(sc)) == *wanted_scope) return py::reinterpret_borrow<py::object>(v);
    }
    return py::none();
  };

  py::object found = py::none();
  py::object found_scope = py::str("");
  if (!top.is_none()) {
    found = search_feat(top, py::str("top_part"));
    if (!found.is_none()) {
      found_scope = py::str("top_part");
    } else {
      walk_features(top, [&](py::handle f, py::handle label) {
        py::object hit = search_feat(f, label);
        if (hit.is_none()) return false;
        found = hit;
        found_scope = py::reinterpret_borrow<py::object>(label);
        return true;
      });
    }
  }
  if (found.is_none()) {
    if (!py_truth(create_if_missing)) {
      pytool::raise_python(PyExc_ValueError, "Переменная '" + message_value(target_name) +
                                         "' не найдена (при необходимости установите create_if_missing=True).");
    }
    py::float_ initial(value.is_none() ? 0.0 : py_float(value));
    py::object initial_note = PyUnicode_Check(note.ptr()) && py::len(note) > 0 ? py::reinterpret_borrow<py::object>(note)
                                                                                : py::object(py::str(""));
    found = raw_top.attr("AddVariable")(py::str(target_name), initial, initial_note);
    found_scope = py::str("top_part (created)");
  }

  if (!expression.is_none()) {
    const py::object before_expression = attr_or(found, "Expression", py::str(""));
    const py::object before_value = attr_or(found, "Value", py::float_(0.0));
    found.attr("Expression") = py::str(expression);
    // The host works a formula out: the value it gives is held to the bounds of a value given outright,
    // and a formula beyond them is taken back before the model is rebuilt from it.
    try {
      refuse_unusable_number(attr_or(found, "Value", py::float_(0.0)), "expression");
    } catch (py::error_already_set&) {
      found.attr("Expression") = before_expression;
      if (!pytool::py_truth(before_expression)) found.attr("Value") = before_value;
      throw;
    }
  } else {
    found.attr("Value") = py::float_(py_float(value));
  }
  if (!note.is_none()) found.attr("Note") = note;

  doc7.attr("RebuildDocument")();
  part5.attr("RebuildModel")();

  pytool::ToolResult r("ok");
  r.set("scope", found_scope);
  r.set("name", attr_or(found, "Name", py::str(target_name)));
  r.set("expression", attr_or(found, "Expression", py::str("")));
  r.set("value", rounded_value(found));
  r.set("bounding_box_mm", get_bounding_box(session, part5));
  // A variable drives the sizes it is used in: a new value can split the part.
  const int64_t bodies = get_bodies_count(session, doc7);
  r.set("bodies_count", bodies);
  r.set_text_if_any("warning", several_bodies_warning(bodies));
  return r.dict();
}

}  // namespace orvela::partwright
