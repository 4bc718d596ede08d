// SPDX-License-Identifier: MIT
#include "host_fixture.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "automation/wire/registry.h"
#include "automation/wire/typelib.h"

namespace hostsim_test {

namespace fs = std::filesystem;

// A failed connection is recorded as a test failure but does not throw, so the object still exists
// and later calls on it fail in their turn. SOCK_CLOEXEC keeps the socket out of programs the test
// starts.
Client::Client(const std::string& socket) {
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The address was zeroed and one byte is held back, so the path stays null-terminated.
  std::strncpy(addr.sun_path, socket.c_str(), sizeof(addr.sun_path) - 1);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    ADD_FAILURE() << "cannot connect to " << socket << ": " << std::strerror(errno);
}

Client::~Client() { ::close(fd_); }

void Client::send_only(const Json& msg) { wire::write_frame(fd_, wire::encode_frame(msg)); }

// Throws when the connection has ended, so a host that dies in the middle of a call ends the test
// with a reason.
Reply Client::receive() {
  auto payload = wire::read_frame(fd_);
  if (!payload) throw std::runtime_error("the host closed the connection");
  return Reply{wire::decode_payload(*payload)};
}

// Takes the next frame as the answer, so a reply still pending from send_only has to be received
// first.
Reply Client::send(const Json& msg) {
  send_only(msg);
  return receive();
}

Reply Client::request(const char* op, uint64_t obj, const std::string& name, const ValueArray& args,
                      const Json& rel) {
  Json jargs = Json::array();
  for (const auto& a : args) jargs.push_back(wire::to_json(a));
  Json msg = {{"op", op}, {"obj", obj}, {"name", name}, {"args", jargs}};
  if (!rel.is_null()) msg["rel"] = rel;
  return send(msg);
}

// On an error reply the full JSON goes into the failure message and an empty Value is returned, so
// the test carries on.
static Value expect_ok(const Reply& r, const std::string& what) {
  EXPECT_TRUE(r.ok()) << what << ": " << r.j.dump();
  return r.value();
}

uint64_t id_of(const Value& v) { return v.is_object() ? v.as_object().id : 0; }

uint64_t Client::root(const std::string& progid) { return id_of(expect_ok(request("root", 0, progid), progid)); }
Value Client::get(uint64_t obj, const std::string& name, const ValueArray& args) {
  return expect_ok(request("get", obj, name, args), "get " + name);
}
Value Client::invoke(uint64_t obj, const std::string& name, const ValueArray& args) {
  return expect_ok(request("invoke", obj, name, args), "invoke " + name);
}
void Client::put(uint64_t obj, const std::string& name, const Value& v) {
  expect_ok(request("put", obj, name, {v}), "put " + name);
}
uint64_t Client::get_object(uint64_t obj, const std::string& name, const ValueArray& args) {
  return id_of(get(obj, name, args));
}
uint64_t Client::invoke_object(uint64_t obj, const std::string& name, const ValueArray& args) {
  return id_of(invoke(obj, name, args));
}
Value Client::control(const Json& request) {
  // The request goes in as raw JSON, not through wire::to_json, which is why this does not use
  // request().
  Json msg = {{"op", "ctl"}, {"obj", 0}, {"name", ""}, {"args", Json::array({request})}};
  return expect_ok(send(msg), "ctl " + request.dump());
}

HostProcess::HostProcess(std::vector<std::string> args, std::map<std::string, std::string> env) {
  pid_ = ::fork();
  if (pid_ == 0) {
    // Runs in the child after the fork, so the test process keeps its own environment.
    for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(HOSTSIM_EXE)};
    for (auto& a : args) argv.push_back(a.data());
    // execv needs the closing null. If it fails, the child leaves at once with 127 and does not
    // run on as a second copy of the test.
    argv.push_back(nullptr);
    ::execv(HOSTSIM_EXE, argv.data());
    ::_exit(127);
  }
}

HostProcess::~HostProcess() {
  // A failed fork leaves -1, and kill with -1 would signal every process the user may signal.
  if (reaped_ || pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  if (wait_exit(10) == -1) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::string HostProcess::wait_registered() {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    auto e5 = orvela::registry::lookup_running(kApi5);
    auto e7 = orvela::registry::lookup_running(kApi7);
    // The pid check passes over an entry registered by another host process.
    if (e5 && e7 && e7->pid == pid_) return e7->socket;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ADD_FAILURE() << "the host did not register its running objects";
  return "";
}

int HostProcess::wait_exit(int seconds) {
  // The status was handed out by the call that reaped the process; later calls answer 0 whatever
  // it was.
  if (reaped_) return 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      reaped_ = true;
      // Death by a signal is reported as 128 plus its number: SIGTERM, 15, gives 143.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Checked after waitpid, so even 0 seconds polls once.
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void HostTest::SetUp() {
  // mkdtemp writes the unique name into this array, so it cannot be a string literal.
  char tmpl[] = "/tmp/hostsim-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  com_dir_ = std::string(tmpl) + "/com";
  work_dir_ = std::string(tmpl) + "/work";
  fs::create_directories(work_dir_);
  ::setenv("ORVELA_COM_DIR", com_dir_.c_str(), 1);
}

void HostTest::TearDown() {
  // The order matters: the connection closes first, then the host is stopped, and only then is the
  // folder it worked in removed.
  client_.reset();
  host_.reset();
  std::error_code ec;
  fs::remove_all(fs::path(com_dir_).parent_path(), ec);
}

void HostTest::start_host(std::vector<std::string> args, std::map<std::string, std::string> env) {
  // emplace keeps a value the caller has already given for this variable.
  env.emplace("ORVELA_HOST_TEST_CONTROL", "1");
  host_ = std::make_unique<HostProcess>(std::move(args), std::move(env));
  socket_ = host_->wait_registered();
  client_ = std::make_unique<Client>(socket_);
}

const std::map<std::string, std::string>& interface_ids() {
  static const std::map<std::string, std::string> ids = [] {
    std::map<std::string, std::string> m;
    // Where both libraries list an interface name, the id from the second one stays.
    for (const char* file : {"/kAPI5.tlb", "/kAPI7.tlb"})
      for (const auto& i : orvela::typelib::load_file(std::string(HOSTSIM_BIN) + file).interfaces) m[i.name] = i.iid;
    return m;
  }();
  return ids;
}

}  // namespace hostsim_test
