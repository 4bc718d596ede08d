// SPDX-License-Identifier: MIT
// The host's kernel time budget: how long one kernel operation (a feature's build, a measurement, a
// picture, an export) may run before it is abandoned. A degenerate input can send the kernel into a
// search that takes minutes or never ends, and the host answers one request at a time, so without a
// bound every later caller would wait on it; with one, the operation is refused like any other
// (errc::kKernelBudget) and the model stays as it was. The budget is read once, at start-up, from
// ORVELA_HOST_KERNEL_BUDGET (seconds); geometry/kernel_guard.h enforces it.
#pragma once

#include <string>

namespace hostsim {

inline constexpr double kDefaultKernelBudget = 30.0;  // s

// The budget in seconds (kDefaultKernelBudget until set).
double kernel_budget();
// Sets the budget; a value that is not a finite number above zero leaves the default.
void set_kernel_budget(double seconds);
// Reads ORVELA_HOST_KERNEL_BUDGET's text: its number, or kDefaultKernelBudget when it is empty, not a
// whole number or decimal, not finite or not above zero.
double parse_kernel_budget(const std::string& text);

}  // namespace hostsim
