// SPDX-License-Identifier: MIT
// The stack bounds are read once per thread; a check is then one comparison of the current frame address.
#include "trailkeep/stack_room.h"

#include <cstddef>
#include <cstdint>
#include <pthread.h>

namespace orvela::trailkeep {

namespace {

constexpr uintptr_t kStackReserve = 128 * 1024;

uintptr_t stack_floor() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void* base = nullptr;
  size_t size = 0;
  const int rc = pthread_attr_getstack(&attr, &base, &size);
  pthread_attr_destroy(&attr);
  if (rc != 0 || size <= kStackReserve) return 0;
  return reinterpret_cast<uintptr_t>(base) + kStackReserve;  // stacks grow down towards `base`
}

}  // namespace

bool stack_is_low() {
  thread_local const uintptr_t floor = stack_floor();
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < floor;
}

}  // namespace orvela::trailkeep
