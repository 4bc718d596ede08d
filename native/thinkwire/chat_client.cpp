// SPDX-License-Identifier: MIT
// The chat-completions client as Python sees it: `client.chat.completions.create(**kwargs)` sends the
// keyword arguments as the JSON body (written by CPython's json, so 10 and 10.0 and the key order stay
// as the caller gave them) and answers with attribute objects over the decoded reply, in the shape the
// OpenAI SDK answers with (`resp.choices[0].message.tool_calls[0].function.arguments`). The HTTP part is
// chat_http.h; the GIL is free while a request waits, so the panel's window and other threads run.
// A failed request raises with the status and the endpoint's own message, and never with the key: an
// endpoint may quote the key it refused, so the key is blotted out of every text this client raises.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/pycompat.h"
#include "thinkwire/chat_http.h"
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

// The JSON texts of the items of the last `messages` and `tools` values. A turn sends the same tool list
// and the same conversation, one step longer, with every request, and encoding them (the tool list's
// Russian descriptions, the guide in the system message) is most of a request's own cost. An item's text
// is reused only while nothing in the item can have changed since the text was made:
//   - every dictionary in it is watched (PyDict_Watch), and any change to any watched dictionary, ours
//     or another client's, counts in `dict_changes`; a text made before the last such change is stale;
//   - lists cannot be watched: the item pointers of every list in it are kept, and compared;
//   - leaves are texts, numbers, booleans and None, which cannot change.
// The item holds every container it names, so none can be freed and its address taken by another
// object. Anything else in an item (a tuple, a subclass, a key that is no text) leaves that item to be
// encoded anew at every request, as does an interpreter without dictionary watchers (before 3.12, or
// with all of its watchers taken). Walking the item's objects instead would touch each of a tool list's
// thousands of objects at every request; the kept pointers are C++ vectors, so the worker's garbage
// collection after each tool job has no copy of them to walk.
struct KeptList {
  PyObject* list;                // held by EncodedItem::held
  std::vector<PyObject*> items;  // as they were when the text was made
};

struct EncodedItem {
  bool kept = false;
  std::uint64_t changes = 0;       // dict_changes when the text was made
  std::vector<py::object> held;    // the item and every container in it
  std::vector<KeptList> lists;
  std::string text;
};

struct KeptTexts {
  std::vector<EncodedItem> messages, tools;
};

// The texts the last client to end had kept, for the next client's first request: the panel makes an
// agent, and so a client, for every turn, and a turn's first request would otherwise write the whole
// tool list anew (items are reused only where they are the same JSON, as within one client). Touched
// with the GIL held; left alive at exit.
KeptTexts* left_behind = nullptr;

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
  // The client's Python objects end with the GIL held. The texts replaced are let go only once
  // `left_behind` holds the new ones, since letting go of an object may run Python code.
  ~ChatCore() {
    if (kept.messages.empty() && kept.tools.empty()) return;
    std::unique_ptr<KeptTexts> older(left_behind);
    left_behind = new KeptTexts(std::move(kept));
  }
};

// Changes to watched dictionaries so far; counted with the GIL held, by the watcher's callback. A
// dictionary's end is no change: a kept item holds every dictionary in it, so the one that ends is in
// no kept item any more.
std::uint64_t dict_changes = 0;

#if PY_VERSION_HEX >= 0x030C0000
int count_dict_change(PyDict_WatchEvent event, PyObject*, PyObject*, PyObject*) {
  if (event != PyDict_EVENT_DEALLOCATED) ++dict_changes;
  return 0;
}

// The watcher of the kept items' dictionaries, made on first use; -1 when the interpreter has none free.
int dict_watcher() {
  static const int id = [] {
    const int got = PyDict_AddWatcher(count_dict_change);
    if (got < 0) PyErr_Clear();
    return got;
  }();
  return id;
}
#else
int dict_watcher() { return -1; }
#endif

bool json_leaf(PyObject* v) {
  return v == Py_None || PyBool_Check(v) || PyLong_CheckExact(v) || PyFloat_CheckExact(v) || PyUnicode_CheckExact(v);
}

// Records what `v` holds into `item` (watching its dictionaries, keeping its lists' items); false when
// something in it is not a plain JSON value, or when it contains itself (`path`: the containers being
// recorded) or is nested deeper than any message or tool is: json's own encoder then decides.
constexpr size_t kMaxKeptDepth = 64;

bool record_item(PyObject* v, int watcher, EncodedItem& item, std::vector<PyObject*>& path) {
  const bool dict = PyDict_CheckExact(v);
  if (!dict && !PyList_CheckExact(v)) return json_leaf(v);
  if (path.size() >= kMaxKeptDepth || std::find(path.begin(), path.end(), v) != path.end()) return false;
  path.push_back(v);
  item.held.push_back(py::reinterpret_borrow<py::object>(v));
  bool plain = true;
  if (dict) {
#if PY_VERSION_HEX >= 0x030C0000
    if (PyDict_Watch(watcher, v) < 0) {
      PyErr_Clear();
      plain = false;
    }
#endif
    PyObject *key, *value;
    Py_ssize_t pos = 0;
    while (plain && PyDict_Next(v, &pos, &key, &value)) {
      plain = PyUnicode_CheckExact(key) && record_item(value, watcher, item, path);
    }
  } else {
    PyObject** items = PySequence_Fast_ITEMS(v);
    const Py_ssize_t n = PyList_GET_SIZE(v);
    item.lists.push_back(KeptList{v, std::vector<PyObject*>(items, items + n)});
    for (Py_ssize_t i = 0; plain && i < n; ++i) plain = record_item(items[i], watcher, item, path);
  }
  path.pop_back();
  return plain;
}

// Whether `kept` still holds what it held when its text was made.
bool as_made(const EncodedItem& kept) {
  if (!kept.kept || kept.changes != dict_changes) return false;
  for (const KeptList& l : kept.lists) {
    const size_t n = static_cast<size_t>(PyList_GET_SIZE(l.list));
    if (n != l.items.size() ||
        (n && std::memcmp(PySequence_Fast_ITEMS(l.list), l.items.data(), n * sizeof(PyObject*)) != 0)) {
      return false;
    }
  }
  return true;
}

bool unchanged(const EncodedItem& kept, PyObject* item) {
  return kept.kept && kept.held.front().ptr() == item && as_made(kept);
}

// Whether two plain JSON values (as record_item accepts them) have the same JSON text: the same types,
// keys in the same order, equal texts and numbers (a float to the bit, so 0.0 and -0.0 differ as their
// texts do). No Python code runs here.
bool same_json(PyObject* a, PyObject* b) {
  if (a == b) return true;
  if (Py_TYPE(a) != Py_TYPE(b)) return false;
  if (PyUnicode_CheckExact(a)) return PyUnicode_Compare(a, b) == 0;
  if (PyLong_CheckExact(a)) return PyObject_RichCompareBool(a, b, Py_EQ) == 1;
  if (PyFloat_CheckExact(a)) {
    const double x = PyFloat_AS_DOUBLE(a), y = PyFloat_AS_DOUBLE(b);
    return std::memcmp(&x, &y, sizeof x) == 0;
  }
  if (PyList_CheckExact(a)) {
    const Py_ssize_t n = PyList_GET_SIZE(a);
    if (n != PyList_GET_SIZE(b)) return false;
    for (Py_ssize_t i = 0; i < n; ++i) {
      if (!same_json(PyList_GET_ITEM(a, i), PyList_GET_ITEM(b, i))) return false;
    }
    return true;
  }
  if (PyDict_CheckExact(a)) {
    if (PyDict_GET_SIZE(a) != PyDict_GET_SIZE(b)) return false;
    PyObject *ka, *va, *kb, *vb;
    Py_ssize_t pa = 0, pb = 0;
    while (PyDict_Next(a, &pa, &ka, &va)) {
      if (!PyDict_Next(b, &pb, &kb, &vb) || !same_json(ka, kb) || !same_json(va, vb)) return false;
    }
    return true;
  }
  return false;  // None, True and False are single objects: equal only when identical
}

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

// The text of `list` as json.dumps writes it ("[" items joined by ", " "]"), each item's text taken from
// `kept` while it is unchanged; `kept` ends holding the list's items.
void append_list(ChatCore& core, PyObject* list, std::vector<EncodedItem>& kept, std::string& body) {
  const int watcher = dict_watcher();
  body += '[';
  // The length is read at every item, as json's own encoder does.
  size_t i = 0;
  for (; static_cast<Py_ssize_t>(i) < PyList_GET_SIZE(list); ++i) {
    // A strong reference: encoding may run Python code (a subclass's methods) that changes the list.
    py::object item = py::reinterpret_borrow<py::object>(PyList_GET_ITEM(list, static_cast<Py_ssize_t>(i)));
    if (kept.size() <= i) kept.emplace_back();
    if (!unchanged(kept[i], item.ptr())) {
      // What the item holds is recorded before it is encoded: a change made meanwhile makes the text stale.
      EncodedItem fresh;
      fresh.changes = dict_changes;
      fresh.held.push_back(item);
      std::vector<PyObject*> path;
      fresh.kept = watcher >= 0 && record_item(item.ptr(), watcher, fresh, path);
      if (!fresh.kept) fresh = EncodedItem{};
      // A new object with the same contents as the item this place held before (the next turn's copy of
      // the tool list, its system message) is written as that item was.
      const bool same = fresh.kept && as_made(kept[i]) && same_json(item.ptr(), kept[i].held.front().ptr());
      fresh.text = same ? std::move(kept[i].text) : encode(core, item);
      kept[i] = std::move(fresh);
    }
    if (i) body += ", ";
    body += kept[i].text;
  }
  kept.resize(i);
  body += ']';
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
    if (left_behind) {
      std::unique_ptr<KeptTexts> taken(left_behind);
      left_behind = nullptr;
      core.kept = std::move(*taken);
    }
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
        append_list(core, value.ptr(), name == "messages" ? core.kept.messages : core.kept.tools, body);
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
