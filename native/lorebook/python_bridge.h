// SPDX-License-Identifier: MIT
// Binding-side helpers over the interpreter's ast and html modules (private to this folder's binding).
#pragma once

#include <pybind11/pybind11.h>

#include "lorebook/python_services.h"

namespace orvela::lorebook::binding {

// The parts of an ast function definition node that a method signature shows. Needs the GIL.
FunctionSyntax function_syntax(pybind11::handle node);

// Registers the interpreter-backed services with the help index; called once when the module loads.
void register_python_services();

}  // namespace orvela::lorebook::binding
