// SPDX-License-Identifier: MIT
// The server speaking MCP over the standard streams: JSON-RPC 2.0, one message a line.
//
// Only protocol reaches the standard output. At start the output descriptor is kept for the protocol and
// descriptor 1 (and Python's sys.stdout) is pointed at the error stream, so a print of any module or a
// library's diagnostic cannot corrupt the stream; the host the server starts writes nothing (the
// automation client starts it on /dev/null).
//
// A reader thread takes lines off the input and hands each to the event loop on the main thread. Requests
// are answered in the loop; a tool call runs as a task of its own (a modelling tool's job waits on the
// COM worker without holding the loop), so pings and lists are answered while a long job runs. A
// malformed message gets a JSON-RPC error and the server goes on; a failing tool is an `isError` result.
// At the end of the input the server answers the calls still running, then returns.
#include "stdio_server.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <utility>

#include <pybind11/pybind11.h>

#include "common/pycompat.h"
#include "answers.h"
#include "calls.h"
#include "catalogue.h"
#include "instructions.h"

namespace orvela::server {

namespace py = pybind11;

namespace {

// Protocol versions this server speaks, newest first. A client asking for another gets the newest.
constexpr const char* kProtocolVersions[] = {"2025-06-18", "2025-03-26", "2024-11-05"};

// A line longer than this is refused whole, so one message cannot exhaust the memory.
constexpr size_t kMaxLineBytes = 64u << 20;

constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;

// A text of the peer's as UTF-8; a lone surrogate (valid JSON, no UTF-8 form) is written as its escape.
std::string peer_text(py::handle text) {
  return text.attr("encode")("utf-8", "backslashreplace").cast<std::string>();
}

class StdioServer {
 public:
  StdioServer(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {
    json_ = py::module_::import("json");
    asyncio_ = py::module_::import("asyncio");
    loop_ = asyncio_.attr("new_event_loop")();
  }

  int run() {
    asyncio_.attr("set_event_loop")(loop_);
    start_reader();
    loop_.attr("run_forever")();
    // The reader posted the end of input and may still be inside that call (its socket write lets the
    // GIL go): it must be out of the interpreter before the interpreter ends.
    reader_.attr("join")();
    loop_.attr("close")();
    asyncio_.attr("set_event_loop")(py::none());
    return 0;
  }

 private:
  // ---- the input side (reader thread, then the loop)

  void start_reader() {
    py::object target = py::cpp_function([this]() { read_lines(); });
    reader_ = py::module_::import("threading")
        .attr("Thread")(py::arg("target") = target, py::arg("name") = "orvela-server-stdin", py::arg("daemon") = true);
    reader_.attr("start")();
  }

  void read_lines() {
    std::string pending;
    bool overlong = false;
    char buf[65536];
    for (;;) {
      ssize_t n;
      {
        py::gil_scoped_release unlocked;
        do n = ::read(in_fd_, buf, sizeof buf);
        while (n < 0 && errno == EINTR);
      }
      if (n <= 0) break;
      size_t start = 0;
      for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
        if (buf[i] != '\n') continue;
        if (!overlong) pending.append(buf + start, i - start);
        if (!post(overlong ? std::string() : pending, overlong)) return;
        pending.clear();
        overlong = false;
        start = i + 1;
      }
      if (!overlong) pending.append(buf + start, static_cast<size_t>(n) - start);
      if (pending.size() > kMaxLineBytes) {
        overlong = true;
        pending.clear();
      }
    }
    if (!pending.empty() || overlong) post(pending, overlong);
    try {
      loop_.attr("call_soon_threadsafe")(py::cpp_function([this]() { end_of_input(); }));
    } catch (py::error_already_set&) {
    }
  }

  // Hands one line to the loop; false when the loop is gone.
  bool post(const std::string& line, bool overlong) {
    try {
      loop_.attr("call_soon_threadsafe")(
          py::cpp_function([this](py::bytes l, bool o) { on_line(l, o); }), py::bytes(line), overlong);
      return true;
    } catch (py::error_already_set&) {
      return false;
    }
  }

  void end_of_input() {
    input_ended_ = true;
    stop_when_idle();
  }

  void stop_when_idle() {
    if (input_ended_ && py::len(running_) == 0) loop_.attr("stop")();
  }

  // ---- one message (on the loop)

  void on_line(py::bytes line, bool overlong) {
    try {
      if (overlong) return send_error(py::none(), kParseError, "Parse error: message too long");
      std::string raw = line;
      if (raw.find_first_not_of(" \t\r") == std::string::npos) return;  // blank lines between messages
      py::object msg;
      try {
        msg = json_.attr("loads")(line);
      } catch (py::error_already_set&) {
        return send_error(py::none(), kParseError, "Parse error");
      }
      if (py::isinstance<py::list>(msg)) {
        return send_error(py::none(), kInvalidRequest, "Invalid Request: batches are not supported");
      }
      handle(msg);
    } catch (const std::exception& e) {
      // A fault of ours: the peer hears of it, the server stays up.
      PyErr_Clear();
      send_error(py::none(), kInternalError, std::string("Internal error: ") + e.what());
    }
  }

  void handle(py::object msg) {
    if (!py::isinstance<py::dict>(msg)) return send_error(py::none(), kInvalidRequest, "Invalid Request");
    py::dict m = py::reinterpret_borrow<py::dict>(msg);
    const bool has_id = m.contains("id");
    py::object id = has_id ? py::object(m["id"]) : py::object(py::none());
    const bool id_valid = has_id && (py::isinstance<py::str>(id) || (PyLong_Check(id.ptr()) && !PyBool_Check(id.ptr())));
    py::object reply_id = id_valid ? id : py::object(py::none());
    if (!m.contains("jsonrpc") || !py::isinstance<py::str>(m["jsonrpc"]) || peer_text(m["jsonrpc"]) != "2.0") {
      return send_error(reply_id, kInvalidRequest, "Invalid Request: jsonrpc must be \"2.0\"");
    }
    if (!m.contains("method")) {
      // A response to a request of ours: this server sends none, so there is nothing to match.
      if (has_id && (m.contains("result") || m.contains("error"))) return;
      return send_error(reply_id, kInvalidRequest, "Invalid Request: no method");
    }
    py::object method_obj = m["method"];
    if (!py::isinstance<py::str>(method_obj)) return send_error(reply_id, kInvalidRequest, "Invalid Request: method must be a string");
    const std::string method = peer_text(method_obj);
    py::object params = m.contains("params") ? py::object(m["params"]) : py::object(py::none());
    if (!has_id) return notification(method, params);
    if (!id_valid) return send_error(py::none(), kInvalidRequest, "Invalid Request: id must be a string or an integer");
    if (!params.is_none() && !py::isinstance<py::dict>(params)) {
      return send_error(id, kInvalidParams, "Invalid params: params must be an object");
    }
    py::dict p = params.is_none() ? py::dict() : py::reinterpret_borrow<py::dict>(params);
    if (method == "initialize") return initialize(id, p);
    if (method == "ping") return send_result(id, py::dict());
    if (method == "tools/list") return list_tools(id);
    if (method == "tools/call") return call(id, p);
    send_error(id, kMethodNotFound, "Method not found: " + orvela::shorten_for_message(method));
  }

  void notification(const std::string& method, py::handle params) {
    // notifications/initialized and the others need no answer; a cancelled call's task is cancelled (a job
    // already on the worker runs to its end) and is not answered.
    if (method != "notifications/cancelled" || !py::isinstance<py::dict>(params)) return;
    py::dict p = py::reinterpret_borrow<py::dict>(params);
    if (!p.contains("requestId")) return;
    py::object key = p["requestId"];
    if (!py::isinstance<py::str>(key) && !PyLong_Check(key.ptr())) return;
    if (running_.contains(key)) running_[key].attr("cancel")();
  }

  void initialize(py::object id, py::dict params) {
    if (!params.contains("protocolVersion") || !py::isinstance<py::str>(params["protocolVersion"])) {
      return send_error(id, kInvalidParams, "Invalid params: protocolVersion must be a string");
    }
    const std::string asked = peer_text(params["protocolVersion"]);
    std::string version = kProtocolVersions[0];
    for (const char* v : kProtocolVersions) {
      if (asked == v) version = v;
    }
    py::dict tools;
    tools["listChanged"] = false;
    py::dict capabilities;
    capabilities["tools"] = tools;
    py::dict info;
    info["name"] = "orvela";
    info["version"] = "1.0";
    py::dict result;
    result["protocolVersion"] = version;
    result["capabilities"] = capabilities;
    result["serverInfo"] = info;
    const auto guide = system_instructions();
    result["instructions"] = py::str(guide.data(), guide.size());
    send_result(id, result);
  }

  void list_tools(py::object id) {
    py::list tools;
    for (const auto& t : offered_tools()) {
      py::object entry = tool_entry(t);
      py::dict d;
      d["name"] = entry.attr("name");
      d["description"] = entry.attr("description");
      d["inputSchema"] = entry.attr("inputSchema");
      tools.append(d);
    }
    py::dict result;
    result["tools"] = tools;
    send_result(id, result);
  }

  void call(py::object id, py::dict params) {
    if (!params.contains("name") || !py::isinstance<py::str>(params["name"])) {
      return send_error(id, kInvalidParams, "Invalid params: name must be a string");
    }
    py::object name = params["name"];
    py::object arguments = params.contains("arguments") ? py::object(params["arguments"]) : py::object(py::dict());
    if (!arguments.is_none() && !py::isinstance<py::dict>(arguments)) {
      return send_error(id, kInvalidParams, "Invalid params: arguments must be an object");
    }
    if (!find_offered_tool(peer_text(name))) {
      return send_error(id, kInvalidParams, "Unknown tool: " + orvela::shorten_for_message(py::repr(name).cast<std::string>()));
    }
    if (running_.contains(id)) return send_error(id, kInvalidRequest, "Invalid Request: id already in use");
    py::object task = loop_.attr("create_task")(call_tool(name, arguments));
    running_[id] = task;
    task.attr("add_done_callback")(py::cpp_function([this, id](py::object t) { call_done(id, t); }));
  }

  void call_done(py::object id, py::object task) {
    if (running_.contains(id)) PyDict_DelItem(running_.ptr(), id.ptr());
    try {
      if (py::cast<bool>(task.attr("cancelled")())) return stop_when_idle();
      py::object error = task.attr("exception")();
      if (error.is_none()) {
        send_result(id, answer_as_dict(task.attr("result")()));
      } else {
        py::dict block;
        block["type"] = "text";
        const std::string text = py::str("{}: {}").format(py::type::handle_of(error).attr("__name__"), error);
        block["text"] = orvela::bound_message_text(text);
        py::list content;
        content.append(block);
        py::dict result;
        result["content"] = content;
        result["isError"] = true;
        send_result(id, result);
      }
    } catch (py::error_already_set& e) {
      send_error(id, kInternalError, std::string("Internal error: ") + e.what());
    }
    stop_when_idle();
  }

  // ---- the output side

  void send_result(py::object id, py::object result) {
    py::dict msg;
    msg["jsonrpc"] = "2.0";
    msg["id"] = id;
    msg["result"] = result;
    write_message(msg);
  }

  void send_error(py::object id, int code, const std::string& message) {
    py::dict error;
    error["code"] = code;
    error["message"] = orvela::bound_message_text(message);
    py::dict msg;
    msg["jsonrpc"] = "2.0";
    msg["id"] = id;
    msg["error"] = error;
    write_message(msg);
  }

  void write_message(py::dict msg) {
    std::string text;
    try {
      text = json_.attr("dumps")(msg, py::arg("ensure_ascii") = false).cast<std::string>();
    } catch (const std::exception&) {
      // A text with a lone surrogate has no UTF-8 form: the escaped JSON carries it unchanged.
      PyErr_Clear();
      text = json_.attr("dumps")(msg).cast<std::string>();
    }
    text.push_back('\n');
    py::gil_scoped_release unlocked;
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
      const ssize_t n = ::write(out_fd_, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // the peer is gone; the input's end will stop the server
      p += n;
      left -= static_cast<size_t>(n);
    }
  }

  int in_fd_, out_fd_;
  py::object json_, asyncio_, loop_, reader_;
  py::dict running_;  // request id -> task of a running tool call
  bool input_ended_ = false;
};

// Keeps the protocol's descriptors and points 0 and 1 away from them, so nothing else in the process can
// read the peer's messages or write into the answers.
std::pair<int, int> take_standard_streams() {
  const int in = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
  const int out = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  if (in < 0 || out < 0) throw std::runtime_error("the standard streams cannot be duplicated");
  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null >= 0) {
    ::dup2(null, 0);
    ::close(null);
  }
  ::dup2(2, 1);
  py::module_ sys = py::module_::import("sys");
  sys.attr("stdout").attr("flush")();
  sys.attr("stdout") = sys.attr("stderr");
  return {in, out};
}

}  // namespace

void freeze_loaded() {
  py::module_ gc = py::module_::import("gc");
  gc.attr("collect")();
  gc.attr("freeze")();
}

int stdio_main() {
  auto [in, out] = take_standard_streams();
  freeze_loaded();
  // Left alive past the return: the reader thread may still be waking from its last read.
  auto* server = new StdioServer(in, out);
  return server->run();
}

}  // namespace orvela::server
