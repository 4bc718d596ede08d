// SPDX-License-Identifier: MIT
// Test control: lets a test make the host's next operation fail or be refused, hide a member, or slow a
// call, so the failure paths of the modules run against the real host. It is off unless the host was
// started with ORVELA_HOST_TEST_CONTROL=1. A test sends {"op": "ctl", "args": [request]} on any
// connection (the object id is not used); the requests are maps:
//
//   {"action": "fail", "member": M, "hr": H, "text": T}
//       the next call of member M, on any object, fails with the COM error H (default E_FAIL) and the
//       text T (default: Windows' text for H). Several fails of one member apply to that many calls.
//   {"action": "refuse", "member": M, "code": C, "description": D, "api": 5 | 7}
//       the next call of M does not run: it answers false (empty for a member that answers an object)
//       and leaves the error C in the host's error state as a refused operation does, with the
//       description D (default: the host's text for C). "api" 7 sets only the API7 error object
//       (KompasError), 5 only the API5 result code (ksReturnResult); without "api" both.
//   {"action": "hide", "member": M, "iface": I}
//       M is missing (the object has no such member, "has" answers false) on every object, or, with
//       "iface", only on objects that offer the interface named I, until unhidden.
//   {"action": "unhide", "member": M, "iface": I}
//       undoes the hide of M given with the same "iface" (or none).
//   {"action": "slow", "member": M, "ms": N}
//       every call of M first waits N milliseconds, holding the host as a long operation does (the other
//       connections wait too); N 0 ends it.
//   {"action": "stat", "name": "feature_builds" | "kernel_seconds" | "requests"}
//       answers a counter of the host since it started: the number of feature builds (a regeneration
//       of n features counts n; model/build_stats.h), the seconds they took, or the requests it has
//       answered on all its connections (this one included), so a test can count round trips.
//   {"action": "bench_extrusion", "width": W, "height": H, "depth": D, "repeat": N}
//       the host's kernel benchmark (model/kernel_bench.h): builds N times (default 20), each in a part of
//       its own outside every document, a W x H rectangle sketch (default 100 x 60) and its base
//       extrusion D deep (default 20), and answers [median seconds, least seconds, volume mm³].
//   {"action": "bench_mesh", "repeat": N}
//       the host's meshing benchmark (render/mesh_bench.h): triangulates N times (default 5) a fresh copy
//       of the active part's body with the picture renderer's tolerances, and answers [median seconds,
//       least seconds, faces of the body, triangles]; the active document must be a part with a body.
//   {"action": "picture_facets", "from": "kernel" | "own"}
//       pictures are drawn from facets of OpenCASCADE's mesher, as they once were, or (the default, and
//       after "reset") from the renderer's own (render/face_mesh.h), so a test can compare the two.
//   {"action": "bench_loft", "polygons": [[[x, y, z], ...], ...]}
//       the baseline of the loft benchmark (geometry/loft.h): lofts the closed polygons, in order, with the
//       host's loft flags straight in the kernel, takes one volume and one optimal box, and answers
//       [seconds, volume mm³].
//   {"action": "libraries"}
//       answers the application libraries loaded into the host: [path, name, menu command text] each.
//   {"action": "library_command", "index": N}
//       picks the menu command of loaded library N: its LIBRARYENTRY runs on the request thread.
//   {"action": "pid"}     answers the host's process id.
//   {"action": "reset"}   ends every fail, refuse, hide and slow.
//
// A "call" is a property read or write or a method invocation that reaches the member; a "has" query
// and a property read of a method (answered "method") are not calls. Member and interface names are
// compared without regard to letter case. Every request but "pid", "stat" and the benchmarks answers
// empty; a malformed one fails with E_INVALIDARG; with test control off every request fails with
// E_ACCESSDENIED.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "common/value.h"
#include "core/error_state.h"

namespace hostsim {
class Host;
}

namespace hostsim::server {

class HostObject;

class TestControl {
 public:
  explicit TestControl(bool enabled) : enabled_(enabled) {}
  bool enabled() const { return enabled_; }

  // Carries out one request (see above) in `host`. Throws ComFailure.
  orvela::Value handle(const nlohmann::json& request, Host& host);

  // Whether the member `folded` is hidden on `obj`.
  bool hidden(const std::string& folded, const HostObject& obj) const;
  // Whether any member is hidden now (every reply then says so: a client must not answer for a member
  // by what it knew of its kind).
  bool hiding() const { return !hidden_.empty(); }
  // Counts one answered request (the "requests" counter).
  void count_request() { ++requests_; }

  struct Refusal {
    int code = 0;
    std::optional<std::string> description;
    ErrorSide side = ErrorSide::Both;
  };
  // Called when a call of the member `folded` is about to run: waits for "slow", throws the ComFailure
  // of a "fail", and answers the "refuse" the call must give instead of running, if any.
  std::optional<Refusal> before_call(const std::string& folded);

 private:
  struct Failure {
    int32_t hr;
    std::string text;
  };

  bool enabled_;
  std::map<std::string, std::deque<Failure>> fails_;
  std::map<std::string, std::deque<Refusal>> refusals_;
  std::set<std::pair<std::string, std::string>> hidden_;  // (member, interface or "")
  std::map<std::string, int64_t> slow_ms_;
  uint64_t requests_ = 0;
};

}  // namespace hostsim::server
