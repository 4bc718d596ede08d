// SPDX-License-Identifier: MIT
// The job line: how a modelling call goes through the COM worker. See job_line.h for a call's states and
// who delivers its outcome in each.
#include "job_line.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "answers.h"
#include "hostlink/worker.h"

namespace orvela::server {

namespace {

// The one thread that hands modelling jobs to the worker, in the order the calls started, and waits for
// each: the worker runs jobs one at a time anyway, and two pipelined calls (a part, then its box) must
// reach it in their order. Made on first use, a daemon, so it never holds the process at exit.
//
// A daemon thread must not be inside Python when the interpreter is torn down: a thread that gets the
// GIL back after finalization (returning from the socket write of call_soon_threadsafe, say) runs on
// freed objects. So the thread counts the jobs handed to it, and an exit handler waits (at most
// kExitWaitSeconds) until it is idle again, blocked in its queue's wait outside the interpreter.
constexpr double kExitWaitSeconds = 10.0;

class JobThread {
 public:
  JobThread() : queue_(py::module_::import("queue").attr("SimpleQueue")()) {
    py::object target = py::cpp_function([this]() { serve(); });
    py::module_::import("threading")
        .attr("Thread")(py::arg("target") = target, py::arg("name") = "orvela-server-jobs", py::arg("daemon") = true)
        .attr("start")();
    py::module_::import("atexit").attr("register")(py::cpp_function([this]() { wait_idle(); }));
  }

  void submit(py::object item) {
    {
      std::lock_guard lock(mu_);
      ++pending_;
    }
    queue_.attr("put")(item);
  }

 private:
  void serve() {
    for (;;) {
      py::object item = queue_.attr("get")();
      try {
        item();
      } catch (py::error_already_set&) {
        // The item reports its own outcome; nothing may end this thread.
      }
      item = py::object();
      {
        std::lock_guard lock(mu_);
        --pending_;
      }
      idle_.notify_all();
    }
  }

  void wait_idle() {
    py::gil_scoped_release unlocked;
    std::unique_lock lock(mu_);
    idle_.wait_for(lock, std::chrono::duration<double>(kExitWaitSeconds), [this] { return pending_ == 0; });
  }

  py::object queue_;
  std::mutex mu_;
  std::condition_variable idle_;
  int pending_ = 0;
};

JobThread& job_thread() {
  static JobThread* thread = new JobThread();  // left alive at exit: its thread outlives the statics
  return *thread;
}

// A finished call's outcome as its awaiter gets it: the call is recorded with the dataset logger and
// answered, or, when the tool (or its answer) failed, recorded as failed and its error passed on. `ok`
// tells which.
py::object outcome(const OfferedTool& tool, const py::dict& args, std::chrono::steady_clock::time_point t0,
                   py::object result, py::object error, bool& ok) {
  ok = false;
  if (!error) {
    try {
      record_call(tool, args, result, true, elapsed_ms(t0), py::none());
      py::object answer = tool_answer(tool, result);
      ok = true;
      return answer;
    } catch (py::error_already_set& e) {
      error = e.value();
    }
  }
  record_call(tool, args, py::none(), false, elapsed_ms(t0), error_text(error));
  return error;
}

// Completes `future` on its own loop, from any thread; `before` (when given) runs there first. An
// outcome arriving at a cancelled future or a closed loop is dropped.
void settle_on_loop(const py::object& loop, const py::object& future, bool ok, py::object value,
                    std::function<void()> before = nullptr) {
  py::object settle = py::cpp_function([future, ok, value, before = std::move(before)]() {
    if (before) before();
    if (py::cast<bool>(future.attr("done")())) return;  // cancelled meanwhile
    future.attr(ok ? "set_result" : "set_exception")(value);
  });
  try {
    loop.attr("call_soon_threadsafe")(settle);
  } catch (py::error_already_set&) {
    // The loop is closed: nobody waits for this outcome any more.
  }
}

// A modelling call given to the worker object itself: its job is queued on the worker directly, and the
// job's completion, on the worker's thread, delivers the outcome, so no thread of ours stands between
// the awaiter and the worker. The time-out is a timer on the call's loop. As through the job thread, one
// call is with the worker at a time and the others wait in the order they started; a call's time-out
// runs from the moment it is handed over, so a call waiting behind a slow one has its whole time; a call
// cancelled before it is handed over never runs.
//
// States of a WorkerCall (touched only with the GIL held: by its loop, the worker's completion and its
// timer, in whatever order they come):
//   waiting  -- start_on_worker: at the end of the line's queue (handed over at once when no call is
//               with the worker)
//   handed   -- hand_over: the line's current call, its timer set (or on its way to its loop), its
//               job queued on the worker
//   settled  -- the completion delivered the outcome, or the timer fired first (TimeoutError, recorded
//               as a failed call); whichever comes second finds the call settled and does nothing; the
//               line's next waiting call is handed over
// Invariants:
//   1. The line's current call is claimed before anything that can let another thread in (any Python
//      call), so two calls are never handed over out of their order.
//   2. The timer holds its call only weakly, so a call and its timer never keep each other alive.
//
// A cheap call (a query) is over within a millisecond, while a loop asleep in its selector takes about a
// tenth of that to be woken through call_soon_threadsafe on a virtual machine, and asyncio's steps to
// resume the awaiter as much again. So the first step of a call handed over at once by its own loop
// looks for the outcome without the GIL and without sleeping, for at most kWaitAwakeFor (never past the
// time-out), before it yields the future; the gate decides who delivers. The completion claims the call
// while the step is still looking (spinning -> claimed) and leaves the outcome with it; the worker says
// `ready` once it has let go of the GIL, so the step takes the GIL without waiting for it and delivers
// the outcome itself, the future never yielded. A step that gives up first (spinning -> idle) yields the
// future, which the completion completes through call_soon_threadsafe as before. The loop runs nothing
// else meanwhile, two milliseconds at most.
constexpr std::chrono::microseconds kWaitAwakeFor{2000};

struct WaitGate {
  enum : int { idle, spinning, claimed };
  std::atomic<int> state{idle};
  std::atomic<bool> ready{false};  // set by the worker, without the GIL, once a claimed outcome may be taken
};

struct WorkerCall {
  const OfferedTool* tool;
  py::dict args;
  py::object worker;  // the KompasCOMWorker the call was made for
  py::object job;
  py::object loop, future;
  double timeout;
  std::chrono::steady_clock::time_point t0{};
  py::object timer{};
  bool settled = false;
  bool awake_wanted = false;          // while its first step hands it over: it waits awake if that works
  std::shared_ptr<WaitGate> gate{};  // while its first step waits awake; touched without the GIL only by the gate
  bool claimed_ok = false;           // the claimed outcome, for that step
  py::object claimed_value{};
};

struct WorkerLine {
  std::shared_ptr<WorkerCall> current;  // the call with the worker, until it settles
  std::deque<std::shared_ptr<WorkerCall>> waiting;
};

WorkerLine& worker_line() {
  static WorkerLine* line = new WorkerLine();  // left alive at exit, as the worker is
  return *line;
}

void hand_over(const std::shared_ptr<WorkerCall>& call);

void hand_over_next() {
  WorkerLine& line = worker_line();
  line.current.reset();
  while (!line.waiting.empty()) {
    line.current = std::move(line.waiting.front());
    line.waiting.pop_front();
    std::shared_ptr<WorkerCall> next = line.current;
    try {
      if (!py::cast<bool>(next->future.attr("cancelled")())) return hand_over(next);
    } catch (py::error_already_set& e) {
      // A call that could not be handed over fails with that error; the line goes on.
      next->settled = true;
      settle_on_loop(next->loop, next->future, false, e.value());
    }
    if (line.current == next) line.current.reset();
  }
}

void time_out(const std::shared_ptr<WorkerCall>& call) {
  call->timer = py::object();
  if (call->settled) return;
  call->settled = true;
  py::object error = hostlink::host_wait_timeout_error(call->timeout);
  bool ok;
  py::object value = outcome(*call->tool, call->args, call->t0, py::object(), error, ok);
  settle_on_loop(call->loop, call->future, ok, value);
  if (worker_line().current == call) hand_over_next();
}

// The call's time-out timer, `after` seconds from now (its whole time-out when it starts at the hand-over).
void start_timer(const std::shared_ptr<WorkerCall>& call, double after) {
  if (call->settled) return;
  std::weak_ptr<WorkerCall> weak = call;
  call->timer = call->loop.attr("call_later")(std::max(0.0, after), py::cpp_function([weak]() {
    if (auto c = weak.lock()) time_out(c);
  }));
}

void cancel_timer(WorkerCall& call) {
  if (call.timer) call.timer.attr("cancel")();
  call.timer = py::object();
}

void complete(const std::shared_ptr<WorkerCall>& call, py::object result, py::object error) {
  if (call->settled) return;  // timed out: the outcome is dropped
  call->settled = true;
  bool ok;
  py::object value = outcome(*call->tool, call->args, call->t0, std::move(result), std::move(error), ok);
  int spinning = WaitGate::spinning;
  if (call->gate && call->gate->state.compare_exchange_strong(spinning, WaitGate::claimed)) {
    call->claimed_ok = ok;
    call->claimed_value = std::move(value);
  } else {
    // The timer belongs to the loop's thread: it is cancelled there, just before the future is completed.
    settle_on_loop(call->loop, call->future, ok, value, [call] { cancel_timer(*call); });
  }
  if (worker_line().current == call) hand_over_next();
}

// The first step's wait for a call just handed over (see kWaitAwakeFor): true with the outcome when the
// completion claimed it.
bool wait_awake(const std::shared_ptr<WorkerCall>& call, bool& ok, py::object& outcome) {
  WaitGate& gate = *call->gate;
  const auto limit = std::min<std::chrono::steady_clock::duration>(
      kWaitAwakeFor, std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(call->timeout)));
  const auto until = std::chrono::steady_clock::now() + limit;
  bool claimed = false;
  {
    py::gil_scoped_release nogil;
    for (;;) {
      if (gate.ready.load(std::memory_order_acquire)) {
        claimed = true;
        break;
      }
      if (std::chrono::steady_clock::now() >= until) {
        int spinning = WaitGate::spinning;
        if (gate.state.compare_exchange_strong(spinning, WaitGate::idle)) break;
        // Claimed just now: `ready` follows as soon as the worker lets go of the GIL.
      }
      sched_yield();
    }
  }
  if (!claimed) {
    // The time-out still counts from the hand-over.
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - call->t0).count();
    start_timer(call, call->timeout - spent);
    return false;
  }
  ok = call->claimed_ok;
  outcome = std::move(call->claimed_value);
  return true;
}

void hand_over(const std::shared_ptr<WorkerCall>& call) {
  worker_line().current = call;
  try {
    call->t0 = std::chrono::steady_clock::now();
    // The timer first, so that an outcome arriving at once finds it to cancel.
    py::object running = py::module_::import("asyncio").attr("_get_running_loop")();
    const bool own_loop = running.is(call->loop);
    if (own_loop && call->awake_wanted) {
      // Its timer is set only if the first step stops waiting for it: a loop keeps a cancelled timer
      // until it is due (or a hundred have gathered), and the worker's collection after every job walks
      // each of them.
      call->gate = std::make_shared<WaitGate>();
      call->gate->state.store(WaitGate::spinning);
    } else if (own_loop) {
      start_timer(call, call->timeout);
    } else {
      try {
        call->loop.attr("call_soon_threadsafe")(py::cpp_function([call]() { start_timer(call, call->timeout); }));
      } catch (py::error_already_set&) {
        // The loop is closed: nobody waits for this call, and the job's completion moves the line on.
      }
    }
    std::function<void()> released;
    if (call->gate) {
      released = [gate = call->gate] {
        if (gate->state.load() == WaitGate::claimed) gate->ready.store(true, std::memory_order_release);
      };
    }
    call->worker.cast<hostlink::KompasCOMWorker&>().submit(
        call->job,
        [call](py::object result, py::object, py::object exc_value, py::object) {
          complete(call, std::move(result), std::move(exc_value));
        },
        std::move(released),
        // A call that timed out, was cancelled or lost its loop receives nothing: a host loss in its
        // outcome is then kept by the worker for the next call. `settled` is read last: no Python code
        // runs between it and the completion, so the time-out timer cannot settle the call in between.
        [call] {
          return !py::cast<bool>(call->future.attr("cancelled")()) &&
                 !py::cast<bool>(call->loop.attr("is_closed")()) && !call->settled;
        });
  } catch (...) {
    if (worker_line().current == call) worker_line().current.reset();
    throw;
  }
}

// Queues a modelling tool's job for the worker: the future its outcome completes, with the wait awake
// when the call was handed over at once.
}  // namespace

Pending::Started start_on_worker(const OfferedTool& tool, const py::dict& args) {
  const double timeout = tool_timeout_seconds();
  py::object loop = py::module_::import("asyncio").attr("get_running_loop")();
  py::object future = loop.attr("create_future")();
  py::object fn = py::module_::import(tool.module.c_str()).attr(tool.function.c_str());
  py::object worker = py::module_::import("orvela.hostlink").attr("kompas_worker");
  py::object job = py::cpp_function([fn, args](py::object session) { return fn(session, **args); });
  if (py::isinstance<hostlink::KompasCOMWorker>(worker)) {
    auto call = std::make_shared<WorkerCall>(WorkerCall{&tool, args, worker, job, loop, future, timeout});
    WorkerLine& line = worker_line();
    // A call whose loop has closed is awaited by nobody, and its timer will never fire: the line does
    // not wait for it (its job, already queued on the worker, still runs before the next).
    std::shared_ptr<WorkerCall> current = line.current;
    if (current && py::cast<bool>(current->loop.attr("is_closed")()) && line.current == current) line.current.reset();
    // Only a call handed over by this very step can be waited for awake by it: one handed over later
    // (by the completion or the time-out of the call before it) is awaited through its future.
    call->awake_wanted = true;
    line.waiting.push_back(call);
    if (!line.current) hand_over_next();
    call->awake_wanted = false;
    Pending::Started started{true, future};
    // A call whose hand-over failed is settled already, through its future.
    if (call->gate && !call->settled) {
      started.awake = [call](bool& ok, py::object& outcome) { return wait_awake(call, ok, outcome); };
    }
    return started;
  }
  // Another worker object in its place: the job thread waits on its execute().
  const OfferedTool* t = &tool;  // the catalogue lives as long as the module
  py::object hand_over_job = py::cpp_function([t, args, job, worker, timeout, loop, future]() {
    // A call cancelled before its job reached the worker never runs.
    if (py::cast<bool>(future.attr("cancelled")())) return;
    const auto t0 = std::chrono::steady_clock::now();
    py::object result, error;
    try {
      result = worker.attr("execute")(job, timeout);
    } catch (py::error_already_set& e) {
      error = e.value();
    }
    bool ok;
    py::object value = outcome(*t, args, t0, result, error, ok);
    settle_on_loop(loop, future, ok, value);
  });
  job_thread().submit(hand_over_job);
  return {true, future};
}

}  // namespace orvela::server
