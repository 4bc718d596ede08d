// SPDX-License-Identifier: MIT
// HostConnectionLost: how the bridge tells its caller that the host went away under it. A host that
// ends (killed, crashed, closed) takes its open documents and their unsaved changes with it, and a host
// that stops answering holds the one COM thread; both must reach the caller as one clear error, never
// as a quiet new empty host or a result computed from a connection that no longer answered.
//
// The error is a RuntimeError (the documented kind of host failures) with the attributes `documents`
// (the names of the documents open in the host when it was last seen, a tuple) and `host_ended`
// (False when the host only stopped answering within the reply deadline).
#pragma once

#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "automation/client/client.h"

namespace orvela::hostlink {

namespace py = pybind11;

// Creates the class orvela.hostlink.HostConnectionLost in `m`.
void init_host_loss(py::module_& m);

// The Russian message for `loss`.
std::string host_loss_text(const automation::HostLoss& loss);

// A HostConnectionLost instance for the first of `losses` (which must not be empty).
py::object host_loss_error(const std::vector<automation::HostLoss>& losses);

// Whether `value` is a HostConnectionLost instance.
bool is_host_loss(py::handle value);

// Raises host_loss_error(losses) with `cause` as its cause (none when null).
[[noreturn]] void raise_host_loss(const std::vector<automation::HostLoss>& losses, py::handle cause);

}  // namespace orvela::hostlink
