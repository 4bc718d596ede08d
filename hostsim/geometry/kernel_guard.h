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
//
// The host also survives a kernel that does not come back. Each kernel operation runs in a KernelBudget
// scope, which gives it the host's time budget (core/kernel_budget.h). The kernel's long algorithms
// (booleans, sweeps, lofts, fillets, offsets, meshing, exchange writers) take a progress range and ask
// it, all along, whether the user wants to stop; the range from kernel_progress() (geometry/occ_guard.h)
// answers yes once the budget is spent, so the algorithm gives up where it stands. The few steps that
// take no range (checking a shape, integrating its properties) run to their end, and the scope tells
// afterwards that the budget ran out; either way the caller throws away what was built and refuses the
// operation with errc::kKernelBudget.
#pragma once

#include <functional>

namespace hostsim::geometry {

// Installs the kernel's signal handlers (OSD::SetSignal), without floating-point traps: the host's
// arithmetic keeps IEEE semantics. Once, at start-up, before the first kernel call.
void install_kernel_guard();

// Runs `fn` guarded; false when the kernel failed inside it (a Standard_Failure thrown or a fault
// caught), true when it returned. Other exceptions pass through.
bool run_guarded(const std::function<void()>& fn);

// One kernel operation's time budget, on the thread that makes it: from construction until the budget
// has passed, the ranges of kernel_progress() on this thread let the kernel run; after that they stop
// it. Scopes nest, each with its own full budget, the inner one standing for the outer until it ends;
// a caller that regenerates a part before it measures or draws it does so before its own scope starts,
// so that each feature's build has its own budget rather than a share of the caller's. A scope holds a
// guarded block (run_guarded or OCC_CATCH_SIGNALS) around all its kernel work and is never opened
// between such a block and the kernel: the jump out of a fault skips the destructors in between.
class KernelBudget {
 public:
  KernelBudget();
  ~KernelBudget();
  KernelBudget(const KernelBudget&) = delete;
  KernelBudget& operator=(const KernelBudget&) = delete;

  // Whether the operation ran past the budget: the kernel was stopped, or the time is up.
  bool exceeded() const;

  struct State;

 private:
  State* state_;
  State* outer_;
};

// Whether the innermost budget of this thread has been exceeded (false outside every scope): a check
// between kernel steps that take no progress range, so a long sequence stops at the next step.
bool kernel_budget_exceeded();

}  // namespace hostsim::geometry
