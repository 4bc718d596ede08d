// SPDX-License-Identifier: MIT
// The dataset logger's records and the caller's Python values, each turned into the other by the rules
// of CPython's json encoder (which types are written, how keys read, where cycles and nesting stop), so
// the logger writes what json.dumps(..., ensure_ascii=False) would. An object the files cannot hold is
// kept as itself and comes back as itself. What a tool-call record keeps of a result and how it rounds a
// duration are decided here too. Part of the module itself, so the logger's own code never sees the
// interpreter. Callers hold the GIL.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "trailkeep/dataset_logger.h"
#include "trailkeep/json_value.h"

namespace orvela::trailkeep::binding {

namespace py = pybind11;

// Paths through the file-system encoding, as os.fsencode and os.fsdecode take them.
std::string fs_encode(const py::handle& s);
py::object fs_decode(const std::string& s);

// A Python value as the record tree json.dumps would write; a value it cannot hold is kept as the
// caller's object (an Unencodable), so only writing it fails.
JsonValue to_record(py::handle o);

// A fresh Python copy of a record tree, with the caller's own object where the files could not hold it.
py::object to_python(const JsonValue& v);
// A tool-call record as the dictionary get_recent_calls lists, keys in file order; a record kept as its
// line is read back from it.
py::dict to_python(const ToolCallRecord& r);

// The record of one tool call from the caller's values. duration_ms is round(duration_ms, 2) for
// anything but a float (an int stays an int; a non-number raises here, before anything is stored) and
// a float rounded by make_tool_call_record; the result is kept when it is None, a dict, a list, a str or
// a number (bools included), anything else by its display text str(result). A record whose values the
// files can hold as they are, and that runs none of the caller's code, is written straight to its line
// and kept as that line; any other is built as a record tree.
ToolCallRecord tool_call_record(py::handle tool_name, py::handle arguments, py::handle result, py::handle success,
                                py::handle duration_ms, py::handle error);

// The record of one verified conversation: `x or default` for tools_schema and metadata, so any false
// value (None, [], {}) takes the default.
TrajectoryRecord trajectory_record(py::handle messages, py::handle tools_schema, py::handle metadata);

}  // namespace orvela::trailkeep::binding
