// SPDX-License-Identifier: MIT
// The host survives its kernel. OpenCASCADE reports a failed operation by throwing Standard_Failure,
// but a fault inside it (an access violation on a degenerate shape, a bus error, an illegal
// instruction) raises a signal that would end the host. With the kernel's handlers installed once at
// start-up, such a signal raised inside a guarded block jumps back to that block, which throws it on as
// a Standard_Failure (OSD_SIGSEGV ...); the operation is then refused like any other kernel failure and
// the host runs on with the model as it was before the call.
//
// A block is guarded by OCC_CATCH_SIGNALS as the first statement of its try block (geometry/occ_guard.h,
// for the files that include OpenCASCADE), or by run_guarded for the layers that do not. The jump skips
// the destructors of the frames it leaves, so a caught fault may leak what those frames held; it never
// lets the host go on inside them.
#pragma once

#include <functional>

namespace hostsim::geometry {

// Installs the kernel's signal handlers (OSD::SetSignal), without floating-point traps: the host's
// arithmetic keeps IEEE semantics. Once, at start-up, before the first kernel call.
void install_kernel_guard();

// Runs `fn` guarded; false when the kernel failed inside it (a Standard_Failure thrown or a fault
// caught), true when it returned. Other exceptions pass through.
bool run_guarded(const std::function<void()>& fn);

}  // namespace hostsim::geometry
