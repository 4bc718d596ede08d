// SPDX-License-Identifier: MIT
// The pause between two looks of a short busy wait (a reply, the next request, at most some hundred
// microseconds): a hint to the processor, not to the scheduler. A yield would hand this processor to any
// other runnable thread for the rest of its slice (3-4 ms), as the client's own picture threads are while
// the host draws the next view: the wait for a reply that came in microseconds then took milliseconds.
// A spin without the yield holds its processor for its short bound at most.
#pragma once

namespace orvela {

inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield" ::: "memory");
#endif
}

}  // namespace orvela
