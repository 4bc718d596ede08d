// SPDX-License-Identifier: MIT
// The server's awaitables and how a tool call runs.
//
// A call of a modelling tool suspends its awaiter for real: the first step hands the job to the job line
// (job_line.h, which says who delivers the outcome when) and yields the future its outcome completes, or,
// for a quick call waited for awake, delivers the outcome at once without suspending. Other tools run on
// the awaiting thread at the first step and never suspend.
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

#include <chrono>
#include <functional>

namespace orvela::server {

namespace py = pybind11;

struct OfferedTool;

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

// The record of one call, for the calls run here and the job line alike: the milliseconds since `since`,
// the call's line in the dataset logger (a logger that fails loses the record, never the outcome) and an
// error as the record shows it ("Kind: text").
double elapsed_ms(std::chrono::steady_clock::time_point since);
void record_call(const OfferedTool& tool, const py::dict& args, py::object result, bool success, double ms,
                 py::object error);
py::object error_text(py::handle value);

// The time-out of a modelling tool's job, seconds: ORVELA_TOOL_TIMEOUT, default 120. Raises ValueError
// naming the variable when it is set to anything but a positive finite number.
double tool_timeout_seconds();

}  // namespace orvela::server
