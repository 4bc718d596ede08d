// SPDX-License-Identifier: MIT
// What the host tests share: a private automation folder per test, the real host started in it, and a
// small client speaking the wire protocol to it directly (no automation client in between, so the
// tests see exactly what the host answers).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "automation/wire/wire.h"
#include "common/value.h"

namespace hostsim_test {

using Json = nlohmann::json;
using orvela::Value;
using orvela::ValueArray;
namespace wire = orvela::wire;

inline constexpr const char* kApi5 = "Kompas.Application.5";
inline constexpr const char* kApi7 = "Kompas.Application.7";

// One reply: {"ok": value} or {"err": {...}}.
struct Reply {
  Json j;
  bool ok() const { return j.contains("ok"); }
  Value value() const { return ok() ? wire::from_json(j["ok"]) : Value(); }
  std::string kind() const { return ok() ? "" : j["err"].value("kind", ""); }
  int32_t hr() const { return ok() ? 0 : j["err"].value("hr", 0); }
  std::string text() const { return ok() ? "" : j["err"].value("text", ""); }
};

// A connection to the host's socket.
class Client {
 public:
  explicit Client(const std::string& socket);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  int fd() const { return fd_; }
  void send_only(const Json& msg);
  Reply receive();
  Reply send(const Json& msg);
  Reply request(const char* op, uint64_t obj, const std::string& name, const ValueArray& args = {},
                const Json& rel = nullptr);

  // The id of the application object of `progid` (test failure when there is none).
  uint64_t root(const std::string& progid);
  // Calls that are expected to succeed; a failure is reported and answers empty.
  Value get(uint64_t obj, const std::string& name, const ValueArray& args = {});
  Value invoke(uint64_t obj, const std::string& name, const ValueArray& args = {});
  void put(uint64_t obj, const std::string& name, const Value& v);
  // The id of the object `get` or `invoke` answers (0 when it answers none).
  uint64_t get_object(uint64_t obj, const std::string& name, const ValueArray& args = {});
  uint64_t invoke_object(uint64_t obj, const std::string& name, const ValueArray& args = {});
  Value control(const Json& request);

 private:
  int fd_;
};

// The id of an object reference (0 for any other value).
uint64_t id_of(const Value& v);

// The host process of one test, in the test's own automation folder.
class HostProcess {
 public:
  // Starts KOMPAS.Exe with `args` and the extra environment `env`. Does not wait.
  explicit HostProcess(std::vector<std::string> args = {}, std::map<std::string, std::string> env = {});
  ~HostProcess();

  pid_t pid() const { return pid_; }
  // Waits until both application objects are registered; the registered socket.
  std::string wait_registered();
  // Waits for the process to end (at most `seconds`); its exit status, or -1 if it is still running.
  int wait_exit(int seconds);

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// Fixture: a fresh automation folder (ORVELA_COM_DIR) for each test.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Starts a host with test control on and connects to it.
  void start_host(std::vector<std::string> args = {}, std::map<std::string, std::string> env = {});

  std::string com_dir_;
  std::string work_dir_;  // a private folder for the test's files
  std::unique_ptr<HostProcess> host_;
  std::string socket_;
  std::unique_ptr<Client> client_;
};

// The interface ids the host's type libraries list, by interface name.
const std::map<std::string, std::string>& interface_ids();

}  // namespace hostsim_test
