// SPDX-License-Identifier: MIT
// Counters of the work the host's modelling does, for test control and benchmarks: how many feature
// builds ran and how long they took. A build is one feature turned from the state before it into its
// own checkpoint (a regeneration of n features counts n), so a test can see that adding a feature
// does not rebuild the history before it.
#pragma once

#include <cstdint>

namespace hostsim::model {

struct BuildStats {
  uint64_t feature_builds = 0;
  double kernel_seconds = 0.0;  // wall time spent in feature builds
};

// The host's counters (one host, one thread).
BuildStats& build_stats();

}  // namespace hostsim::model
