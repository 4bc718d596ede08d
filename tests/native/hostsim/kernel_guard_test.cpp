// SPDX-License-Identifier: MIT
// The host's kernel guard in this build: with the kernel's handlers installed, a fault raised inside a
// guarded block comes back as a failure of that block, again and again, and a block that does not fault
// runs as it is.
#include <cmath>
#include <csignal>
#include <stdexcept>

#include <gtest/gtest.h>

#include <Standard_Failure.hxx>
#include <Standard_NumericError.hxx>

#include "geometry/kernel_guard.h"

namespace hostsim_test {
namespace {

volatile int* volatile g_nowhere = nullptr;

// A real access violation. The sanitizers' null check would report the store before it faults, so it is
// left out here: the point is the fault itself reaching the kernel's handler.
__attribute__((no_sanitize("undefined"))) void store_nowhere(int v) { *g_nowhere = v; }

class KernelGuardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { hostsim::geometry::install_kernel_guard(); }
};

TEST_F(KernelGuardTest, FaultsInsideAGuardedBlockAreItsFailure) {
  struct Case {
    const char* what;
    void (*fault)();
  } cases[] = {
      {"access violation", [] { store_nowhere(1); }},
      {"raised SIGSEGV", [] { std::raise(SIGSEGV); }},
      {"raised SIGBUS", [] { std::raise(SIGBUS); }},
      {"raised SIGILL", [] { std::raise(SIGILL); }},
      {"raised SIGFPE", [] { std::raise(SIGFPE); }},
      {"kernel exception", [] { throw Standard_NumericError("numeric"); }},
  };
  for (int round = 0; round < 3; ++round)
    for (const auto& c : cases) EXPECT_FALSE(hostsim::geometry::run_guarded(c.fault)) << c.what << ", round " << round;
}

TEST_F(KernelGuardTest, NestedBlocksCatchAtTheInnermost) {
  bool inner = true, after = false;
  EXPECT_TRUE(hostsim::geometry::run_guarded([&] {
    inner = hostsim::geometry::run_guarded([] { store_nowhere(2); });
    after = true;
  }));
  EXPECT_FALSE(inner);
  EXPECT_TRUE(after);
}

TEST_F(KernelGuardTest, ABlockThatDoesNotFaultRunsAndOtherExceptionsPass) {
  int ran = 0;
  EXPECT_TRUE(hostsim::geometry::run_guarded([&] { ++ran; }));
  EXPECT_EQ(ran, 1);
  EXPECT_THROW(hostsim::geometry::run_guarded([] { throw std::runtime_error("not the kernel's"); }), std::runtime_error);
  // Floating-point arithmetic keeps its IEEE results: no trap is set.
  volatile double zero = 0.0;
  double inf = 0.0;
  EXPECT_TRUE(hostsim::geometry::run_guarded([&] { inf = 1.0 / zero; }));
  EXPECT_TRUE(std::isinf(inf));
}

}  // namespace
}  // namespace hostsim_test
