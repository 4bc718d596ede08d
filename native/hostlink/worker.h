// SPDX-License-Identifier: MIT
// KompasCOMWorker: the one thread through which every host call passes. Host objects belong to the
// apartment of the thread that obtained them, so all host work is handed to this thread as jobs.
//
// States (each entered by the function named):
//   created  -- constructor: no thread, nothing of the automation client touched
//   running  -- start(), from the first execute(): apartment opened, session constructed, jobs served
//   stopping -- shutdown(): stop marker queued behind every job already queued
//   ended    -- loop reaches the marker (or a job raised an exit request): session's application objects
//               dropped, collection run, apartment closed
//   dead     -- apartment or session construction failed: the thread ends without serving
// Invariants:
//   1. The thread is started at most once (_started is never reset).
//   2. Jobs run one at a time in queue order; the next starts after the previous outcome is set.
//   3. A job's outcome is set (or handed to its completion) only after a full garbage collection and
//      after every host reference the job dropped has been released on this thread, so the caller wakes
//      to a host with no stray refs.
//   4. The lock is held only around _started/_stopped and the thread start, never while waiting.
//   5. A job that meets a lost host (the host ended, or did not answer within the client's reply
//      deadline, ORVELA_HOST_REPLY_TIMEOUT) has HostConnectionLost as its outcome, whatever the job
//      returned or raised (its own error becomes the cause), and the session's api5/api7 are dropped;
//      the next job attaches to the host again or starts one. The loss is reported once: by the job
//      whose call met it, or, when the host went between jobs, by the next job's liveness read
//      (session_ensure_connected). Losses met before a job starts are not that job's.
//   6. A host that stops answering holds the thread no longer than the reply deadline, after which
//      the connection is dropped; the job's caller may have had its own time-out (TimeoutError) first.
//   7. A loss no caller received (its job's caller had timed out, or was no longer awaiting) is kept:
//      the next job is not run and has that same HostConnectionLost as its outcome; it is dropped once
//      a caller who still waits has received it, and the job after that runs (on a new connection).
//      So a caller never meets a new, empty host without having been told the old one was lost.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <pybind11/pybind11.h>

namespace orvela::hostlink {

namespace py = pybind11;

class KompasCOMWorker {
 public:
  KompasCOMWorker();
  void start();
  void shutdown();
  // Runs fn(session) on the worker; returns its value or raises its error; TimeoutError (with
  // host_wait_timeout_text) when no outcome arrives within `timeout` seconds (None, or one too long for
  // the clock, such as inf: wait without limit; a negative one or nan: do not wait). The job stays
  // queued then, and its caller counts as gone (invariant 7).
  py::object execute(py::object fn, py::object timeout);

  // The outcome of a submitted job: its value (exc_value empty), or its error.
  using Completion = std::function<void(py::object result, py::object exc_type, py::object exc_value, py::object exc_tb)>;
  // Queues fn(session) behind the jobs already queued and returns at once; `done` is called on the
  // worker's thread, with the GIL held, where execute() would set the outcome (invariant 3), so a caller that
  // waits on its own terms (an asyncio future) needs no thread of its own to wait with. An error `done`
  // raises is reported as unraisable. A job that met an exit request ends the worker without calling
  // `done`, as execute()'s caller gets no outcome then either. `released`, when given, runs after `done`,
  // once the thread has let go of the GIL (before it waits for the next job): a caller that waits without
  // the GIL for the outcome `done` kept learns there that it can take the GIL at once. It runs without
  // the GIL, so it must neither touch nor hold a Python object. `awaited`, when given, is asked on the
  // worker's thread with the GIL held, just before `done` (no Python code runs between the two), whether
  // anyone still waits for the outcome (false: the caller timed out or gave up, and a host loss in the
  // outcome is kept for the next job, invariant 7); without it the outcome counts as received.
  void submit(py::object fn, Completion done, std::function<void()> released = nullptr,
              std::function<bool()> awaited = nullptr);

  bool started() const;
  bool stopped() const;
  bool thread_alive() const;
  unsigned long thread_ident() const;

 private:
  struct Future;
  struct Job {
    py::object fn;
    std::shared_ptr<Future> future;  // execute()'s; empty for a submitted job
    Completion done;                 // submit()'s
    std::function<void()> released;  // submit()'s, run without the GIL after `done`
    std::function<bool()> awaited;   // submit()'s, whether the outcome still reaches a caller
  };
  void enqueue(Job job);
  struct Shared;

  std::shared_ptr<Shared> shared_;
  mutable std::mutex lock_;
  bool started_ = false;
  bool stopped_ = false;

  static void loop(std::shared_ptr<Shared> shared);
};

// The TimeoutError a caller gets when the worker's outcome did not come within its wait of `seconds`
// (host_wait_timeout_text); a time-out of its own, so callers may catch TimeoutError.
py::object host_wait_timeout_error(double seconds);

}  // namespace orvela::hostlink
