// SPDX-License-Identifier: MIT
// Running one tool call: the lookup, the argument mapping, the worker job behind the job thread, the
// answer and the record of the call.
#include "calls.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cmath>
#include <cstdlib>
#include <string>

#include "answers.h"
#include "catalogue.h"
#include "common/pycompat.h"
#include "tool_layer.h"

namespace orvela::server {

namespace {

constexpr double kDefaultToolTimeout = 120.0;

[[noreturn]] void raise_value(PyObject* kind, const std::string& text) {
  PyErr_SetString(kind, text.c_str());
  throw py::error_already_set();
}

// Raises the exception that throw() was given: a class (with an optional value) or an instance.
[[noreturn]] void raise_given(const py::args& args) {
  if (args.size() == 0) raise_value(PyExc_TypeError, "throw expected at least 1 argument, got 0");
  py::handle typ = args[0];
  if (PyExceptionInstance_Check(typ.ptr())) {
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(typ.ptr())), typ.ptr());
  } else if (PyExceptionClass_Check(typ.ptr())) {
    PyErr_SetObject(typ.ptr(), args.size() > 1 ? args[1].ptr() : Py_None);
  } else {
    raise_value(PyExc_TypeError, "exceptions must be classes or instances deriving from BaseException");
  }
  throw py::error_already_set();
}

[[noreturn]] void stop_with(py::object value) {
  // StopIteration(value) built as an instance, so a tuple or an exception value arrives unchanged.
  py::object stop = py::reinterpret_steal<py::object>(PyObject_CallOneArg(PyExc_StopIteration, value.ptr()));
  if (!stop) throw py::error_already_set();
  PyErr_SetObject(PyExc_StopIteration, stop.ptr());
  throw py::error_already_set();
}

const OfferedTool& lookup(py::handle name) {
  const OfferedTool* tool = nullptr;
  if (py::isinstance<py::str>(name)) {
    try {
      tool = find_offered_tool(name.cast<std::string>());
    } catch (const py::cast_error&) {
      PyErr_Clear();  // a lone surrogate: no tool has such a name
    }
  }
  if (!tool) {
    std::string shown = py::isinstance<py::str>(name) ? py::repr(name).cast<std::string>() : pytool::py_type_name(name);
    raise_value(PyExc_ValueError, "Неизвестный инструмент: " + shorten_for_message(shown) + ".");
  }
  return *tool;
}

py::dict keyword_arguments(py::handle arguments) {
  if (arguments.is_none()) return py::dict();
  py::object mapping = py::module_::import("collections.abc").attr("Mapping");
  if (!py::isinstance(arguments, mapping)) {
    raise_value(PyExc_TypeError,
                "Аргументы инструмента должны быть словарём (объектом JSON), а не " + pytool::py_type_name(arguments) + ".");
  }
  return py::dict(py::reinterpret_borrow<py::object>(arguments));
}

double elapsed_ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// One line of the dataset logger per call. A logger that fails loses the record, never the call's
// outcome: the host may already have changed.
void record_call(const OfferedTool& tool, const py::dict& args, py::object result, bool success, double ms,
                 py::object error) {
  try {
    py::object logger = py::module_::import("orvela.trailkeep").attr("trajectory_logger");
    logger.attr("record_tool_call")(tool.name, args, result, success, ms, error);
  } catch (const py::error_already_set&) {
  }
}

py::object error_text(const py::error_already_set& e) {
  py::object value = e.value();
  return py::str("{}: {}").format(py::type::handle_of(value).attr("__name__"), value);
}

// Runs a caller-thread tool at once.
py::object run_here(const OfferedTool& tool, const py::dict& args) {
  py::object fn = py::module_::import(tool.module.c_str()).attr(tool.function.c_str());
  const auto t0 = std::chrono::steady_clock::now();
  py::object result;
  try {
    result = fn(**args);
  } catch (py::error_already_set& e) {
    record_call(tool, args, py::none(), false, elapsed_ms(t0), error_text(e));
    throw;
  }
  record_call(tool, args, result, true, elapsed_ms(t0), py::none());
  return tool_answer(tool, result);
}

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

// Queues a modelling tool's job for the worker and returns the future its outcome completes.
py::object start_on_worker(const OfferedTool& tool, const py::dict& args) {
  const double timeout = tool_timeout_seconds();
  py::object loop = py::module_::import("asyncio").attr("get_running_loop")();
  py::object future = loop.attr("create_future")();
  py::object fn = py::module_::import(tool.module.c_str()).attr(tool.function.c_str());
  py::object worker = py::module_::import("orvela.hostlink").attr("kompas_worker");
  py::object job = py::cpp_function([fn, args](py::object session) { return fn(session, **args); });
  py::object settle = py::cpp_function([](py::object fut, bool ok, py::object value) {
    if (py::cast<bool>(fut.attr("done")())) return;  // cancelled meanwhile
    fut.attr(ok ? "set_result" : "set_exception")(value);
  });
  const OfferedTool* t = &tool;  // the catalogue lives as long as the module
  py::object hand_over = py::cpp_function([t, args, job, worker, timeout, loop, future, settle]() {
    // A call cancelled before its job reached the worker never runs.
    if (py::cast<bool>(future.attr("cancelled")())) return;
    const auto t0 = std::chrono::steady_clock::now();
    bool ok = false;
    py::object value;
    try {
      py::object result = worker.attr("execute")(job, timeout);
      record_call(*t, args, result, true, elapsed_ms(t0), py::none());
      value = tool_answer(*t, result);
      ok = true;
    } catch (py::error_already_set& e) {
      if (!ok) record_call(*t, args, py::none(), false, elapsed_ms(t0), error_text(e));
      value = e.value();
      ok = false;
    }
    try {
      loop.attr("call_soon_threadsafe")(settle, future, ok, value);
    } catch (py::error_already_set&) {
      // The loop is closed: nobody waits for this outcome any more.
    }
  });
  job_thread().submit(hand_over);
  return future;
}

}  // namespace

py::object Pending::send(py::object value) {
  if (state_ == State::done) raise_value(PyExc_RuntimeError, "cannot reuse already awaited coroutine");
  if (state_ == State::fresh) {
    if (!value.is_none()) raise_value(PyExc_TypeError, "can't send non-None value to a just-started coroutine");
    state_ = State::done;
    auto start = std::move(start_);
    Started got = start();
    if (!got.suspends) stop_with(got.value);
    inner_ = got.value.attr("__await__")();
    state_ = State::waiting;
  }
  try {
    return inner_.attr("send")(value);
  } catch (py::error_already_set&) {
    state_ = State::done;
    inner_ = py::object();
    throw;
  }
}

py::object Pending::throw_(py::args args) {
  if (state_ != State::waiting) {
    state_ = State::done;
    start_ = nullptr;
    raise_given(args);
  }
  try {
    return inner_.attr("throw")(*args);
  } catch (py::error_already_set&) {
    state_ = State::done;
    inner_ = py::object();
    throw;
  }
}

void Pending::close() {
  if (state_ == State::waiting) inner_.attr("close")();
  state_ = State::done;
  start_ = nullptr;
  inner_ = py::object();
}

void bind_pending(py::module_& m) {
  py::class_<Pending>(m, "PendingCall", "Ожидаемый объект вызова сервера (await).")
      .def("send", &Pending::send, py::arg("value"))
      .def("throw", &Pending::throw_)
      .def("close", &Pending::close)
      .def("__next__", [](Pending& p) { return p.send(py::none()); })
      .def("__iter__", [](py::object self) { return self; })
      .def("__await__", [](py::object self) { return self; });
}

py::object call_tool(py::object name, py::object arguments) {
  return py::cast(Pending([name, arguments]() -> Pending::Started {
    const OfferedTool& tool = lookup(name);
    py::dict args = keyword_arguments(arguments);
    if (tool.runner == RunnerKind::host_worker) return {true, start_on_worker(tool, args)};
    return {false, run_here(tool, args)};
  }));
}

py::object ready(py::object value) {
  return py::cast(Pending([value]() { return Pending::Started{false, value}; }));
}

double tool_timeout_seconds() {
  const char* raw = std::getenv("ORVELA_TOOL_TIMEOUT");
  if (!raw || !*raw) return kDefaultToolTimeout;
  char* end = nullptr;
  const double v = std::strtod(raw, &end);
  if (end == raw || *end != '\0' || !std::isfinite(v) || v <= 0) {
    raise_value(PyExc_ValueError, "ORVELA_TOOL_TIMEOUT должно быть положительным числом секунд, а не '" +
                                      shorten_for_message(raw) + "'.");
  }
  return v;
}

}  // namespace orvela::server
