// SPDX-License-Identifier: MIT
#include "lorebook/python_services.h"

#include <atomic>
#include <stdexcept>

namespace orvela::lorebook {
namespace {
// Borrowed pointer, never deleted here; atomic, so one thread may load it while another registers.
std::atomic<PythonServices*> registered{nullptr};
}

void set_python_services(PythonServices* services) { registered.store(services); }

PythonServices& python_services() {
  PythonServices* s = registered.load();
  // Still null if nothing was registered, so an early call throws instead of dereferencing null.
  if (!s) throw std::logic_error("the help index runs without its interpreter services");
  return *s;
}

}  // namespace orvela::lorebook
