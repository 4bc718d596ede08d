// SPDX-License-Identifier: MIT
// What the server answers, as attribute objects (the agent reads `tool.name`, `block.type`, `block.text`,
// never dictionary keys): tool entries of the list, text and image blocks, and a call's result.
#pragma once

#include <pybind11/pybind11.h>

#include "catalogue.h"

namespace orvela::server {

namespace py = pybind11;

struct ToolEntry {
  py::object name, description, inputSchema;
};

struct TextBlock {
  py::object type, text;
};

struct ImageBlock {
  py::object type, data, mimeType;
};

struct CallResult {
  py::list content;
  bool isError = false;
};

// Registers the four classes in the module.
void bind_answer_types(py::module_& m);

// The list entry of an offered tool: its name, its documentation text (the empty text when it has none)
// and its input schema with the parameters' descriptions, a new dictionary on every call.
py::object tool_entry(const OfferedTool& tool);

// A tool's result as the server answers it: one text block holding the result as JSON (CPython's json,
// non-ASCII kept), then, for a picture tool, an image block of its picture file (Base64, with its media
// type) when the result names a file that can be read. Raises what json.dumps raises.
py::object tool_answer(const OfferedTool& tool, py::handle result);

// The answer as the protocol's JSON object: {"content": [...], "isError": ...}.
py::dict answer_as_dict(py::handle answer);

}  // namespace orvela::server
