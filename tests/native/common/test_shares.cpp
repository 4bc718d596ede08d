// SPDX-License-Identifier: MIT
#include "common/shares.h"

#include <atomic>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(Shares, EveryShareRunsOnceBeforeTheCallReturns) {
  for (int count : {1, 2, 8}) {
    std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
    orvela::run_shares(count, [&](int k) { runs[static_cast<size_t>(k)]++; });
    for (const auto& r : runs) EXPECT_EQ(r.load(), 1) << count;
  }
}

// The caller's share failing used to leave the other threads joinable, which ends the process.
TEST(Shares, TheCallersFailureWaitsForTheOthers) {
  std::atomic<int> finished{0};
  EXPECT_THROW(orvela::run_shares(4,
                                  [&](int k) {
                                    if (k == 0) throw std::runtime_error("share 0");
                                    finished++;
                                  }),
               std::runtime_error);
  EXPECT_EQ(finished.load(), 3);
}

}  // namespace
