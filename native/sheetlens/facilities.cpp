// SPDX-License-Identifier: MIT
#include "sheetlens/facilities.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace orvela::sheetlens {
namespace {

// Indexed by the FacilityKind value, so a fifth kind needs a fifth slot. Static storage starts
// them all false, which means on.
std::atomic<bool> g_off[4];

struct Delay {
  std::mutex m;
  std::condition_variable changed;
  std::chrono::milliseconds value{0};
};

Delay& delay() {
  static Delay d;
  return d;
}

}  // namespace

bool facility_off(FacilityKind kind) {
  if (kind == FacilityKind::Contrast && g_off[int(FacilityKind::CropArrays)].load()) return true;
  return g_off[int(kind)].load();
}

void set_facility_off(FacilityKind kind, bool off) { g_off[int(kind)].store(off); }

void set_ocr_delay(std::chrono::milliseconds value) {
  Delay& d = delay();
  {
    // The value changes under the mutex, so a waiter cannot test the old value and then miss the
    // wake-up.
    std::lock_guard<std::mutex> lock(d.m);
    d.value = value;
  }
  d.changed.notify_all();
}

void wait_ocr_delay() {
  Delay& d = delay();
  std::unique_lock<std::mutex> lock(d.m);
  if (d.value.count() <= 0) return;
  // The deadline is fixed on entry: changing 500 ms to 200 does not shorten a running wait, while
  // 0 ends it.
  d.changed.wait_for(lock, d.value, [&] { return d.value.count() <= 0; });
}

void reset_facilities() {
  for (auto& off : g_off) off.store(false);
  set_ocr_delay(std::chrono::milliseconds(0));
}

}  // namespace orvela::sheetlens
