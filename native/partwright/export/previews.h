// SPDX-License-Identifier: MIT
// What the export and preview tools share: the previews folder, the check that the host really wrote
// the file asked for, and the single host rendering routine that every picture of a part goes through.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <pybind11/pybind11.h>

namespace orvela::partwright {

namespace py = pybind11;

// "orvela_previews" in the per-user temporary folder, created with mode 0700 when missing. Raises
// RuntimeError when it is a link or not a folder, or belongs to another user.
std::string previews_folder();

// Has the host write the file at `target` through `save` (which answers the host's verdict) and
// returns the size of the file written, none when the host refused or wrote nothing. Only a file
// written by this save counts: the host writes a fresh name beside the target, which then replaces
// the target in one step, so an older file can neither pass for the new one nor be left half
// overwritten, and a link there is replaced, not written through. A folder at the target is left to
// the host to refuse. Raises OSError when the new file cannot be put in place.
std::optional<uintmax_t> save_fresh_file(const std::string& target, const std::function<bool(const std::string&)>& save);

// render_model_preview(session, output_path, projection, dpi, hide_auxiliary) as the tool runs it.
py::object render_model_preview(py::handle session, py::handle output_path, py::handle projection, py::handle dpi,
                                py::handle hide_auxiliary);

// os.makedirs(folder, exist_ok=True): a failure raises the OSError Python raises.
void make_folders(const std::string& folder);

// A path argument made absolute (os.fspath first, so str and path objects are accepted).
std::string absolute_argument_path(py::handle value);

}  // namespace orvela::partwright
