// SPDX-License-Identifier: MIT
#include "server/server.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "automation/wire/registry.h"
#include "common/platform.h"
#include "common/spin_pause.h"
#include "app/host.h"
#include "server/catalog.h"
#include "server/connection.h"
#include "server/test_control.h"
#include "window/host_window.h"

namespace hostsim::server {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kEmbeddingIdle = std::chrono::seconds(2);
constexpr int kTickMs = 100;
// A client's calls come back to back, some tens of microseconds apart, and a thread put to sleep in
// poll takes about as long again to be woken on a virtual machine's scheduler. So for a short while
// after serving a call the loop looks for the next one without sleeping.
constexpr auto kNextCallSpin = std::chrono::microseconds(150);

int g_signal_pipe[2] = {-1, -1};

void on_signal(int) {
  int saved = errno;
  char c = 1;
  [[maybe_unused]] ssize_t r = ::write(g_signal_pipe[1], &c, 1);
  errno = saved;
}

void install_signal_handlers() {
  if (::pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot create signal pipe");
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(s, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

std::runtime_error sys_error(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

int listen_on(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof(addr.sun_path)) throw std::runtime_error("automation socket path too long: " + path);
  std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) throw sys_error("socket");
  ::unlink(path.c_str());
  // The socket is created closed to others (no window in which it is open), and the folder it lies in
  // is private too.
  mode_t old = ::umask(0177);
  int rc = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  ::umask(old);
  if (rc != 0 || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 64) != 0) {
    auto err = sys_error("cannot listen on " + path);
    ::close(fd);
    throw err;
  }
  return fd;
}

// Only the host's own user may talk to it: the peer's credentials, taken by the kernel at connect(),
// must carry our uid.
bool peer_is_our_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::geteuid();
}

class Registration {
 public:
  explicit Registration(std::string socket) : socket_(std::move(socket)) {}
  ~Registration() { revoke(); }
  bool done() const { return done_; }
  void register_all() {
    done_ = true;  // first, so that an entry written before a failure is revoked too
    for (auto api : {Api::Api5, Api::Api7})
      orvela::registry::register_running(library(api).progid, {socket_, static_cast<long>(::getpid())});
  }
  void revoke() {
    if (!done_) return;
    for (auto api : {Api::Api5, Api::Api7}) {
      try {
        orvela::registry::revoke_running(library(api).progid, static_cast<long>(::getpid()));
      } catch (const std::exception&) {
        // The folder has gone; nothing is left to revoke.
      }
    }
    done_ = false;
  }

 private:
  std::string socket_;
  bool done_ = false;
};

// The listening socket: closed and removed however the run ends.
class ListeningSocket {
 public:
  explicit ListeningSocket(std::string path) : path_(std::move(path)), fd_(listen_on(path_)) {}
  ~ListeningSocket() {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  const std::string& path() const { return path_; }
  int fd() const { return fd_; }

 private:
  std::string path_;
  int fd_;
};

// The names of the open documents, kept beside the socket for the clients: one that loses this host
// (killed, crashed) can still tell its user which documents went with it. Rewritten only when the
// list changes; removed at an orderly end, when nothing is lost unasked.
class DocumentList {
 public:
  explicit DocumentList(const Host& host)
      : host_(host), path_(orvela::registry::host_documents_path(static_cast<long>(::getpid()))) {}
  ~DocumentList() { remove(); }

  // Removed before the connections close: a client that sees its connection end must not still find
  // names of an orderly ended host and report them as lost.
  void remove() { ::unlink(path_.c_str()); }

  void update() {
    std::vector<std::string> names;
    names.reserve(host_.documents().size());
    for (const auto& d : host_.documents()) names.push_back(d->name());
    if (written_ && names == names_) return;
    try {
      orvela::registry::write_host_documents(static_cast<long>(::getpid()), names);
      names_ = std::move(names);
      written_ = true;
    } catch (const std::exception&) {
      // The folder cannot take it now; the next round tries again.
    }
  }

 private:
  const Host& host_;
  std::string path_;
  std::vector<std::string> names_;
  bool written_ = false;
};

}  // namespace

int run_server(Host& host, const ServerOptions& options) {
  install_signal_handlers();
  // Hosts that were killed left their sockets and document lists behind; nobody else clears them when
  // no client looked for those hosts since.
  try {
    orvela::registry::sweep_ended_hosts();
  } catch (const std::exception&) {
  }
  // Declared in this order so that they end in the reverse one: connections, then the running-object
  // entries (a client never finds an entry whose socket is gone), then the socket.
  ListeningSocket listener(orvela::registry::host_socket_path(static_cast<long>(::getpid())));
  DocumentList document_list(host);
  document_list.update();
  Registration registration(listener.path());
  TestControl control(options.test_control);
  std::vector<std::unique_ptr<Connection>> connections;
  // The main window, on a display when one is set; served between requests on this thread.
  auto window = window::HostWindow::open_if_display();

  auto register_at = Clock::now() + std::chrono::milliseconds(options.register_delay_ms);
  auto last_busy = Clock::now();
  auto spin_until = Clock::now();
  bool stop = false;
  while (!stop) {
    if (!registration.done() && Clock::now() >= register_at) {
      registration.register_all();
      last_busy = Clock::now();
    }
    std::vector<pollfd> fds{{listener.fd(), POLLIN, 0}, {g_signal_pipe[0], POLLIN, 0}};
    for (const auto& c : connections) fds.push_back({c->fd(), POLLIN, 0});
    size_t polled = fds.size() - 2;
    if (window) fds.push_back({window->fd(), POLLIN, 0});
    int ready = 0;
    while (Clock::now() < spin_until && (ready = ::poll(fds.data(), fds.size(), 0)) == 0) orvela::spin_pause();
    if (ready == 0) ready = ::poll(fds.data(), fds.size(), kTickMs);
    if (ready < 0 && errno != EINTR) throw sys_error("poll");

    if (fds[1].revents & POLLIN) stop = true;
    if (fds[0].revents & POLLIN) {
      for (;;) {
        int fd = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) break;
        if (!peer_is_our_user(fd)) {
          ::close(fd);
          continue;
        }
        connections.push_back(std::make_unique<Connection>(fd, host, control));
      }
    }
    // fds[2 + i] belongs to connections[i]; connections accepted above are polled next round.
    std::vector<bool> keep(connections.size(), true);
    bool served = false;
    for (size_t i = 0; i < polled && !host.quit_requested(); ++i)
      if (fds[2 + i].revents & (POLLIN | POLLHUP | POLLERR)) keep[i] = connections[i]->serve(), served = true;
    for (size_t i = connections.size(); i-- > 0;)
      if (!keep[i]) connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i));
    if (served) spin_until = Clock::now() + kNextCallSpin;
    if (polled > 0) document_list.update();
    if (window) window->update(host, served);
    if (host.quit_requested()) stop = true;

    // A server started by COM activation serves its clients; once it is hidden and has none, it ends.
    if (host.visible() || !connections.empty() || !options.embedding) last_busy = Clock::now();
    if (registration.done() && Clock::now() - last_busy >= kEmbeddingIdle) stop = true;
  }
  document_list.remove();
  connections.clear();
  registration.revoke();
  return 0;
}

}  // namespace hostsim::server
