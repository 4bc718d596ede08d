// SPDX-License-Identifier: MIT
// KOMPAS.Exe, the simulated host. How it was started decides what it does:
//   (no arguments)          started by the user: the window is visible, the host runs until it is
//                           quit (Quit(), or SIGTERM / SIGINT / SIGHUP)
//   -Embedding              started by COM activation: starts hidden, and ends by itself once it has
//                           been hidden with no client connected for 2 s
//   --regserver             registers the two application classes (this executable) and both type
//                           libraries (the .tlb files beside it), then exits
//   --unregserver           removes those registrations, then exits
//   --write-support-files   writes kAPI5.tlb, kAPI7.tlb, constants.py, constants3d.py beside itself
// Environment: ORVELA_COM_DIR (the automation folder), ORVELA_HOST_TEST_CONTROL=1 (test control on),
// ORVELA_HOST_REGISTER_DELAY_MS (wait this long before registering the running objects),
// ORVELA_HOST_KERNEL_BUDGET (seconds one kernel operation may take, core/kernel_budget.h; default 30).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "common/platform.h"
#include "app/host.h"
#include "core/kernel_budget.h"
#include "geometry/kernel_guard.h"
#include "install/support_files.h"
#include "plugins/library_registry.h"
#include "plugins/library_registry.h"
#include "server/server.h"

namespace {

namespace fs = std::filesystem;

// This executable's absolute path as it was started (a copy or link under another name keeps that
// name), else the kernel's record of it.
std::string own_path(const char* argv0) {
  std::error_code ec;
  if (argv0 && std::string(argv0).find('/') != std::string::npos) {
    auto p = fs::absolute(argv0, ec);
    if (!ec) return p.lexically_normal().string();
  }
  return fs::read_symlink("/proc/self/exe", ec).string();
}

int usage() {
  std::fprintf(stderr, "usage: KOMPAS.Exe [-Embedding | --regserver | --unregserver | --write-support-files]\n");
  return 2;
}

int env_int(const char* name) {
  auto v = orvela::platform::env(name);
  if (!v || v->empty()) return 0;
  try {
    int n = std::stoi(*v);
    return n > 0 ? n : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string arg = argc > 1 ? argv[1] : "";
  if (argc > 2) return usage();
  std::string exe = own_path(argv[0]);
  std::string bin_dir = fs::path(exe).parent_path().string();
  try {
    if (arg == "--write-support-files") {
      hostsim::install::write_support_files(bin_dir);
      return 0;
    }
    if (arg == "--regserver") {
      hostsim::install::register_server(exe, bin_dir);
      return 0;
    }
    if (arg == "--unregserver") {
      hostsim::install::unregister_server();
      return 0;
    }
    bool embedding = arg == "-Embedding" || arg == "/Embedding";
    if (!arg.empty() && !embedding) return usage();

    hostsim::server::ServerOptions options;
    options.embedding = embedding;
    options.test_control = orvela::platform::env("ORVELA_HOST_TEST_CONTROL").value_or("") == "1";
    options.register_delay_ms = env_int("ORVELA_HOST_REGISTER_DELAY_MS");
    hostsim::set_kernel_budget(hostsim::parse_kernel_budget(orvela::platform::env("ORVELA_HOST_KERNEL_BUDGET").value_or("")));
    // A fault inside the kernel refuses the operation rather than ending the host (geometry/kernel_guard.h).
    hostsim::geometry::install_kernel_guard();
    // A file beyond the size limit is a write that failed, which the host reports as such; the signal
    // would end the host instead.
    std::signal(SIGXFSZ, SIG_IGN);
    hostsim::Host host(/*visible=*/!embedding);
    // The libraries registered to start with the host are loaded before the first call is served.
    hostsim::plugins::LibraryRegistry::instance().load_at_start();
    return hostsim::server::run_server(host, options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "KOMPAS.Exe: %s\n", e.what());
    return 1;
  }
}
