// SPDX-License-Identifier: MIT
// The host's kernel guard in this build: with the kernel's handlers installed, a fault raised inside a
// guarded block comes back as a failure of that block, again and again, and a block that does not fault
// runs as it is; a kernel operation's budget stops the kernel's loops once it is spent, and only in its
// own scope.
#include <cmath>
#include <csignal>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include <Standard_Failure.hxx>
#include <Message_ProgressScope.hxx>
#include <Standard_NumericError.hxx>

#include "core/kernel_budget.h"
#include "geometry/kernel_guard.h"
#include "geometry/occ_guard.h"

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

// A kernel loop as the kernel's algorithms run theirs: steps while its scope says more, which ends
// only when the range is told to stop (a budget that is never enforced would hang the test).
void spin_until_stopped(const Message_ProgressRange& range) {
  Message_ProgressScope steps(range, "spin", 100);
  while (steps.More()) steps.UserBreak();
}

class KernelBudgetTest : public ::testing::Test {
 protected:
  void TearDown() override { hostsim::set_kernel_budget(hostsim::kDefaultKernelBudget); }
};

TEST_F(KernelBudgetTest, ASpentBudgetStopsTheKernelAndTellsTheScope) {
  hostsim::set_kernel_budget(0.05);
  hostsim::geometry::KernelBudget budget;
  EXPECT_FALSE(hostsim::geometry::kernel_budget_exceeded());
  spin_until_stopped(hostsim::geometry::kernel_progress());
  EXPECT_TRUE(budget.exceeded());
  EXPECT_TRUE(hostsim::geometry::kernel_budget_exceeded());
  // Every later range of the spent scope stops at once.
  EXPECT_TRUE(hostsim::geometry::kernel_progress().UserBreak());
}

TEST_F(KernelBudgetTest, ScopesNestEachWithItsOwnBudgetAndNoneOutsideThem) {
  EXPECT_FALSE(hostsim::geometry::kernel_progress().UserBreak());
  EXPECT_FALSE(hostsim::geometry::kernel_budget_exceeded());
  hostsim::set_kernel_budget(3600);
  hostsim::geometry::KernelBudget outer;
  {
    hostsim::set_kernel_budget(0.05);
    hostsim::geometry::KernelBudget inner;
    spin_until_stopped(hostsim::geometry::kernel_progress());
    EXPECT_TRUE(inner.exceeded());
  }
  EXPECT_FALSE(outer.exceeded());
  EXPECT_FALSE(hostsim::geometry::kernel_budget_exceeded());
  EXPECT_FALSE(hostsim::geometry::kernel_progress().UserBreak());
}

TEST(KernelBudgetSetting, OnlyAPlainPositiveNumberIsABudget) {
  const struct {
    const char* text;
    double seconds;
  } cases[] = {
      {"30", 30}, {"2.5", 2.5}, {"1e-3", 0.001}, {"600", 600},
      {"", 30}, {"0", 30}, {"-1", 30}, {"inf", 30}, {"nan", 30}, {"1e999", 30}, {"0x10", 30}, {"ten", 30},
      {" 5", 30}, {"5s", 30},
  };
  for (const auto& c : cases) EXPECT_EQ(hostsim::parse_kernel_budget(c.text), c.seconds) << '"' << c.text << '"';
}

}  // namespace
}  // namespace hostsim_test
