// SPDX-License-Identifier: MIT
// KompasSession: the one automation session with the host. Its state is a set of plain Python
// attributes (kompas_bin, c2d, c3d, mod5, mod7, api5, api7) because tools, the worker and tests read and
// replace them directly; the operations below work on those attributes with Python's own semantics
// (missing members are AttributeError, host failures are ordinary errors).
//
// This file and worker.h are the module's Python-facing core: they hold Python objects (the session,
// jobs and their outcomes), so unlike the rest of the C++ they are written against pybind11.
#pragma once

#include <pybind11/pybind11.h>

namespace orvela::hostlink {

namespace py = pybind11;

// Fills a new session's attributes in their order and loads the constant sets.
void session_init(py::object self);
// Loads c2d/c3d from the Bin folder's constant files, by file path; built-in sets otherwise.
void session_load_constants(py::object self);
// Attaches to or starts the host; returns (api5, api7).
py::tuple session_ensure_connected(py::object self, py::object visible);
py::object session_check_last_error(py::object self);
void session_clear_errors(py::object self);
py::tuple session_get_active_doc3d(py::object self);
py::tuple session_get_top_part(py::object self);
py::object session_cast_to(py::object self, py::object obj, py::object target_cls);

// The built-in constant set classes and the error-text dictionary, created once with the module.
void init_module_state(py::module_& m);
py::object fallback_2d();
py::object fallback_3d();

// Seconds between the attempts to attach to a host just started (20 attempts).
extern double g_start_poll_seconds;

}  // namespace orvela::hostlink
