// SPDX-License-Identifier: MIT
#include "geometry/kernel_guard.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <vector>

#include <Message_ProgressIndicator.hxx>
#include <OSD.hxx>

#include "core/kernel_budget.h"
#include "geometry/occ_guard.h"

namespace hostsim::geometry {

using Clock = std::chrono::steady_clock;

namespace {

// The kernel asks UserBreak() from whichever thread it runs its work on, so the answer is kept in an
// atomic; the progress it shows is of no use to the host.
class BudgetIndicator final : public Message_ProgressIndicator {
 public:
  BudgetIndicator(Clock::time_point deadline, std::atomic<bool>& stopped) : deadline_(deadline), stopped_(stopped) {}
  Standard_Boolean UserBreak() override {
    if (!stopped_.load(std::memory_order_relaxed) && Clock::now() >= deadline_) stopped_.store(true);
    return stopped_.load(std::memory_order_relaxed);
  }
  void Show(const Message_ProgressScope&, const Standard_Boolean) override {}

 private:
  Clock::time_point deadline_;
  std::atomic<bool>& stopped_;
};

thread_local KernelBudget::State* innermost = nullptr;

}  // namespace

struct KernelBudget::State {
  Clock::time_point deadline;
  std::atomic<bool> stopped{false};
  // Every range handed out points into its indicator, so each lives as long as the scope.
  std::vector<Handle(BudgetIndicator)> indicators;
};

void install_kernel_guard() {
  OSD::SetSignal(OSD_SignalMode_Set, /*theFloatingSignal=*/false);
  // The handlers leave by a jump, not by returning, so the signal the system blocked while its handler
  // ran would stay blocked, and the next such fault would end the host after all. Not blocked at all:
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) {
    struct sigaction sa {};
    if (::sigaction(sig, nullptr, &sa) != 0 || sa.sa_handler == SIG_DFL || sa.sa_handler == SIG_IGN) continue;
    sa.sa_flags |= SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
  }
}

bool run_guarded(const std::function<void()>& fn) {
  try {
    OCC_CATCH_SIGNALS
    fn();
    return true;
  } catch (const Standard_Failure&) {
    return false;
  }
}

KernelBudget::KernelBudget() : state_(new State), outer_(innermost) {
  // A budget of years is no budget; the bound keeps the deadline within the clock's range.
  const double seconds = std::min(kernel_budget(), 1e9);
  state_->deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  innermost = state_;
}

KernelBudget::~KernelBudget() {
  innermost = outer_;
  delete state_;
}

bool KernelBudget::exceeded() const { return state_->stopped.load() || Clock::now() >= state_->deadline; }

bool kernel_budget_exceeded() {
  return innermost && (innermost->stopped.load() || Clock::now() >= innermost->deadline);
}

Message_ProgressRange kernel_progress() {
  if (!innermost) return Message_ProgressRange();
  Handle(BudgetIndicator) indicator = new BudgetIndicator(innermost->deadline, innermost->stopped);
  innermost->indicators.push_back(indicator);
  return indicator->Start();
}

}  // namespace hostsim::geometry
