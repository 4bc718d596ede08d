// SPDX-License-Identifier: MIT
// The chat-completions client as Python sees it: `client.chat.completions.create(**kwargs)` sends the
// keyword arguments as the JSON body (written by CPython's json, so 10 and 10.0 and the key order stay
// as the caller gave them) and answers with attribute objects over the decoded reply, in the shape the
// OpenAI SDK answers with (`resp.choices[0].message.tool_calls[0].function.arguments`). The HTTP part is
// chat_http.h; the GIL is free while a request waits, so the panel's window and other threads run.
// The texts of the conversation's messages and of the tools are kept between requests (kept_texts.h).
// A failed request raises with the status and the endpoint's own message, and never with the key: an
// endpoint may quote the key it refused, so the key is blotted out of every text this client raises.
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/pycompat.h"
#include "thinkwire/chat_http.h"
#include "thinkwire/kept_texts.h"
#include "thinkwire/services.h"
#include "tooling/py_errors.h"

namespace orvela::thinkwire {

namespace {

// The fields the SDK's reply objects declare: absent from a reply, they read as None (a message without
// tool calls has `tool_calls` None), while any other missing name is an AttributeError.
const std::unordered_set<std::string>& declared_fields() {
  static const std::unordered_set<std::string> fields = {
      "id",       "object",        "created",  "model",     "choices",   "usage",      "system_fingerprint",
      "index",    "message",       "finish_reason", "logprobs", "role",   "content",    "tool_calls",
      "function_call", "refusal",  "type",     "function",  "name",      "arguments",  "audio",
      "reasoning_content", "service_tier", "prompt_tokens", "completion_tokens", "total_tokens"};
  return fields;
}

// One object of a decoded reply (the completion, a choice, a message, a tool call, a function).
struct ChatRecord {
  py::dict data;
};

py::object wrap_value(py::handle value);

py::object wrap_list(py::handle list) {
  py::list out;
  for (py::handle item : list) out.append(wrap_value(item));
  return out;
}

py::object wrap_value(py::handle value) {
  if (py::isinstance<py::dict>(value)) return py::cast(ChatRecord{py::reinterpret_borrow<py::dict>(value)});
  if (py::isinstance<py::list>(value)) return wrap_list(value);
  return py::reinterpret_borrow<py::object>(value);
}

struct ChatCore {
  std::unique_ptr<ChatHttp> http;
  std::string base_url;
  std::string api_key;
  // Touched with the GIL held.
  py::object encoder;         // json.JSONEncoder(ensure_ascii=False, allow_nan=False): what json.dumps makes
  py::object encode_text;     // json.encoder.encode_basestring: how that encoder writes a text
  KeptTexts kept;
  bool first_request = true;
  size_t last_body_size = 0;

  ChatCore() = default;
  ChatCore(const ChatCore&) = delete;
  ChatCore& operator=(const ChatCore&) = delete;
  // The client's Python objects end with the GIL held.
  ~ChatCore() { leave_behind(kept); }
};

// The JSON text of `value`, as the encoder writes it. Texts, None, booleans, whole numbers and finite
// floats are written the way the encoder itself writes them, without its Python entry.
std::string encode(ChatCore& core, py::handle value) {
  PyObject* v = value.ptr();
  if (v == Py_None) return "null";
  if (v == Py_True) return "true";
  if (v == Py_False) return "false";
  py::object text;
  if (PyUnicode_Check(v)) {
    text = core.encode_text(value);
  } else if (PyLong_CheckExact(v) || (PyFloat_CheckExact(v) && std::isfinite(PyFloat_AS_DOUBLE(v)))) {
    text = py::reinterpret_steal<py::object>(PyObject_Repr(v));
    if (!text) throw py::error_already_set();
  } else {
    text = core.encoder.attr("encode")(value);
  }
  return text.cast<std::string>();
}

// The request body: json.dumps(kwargs) exactly (", " and ": " between items), with the texts of the
// conversation's messages and of the tools reused while they have not changed.
std::string request_body(ChatCore& core, const py::kwargs& kwargs) {
  if (!core.encoder) {
    py::module_ json = py::module_::import("json");
    core.encoder = json.attr("JSONEncoder")(py::arg("ensure_ascii") = false, py::arg("allow_nan") = false);
    core.encode_text = py::module_::import("json.encoder").attr("encode_basestring");
  }
  if (core.first_request) {
    core.first_request = false;
    core.kept = take_left_behind();
  }
  // Room for a body as long as the last one: the body grows item by item to the tool list's 100 KB.
  std::string body;
  body.reserve(core.last_body_size + 4096);
  body += '{';
  bool first = true;
  for (auto [key, value] : kwargs) {
    if (!first) body += ", ";
    first = false;
    body += encode(core, key);
    body += ": ";
    if (PyList_CheckExact(value.ptr()) && PyUnicode_Check(key.ptr())) {
      const std::string name = py::str(key).cast<std::string>();
      if (name == "messages" || name == "tools") {
        append_list(value.ptr(), name == "messages" ? core.kept.messages : core.kept.tools, body,
                    [&core](py::handle item) { return encode(core, item); });
        continue;
      }
    }
    body += encode(core, value);
  }
  body += '}';
  core.last_body_size = body.size();
  return body;
}

// `text` with every occurrence of the key replaced. Short placeholder words ("EMPTY") are no secret
// and would blot out ordinary words.
std::string without_key(std::string text, const std::string& key) {
  if (key.size() < 6) return text;
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
    text.replace(at, key.size(), "***");
    at += 3;
  }
  return text;
}

[[noreturn]] void raise_chat(PyObject* kind, const ChatCore& core, const std::string& message) {
  orvela::pytool::raise_python(kind, without_key(message, core.api_key));
}

// A reply body as text; bytes that are not UTF-8 show as U+FFFD.
py::str body_text(const std::string& body) {
  PyObject* text = PyUnicode_DecodeUTF8(body.data(), static_cast<Py_ssize_t>(body.size()), "replace");
  if (!text) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

// The endpoint's own explanation in a reply body: OpenAI's {"error": {"message": ...}}, the bare
// {"error": "..."} of some local servers, {"message"} or FastAPI's {"detail"}; otherwise the start of
// the body itself.
std::string endpoint_message(const py::object& decoded, const std::string& body) {
  auto text_of = [](py::handle v) -> std::string {
    if (py::isinstance<py::str>(v)) return v.cast<std::string>();
    return py::str(v).cast<std::string>();
  };
  if (decoded && py::isinstance<py::dict>(decoded)) {
    py::dict d = py::reinterpret_borrow<py::dict>(decoded);
    if (d.contains("error") && !d["error"].is_none()) {
      py::object error = d["error"];
      if (py::isinstance<py::dict>(error)) {
        py::dict e = py::reinterpret_borrow<py::dict>(error);
        if (e.contains("message") && !e["message"].is_none()) return shorten_for_message(text_of(e["message"]), 1000);
      }
      return shorten_for_message(text_of(error), 1000);
    }
    for (const char* key : {"message", "detail"}) {
      if (d.contains(key) && !d[key].is_none()) return shorten_for_message(text_of(d[key]), 1000);
    }
  }
  return shorten_for_message(body_text(body.substr(0, 4000)).cast<std::string>(), 1000);
}

// The body decoded as JSON, none when it is not JSON.
py::object decode_json(const std::string& body) {
  try {
    return py::module_::import("json").attr("loads")(body_text(body));
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_ValueError)) throw;
    return py::object();
  }
}

unsigned long main_thread_ident() {
  static const unsigned long ident =
      py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
  return ident;
}

py::object create_completion(ChatCore& core, py::args args, py::kwargs kwargs) {
  if (!args.empty()) throw py::type_error("create() принимает только именованные аргументы (model=..., messages=...).");
  const std::string body = request_body(core, kwargs);
  // On the main thread a request may wait for minutes (a vision model over a picture): Ctrl-C must
  // end it there and then, so Python's signal handlers are run while it waits. Under asyncio.run the
  // handler does not raise but cancels the running task, which the blocked loop would only see after
  // the reply; so a task that has been asked to cancel ends the request too, with CancelledError.
  std::function<bool()> interrupted;
  if (PyThread_get_thread_ident() == main_thread_ident()) {
    py::object asyncio = py::module_::import("asyncio");
    py::object task = py::none();
    if (!asyncio.attr("_get_running_loop")().is_none()) task = asyncio.attr("current_task")();
    interrupted = [task, cancelled = py::object(asyncio.attr("CancelledError"))] {
      const PyGILState_STATE state = PyGILState_Ensure();
      bool stop = PyErr_CheckSignals() != 0;  // the handler's exception stays set for the caller
      if (!stop && !task.is_none()) {
        PyObject* asked = PyObject_CallMethod(task.ptr(), "cancelling", nullptr);
        stop = asked && PyLong_AsLong(asked) > 0;
        Py_XDECREF(asked);
        PyErr_Clear();
        if (stop) PyErr_SetNone(cancelled.ptr());
      }
      PyGILState_Release(state);
      return stop;
    };
  }
  HttpReply reply;
  try {
    py::gil_scoped_release unlocked;
    reply = core.http->post(body, interrupted);
  } catch (const HttpFailure& f) {
    if (f.kind == HttpFailureKind::Aborted && PyErr_Occurred()) throw py::error_already_set();
    PyObject* kind = f.kind == HttpFailureKind::Timeout   ? PyExc_TimeoutError
                     : f.kind == HttpFailureKind::Connect ? PyExc_ConnectionError
                                                          : PyExc_RuntimeError;
    raise_chat(kind, core, f.what());
  }
  const py::object decoded = decode_json(reply.body);
  const std::string where = " (" + core.http->url() + ")";
  if (reply.status < 200 || reply.status > 299) {
    raise_chat(PyExc_RuntimeError, core,
               "Сервер модели ответил HTTP " + std::to_string(reply.status) + where + ": " +
                   endpoint_message(decoded, reply.body));
  }
  if (!decoded || !py::isinstance<py::dict>(decoded)) {
    raise_chat(PyExc_RuntimeError, core,
               "Сервер модели прислал не объект JSON (HTTP " + std::to_string(reply.status) + ")" + where + ": " +
                   endpoint_message(py::object(), reply.body));
  }
  py::dict d = py::reinterpret_borrow<py::dict>(decoded);
  const bool has_choices = d.contains("choices") && py::isinstance<py::list>(d["choices"]) && py::len(d["choices"]) > 0;
  if (!has_choices) {
    // OpenRouter answers an upstream failure with status 200 and an error object instead of choices.
    std::string message = "Сервер модели ответил без вариантов ответа (choices пуст или отсутствует), HTTP " +
                          std::to_string(reply.status) + where;
    if (d.contains("error")) message += ": " + endpoint_message(decoded, reply.body);
    raise_chat(PyExc_RuntimeError, core, message);
  }
  return py::cast(ChatRecord{d});
}

struct Completions {
  std::shared_ptr<ChatCore> core;
};
struct Chat {
  std::shared_ptr<ChatCore> core;
};
struct ChatClient {
  std::shared_ptr<ChatCore> core;
};

// The classes live in a module object of their own, so that the agent module's list of names stays the
// one its users read.
void register_classes() {
  static bool done = false;
  if (done) return;
  py::module_ scope = py::reinterpret_steal<py::module_>(PyModule_New("orvela.thinkwire.chat"));
  if (!scope) throw py::error_already_set();

  py::class_<ChatRecord>(scope, "ChatRecord")
      .def("__getattr__",
           [](const ChatRecord& r, const std::string& name) -> py::object {
             if (r.data.contains(name)) {
               // A tool call's arguments are given as they came: JSON text as the SDK gives it, or the
               // object itself from an endpoint that sends one, for the step loop to take as it is.
               if (name == "arguments") return r.data[py::str(name)];
               return wrap_value(r.data[py::str(name)]);
             }
             if (declared_fields().count(name)) return py::none();
             throw py::attribute_error("'ChatRecord' object has no attribute '" + name + "'");
           })
      .def("model_dump", [](const ChatRecord& r) { return py::module_::import("copy").attr("deepcopy")(r.data); })
      .def("__repr__", [](const ChatRecord& r) { return "ChatRecord(" + py::repr(r.data).cast<std::string>() + ")"; });
  py::class_<Completions>(scope, "Completions")
      .def("create", [](const Completions& c, py::args args, py::kwargs kwargs) {
        return create_completion(*c.core, std::move(args), std::move(kwargs));
      });
  py::class_<Chat>(scope, "Chat").def_property_readonly("completions", [](const Chat& c) { return Completions{c.core}; });
  py::class_<ChatClient>(scope, "ChatClient")
      .def_property_readonly("chat", [](const ChatClient& c) { return Chat{c.core}; })
      .def_property_readonly("base_url", [](const ChatClient& c) { return c.core->base_url; })
      .def_property_readonly("api_key", [](const ChatClient& c) { return c.core->api_key; })
      .def_property_readonly("timeout",
                             [](const ChatClient& c) { return c.core->http->settings().total_timeout_ms / 1000.0; })
      .def_property_readonly(
          "connect_timeout", [](const ChatClient& c) { return c.core->http->settings().connect_timeout_ms / 1000.0; })
      .def("__repr__", [](const ChatClient& c) {
        // The key stays out of the repr: a client printed into a log must not carry it.
        return "ChatClient(base_url=" + py_str_repr(c.core->base_url) + ")";
      });
  // The module holds the only references to the classes: it lives as long as the process.
  scope.release();
  done = true;
}

std::string text_argument(py::handle value, const char* name) {
  if (value.is_none()) return "";
  if (!py::isinstance<py::str>(value)) {
    throw py::type_error(std::string(name) + " должен быть строкой, а не " +
                         py::str(value.get_type().attr("__name__")).cast<std::string>());
  }
  return value.cast<std::string>();
}

}  // namespace

py::object make_chat_client(py::object base_url, py::object api_key) {
  register_classes();
  auto core = std::make_shared<ChatCore>();
  core->base_url = text_argument(base_url, "base_url");
  core->api_key = text_argument(api_key, "api_key");
  try {
    core->http = std::make_unique<ChatHttp>(core->base_url, core->api_key, chat_http_settings_from_env());
  } catch (const std::invalid_argument& e) {
    throw py::value_error(without_key(e.what(), core->api_key));
  }
  return py::cast(ChatClient{core});
}

}  // namespace orvela::thinkwire
