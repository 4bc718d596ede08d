// SPDX-License-Identifier: MIT
// The sketch read-out and the editing functions of the part-modelling module over Python objects: each
// takes its arguments exactly as the caller passed them and answers with the Python value the function
// returns. Each function's declaration stands beside it; the module's binding defines the functions from
// them. They run on the COM worker's thread with the GIL held.
//
// Failures: ValueError for bad arguments and names that match nothing, RuntimeError for what the host
// cannot do (a sketch it does not open, objects it does not list); errors of the session, of the core's
// lookups and of host calls pass through. The editing tools change the host in place and do not roll
// back: what a failure part-way leaves is said with each tool.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include "tooling/tool_decl.h"

namespace orvela::partwright {

namespace py = pybind11;

// inspect_sketch (sketch_reading.cpp): the lines, circles and arcs of a sketch as the host reports
// them. The sketch is opened only to be read and closed on every path once opened.
py::object inspect_sketch(py::handle session, py::handle sketch_name);
extern const ToolDecl kInspectSketchDecl;

// edit_sketch (sketch_editing.cpp): replaces, clears or adds to the objects of a sketch and rebuilds
// the model. Every shape is checked before the host is touched, so a faulty shape leaves the sketch as
// it was.
py::object edit_sketch(py::handle session, py::handle shapes, py::handle sketch_name, py::handle mode);
extern const ToolDecl kEditSketchDecl;

// edit_feature_params (feature_params.cpp): changes a feature's size, suppression or name in place.
py::object edit_feature_params(py::handle session, py::handle feature_name, py::handle depth, py::handle radius,
                               py::handle distance1, py::handle distance2, py::handle angle_deg,
                               py::handle thickness, py::handle pitch, py::handle excluded, py::handle new_name);
extern const ToolDecl kEditFeatureParamsDecl;

// delete_feature (feature_deletion.cpp): deletes a feature or sketch by its tree name.
py::object delete_feature(py::handle session, py::handle feature_name);
extern const ToolDecl kDeleteFeatureDecl;

// ---- shared by the feature tools (feature_names.cpp) ----------------------------------------------------

// The feature name a caller passed, as text. A name that is None or blank would match the unnamed
// features of the tree, so it is refused with a ValueError before any host call; a value that is not
// text fails as calling strip() on it fails (AttributeError).
std::string required_feature_name(py::handle feature_name);

// The two keys a name is matched by: trimmed and lower-cased, and its normal form (cad_names.h).
struct NameKeys {
  explicit NameKeys(const std::string& name);
  // Whether a host name (already trimmed) matches.
  bool matches(const std::string& candidate) const;
  std::string plain, normal;
};

// An entity's or tree element's name for matching: the member `member`, "" when it is missing, None or
// empty, trimmed.
std::string stripped_name(py::handle obj, const char* member);

// Removes the record of `feature_name` from the layout registry of the document `doc7`, when the
// document has an entry and it holds such a record; creates nothing.
void remove_layout_record(py::handle doc7, const std::string& feature_name);

// RebuildDocument() on the API7 document, then RebuildModel() on the API5 part; answers not read.
void rebuild_part(py::handle doc7, py::handle part5);

// ---- shared by the edits (edit_reports.cpp) -------------------------------------------------------------

// Adds `text` to the result's `warning`: the key is set when there is none, else the text follows
// the warning already there after a blank. An empty text adds nothing.
void add_warning(py::dict& result, const std::string& text);

// Adds `bodies_count` (the part's solid bodies now) to an edit's result, and the warning of a part of
// several bodies (several_bodies_warning) when there are more than one.
void add_bodies_report(py::dict& result, py::handle session, py::handle doc7);

}  // namespace orvela::partwright
