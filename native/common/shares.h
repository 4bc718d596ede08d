// SPDX-License-Identifier: MIT
// Independent shares of one piece of work run side by side: share 0 on the calling thread, the others on
// threads of their own, and the call returns once every share has ended. A std::thread still joinable
// when it is destroyed ends the whole process, which is what a thread that could not be started (a busy
// machine's limit) or an exception of the caller's own share used to do: here the threads are joined on
// every way out, and a share whose thread could not be started is run on the calling thread instead.
#pragma once

#include <system_error>
#include <thread>
#include <vector>

namespace orvela {

template <class Work>
void run_shares(int count, const Work& work) {
  std::vector<std::jthread> others;
  std::vector<int> left_over;
  for (int k = 1; k < count; ++k) {
    try {
      others.emplace_back(work, k);
    } catch (const std::system_error&) {
      left_over.push_back(k);
    }
  }
  work(0);
  for (int k : left_over) work(k);
}

}  // namespace orvela
