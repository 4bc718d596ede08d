// SPDX-License-Identifier: MIT
// The server's awaitables and how a tool call runs.
//
// A call of a modelling tool suspends its awaiter for real: the first step creates an asyncio future on
// the running loop, hands the job to kompas_worker (the session first, calls in the order they started,
// one at a time) and yields that future; the worker's completion of the job, on the worker's own thread,
// builds the answer, records the call with the dataset logger and completes the future through
// call_soon_threadsafe, so the record is there when the awaiter wakes. A quick call (a query) is waited
// for awake by that first step for a moment before it yields, and is then over without suspending. The
// time-out is a timer on the awaiter's loop, counted from the hand-over (set when the first step stops
// waiting). Cancelling the awaiter cancels only the future: a job not
// yet handed over is skipped; a job already on the worker runs to its end, and its outcome, arriving at a
// cancelled future or a closed loop, is dropped (it is still recorded). A worker object put in
// kompas_worker's place is waited on (its execute()) by the server's one job thread instead.
// Other tools run on the awaiting thread at the first step and never suspend.
//
// States of Pending (each entered by the function named):
//   fresh    -- constructor
//   waiting  -- send(None) of a suspending call: the future is created and its iterator is forwarded
//   done     -- the value or the error has been delivered, or throw()/close() ended it
// Invariants:
//   1. The work starts at most once: only the fresh -> waiting/done step runs it.
//   2. While waiting, send/throw/close go to the future's own iterator, exactly as `yield from` does.
//   3. A done awaitable never runs anything again; stepping it raises RuntimeError like a finished
//      coroutine.
#pragma once

#include <pybind11/pybind11.h>

#include <functional>

namespace orvela::server {

namespace py = pybind11;

class Pending {
 public:
  // What the first step found: the asyncio future to wait for, or the value itself. `awake`, when
  // given, first waits a little for the future's outcome without suspending: true with it (`ok` tells a
  // value from an error) when it came meanwhile, and the step then delivers it at once.
  struct Started {
    bool suspends;
    py::object value;
    std::function<bool(bool& ok, py::object& outcome)> awake = nullptr;
  };
  explicit Pending(std::function<Started()> start) : start_(std::move(start)) {}

  py::object send(py::object value);
  py::object throw_(py::args args);
  void close();

 private:
  enum class State { fresh, waiting, done };
  std::function<Started()> start_;
  State state_ = State::fresh;
  py::object inner_;
};

// Registers the awaitable type in the module.
void bind_pending(py::module_& m);

// The awaitable of one call of a published tool; errors (an unknown tool, arguments that are not a
// mapping, the tool's own) are raised when it is awaited.
py::object call_tool(py::object name, py::object arguments);

// An awaitable that delivers `value` at once.
py::object ready(py::object value);

// The time-out of a modelling tool's job, seconds: ORVELA_TOOL_TIMEOUT, default 120. Raises ValueError
// naming the variable when it is set to anything but a positive finite number.
double tool_timeout_seconds();

}  // namespace orvela::server
