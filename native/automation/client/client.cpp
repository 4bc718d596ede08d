// SPDX-License-Identifier: MIT
#include "automation/client/client.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <system_error>
#include <unordered_set>
#include <unistd.h>

#include "automation/client/member_kinds.h"
#include "automation/wire/pack.h"
#include "automation/wire/registry.h"

extern char** environ;

namespace orvela::automation {

using wire::Json;

ComError::ComError(int32_t hr, const std::string& text)
    : std::runtime_error(text), hr_(hr), text_(text) {}

NoSuchMember::NoSuchMember(const std::string& member)
    : std::runtime_error(member), member_(member) {}

static ComError com_error(int32_t hr) { return ComError(hr, wire::hresult_text(hr)); }

namespace {
struct Apartment;
void record_loss(HostLoss loss);
void count_round_trip();
}  // namespace

// One socket to one host process. Calls are made only by the owning apartment's thread; the release
// queue is also fed by proxies dropped elsewhere, and the last proxy may be dropped on any thread, so
// the descriptor and the queue are guarded by one lock.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(int fd, std::string socket, long pid) : fd_(fd), socket_(std::move(socket)), pid_(pid) {}
  ~Connection() { close(); }

  const std::string& socket() const { return socket_; }
  bool dead() const {
    std::lock_guard<std::mutex> lock(mu_);
    return fd_ < 0;
  }

  void close() {
    int fd;
    {
      std::lock_guard<std::mutex> lock(mu_);
      fd = fd_;
      fd_ = -1;
      releases_.clear();
    }
    if (fd >= 0) ::close(fd);
  }

  void queue_release(uint64_t id, uint32_t count) {
    std::lock_guard<std::mutex> lock(mu_);
    live_.erase(id);
    if (fd_ >= 0) releases_.push_back({id, count});
  }

  // Sends one request and waits for its reply, no longer than the reply deadline; object references
  // in the reply become proxies.
  Value request(const char* op, uint64_t obj, const std::string& name, const ValueArray& args,
                const Json* extra = nullptr) {
    std::string frame = request_frame(op, obj, name, args, extra);
    std::vector<wire::Reply> replies = exchange_frames(frame, 1, std::strcmp(op, "release") != 0);
    return take_reply(replies.front(), name);
  }

  // Several invocations sent at once and answered at once: one wait for a window of them. Each outcome
  // is the value, or the error its call alone would have thrown; a lost host throws, as for one call.
  // A window ends at kWindowCalls calls or once its requests pass kWindowBytes, so that what it sends
  // always fits in the socket's buffer and the host never waits to read it while we wait to write.
  std::vector<CallOutcome> invoke_many(const std::vector<CallRequest>& calls) {
    constexpr size_t kWindowCalls = 128;
    constexpr size_t kWindowBytes = 32 * 1024;
    std::vector<CallOutcome> out(calls.size());
    size_t begin = 0;
    while (begin < calls.size()) {
      // The releases ride on the first request, taken once the window is sure to go out.
      check_arguments(calls[begin].args);
      std::string rest;
      size_t end = begin + 1;
      while (end < calls.size() && end - begin < kWindowCalls && rest.size() < kWindowBytes) {
        rest += request_frame("invoke", calls[end].obj->id(), calls[end].name, calls[end].args, nullptr, false);
        ++end;
      }
      std::string frames = request_frame("invoke", calls[begin].obj->id(), calls[begin].name, calls[begin].args, nullptr);
      std::vector<wire::Reply> replies = exchange_frames(frames + rest, end - begin, true);
      for (size_t i = begin; i < end; ++i) {
        try {
          out[i].value = take_reply(replies[i - begin], calls[i].name);
        } catch (const std::exception&) {
          out[i].error = std::current_exception();
        }
      }
      begin = end;
    }
    return out;
  }

  // Whether `name` is surely a method of an object handed out as `iface`, as far as this connection
  // can tell without asking: never while the host hides members (a hidden member must be missing, so
  // only the host can answer), nor once the connection is closed (the call must meet the loss).
  bool known_method(const std::string& iface, const std::string& name) const {
    if (hiding_ || dead()) return false;
    std::string folded = wire::fold_name(name);
    return library_method(iface, folded) || learned_methods_.count(iface + '\n' + folded) != 0;
  }

  // The host answered that `name` is a method of an object handed out as `iface`. Remembered only for
  // an interface no loaded library describes: for one that a library describes, a method it does not
  // list lies on another interface of that object, which other objects of the interface may lack.
  void learn_method(const std::string& iface, const std::string& name) {
    if (!interface_described(iface)) learned_methods_.insert(iface + '\n' + wire::fold_name(name));
  }

  void flush() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (fd_ < 0 || releases_.empty()) return;
    }
    try {
      request("release", 0, "", {});
    } catch (const ComError&) {
      // A host that has gone has dropped our references with the connection.
    }
  }

 private:
  // Closes the connection and, when it had served calls, records the loss for the host bridge. The
  // host's document list is read now, before the files of an ended host are cleared away.
  void lose(HostLossKind kind, double waited, bool by_call) {
    close();
    if (!answered_) return;
    HostLoss loss{kind, socket_, pid_, {}, waited};
    try {
      loss.documents = registry::read_host_documents(pid_);
      if (kind == HostLossKind::Ended) registry::forget_host(pid_);
    } catch (const std::exception&) {
      // The automation folder is unusable now; the loss is reported without the names.
    }
    if (by_call)
      record_loss(std::move(loss));
    else
      unreported_ = std::move(loss);
  }

  // An argument that is a proxy of another connection's object cannot be sent on this one.
  void check_arguments(const ValueArray& args) const {
    for (const auto& a : args)
      if (auto ro = object_of(a); ro && ro->connection() != this)
        throw ComError(wire::E_INVALIDARG_, "The parameter is incorrect.");
  }

  // The frame of one request; with `releases`, the references dropped since the last request ride on
  // it (taken only once its arguments are known to be sendable).
  std::string request_frame(const char* op, uint64_t obj, const std::string& name, const ValueArray& args,
                            const Json* extra, bool releases = true) {
    check_arguments(args);
    std::vector<std::pair<uint64_t, uint32_t>> rel;
    if (releases) {
      std::lock_guard<std::mutex> lock(mu_);
      rel.swap(releases_);
    }
    return wire::request_frame(op, obj, name, args, extra, rel);
  }

  // Sends the `count` requests framed in `frames` and reads their replies, in order, no longer than
  // the reply deadline. A host that does not answer or has gone throws; `by_call` tells whether a call
  // (not a background release) met the loss.
  std::vector<wire::Reply> exchange_frames(const std::string& frames, size_t count, bool by_call) {
    int fd;
    {
      std::lock_guard<std::mutex> lock(mu_);
      fd = fd_;
    }
    if (fd < 0) {
      if (unreported_) {
        // Found gone by a background release: this call is the first to meet the loss.
        record_loss(std::move(*unreported_));
        unreported_.reset();
        throw com_error(wire::RPC_S_SERVER_UNAVAILABLE_);
      }
      throw com_error(wire::RPC_E_DISCONNECTED_);
    }
    std::vector<wire::Reply> replies;
    replies.reserve(count);
    const double limit = reply_timeout_seconds();
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(limit));
    count_round_trip();
    try {
      wire::write_frame(fd, frames, deadline);
      for (const std::string& payload : wire::read_frames(fd, count, deadline))
        replies.push_back(wire::read_reply(payload));
    } catch (const wire::Timeout&) {
      // A stopped or hung host: the connection is given up (a late answer would be taken for the
      // next call's), and with it every proxy of this connection.
      lose(HostLossKind::NotAnswering, limit, by_call);
      throw com_error(wire::RPC_E_TIMEOUT_);
    } catch (const std::exception&) {
      // The host has gone away: every proxy of this connection is dead from now on.
      lose(HostLossKind::Ended, 0, by_call);
      throw com_error(wire::RPC_S_SERVER_UNAVAILABLE_);
    }
    answered_ = true;
    hiding_ = replies.back().hid;
    return replies;
  }

  // The value of one reply, or the error it reports thrown.
  Value take_reply(wire::Reply& reply, const std::string& name) {
    if (reply.failed) {
      if (reply.kind == "no_member") throw NoSuchMember(name);
      if (reply.kind == "method") throw IsMethod(name);
      throw ComError(reply.hr, reply.text.empty() ? wire::hresult_text(reply.hr) : reply.text);
    }
    return adopt(std::move(reply.ok));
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

  mutable std::mutex mu_;
  int fd_;  // guarded by mu_; -1 once closed
  std::string socket_;
  long pid_;
  bool answered_ = false;  // owner thread only
  bool hiding_ = false;    // owner thread only: the last reply said the host hides some member
  std::unordered_set<std::string> learned_methods_;  // owner thread only: "iface\nfolded name"
  std::optional<HostLoss> unreported_;  // owner thread only: a loss met by a release, not yet by a call
  std::vector<std::pair<uint64_t, uint32_t>> releases_;
  std::unordered_map<uint64_t, std::weak_ptr<RemoteObject>> live_;
};

namespace {

struct Apartment {
  std::thread::id thread = std::this_thread::get_id();
  int depth = 0;
  std::unordered_map<std::string, std::shared_ptr<Connection>> connections;
  std::vector<HostLoss> losses;
  uint64_t round_trips = 0;
};

// Freed when the apartment closes, or with the thread.
thread_local std::unique_ptr<Apartment> t_apartment;

void record_loss(HostLoss loss) {
  if (t_apartment) t_apartment->losses.push_back(std::move(loss));
}

void count_round_trip() {
  if (t_apartment) ++t_apartment->round_trips;
}

Apartment& current_apartment() {
  if (!t_apartment || t_apartment->depth == 0) throw com_error(wire::CO_E_NOTINITIALIZED_);
  return *t_apartment;
}

// The server at the other end is not the one the entry names (another user's, another process).
struct PeerRefused : std::runtime_error {
  PeerRefused() : std::runtime_error("automation peer refused") {}
};

std::shared_ptr<Connection> connect(Apartment& apt, const registry::RunningEntry& e) {
  const std::string& socket = e.socket;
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
  // A stopped host whose backlog is full would hold connect() for ever: it waits no longer than the
  // send time-out (the reply deadline).
  const double limit = reply_timeout_seconds();
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(limit);
  tv.tv_usec = static_cast<suseconds_t>((limit - static_cast<double>(tv.tv_sec)) * 1e6);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const bool timed_out = errno == EAGAIN || errno == EWOULDBLOCK || errno == ETIMEDOUT;
    ::close(fd);
    throw com_error(timed_out ? wire::RPC_E_TIMEOUT_ : wire::RPC_S_SERVER_UNAVAILABLE_);
  }
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid() ||
      static_cast<long>(cred.pid) != e.pid) {
    ::close(fd);
    throw PeerRefused();
  }
  auto conn = std::make_shared<Connection>(fd, socket, e.pid);
  apt.connections[socket] = conn;
  return conn;
}

// The root object of the running entry `e`; nullptr when the entry does not lead to a host of ours
// (the entry is then dropped).
std::shared_ptr<RemoteObject> root_object(const std::string& progid, const registry::RunningEntry& e) {
  std::shared_ptr<Connection> conn;
  try {
    conn = connect(current_apartment(), e);
  } catch (const PeerRefused&) {
    registry::drop_running(progid, e);
    return nullptr;
  }
  Value v = conn->request("root", 0, progid, {});
  auto ro = object_of(v);
  if (!ro) throw com_error(wire::E_FAIL_);
  return ro;
}

}  // namespace

std::vector<HostLoss> take_host_losses() {
  if (!t_apartment) return {};
  std::vector<HostLoss> out;
  out.swap(t_apartment->losses);
  return out;
}

std::vector<HostLoss> pending_host_losses() {
  if (!t_apartment) return {};
  return t_apartment->losses;
}

uint64_t round_trips() { return t_apartment ? t_apartment->round_trips : 0; }

double reply_timeout_seconds() {
  const char* v = std::getenv("ORVELA_HOST_REPLY_TIMEOUT");
  if (v && *v) {
    char* end = nullptr;
    double d = std::strtod(v, &end);
    while (end && (*end == ' ' || *end == '\t')) ++end;
    if (end && *end == '\0' && std::isfinite(d) && d > 0) return std::min(d, 1e6);
  }
  return 300.0;
}

RemoteObject::RemoteObject(std::shared_ptr<Connection> conn, uint64_t id, std::string iface)
    : conn_(std::move(conn)), id_(id), iface_(std::move(iface)), owner_(std::this_thread::get_id()) {}

RemoteObject::~RemoteObject() { conn_->queue_release(id_, received_); }

void RemoteObject::check_caller() const {
  if (std::this_thread::get_id() != owner_) throw com_error(wire::RPC_E_WRONG_THREAD_);
  if (!t_apartment || t_apartment->depth == 0) throw com_error(wire::CO_E_NOTINITIALIZED_);
}

Value RemoteObject::call(const char* op, const std::string& name, const ValueArray& args) {
  check_caller();
  return conn_->request(op, id_, name, args);
}

bool RemoteObject::known_method(const std::string& name) const {
  check_caller();
  return conn_->known_method(iface_, name);
}

Value RemoteObject::get(const std::string& name, const ValueArray& args) {
  // A method read as an attribute is only bound: when its kind is known, the host need not be asked.
  if (args.empty() && known_method(name)) throw IsMethod(name);
  try {
    return call("get", name, args);
  } catch (const IsMethod&) {
    conn_->learn_method(iface_, name);
    throw;
  }
}
void RemoteObject::put(const std::string& name, const ValueArray& args) { call("put", name, args); }
Value RemoteObject::invoke(const std::string& name, const ValueArray& args) { return call("invoke", name, args); }
bool RemoteObject::has(const std::string& name) { return call("has", name, {}).truthy(); }

std::shared_ptr<RemoteObject> RemoteObject::query_interface(const std::string& iid) {
  auto ro = object_of(call("qi", iid, {}));
  if (!ro) throw com_error(wire::E_NOINTERFACE_);
  return ro;
}

std::vector<CallOutcome> invoke_together(const std::vector<CallRequest>& calls) {
  for (const auto& c : calls) c.obj->check_caller();
  std::vector<CallOutcome> out;
  out.reserve(calls.size());
  size_t i = 0;
  while (i < calls.size()) {
    // Each run of calls on one connection goes out together.
    Connection* conn = calls[i].obj->conn_.get();
    size_t end = i;
    while (end < calls.size() && calls[end].obj->conn_.get() == conn) ++end;
    std::vector<CallRequest> run(calls.begin() + static_cast<std::ptrdiff_t>(i),
                                 calls.begin() + static_cast<std::ptrdiff_t>(end));
    for (auto& o : conn->invoke_many(run)) out.push_back(std::move(o));
    i = end;
  }
  return out;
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
  if (!t_apartment) t_apartment = std::make_unique<Apartment>();
  ++t_apartment->depth;
}

void co_uninitialize() {
  if (!t_apartment || t_apartment->depth == 0) return;
  if (--t_apartment->depth > 0) return;
  for (auto& [_, conn] : t_apartment->connections) conn->close();
  t_apartment.reset();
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
  if (auto ro = root_object(progid, *e)) return ro;
  throw com_error(wire::MK_E_UNAVAILABLE_);
}

std::shared_ptr<RemoteObject> create_object(const std::string& progid) {
  current_apartment();
  if (auto e = registry::lookup_running(progid))
    if (auto ro = root_object(progid, *e)) return ro;
  auto cls = registry::lookup_class(progid);
  if (!cls || cls->exe.empty()) throw com_error(wire::REGDB_E_CLASSNOTREG_);
  try {
    start_process(cls->exe, {"-Embedding"});
  } catch (const std::exception&) {
    throw com_error(wire::CO_E_SERVER_EXEC_FAILURE_);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto e = registry::lookup_running(progid))
      if (auto ro = root_object(progid, *e)) return ro;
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
  // posix_spawn, not fork: a forked child of a multi-threaded process may only call async-signal-safe
  // functions, and another thread may hold a lock (the allocator's) at the moment of the fork.
  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&fa);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  if (!::getenv("ORVELA_HOST_STDERR")) posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  // Its own session: the terminal's signals and the caller's process group do not reach the host.
  // Signal dispositions and mask return to the defaults, whatever the caller had set.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, path.c_str(), &fa, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) throw std::system_error(rc, std::generic_category(), path);
  // The host is our child: a thread of its own waits for it, so an ended host is reaped at once and
  // never read as running (see registry::process_alive). Another waiter of the process reaping it
  // first only ends this one early.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace orvela::automation
