// SPDX-License-Identifier: MIT
#include "geometry/kernel_guard.h"

#include <csignal>

#include <OSD.hxx>

#include "geometry/occ_guard.h"

namespace hostsim::geometry {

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

}  // namespace hostsim::geometry
