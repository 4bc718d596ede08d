// SPDX-License-Identifier: MIT
// Coroutines written in C++ that Python awaits. The agent's asynchronous functions (the turn, the tool
// schemas, one tool call) are C++20 coroutines returning `Coroutine`; `to_python` wraps one in a Python
// object with send, throw, close and __await__, registered as a collections.abc.Coroutine, so that
// `await`, asyncio.run and asyncio's tasks drive it as they drive a coroutine of Python's own.
//
// Inside the body, `co_await awaited(x)` awaits the Python awaitable x exactly as `yield from
// x.__await__()` does: whatever the inner iterator yields (an asyncio future, a bare None) goes out to the
// driver unchanged, what the driver sends or throws goes in to the inner iterator, and its return value
// (StopIteration) or its error comes back as the value or the exception of the co_await. So a task's
// cancellation (throw(CancelledError)) reaches the awaitable the body is waiting for, which ends with it,
// and the error unwinds the body; close() closes that awaitable first and then destroys the body's frame.
//
// States of the Python object (each entered by the method named):
//   fresh     -- to_python: the body has not run; throw() raises its error and ends it, send() needs None
//   suspended -- send/throw/__next__: the body waits at a co_await with its inner iterator set
//   running   -- inside send/throw: a re-entrant call raises ValueError, as CPython's coroutines do
//   finished  -- the body returned (StopIteration with its value), raised, or close() ran
// Invariants:
//   1. The body's frame is resumed only on the thread that calls send/throw, with the GIL held.
//   2. While suspended, exactly one inner iterator is set; it is cleared before the body resumes.
//   3. The frame is destroyed exactly once: when the body ends, by close(), or when the object dies.
//   4. Nothing blocks here: waits that block belong to the body, which releases the GIL around them.
#pragma once

#include <pybind11/pybind11.h>

#include <coroutine>
#include <exception>
#include <optional>
#include <string>

namespace orvela::thinkwire {

namespace py = pybind11;

class Coroutine {
 public:
  struct promise_type {
    py::object awaiting;                          // the inner iterator while suspended at a co_await
    py::object delivered;                         // what it returned, for the co_await
    std::optional<py::error_already_set> raised;  // or what it raised
    py::object result;                            // the body's co_return value
    std::exception_ptr error;                     // the body's own error

    Coroutine get_return_object() { return Coroutine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_value(py::object value) { result = std::move(value); }
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Coroutine(Coroutine&& other) noexcept : handle_(other.handle_) { other.handle_ = {}; }
  Coroutine& operator=(Coroutine&&) = delete;
  ~Coroutine() {
    if (handle_) handle_.destroy();
  }
  // Hands the frame over to the caller (the Python object), which destroys it.
  Handle release() {
    Handle h = handle_;
    handle_ = {};
    return h;
  }

 private:
  explicit Coroutine(Handle h) : handle_(h) {}
  Handle handle_;
};

// The awaiter of one Python awaitable (`co_await awaited(x)` inside a Coroutine body): its iterator is
// taken when the co_await starts, so an object that cannot be awaited raises the TypeError of `await`
// there; the co_await gives what the iterator returned or raises what it raised.
class Awaited {
 public:
  explicit Awaited(py::object awaitable) : awaitable_(std::move(awaitable)) {}
  bool await_ready();
  void await_suspend(Coroutine::Handle h) {
    promise_ = &h.promise();
    promise_->awaiting = std::move(iterator_);
  }
  py::object await_resume();

 private:
  py::object awaitable_;
  py::object iterator_;
  Coroutine::promise_type* promise_ = nullptr;
};

inline Awaited awaited(py::object awaitable) { return Awaited(std::move(awaitable)); }

// The Python object that drives `body`; `qualname` is its __qualname__ (its __name__ the last part).
py::object to_python(Coroutine body, const std::string& qualname);

// Creates the Python type and registers it with collections.abc.Coroutine; called once at load.
void init_native_coroutine();

}  // namespace orvela::thinkwire
