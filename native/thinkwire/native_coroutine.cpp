// SPDX-License-Identifier: MIT
// The Python face of a C++ coroutine: a small type written against the C API (send, throw, close,
// __next__, __await__ and the am_send slot that asyncio's tasks call), so that it lives in no module's
// namespace and behaves like CPython's own coroutine objects where callers can tell the difference.
#include "thinkwire/native_coroutine.h"

#include <string>

namespace orvela::thinkwire {

namespace {

enum class CoroState { Fresh, Suspended, Running, Finished };

struct CoroObject {
  PyObject_HEAD
  Coroutine::Handle frame;
  CoroState state;
  PyObject* name;
  PyObject* qualname;
};

PyTypeObject* g_type = nullptr;

CoroObject* as_coro(PyObject* o) { return reinterpret_cast<CoroObject*>(o); }

void destroy_frame(CoroObject* self) {
  if (self->frame) {
    Coroutine::Handle h = self->frame;
    self->frame = {};
    h.destroy();
  }
  self->state = CoroState::Finished;
}

// Sets the error that throw(typ[, val[, tb]]) names, as CPython's generators take it.
void raise_thrown(PyObject* args) {
  PyObject* typ = PyTuple_GET_ITEM(args, 0);
  PyObject* val = PyTuple_GET_SIZE(args) > 1 ? PyTuple_GET_ITEM(args, 1) : nullptr;
  PyObject* tb = PyTuple_GET_SIZE(args) > 2 ? PyTuple_GET_ITEM(args, 2) : nullptr;
  if (tb == Py_None) tb = nullptr;
  if (PyExceptionInstance_Check(typ)) {
    if (val && val != Py_None) {
      PyErr_SetString(PyExc_TypeError, "instance exception may not have a separate value");
      return;
    }
    Py_INCREF(typ);
    PyObject* cls = reinterpret_cast<PyObject*>(Py_TYPE(typ));
    Py_INCREF(cls);
    Py_XINCREF(tb);
    PyErr_Restore(cls, typ, tb);
  } else if (PyExceptionClass_Check(typ)) {
    Py_INCREF(typ);
    Py_XINCREF(val);
    Py_XINCREF(tb);
    PyErr_Restore(typ, val, tb);
  } else {
    PyErr_Format(PyExc_TypeError, "exceptions must be classes or instances deriving from BaseException, not %s",
                 Py_TYPE(typ)->tp_name);
  }
}

// One send (throw_args null) or throw into the inner iterator, as `yield from` forwards it.
PySendResult forward(PyObject* it, PyObject* value, PyObject* throw_args, PyObject** out) {
  if (!throw_args) return PyIter_Send(it, value, out);
  PyObject* method = PyObject_GetAttrString(it, "throw");
  if (!method) {
    // An iterator without throw(): the error goes into the body at its co_await.
    PyErr_Clear();
    raise_thrown(throw_args);
    return PYGEN_ERROR;
  }
  PyObject* r = PyObject_Call(method, throw_args, nullptr);
  Py_DECREF(method);
  if (r) {
    *out = r;
    return PYGEN_NEXT;
  }
  if (!PyErr_ExceptionMatches(PyExc_StopIteration)) return PYGEN_ERROR;
  py::error_already_set stop;
  py::object v = py::getattr(stop.value(), "value", py::none());
  *out = v.release().ptr();
  return PYGEN_RETURN;
}

// Hands the inner iterator's outcome to the co_await that waits for it.
void deliver(Coroutine::promise_type& p, PySendResult res, PyObject* r) {
  p.awaiting = py::object();
  if (res == PYGEN_RETURN) {
    p.delivered = py::reinterpret_steal<py::object>(r);
  } else {
    p.raised.emplace();  // fetches the error indicator
  }
}

// The body ended: its result as the return value, or its error set.
PySendResult finish(CoroObject* self, PyObject** out) {
  auto& p = self->frame.promise();
  py::object result = std::move(p.result);
  std::exception_ptr error = p.error;
  destroy_frame(self);
  if (!error) {
    *out = (result ? result : py::none()).release().ptr();
    return PYGEN_RETURN;
  }
  try {
    std::rethrow_exception(error);
  } catch (py::error_already_set& e) {
    if (e.matches(PyExc_StopIteration)) {
      // As PEP 479 has it: a StopIteration from the body would read as its return.
      py::object cause = e.value();
      PyErr_SetString(PyExc_RuntimeError, "coroutine raised StopIteration");
      py::error_already_set err;
      PyException_SetCause(err.value().ptr(), cause.release().ptr());
      err.restore();
    } else {
      e.restore();
    }
  } catch (py::builtin_exception& e) {
    e.set_error();
  } catch (std::exception& e) {
    PyErr_SetString(PyExc_RuntimeError, e.what());
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "unknown C++ error in a coroutine");
  }
  return PYGEN_ERROR;
}

// One step of the inner iterator the body waits for: true when it yielded (*out, the body stays
// suspended); otherwise its outcome went to the body, which has run on to its next co_await or its end.
bool advance(CoroObject* self, PyObject* value, PyObject* throw_args, PyObject** out) {
  auto& p = self->frame.promise();
  PyObject* r = nullptr;
  PySendResult res = forward(p.awaiting.ptr(), value, throw_args, &r);
  if (res == PYGEN_NEXT) {
    self->state = CoroState::Suspended;
    *out = r;
    return true;
  }
  deliver(p, res, r);
  self->frame.resume();
  return false;
}

PySendResult step(CoroObject* self, PyObject* value, PyObject* throw_args, PyObject** out) {
  *out = nullptr;
  switch (self->state) {
    case CoroState::Running:
      PyErr_SetString(PyExc_ValueError, "coroutine already executing");
      return PYGEN_ERROR;
    case CoroState::Finished:
      if (throw_args) raise_thrown(throw_args);
      else PyErr_SetString(PyExc_RuntimeError, "cannot reuse already awaited coroutine");
      return PYGEN_ERROR;
    case CoroState::Fresh:
      if (throw_args) {
        destroy_frame(self);
        raise_thrown(throw_args);
        return PYGEN_ERROR;
      }
      if (value != Py_None) {
        PyErr_SetString(PyExc_TypeError, "can't send non-None value to a just-started coroutine");
        return PYGEN_ERROR;
      }
      self->state = CoroState::Running;
      self->frame.resume();
      break;
    case CoroState::Suspended:
      self->state = CoroState::Running;
      if (advance(self, value, throw_args, out)) return PYGEN_NEXT;
      break;
  }
  for (;;) {
    if (self->frame.done()) return finish(self, out);
    // The body waits at a new co_await: its awaitable takes its first step at once.
    if (advance(self, Py_None, nullptr, out)) return PYGEN_NEXT;
  }
}

void set_stop_iteration(PyObject* value) {
  PyObject* exc = PyObject_CallOneArg(PyExc_StopIteration, value);
  Py_DECREF(value);
  if (!exc) return;
  PyErr_SetObject(PyExc_StopIteration, exc);
  Py_DECREF(exc);
}

// A step's outcome as a method returns it: the yielded value, or StopIteration carrying the result.
PyObject* as_call_result(PySendResult res, PyObject* out) {
  if (res == PYGEN_NEXT) return out;
  if (res == PYGEN_RETURN) set_stop_iteration(out);
  return nullptr;
}

PyObject* coro_send(PyObject* self, PyObject* value) {
  PyObject* out = nullptr;
  PySendResult res = step(as_coro(self), value, nullptr, &out);
  return as_call_result(res, out);
}

PyObject* coro_throw(PyObject* self, PyObject* args) {
  if (PyTuple_GET_SIZE(args) < 1 || PyTuple_GET_SIZE(args) > 3) {
    PyErr_Format(PyExc_TypeError, "throw expected at least 1 argument, got %zd", PyTuple_GET_SIZE(args));
    return nullptr;
  }
  PyObject* out = nullptr;
  PySendResult res = step(as_coro(self), Py_None, args, &out);
  return as_call_result(res, out);
}

PyObject* coro_close(PyObject* o, PyObject*) {
  CoroObject* self = as_coro(o);
  if (self->state == CoroState::Running) {
    PyErr_SetString(PyExc_ValueError, "coroutine already executing");
    return nullptr;
  }
  if (self->state == CoroState::Suspended) {
    self->state = CoroState::Running;
    py::object inner = std::move(self->frame.promise().awaiting);
    bool failed = false;
    if (PyObject_HasAttrString(inner.ptr(), "close")) {
      PyObject* r = PyObject_CallMethod(inner.ptr(), "close", nullptr);
      failed = r == nullptr;
      Py_XDECREF(r);
    }
    if (failed) {
      py::error_already_set err;  // held while the frame goes
      inner = py::object();
      destroy_frame(self);
      err.restore();
      return nullptr;
    }
    inner = py::object();
  }
  destroy_frame(self);
  Py_RETURN_NONE;
}

PyObject* coro_iternext(PyObject* self) { return coro_send(self, Py_None); }

PySendResult coro_am_send(PyObject* self, PyObject* value, PyObject** result) {
  return step(as_coro(self), value, nullptr, result);
}

PyObject* coro_await(PyObject* self) {
  Py_INCREF(self);
  return self;
}

void coro_dealloc(PyObject* o) {
  CoroObject* self = as_coro(o);
  {
    py::error_scope keep;  // dealloc may run while an error is being raised
    if (self->state == CoroState::Suspended) {
      PyObject* r = coro_close(o, nullptr);
      if (r) Py_DECREF(r);
      else PyErr_WriteUnraisable(o);
    }
    destroy_frame(self);
  }
  Py_XDECREF(self->name);
  Py_XDECREF(self->qualname);
  PyTypeObject* tp = Py_TYPE(o);
  tp->tp_free(o);
  Py_DECREF(tp);
}

PyObject* coro_repr(PyObject* o) {
  return PyUnicode_FromFormat("<native_coroutine object %U at %p>", as_coro(o)->qualname, o);
}

PyObject* get_name(PyObject* o, void*) { return Py_NewRef(as_coro(o)->name); }
PyObject* get_qualname(PyObject* o, void*) { return Py_NewRef(as_coro(o)->qualname); }
PyObject* get_running(PyObject* o, void*) { return PyBool_FromLong(as_coro(o)->state == CoroState::Running); }
PyObject* get_awaiting(PyObject* o, void*) {
  CoroObject* self = as_coro(o);
  if (self->state != CoroState::Suspended || !self->frame.promise().awaiting) Py_RETURN_NONE;
  return Py_NewRef(self->frame.promise().awaiting.ptr());
}

PyMethodDef g_methods[] = {
    {"send", coro_send, METH_O, "send(value) -> the next value the coroutine yields, or StopIteration."},
    {"throw", coro_throw, METH_VARARGS, "throw(exc) -> raises exc where the coroutine waits."},
    {"close", coro_close, METH_NOARGS, "close() -> closes the awaitable it waits for and ends the coroutine."},
    {nullptr, nullptr, 0, nullptr}};

PyGetSetDef g_getset[] = {
    {"__name__", get_name, nullptr, nullptr, nullptr},
    {"__qualname__", get_qualname, nullptr, nullptr, nullptr},
    {"cr_running", get_running, nullptr, nullptr, nullptr},
    {"cr_await", get_awaiting, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

}  // namespace

bool Awaited::await_ready() {
  PyTypeObject* tp = Py_TYPE(awaitable_.ptr());
  if (!tp->tp_as_async || !tp->tp_as_async->am_await) {
    throw py::type_error("'" + std::string(tp->tp_name) + "' object can't be awaited");
  }
  iterator_ = py::reinterpret_steal<py::object>(tp->tp_as_async->am_await(awaitable_.ptr()));
  if (!iterator_) throw py::error_already_set();
  if (!PyIter_Check(iterator_.ptr())) {
    throw py::type_error("__await__() returned non-iterator of type '" + std::string(Py_TYPE(iterator_.ptr())->tp_name) +
                         "'");
  }
  return false;
}

py::object Awaited::await_resume() {
  if (promise_->raised) {
    py::error_already_set e = std::move(*promise_->raised);
    promise_->raised.reset();
    throw e;
  }
  py::object v = std::move(promise_->delivered);
  return v ? v : py::none();
}

py::object to_python(Coroutine body, const std::string& qualname) {
  if (!g_type) throw std::logic_error("native coroutines used before init_native_coroutine()");
  PyObject* o = PyType_GenericAlloc(g_type, 0);
  if (!o) throw py::error_already_set();
  CoroObject* self = as_coro(o);
  self->frame = body.release();
  self->state = CoroState::Fresh;
  const size_t dot = qualname.rfind('.');
  self->qualname = py::str(qualname).release().ptr();
  self->name = py::str(dot == std::string::npos ? qualname : qualname.substr(dot + 1)).release().ptr();
  return py::reinterpret_steal<py::object>(o);
}

void init_native_coroutine() {
  if (g_type) return;
  PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(coro_dealloc)},
      {Py_tp_repr, reinterpret_cast<void*>(coro_repr)},
      {Py_tp_iternext, reinterpret_cast<void*>(coro_iternext)},
      {Py_tp_methods, g_methods},
      {Py_tp_getset, g_getset},
      {Py_am_await, reinterpret_cast<void*>(coro_await)},
      {Py_am_send, reinterpret_cast<void*>(coro_am_send)},
      {Py_tp_doc, const_cast<char*>("A coroutine of the agent written in C++.")},
      {0, nullptr}};
  PyType_Spec spec = {"orvela.thinkwire.native_coroutine", sizeof(CoroObject), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, slots};
  PyObject* t = PyType_FromSpec(&spec);
  if (!t) throw py::error_already_set();
  g_type = reinterpret_cast<PyTypeObject*>(t);  // kept for the life of the process
  py::module_::import("collections.abc").attr("Coroutine").attr("register")(py::handle(t));
}

}  // namespace orvela::thinkwire
