// SPDX-License-Identifier: MIT
#include "core/kernel_budget.h"

#include <atomic>
#include <cmath>
#include <cstdlib>

namespace hostsim {

namespace {

std::atomic<double> budget{kDefaultKernelBudget};

bool usable(double s) { return std::isfinite(s) && s > 0; }

}  // namespace

double kernel_budget() { return budget.load(); }

void set_kernel_budget(double seconds) { budget.store(usable(seconds) ? seconds : kDefaultKernelBudget); }

double parse_kernel_budget(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  const double v = std::strtod(begin, &end);
  // strtod also takes hexadecimal numbers, "inf" and "nan"; only a plain number is a budget.
  if (end == begin || *end != '\0' || text.find_first_not_of("0123456789.+-eE") != std::string::npos) return kDefaultKernelBudget;
  return usable(v) ? v : kDefaultKernelBudget;
}

}  // namespace hostsim
