// SPDX-License-Identifier: MIT
// The model-inspection functions over host objects (see partwright/tools.h for the conventions): each
// takes its arguments as the caller passed them and answers with the Python value the tool returns.
// They run on the COM worker's thread with the GIL held.
#pragma once

#include <pybind11/pybind11.h>
#include "tooling/tool_decl.h"

namespace orvela::partwright {

namespace py = pybind11;

// Mass, volume, area, centre of mass, material and box of the active part (mass_properties.cpp); host
// errors pass through.
py::object get_mass_properties(py::handle session);
extern const ToolDecl kGetMassPropertiesDecl;
// Sets the material and density (ValueError for a density not above 0, before any host call), the name
// and the marking, and answers the new mass properties; a refused SetMaterial gives "updated" and a
// warning.
py::object set_material(py::handle session, py::handle material_name, py::handle density_g_cm3,
                        py::handle part_name, py::handle marking);
extern const ToolDecl kSetMaterialDecl;

// The model's variables (variables.cpp): the part's own, then each feature's; a failing feature ends
// the walk quietly.
py::object list_variables(py::handle session, py::handle include_feature_vars);
extern const ToolDecl kListVariablesDecl;
// Changes (or creates) one variable and rebuilds; ValueError without value and expression, or for a
// variable that is not found.
py::object set_variable(py::handle session, py::handle name, py::handle value, py::handle expression,
                        py::handle scope, py::handle create_if_missing, py::handle note);
extern const ToolDecl kSetVariableDecl;

// The construction tree (model_tree.cpp); only the feature walk is forgiving.
py::object inspect_model_tree(py::handle session, py::handle include_topology);
extern const ToolDecl kInspectModelTreeDecl;

// Makes another open document active (document_switch.cpp); ValueError, listing the open documents,
// when nothing is open, the argument is blank, a position is out of range or no name matches.
py::object activate_document(py::handle session, py::handle name_or_index);
extern const ToolDecl kActivateDocumentDecl;

// The record of the active document the agent reads at the start of a turn (snapshot.cpp); a failed
// read of the model is reported inside it.
py::object get_active_document_snapshot(py::handle session);
extern const ToolDecl kGetActiveDocumentSnapshotDecl;

}  // namespace orvela::partwright
