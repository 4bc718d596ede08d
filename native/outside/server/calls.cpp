// SPDX-License-Identifier: MIT
// Running one tool call: the lookup, the argument mapping, the answer and the record of the call; a
// modelling tool's job goes down the job line (job_line.h).
#include "calls.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>

#include "answers.h"
#include "argument_check.h"
#include "catalogue.h"
#include "common/pycompat.h"
#include "job_line.h"
#include "tool_layer.h"
#include "tooling/py_errors.h"

namespace orvela::server {

namespace {

// Applies when ORVELA_TOOL_TIMEOUT is unset or empty; any other text must parse or
// tool_timeout_seconds() raises.
constexpr double kDefaultToolTimeout = 120.0;

using orvela::pytool::raise_python;

// Raises the exception that throw() was given: a class (with an optional value) or an instance.
[[noreturn]] void raise_given(const py::args& args) {
  if (args.size() == 0) raise_python(PyExc_TypeError, "throw expected at least 1 argument, got 0");
  py::handle typ = args[0];
  // An instance is raised under its own type, and further arguments are ignored. For a class, the
  // second argument becomes the value, and a third (the traceback of the old three-argument form)
  // is not used.
  if (PyExceptionInstance_Check(typ.ptr())) {
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(typ.ptr())), typ.ptr());
  } else if (PyExceptionClass_Check(typ.ptr())) {
    PyErr_SetObject(typ.ptr(), args.size() > 1 ? args[1].ptr() : Py_None);
  } else {
    raise_python(PyExc_TypeError, "exceptions must be classes or instances deriving from BaseException");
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

// A name that is not a string, or one that has no UTF-8 form, leaves `tool` null and so ends in
// the same ValueError as an unlisted name.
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
    // repr() escapes a lone surrogate, so the refusal can be built even for a name the cast above
    // rejected.
    std::string shown = py::isinstance<py::str>(name) ? py::repr(name).cast<std::string>() : pytool::py_type_name(name);
    raise_python(PyExc_ValueError, "Неизвестный инструмент: " + shorten_for_message(shown) + ".");
  }
  return *tool;
}

// None gives an empty dictionary. A real dict is shared with the caller, not copied, while another
// Mapping is converted into a new dict.
py::dict keyword_arguments(py::handle arguments) {
  if (arguments.is_none()) return py::dict();
  py::object mapping = py::module_::import("collections.abc").attr("Mapping");
  if (!py::isinstance(arguments, mapping)) {
    raise_python(PyExc_TypeError,
                "Аргументы инструмента должны быть словарём (объектом JSON), а не " + pytool::py_type_name(arguments) + ".");
  }
  return py::dict(py::reinterpret_borrow<py::object>(arguments));
}

// Runs a caller-thread tool at once.
py::object run_here(const OfferedTool& tool, const py::dict& args) {
  // Looked up by the function's own name, which can differ from the published one:
  // `analyze_drawing` runs `analyze_drawing_file`. A failure here comes before the clock starts
  // and leaves no record.
  py::object fn = py::module_::import(tool.module.c_str()).attr(tool.function.c_str());
  const auto t0 = std::chrono::steady_clock::now();
  py::object result;
  try {
    result = fn(**args);
  } catch (py::error_already_set& e) {
    record_call(tool, args, py::none(), false, elapsed_ms(t0), error_text(e.value()));
    throw;
  }
  // The record precedes the conversion, so a result that JSON cannot write is still logged as a
  // successful run although the awaiter gets the error.
  record_call(tool, args, result, true, elapsed_ms(t0), py::none());
  return tool_answer(tool, result);
}

}  // namespace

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

// A ValueError with the text "bad size" becomes "ValueError: bad size".
py::object error_text(py::handle value) {
  return py::str("{}: {}").format(py::type::handle_of(value).attr("__name__"), value);
}

py::object Pending::send(py::object value) {
  if (state_ == State::done) raise_python(PyExc_RuntimeError, "cannot reuse already awaited coroutine");
  if (state_ == State::fresh) {
    if (!value.is_none()) raise_python(PyExc_TypeError, "can't send non-None value to a just-started coroutine");
    // Marked done before the work runs: if start() throws, or steps this object again, the work
    // cannot start a second time.
    state_ = State::done;
    // Moved into a local so that the name and arguments it captured are released when this step
    // ends.
    auto start = std::move(start_);
    Started got = start();
    if (!got.suspends) stop_with(got.value);
    py::object outcome;
    bool ok = false;
    // A false return means that no outcome came in time, and the call goes on to suspend on the
    // future.
    if (got.awake && got.awake(ok, outcome)) {
      if (ok) stop_with(outcome);
      PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(outcome.ptr())), outcome.ptr());
      throw py::error_already_set();
    }
    // The state turns to waiting after the iterator exists; if __await__ raises, the object stays
    // done.
    inner_ = got.value.attr("__await__")();
    state_ = State::waiting;
  }
  try {
    // The first step falls through to here with None, which starts the future's iterator; what it
    // yields goes up to the event loop.
    return inner_.attr("send")(value);
  } catch (py::error_already_set&) {
    // StopIteration arrives here too: it carries the finished call's value, so rethrowing it is
    // how the awaiter receives the result.
    state_ = State::done;
    inner_ = py::object();
    throw;
  }
}

py::object Pending::throw_(py::args args) {
  // Before the first step this drops the work unrun. A done object also raises the given exception
  // here, not the RuntimeError of send().
  if (state_ != State::waiting) {
    state_ = State::done;
    start_ = nullptr;
    raise_given(args);
  }
  try {
    // The iterator may handle the exception and yield again; the state then stays waiting.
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
  // Nothing is looked up or checked until the first send(). The order matters: check_arguments
  // needs the tool's schema and a real dict, and a refusal from it comes before the tool has
  // touched anything.
  return py::cast(Pending([name, arguments]() -> Pending::Started {
    const OfferedTool& tool = lookup(name);
    py::dict args = keyword_arguments(arguments);
    check_arguments(tool.name, tool.schema, args);
    if (tool.runner == RunnerKind::host_worker) return start_on_worker(tool, args);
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
  // Rejects text with no number, trailing characters ("120s"), infinity, NaN, zero and negatives.
  // An overflowing "1e999" is read as infinity and is refused as well.
  if (end == raw || *end != '\0' || !std::isfinite(v) || v <= 0) {
    raise_python(PyExc_ValueError, "ORVELA_TOOL_TIMEOUT должно быть положительным числом секунд, а не '" +
                                      shorten_for_message(raw) + "'.");
  }
  return v;
}

}  // namespace orvela::server
