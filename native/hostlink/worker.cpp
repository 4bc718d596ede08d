// SPDX-License-Identifier: MIT
#include "hostlink/worker.h"

#include <chrono>
#include <thread>

#include "automation/client/client.h"
#include "hostlink/error_texts.h"
#include "hostlink/host_loss.h"
#include "tooling/py_errors.h"
#include "tooling/pytool.h"

namespace orvela::hostlink {

// A one-shot holder of a job's outcome.
struct KompasCOMWorker::Future {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  bool abandoned = false;              // its caller stopped waiting (timed out) before `done`
  py::object result;                   // set with the GIL held
  py::object exc_type, exc_value, exc_tb;
};

// What the thread and the worker object share; it outlives an abandoned thread.
struct KompasCOMWorker::Shared {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::optional<Job>> queue;  // nullopt is the stop marker
  bool alive = false;
  bool ended = false;
  unsigned long ident = 0;
};

KompasCOMWorker::KompasCOMWorker() : shared_(std::make_shared<Shared>()) {}

bool KompasCOMWorker::started() const {
  std::lock_guard<std::mutex> g(lock_);
  return started_;
}

bool KompasCOMWorker::stopped() const {
  std::lock_guard<std::mutex> g(lock_);
  return stopped_;
}

bool KompasCOMWorker::thread_alive() const {
  std::lock_guard<std::mutex> g(shared_->mu);
  return shared_->alive;
}

unsigned long KompasCOMWorker::thread_ident() const {
  std::lock_guard<std::mutex> g(shared_->mu);
  return shared_->ident;
}

void KompasCOMWorker::start() {
  std::lock_guard<std::mutex> g(lock_);
  if (started_ || stopped_) return;
  {
    std::lock_guard<std::mutex> s(shared_->mu);
    shared_->alive = true;
  }
  // Detached: a daemon thread that never holds the process back; `Shared` tells whether it ended.
  std::thread(&KompasCOMWorker::loop, shared_).detach();
  started_ = true;
}

void KompasCOMWorker::shutdown() {
  {
    std::lock_guard<std::mutex> g(lock_);
    if (!started_ || stopped_) return;
    stopped_ = true;
  }
  py::gil_scoped_release nogil;
  std::unique_lock<std::mutex> s(shared_->mu);
  shared_->queue.push_back(std::nullopt);
  shared_->cv.notify_all();
  shared_->cv.wait_for(s, std::chrono::seconds(5), [&] { return shared_->ended; });
}

namespace {

// The longest wait the steady clock is asked for (about 31 years); a longer one is a wait without limit,
// since adding it to the clock's time would overflow.
constexpr double kLongestWaitSeconds = 1e9;

}  // namespace

py::object host_wait_timeout_error(double seconds) {
  return py::reinterpret_borrow<py::object>(PyExc_TimeoutError)(host_wait_timeout_text(seconds));
}

py::object KompasCOMWorker::execute(py::object fn, py::object timeout) {
  // The time-out is read first, while this thread holds the GIL (and before a job is queued, so a bad
  // one runs nothing): taking the GIL again while holding the future's lock would deadlock with the
  // worker, which holds the GIL when it takes that lock to hand over the result.
  const double given = timeout.is_none() ? 0.0 : pytool::py_real(timeout);
  const bool forever = timeout.is_none() || given >= kLongestWaitSeconds;
  const double secs = given > 0 ? given : 0.0;  // a negative wait or nan: none
  auto fut = std::make_shared<Future>();
  enqueue(Job{std::move(fn), fut, nullptr, nullptr, nullptr});
  bool done;
  {
    py::gil_scoped_release nogil;
    std::unique_lock<std::mutex> f(fut->mu);
    if (forever) {
      fut->cv.wait(f, [&] { return fut->done; });
      done = true;
    } else {
      done = fut->cv.wait_for(f, std::chrono::duration<double>(secs), [&] { return fut->done; });
    }
    // Under the future's lock, as the worker hands the outcome over: it finds either the outcome
    // taken or the caller gone, never neither.
    if (!done) fut->abandoned = true;
  }
  if (!done) pytool::raise_error_object(host_wait_timeout_error(secs));
  std::lock_guard<std::mutex> f(fut->mu);
  if (fut->exc_value) {
    PyErr_Restore(fut->exc_type.inc_ref().ptr(), fut->exc_value.inc_ref().ptr(),
                  fut->exc_tb ? fut->exc_tb.inc_ref().ptr() : nullptr);
    throw py::error_already_set();
  }
  return fut->result;
}

void KompasCOMWorker::submit(py::object fn, Completion done, std::function<void()> released,
                             std::function<bool()> awaited) {
  enqueue(Job{std::move(fn), nullptr, std::move(done), std::move(released), std::move(awaited)});
}

void KompasCOMWorker::enqueue(Job job) {
  start();
  std::lock_guard<std::mutex> s(shared_->mu);
  shared_->queue.push_back(std::move(job));
  shared_->cv.notify_all();
}

namespace {

// When the job met a lost host, its outcome becomes HostConnectionLost whatever the job made of the
// failure (a tool that caught it and answered with an error, or with a result computed without the
// host), and the session lets go of the dead application objects so the next job attaches afresh.
void report_host_loss(py::object& session, py::object& result, py::object& exc_type, py::object& exc_value,
                      py::object& exc_tb) {
  auto losses = automation::take_host_losses();
  if (losses.empty()) return;
  try {
    session.attr("api5") = py::none();
    session.attr("api7") = py::none();
  } catch (py::error_already_set& e) {
    e.discard_as_unraisable("KompasCOM-STA-Worker host loss");
  }
  if (exc_value && is_host_loss(exc_value)) return;
  try {
    raise_host_loss(losses, exc_value);
  } catch (py::error_already_set& e) {
    result = py::object();
    exc_type = e.type();
    exc_value = e.value();
    exc_tb = e.trace();
  }
}

}  // namespace

void KompasCOMWorker::loop(std::shared_ptr<Shared> shared) {
  auto finish = [&] {
    std::lock_guard<std::mutex> s(shared->mu);
    shared->alive = false;
    shared->ended = true;
    shared->cv.notify_all();
  };
  // One Python thread state for the thread's whole life, so Python keeps seeing it by its name; the
  // GIL is let go only around the blocking waits.
  py::gil_scoped_acquire gil;
  py::object session;
  py::object gc;
  try {
    py::object threading = py::module_::import("threading");
    py::object me = threading.attr("current_thread")();
    me.attr("name") = "KompasCOM-STA-Worker";
    {
      std::lock_guard<std::mutex> s(shared->mu);
      shared->ident = me.attr("ident").cast<unsigned long>();
    }
    gc = py::module_::import("gc");
    automation::co_initialize();
    session = py::module_::import("orvela.hostlink").attr("KompasSession")();
  } catch (py::error_already_set& e) {
    // The worker is dead: reported like an uncaught error of a thread; it serves nothing.
    e.discard_as_unraisable("KompasCOM-STA-Worker start");
    finish();
    return;
  }

  auto collect_and_release = [&] {
    gc.attr("collect")();
    py::gil_scoped_release nogil;
    automation::flush_releases();
  };

  std::function<void()> released;  // the last job's, run once the GIL is let go
  // A host loss whose job's caller was gone (invariant 7): the outcome of the jobs that follow, not
  // run, until a caller who waits has it.
  py::object kept_type, kept_value, kept_tb;
  for (;;) {
    std::optional<Job> entry;
    {
      py::gil_scoped_release nogil;
      if (released) {
        released();
        released = nullptr;
      }
      std::unique_lock<std::mutex> s(shared->mu);
      shared->cv.wait(s, [&] { return !shared->queue.empty(); });
      entry = std::move(shared->queue.front());
      shared->queue.pop_front();
    }
    if (!entry) break;
    Job job = std::move(*entry);
    entry.reset();
    bool exit_requested = false;
    // Only what this job meets is its to report.
    automation::take_host_losses();
    py::object result, exc_type, exc_value, exc_tb;
    try {
      if (kept_value) {
        exc_type = kept_type;
        exc_value = kept_value;
        exc_tb = kept_tb;
      } else {
        result = job.fn(session);
      }
    } catch (py::error_already_set& e) {
      if (pytool::ordinary_error(e)) {
        exc_type = e.type();
        exc_value = e.value();
        exc_tb = e.trace();
      } else {
        // An exit or interrupt request ends the worker; its caller gets the time-out error.
        exit_requested = true;
      }
    }
    if (!exit_requested) {
      job.fn = py::object();
      collect_and_release();
      report_host_loss(session, result, exc_type, exc_value, exc_tb);
      const bool lost = exc_value && is_host_loss(exc_value);
      bool received = true;
      if (lost) {
        kept_type = exc_type;
        kept_value = exc_value;
        kept_tb = exc_tb;
      }
      if (job.done) {
        if (lost && job.awaited) {
          try {
            received = job.awaited();
          } catch (py::error_already_set& e) {
            e.discard_as_unraisable("KompasCOM-STA-Worker completion");
          }
        }
        try {
          job.done(std::move(result), std::move(exc_type), std::move(exc_value), std::move(exc_tb));
        } catch (py::error_already_set& e) {
          e.discard_as_unraisable("KompasCOM-STA-Worker completion");
        } catch (const std::exception& e) {
          PyErr_SetString(PyExc_RuntimeError, e.what());
          PyErr_WriteUnraisable(nullptr);
        }
        released = std::move(job.released);
      } else {
        std::lock_guard<std::mutex> f(job.future->mu);
        received = !job.future->abandoned;
        job.future->result = std::move(result);
        job.future->exc_type = std::move(exc_type);
        job.future->exc_value = std::move(exc_value);
        job.future->exc_tb = std::move(exc_tb);
        job.future->done = true;
        job.future->cv.notify_all();
      }
      if (lost && received) kept_type = kept_value = kept_tb = py::object();
    }
    job = Job{};
    if (exit_requested) break;
  }

  kept_type = kept_value = kept_tb = py::object();
  try {
    session.attr("api5") = py::none();
    session.attr("api7") = py::none();
  } catch (py::error_already_set& e) {
    e.discard_as_unraisable("KompasCOM-STA-Worker release");
  }
  session = py::object();
  gc.attr("collect")();
  gc = py::object();
  {
    py::gil_scoped_release nogil;
    automation::flush_releases();
    automation::co_uninitialize();
  }
  finish();
}

}  // namespace orvela::hostlink
