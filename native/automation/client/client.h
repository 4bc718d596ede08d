// SPDX-License-Identifier: MIT
// The automation client: what a COM client process has on Windows, for our host over its Unix socket.
//
// Apartments. Each thread that uses host objects initialises its apartment (co_initialize); a thread's
// apartment owns its connections to host processes, and every object proxy belongs to the apartment
// that received it. Using a proxy from another thread fails with RPC_E_WRONG_THREAD, as COM's proxies
// of a single-threaded apartment do, so misuse is caught where it happens.
//
// Deadlines. Every answer is read with a deadline, ORVELA_HOST_REPLY_TIMEOUT seconds (default 300,
// longer than the slowest legitimate host job), and connecting waits no longer than that either: a host
// that is stopped or hung frees the calling thread, which gets RPC_E_TIMEOUT; the connection is then
// dropped, as a connection whose host has ended is (RPC_S_SERVER_UNAVAILABLE). Either is recorded as a
// host loss of the apartment (take_host_losses), which the host bridge reports to its caller.
//
// Trust. A running-object entry leads only to a host of our own user: the entry file must be ours
// (automation/wire/registry.h), and the server's credentials on connect (SO_PEERCRED) must carry our
// uid and the pid the entry names. An entry that fails is dropped, as a stale one is.
//
// Member kinds. Reading a method as an attribute only binds it, so the client answers it by itself when
// it knows the member is a method (from the loaded type libraries, automation/client/member_kinds.h, or
// the host's first answer for an interface no library describes): a method call is one round trip.
// While the host hides members (its test control) every reply says so, and the client asks again.
//
// References. The host counts the references it hands to each connection. A proxy that is dropped
// (on any thread) queues its release; queued releases ride along with the connection's next call, or
// go out at once with flush_releases(). Closing the apartment closes its connections, and the host
// then drops every reference of those connections.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "automation/wire/wire.h"
#include "common/value.h"

namespace orvela::automation {

// A failed COM call: the HRESULT and its description.
class ComError : public std::runtime_error {
 public:
  ComError(int32_t hr, const std::string& text);
  int32_t hresult() const { return hr_; }
  const std::string& text() const { return text_; }

 private:
  int32_t hr_;
  std::string text_;
};

// The object has no member of that name (Python's AttributeError of a late-bound object).
class NoSuchMember : public std::runtime_error {
 public:
  explicit NoSuchMember(const std::string& member);
  const std::string& member() const { return member_; }

 private:
  std::string member_;
};

class Connection;
class RemoteObject;

// One invocation of a batch (invoke_together): obj.name(args...).
struct CallRequest {
  std::shared_ptr<RemoteObject> obj;
  std::string name;
  ValueArray args;
};

// What one invocation of a batch gave: its value, or the error it alone would have thrown
// (NoSuchMember, ComError).
struct CallOutcome {
  Value value;
  std::exception_ptr error;
};

// One host object as seen by this apartment. Shared by every Value that refers to it.
class RemoteObject {
 public:
  RemoteObject(std::shared_ptr<Connection> conn, uint64_t id, std::string iface);
  ~RemoteObject();
  RemoteObject(const RemoteObject&) = delete;
  RemoteObject& operator=(const RemoteObject&) = delete;

  uint64_t id() const { return id_; }
  const std::string& iface() const { return iface_; }
  const Connection* connection() const { return conn_.get(); }

  // Property read. Throws NoSuchMember, ComError; a member that is a method throws IsMethod, without
  // asking the host when the member is known to be a method (automation/client/member_kinds.h, or the
  // host's earlier answer for an interface no library describes).
  Value get(const std::string& name, const ValueArray& args = {});
  // True when `name` is known to be a method (see get), so reading it needs no host call. Throws
  // ComError as a call from this thread would (RPC_E_WRONG_THREAD, CO_E_NOTINITIALIZED).
  bool known_method(const std::string& name) const;
  void put(const std::string& name, const ValueArray& args);
  Value invoke(const std::string& name, const ValueArray& args);
  bool has(const std::string& name);
  // The same object as the interface `iid`; ComError E_NOINTERFACE when it does not offer it.
  std::shared_ptr<RemoteObject> query_interface(const std::string& iid);
  // Sends the host a test-control request (the host refuses unless started with it enabled).
  Value control(const nlohmann::json& request);

 private:
  friend class Connection;
  friend std::vector<CallOutcome> invoke_together(const std::vector<CallRequest>& calls);
  // RPC_E_WRONG_THREAD from another thread than the one that received the object, CO_E_NOTINITIALIZED
  // without an apartment.
  void check_caller() const;
  Value call(const char* op, const std::string& name, const ValueArray& args);

  std::shared_ptr<Connection> conn_;
  uint64_t id_;
  std::string iface_;
  std::thread::id owner_;
  uint32_t received_ = 1;  // how many times the host handed this object to us (guarded by the connection)
};

// "get" named a method member: the caller invokes it instead.
class IsMethod : public std::runtime_error {
 public:
  explicit IsMethod(const std::string& member) : std::runtime_error(member) {}
};

// Invokes every call in order, as RemoteObject::invoke would one by one, but sends them to the host
// together and waits for their answers together, a window of calls (up to 128, and a few tens of
// kilobytes of requests) per round trip; the host answers a connection's requests in the order they
// come. The calls are independent: one that fails leaves
// the others to run, and its outcome carries the error. Throws before sending anything when a call
// is made from another thread than its object's (RPC_E_WRONG_THREAD) or without an apartment, and, as
// a single call does, when the host is lost.
std::vector<CallOutcome> invoke_together(const std::vector<CallRequest>& calls);

// The RemoteObject a Value refers to (nullptr when the value is not an object of this client).
std::shared_ptr<RemoteObject> object_of(const Value& v);
// A Value referring to `obj`.
Value value_of(const std::shared_ptr<RemoteObject>& obj);

// Apartment of the calling thread. co_initialize may be called again on the same thread (counted);
// the apartment closes when co_uninitialize has balanced every co_initialize.
void co_initialize();
void co_uninitialize();
bool co_initialized();

// Sends every queued release of the calling thread's apartment now (one message per connection).
void flush_releases();

// The running object registered under `progid`; ComError MK_E_UNAVAILABLE when none runs.
std::shared_ptr<RemoteObject> get_active_object(const std::string& progid);
// COM activation: the running server's object, else the registered server started with "-Embedding"
// and waited for. ComError REGDB_E_CLASSNOTREG when the class is not registered,
// CO_E_SERVER_EXEC_FAILURE when the server did not register in time.
std::shared_ptr<RemoteObject> create_object(const std::string& progid);

// How a host connection in use was lost.
enum class HostLossKind { Ended, NotAnswering };

// One lost host connection: the host's socket and pid, the documents it had open when last seen
// (from the host's own list, automation/wire/registry.h), and for a host that stopped answering the
// deadline it missed, in seconds.
struct HostLoss {
  HostLossKind kind = HostLossKind::Ended;
  std::string socket;
  long pid = 0;
  std::vector<std::string> documents;
  double waited_seconds = 0;
};

// The host losses of the calling thread's apartment since the previous call, oldest first, and
// forgotten. A connection counts once it has answered a call; a loss is recorded by the call that meets
// it (a release sent in the background that finds the host gone leaves it to the connection's next
// call). Empty without an apartment.
std::vector<HostLoss> take_host_losses();
// The same without forgetting them.
std::vector<HostLoss> pending_host_losses();

// The round trips the calling thread's apartment has made since it opened: messages sent and waited
// for, a window of invoke_together counting one. 0 without an apartment.
uint64_t round_trips();

// The reply deadline in seconds: ORVELA_HOST_REPLY_TIMEOUT when it is a positive number, else 300.
double reply_timeout_seconds();

// Starts `path` as a detached process in a session of its own, with no arguments beyond `args`, the
// standard streams on /dev/null (standard error kept when ORVELA_HOST_STDERR is set) and no other
// descriptor inherited. It is reaped when it ends, so it never lingers as a zombie. Throws
// std::system_error (no ComError) when the program cannot be started.
void start_process(const std::string& path, const std::vector<std::string>& args = {});

}  // namespace orvela::automation
