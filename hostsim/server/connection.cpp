// SPDX-License-Identifier: MIT
#include "server/connection.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "automation/wire/wire.h"
#include "app/host.h"
#include "server/catalog.h"
#include "dispatch/dispatch.h"
#include "dispatch/guid.h"
#include "server/test_control.h"

namespace hostsim::server {
namespace {

namespace wire = orvela::wire;
using Json = nlohmann::json;

constexpr uint32_t kMaxMessage = 256u << 20;
constexpr int kSendTimeoutMs = 10000;

// The object has no member of that name / "get" named a method.
struct NoMember {};
struct IsMethod {};

wire::Reply error_reply(const char* kind, int32_t hr, const std::string& text) {
  wire::Reply r;
  r.failed = true;
  r.kind = kind;
  r.hr = hr;
  r.text = text;
  return r;
}

const MemberDef* lookup(const HostObject& obj, const std::string& folded, const TestControl& control) {
  for (const auto* i : obj.interfaces())
    if (const MemberDef* m = i->find(folded)) return control.hidden(folded, obj) ? nullptr : m;
  return nullptr;
}

// Runs a get, put, invoke or has of `name` on `obj`.
Value call_member(const std::string& op, HostObject& obj, const std::string& name, const ValueArray& args,
                  Host& host, TestControl& control, ObjectTable& table) {
  std::string folded = wire::fold_name(name);
  const MemberDef* m = lookup(obj, folded, control);
  if (op == "has") return Value(m != nullptr);
  if (!m) throw NoMember{};
  bool method = m->info.kind == orvela::typelib::MemberKind::Method;
  if (op == "get" && method) throw IsMethod{};
  // A call of a property with "invoke" reads it, as IDispatch does for DISPATCH_METHOD|PROPERTYGET.
  ValueArray call_args = args;
  Value put_value;
  if (op == "put") {
    if (method || !m->put) throw ComFailure(wire::DISP_E_MEMBERNOTFOUND_);
    if (args.empty()) throw ComFailure(DISP_E_PARAMNOTOPTIONAL_);
    put_value = call_args.back();
    call_args.pop_back();
  }
  if (call_args.size() > (method ? m->info.params.size() : 0)) throw ComFailure(wire::DISP_E_BADPARAMCOUNT_);
  Call call(host, call_args, table);
  if (auto refusal = control.before_call(folded)) {
    host.errors().refuse(refusal->code, refusal->description, refusal->side);
    if (op == "put" || !m->info.returns.empty()) return Value();
    return Value(false);
  }
  if (op == "put") {
    m->put(obj, call, put_value);
    return Value();
  }
  return m->get(obj, call);
}

Value object_value(ObjectTable& table, const std::shared_ptr<HostObject>& obj, const std::string& iface) {
  return Value(orvela::ObjectRef{table.stage(obj), iface, nullptr});
}

}  // namespace

Connection::Connection(int fd, Host& host, TestControl& control) : fd_(fd), host_(host), control_(control) {}

Connection::~Connection() { ::close(fd_); }

namespace {

// Runs `body` (which reads the request and answers its value), committing the objects it handed out,
// or answers the error it threw, giving them back. `name` is the member the request named.
template <class Body>
wire::Reply answered(ObjectTable& table, const std::string& name, Body&& body) {
  wire::Reply reply;
  try {
    reply.ok = body();
    table.commit();
    return reply;
  } catch (const NoMember&) {
    table.rollback();
    return error_reply("no_member", wire::DISP_E_MEMBERNOTFOUND_, name);
  } catch (const IsMethod&) {
    table.rollback();
    return error_reply("method", wire::DISP_E_MEMBERNOTFOUND_, name);
  } catch (const ComFailure& e) {
    table.rollback();
    return error_reply("com", e.hr(), e.what());
  } catch (const std::exception& e) {
    // A fault of the host itself still answers the call, as a COM server's exception does.
    table.rollback();
    return error_reply("com", wire::DISP_E_EXCEPTION_, e.what());
  } catch (...) {
    // The modelling kernel throws its own exception types; the call fails, the host goes on.
    table.rollback();
    return error_reply("com", wire::DISP_E_EXCEPTION_, "внутренняя ошибка геометрического ядра");
  }
}

}  // namespace

wire::Reply Connection::answer(const std::string& payload) {
  if (auto plain = wire::read_plain_request(payload)) return answer(*plain);
  // Any other shape through the document: the test control's requests, and whatever a peer may send.
  Json request;
  try {
    request = wire::decode_payload(payload);
  } catch (const std::exception&) {
    request = nullptr;  // answered as a malformed request
  }
  std::string name;
  bool control_request = false;
  wire::Request parsed;
  wire::Reply reply = answered(table_, name, [&]() -> Value {
    if (!request.is_object()) throw ComFailure(wire::E_INVALIDARG_, "malformed request");
    if (auto rel = request.find("rel"); rel != request.end() && rel->is_array())
      for (const auto& pair : *rel)
        if (pair.is_array() && pair.size() == 2 && pair[0].is_number_unsigned() && pair[1].is_number_unsigned())
          table_.release(pair[0].get<uint64_t>(), pair[1].get<uint64_t>());
    parsed.op = request.value("op", std::string());
    name = request.value("name", std::string());
    parsed.name = name;
    parsed.obj = request.contains("obj") && request["obj"].is_number_unsigned() ? request["obj"].get<uint64_t>() : 0;
    const Json& jargs = request.contains("args") && request["args"].is_array() ? request["args"] : Json::array();
    if (parsed.op == "ctl") {
      control_request = true;
      return control_.handle(jargs.empty() ? Json() : jargs[0], host_);
    }
    // Only a member call reads its arguments, as before the call itself.
    if (parsed.op == "get" || parsed.op == "put" || parsed.op == "invoke" || parsed.op == "has")
      for (const auto& a : jargs) parsed.args.push_back(wire::from_json(a));
    return Value();
  });
  if (control_request || reply.failed) return reply;
  return answer(parsed);
}

wire::Reply Connection::answer(const wire::Request& request) {
  for (const auto& [id, count] : request.rel) table_.release(id, count);
  const std::string& op = request.op;
  const std::string& name = request.name;
  return answered(table_, name, [&]() -> Value {
    if (op == "release") return Value();
    if (op == "root") {
      auto obj = root_object(name);
      if (!obj) throw ComFailure(wire::MK_E_UNAVAILABLE_);
      return object_value(table_, obj, obj->primary().name());
    }
    if (op == "get" || op == "put" || op == "invoke" || op == "has" || op == "qi") {
      auto obj = table_.find(request.obj);
      if (!obj || obj->disconnected()) throw ComFailure(wire::RPC_E_DISCONNECTED_);
      if (op == "qi") {
        std::string iid = canonical_guid(name);
        if (iid == kIID_IUnknown || iid == kIID_IDispatch) return object_value(table_, obj, obj->primary().name());
        const InterfaceDef* found = nullptr;
        for (const auto* i : obj->interfaces())
          if (i->iid() == iid) found = i;
        if (!found) throw ComFailure(wire::E_NOINTERFACE_);
        return object_value(table_, obj, found->name());
      }
      return call_member(op, *obj, name, request.args, host_, control_, table_);
    }
    throw ComFailure(wire::E_INVALIDARG_, "unknown operation '" + op + "'");
  });
}

bool Connection::send_replies(const std::string& frame) {
  size_t sent = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSendTimeoutMs);
  while (sent < frame.size()) {
    ssize_t r = ::send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (r > 0) {
      sent += static_cast<size_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A client that does not read its replies is given a while, then dropped: it must not hold the
      // host's one thread for ever.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, static_cast<int>(left.count()));
      continue;
    }
    return false;
  }
  return true;
}

bool Connection::serve() {
  char buf[65536];
  bool open = true;
  for (;;) {
    ssize_t r = ::recv(fd_, buf, sizeof buf, 0);
    if (r > 0) {
      input_.append(buf, static_cast<size_t>(r));
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) open = false;
    break;
  }
  // The replies to the requests that came together go back in one write: a client's batch of calls is
  // answered in one piece rather than a write (and a read on the other side) per call.
  size_t pos = 0;
  std::string replies;
  while (input_.size() - pos >= 4) {
    uint32_t n = 0;
    for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<uint8_t>(input_[pos + i]);
    if (n > kMaxMessage) {
      if (!replies.empty()) send_replies(replies);
      return false;
    }
    if (input_.size() - pos - 4 < n) break;
    std::string payload = input_.substr(pos + 4, n);
    pos += 4 + n;
    control_.count_request();
    wire::Reply reply = answer(payload);
    if (control_.hiding()) reply.hid = true;
    replies += wire::reply_frame(reply);
    if (host_.quit_requested()) break;
  }
  if (!replies.empty() && !send_replies(replies)) return false;
  input_.erase(0, pos);
  return open;
}

}  // namespace hostsim::server
