// SPDX-License-Identifier: MIT
// OCC_CATCH_SIGNALS for the host's sources that call OpenCASCADE (geometry/kernel_guard.h says why):
// the first statement of each try block around a kernel operation, whose catch takes Standard_Failure.
//
// The kernel is built with OCC_CONVERT_SIGNALS, where a signal jumps (longjmp) to the nearest handler
// OCC_CATCH_SIGNALS registered; without the macro here too, OCC_CATCH_SIGNALS expands to nothing and a
// fault would still end the host, so a build without it is stopped.
#pragma once

#if !defined(OCC_CONVERT_SIGNALS)
#error "hostsim is built with OCC_CONVERT_SIGNALS (hostsim/CMakeLists.txt): OCC_CATCH_SIGNALS would do nothing"
#endif

#include <Message_ProgressRange.hxx>
#include <Standard_ErrorHandler.hxx>
#include <Standard_Failure.hxx>

namespace hostsim::geometry {

// A progress range for one kernel algorithm, under this thread's innermost KernelBudget
// (geometry/kernel_guard.h): it stops the algorithm once the budget is spent. Outside every budget an
// empty range, which never stops anything. Each call gives a range of its own, for one algorithm.
Message_ProgressRange kernel_progress();

}  // namespace hostsim::geometry
