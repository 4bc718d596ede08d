// SPDX-License-Identifier: MIT
// What the export and preview tools share: the previews folder, the check that the host really wrote
// the file asked for, and the single host rendering routine that every picture of a part goes through.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <pybind11/pybind11.h>
#include "tooling/tool_decl.h"

namespace orvela::partwright {

namespace py = pybind11;

// "orvela_previews" in the per-user temporary folder, created with mode 0700 when missing. Raises
// RuntimeError when it is a link or not a folder, or belongs to another user.
std::string previews_folder();

// Has the host write the file at `target` through `save` (which answers the host's verdict) and
// returns the size of the file written, none when the host refused or wrote nothing. Only a file
// written by this save counts: the host writes a fresh name beside the target, which then replaces
// the target in one step, so an older file can neither pass for the new one nor be left half
// overwritten, and a link there is replaced, not written through. The fresh name is created empty
// and exclusively before the host is asked (document_paths.h), and removed whenever the save fails.
// A folder at the target is left to the host to refuse. Raises RuntimeError (Russian, naming the path
// and the reason) when the fresh name cannot be created or the new file cannot be put in place.
// `flushed`: whether the file and its folder reach the disk before it counts as written; only a
// scratch picture read back at once and replaced on the next call goes without.
std::optional<uintmax_t> save_fresh_file(const std::string& target, const std::function<bool(const std::string&)>& save,
                                         bool flushed = true);

// The resolution argument of the picture tools as a number: int(dpi)'s refusal of NaN (ValueError)
// and of an infinity (OverflowError) with Python's texts; what py_real refuses (TypeError).
double check_resolution(py::handle dpi);

// render_model_preview(session, output_path, projection, dpi, hide_auxiliary) as the tool runs it.
py::object render_model_preview(py::handle session, py::handle output_path, py::handle projection, py::handle dpi,
                                py::handle hide_auxiliary);
// The same picture at `path` of the previews folder as a scratch file (save_fresh_file, not flushed).
py::object render_scratch_preview(py::handle session, const std::string& path, py::handle projection, py::handle dpi);
extern const ToolDecl kRenderModelPreviewDecl;

}  // namespace orvela::partwright
