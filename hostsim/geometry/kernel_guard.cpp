// SPDX-License-Identifier: MIT
#include "geometry/kernel_guard.h"

#include <OSD.hxx>

#include "geometry/occ_guard.h"

namespace hostsim::geometry {

void install_kernel_guard() { OSD::SetSignal(OSD_SignalMode_Set, /*theFloatingSignal=*/false); }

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
