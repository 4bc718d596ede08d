// SPDX-License-Identifier: MIT
#include "automation/client/client.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

#include "automation/wire/registry.h"

extern char** environ;

namespace orvela::automation {

using wire::Json;

ComError::ComError(int32_t hr, const std::string& text)
    : std::runtime_error(text), hr_(hr), text_(text) {}

NoSuchMember::NoSuchMember(const std::string& member)
    : std::runtime_error(member), member_(member) {}

static ComError com_error(int32_t hr) { return ComError(hr, wire::hresult_text(hr)); }

// One socket to one host process. Calls are made only by the owning apartment's thread; the release
// queue is also fed by proxies dropped elsewhere, hence its own lock.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(int fd, std::string socket) : fd_(fd), socket_(std::move(socket)) {}
  ~Connection() { close(); }

  const std::string& socket() const { return socket_; }
  bool dead() const { return fd_ < 0; }

  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  void queue_release(uint64_t id, uint32_t count) {
    std::lock_guard<std::mutex> lock(mu_);
    live_.erase(id);
    if (fd_ >= 0) releases_.push_back({id, count});
  }

  // Sends one request and waits for its reply; object references in the reply become proxies.
  Value request(const char* op, uint64_t obj, const std::string& name, const ValueArray& args,
                const Json* extra = nullptr) {
    if (fd_ < 0) throw com_error(wire::RPC_E_DISCONNECTED_);
    Json msg = {{"op", op}, {"obj", obj}, {"name", name}};
    Json jargs = Json::array();
    for (const auto& a : args) {
      if (auto ro = object_of(a); ro && ro->connection() != this)
        throw ComError(wire::E_INVALIDARG_, "The parameter is incorrect.");
      jargs.push_back(wire::to_json(a));
    }
    if (extra) jargs.push_back(*extra);
    msg["args"] = std::move(jargs);
    append_releases(msg);
    Json reply;
    try {
      wire::write_frame(fd_, wire::encode_frame(msg));
      auto payload = wire::read_frame(fd_);
      if (!payload) throw std::runtime_error("closed");
      reply = wire::decode_payload(*payload);
    } catch (const std::exception&) {
      // The host has gone away: every proxy of this connection is dead from now on.
      close();
      throw com_error(wire::RPC_S_SERVER_UNAVAILABLE_);
    }
    if (auto it = reply.find("err"); it != reply.end()) {
      std::string kind = it->value("kind", "com");
      if (kind == "no_member") throw NoSuchMember(name);
      if (kind == "method") throw IsMethod(name);
      int32_t hr = it->value("hr", static_cast<int32_t>(wire::E_FAIL_));
      std::string text = it->value("text", std::string());
      throw ComError(hr, text.empty() ? wire::hresult_text(hr) : text);
    }
    return adopt(wire::from_json(reply.value("ok", Json())));
  }

  void flush() {
    if (fd_ < 0) return;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (releases_.empty()) return;
    }
    try {
      request("release", 0, "", {});
    } catch (const ComError&) {
      // A host that has gone has dropped our references with the connection.
    }
  }

 private:
  void append_releases(Json& msg) {
    std::lock_guard<std::mutex> lock(mu_);
    if (releases_.empty()) return;
    Json rel = Json::array();
    for (auto& [id, n] : releases_) rel.push_back(Json::array({id, n}));
    releases_.clear();
    msg["rel"] = std::move(rel);
  }

  // Turns the object references of a reply into proxies, reusing a live proxy of the same object.
  Value adopt(Value v) {
    if (v.is_array()) {
      for (auto& e : v.as_array()) e = adopt(std::move(e));
      return v;
    }
    if (!v.is_object()) return v;
    ObjectRef ref = v.as_object();
    std::shared_ptr<RemoteObject> ro;
    {
      std::lock_guard<std::mutex> lock(mu_);
      auto it = live_.find(ref.id);
      if (it != live_.end()) ro = it->second.lock();
      if (ro) ++ro->received_;
    }
    if (!ro) {
      ro = std::make_shared<RemoteObject>(shared_from_this(), ref.id, ref.iface);
      std::lock_guard<std::mutex> lock(mu_);
      live_[ref.id] = ro;
    }
    return value_of(ro);
  }

  int fd_;
  std::string socket_;
  std::mutex mu_;
  std::vector<std::pair<uint64_t, uint32_t>> releases_;
  std::unordered_map<uint64_t, std::weak_ptr<RemoteObject>> live_;
};

namespace {

struct Apartment {
  std::thread::id thread = std::this_thread::get_id();
  int depth = 0;
  std::unordered_map<std::string, std::shared_ptr<Connection>> connections;
};

thread_local Apartment* t_apartment = nullptr;

Apartment& current_apartment() {
  if (!t_apartment || t_apartment->depth == 0) throw com_error(wire::CO_E_NOTINITIALIZED_);
  return *t_apartment;
}

std::shared_ptr<Connection> connect(Apartment& apt, const std::string& socket) {
  auto it = apt.connections.find(socket);
  if (it != apt.connections.end() && !it->second->dead()) return it->second;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw com_error(wire::RPC_S_SERVER_UNAVAILABLE_);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (socket.size() >= sizeof(addr.sun_path)) {
    ::close(fd);
    throw ComError(wire::E_INVALIDARG_, "automation socket path too long: " + socket);
  }
  std::strncpy(addr.sun_path, socket.c_str(), sizeof(addr.sun_path) - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    ::close(fd);
    throw com_error(wire::RPC_S_SERVER_UNAVAILABLE_);
  }
  auto conn = std::make_shared<Connection>(fd, socket);
  apt.connections[socket] = conn;
  return conn;
}

std::shared_ptr<RemoteObject> root_object(const std::string& progid, const registry::RunningEntry& e) {
  auto conn = connect(current_apartment(), e.socket);
  Value v = conn->request("root", 0, progid, {});
  auto ro = object_of(v);
  if (!ro) throw com_error(wire::E_FAIL_);
  return ro;
}

}  // namespace

RemoteObject::RemoteObject(std::shared_ptr<Connection> conn, uint64_t id, std::string iface)
    : conn_(std::move(conn)), id_(id), iface_(std::move(iface)), owner_(std::this_thread::get_id()) {}

RemoteObject::~RemoteObject() { conn_->queue_release(id_, received_); }

Value RemoteObject::call(const char* op, const std::string& name, const ValueArray& args) {
  if (std::this_thread::get_id() != owner_) throw com_error(wire::RPC_E_WRONG_THREAD_);
  if (!t_apartment || t_apartment->depth == 0) throw com_error(wire::CO_E_NOTINITIALIZED_);
  return conn_->request(op, id_, name, args);
}

Value RemoteObject::get(const std::string& name, const ValueArray& args) { return call("get", name, args); }
void RemoteObject::put(const std::string& name, const ValueArray& args) { call("put", name, args); }
Value RemoteObject::invoke(const std::string& name, const ValueArray& args) { return call("invoke", name, args); }
bool RemoteObject::has(const std::string& name) { return call("has", name, {}).truthy(); }

std::shared_ptr<RemoteObject> RemoteObject::query_interface(const std::string& iid) {
  auto ro = object_of(call("qi", iid, {}));
  if (!ro) throw com_error(wire::E_NOINTERFACE_);
  return ro;
}

Value RemoteObject::control(const Json& request) {
  if (std::this_thread::get_id() != owner_) throw com_error(wire::RPC_E_WRONG_THREAD_);
  return conn_->request("ctl", id_, "", {}, &request);
}

std::shared_ptr<RemoteObject> object_of(const Value& v) {
  if (!v.is_object() || !v.as_object().handle) return nullptr;
  return std::static_pointer_cast<RemoteObject>(v.as_object().handle);
}

Value value_of(const std::shared_ptr<RemoteObject>& obj) {
  ObjectRef r{obj->id(), obj->iface(), obj};
  return Value(std::move(r));
}

void co_initialize() {
  if (!t_apartment) t_apartment = new Apartment();
  ++t_apartment->depth;
}

void co_uninitialize() {
  if (!t_apartment || t_apartment->depth == 0) return;
  if (--t_apartment->depth > 0) return;
  for (auto& [_, conn] : t_apartment->connections) conn->close();
  t_apartment->connections.clear();
}

bool co_initialized() { return t_apartment && t_apartment->depth > 0; }

void flush_releases() {
  if (!co_initialized()) return;
  for (auto& [_, conn] : t_apartment->connections) conn->flush();
}

std::shared_ptr<RemoteObject> get_active_object(const std::string& progid) {
  current_apartment();
  auto e = registry::lookup_running(progid);
  if (!e) throw com_error(wire::MK_E_UNAVAILABLE_);
  return root_object(progid, *e);
}

std::shared_ptr<RemoteObject> create_object(const std::string& progid) {
  current_apartment();
  if (auto e = registry::lookup_running(progid)) return root_object(progid, *e);
  auto cls = registry::lookup_class(progid);
  if (!cls || cls->exe.empty()) throw com_error(wire::REGDB_E_CLASSNOTREG_);
  try {
    start_process(cls->exe, {"-Embedding"});
  } catch (const std::exception&) {
    throw com_error(wire::CO_E_SERVER_EXEC_FAILURE_);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto e = registry::lookup_running(progid)) return root_object(progid, *e);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  throw com_error(wire::CO_E_SERVER_EXEC_FAILURE_);
}

void start_process(const std::string& path, const std::vector<std::string>& args) {
  if (::access(path.c_str(), X_OK) != 0) throw std::system_error(errno, std::generic_category(), path);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Double fork: the server is adopted by init, so nobody has to wait for it and it leaves no zombie.
  pid_t child = ::fork();
  if (child < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (child == 0) {
    ::setsid();
    pid_t grandchild = ::fork();
    if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
    // No inherited handles: keep only the standard streams, pointed at /dev/null.
    int devnull = ::open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      ::dup2(devnull, 0);
      ::dup2(devnull, 1);
      if (!::getenv("ORVELA_HOST_STDERR")) ::dup2(devnull, 2);
    }
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    ::execve(path.c_str(), argv.data(), environ);
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace orvela::automation
