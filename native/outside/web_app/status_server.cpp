// SPDX-License-Identifier: MIT
#include "status_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <system_error>

namespace orvela::web_app {

namespace {

// Serves one HTML page over plain IPv4 HTTP, one connection at a time on the calling thread.
// listen_on makes the socket and hands its descriptor to serve, which owns it from then on and
// closes it when the loop ends. For each accepted connection, answer reads the request head,
// checks its first line and sends one reply through respond and send_all. No state is shared
// between connections, and request headers and bodies are never interpreted.
constexpr size_t kMaxRequest = 16 * 1024;
constexpr auto kReadLimit = std::chrono::seconds(5);

struct Closer {
  int fd;
  ~Closer() {
    if (fd >= 0) ::close(fd);
  }
};

// Loops because send may take only part of the data; MSG_NOSIGNAL turns a closed peer into an
// error return instead of a SIGPIPE that would end the process.
void send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the client went away: nothing to tell it
    data.remove_prefix(static_cast<size_t>(n));
  }
}

void respond(int fd, int code, const char* reason, const std::string& type, const std::string& body, bool head) {
  std::string r = "HTTP/1.1 " + std::to_string(code) + " " + reason + "\r\n";
  // The size is in bytes, not characters, as HTTP needs for Cyrillic UTF-8 text, and a HEAD reply
  // still states the length of the body it leaves out.
  r += "Content-Type: " + type + "\r\n";
  r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  r += "Cache-Control: no-store\r\nConnection: close\r\n";
  if (code == 405) r += "Allow: GET, HEAD\r\n";
  r += "\r\n";
  if (!head) r += body;
  send_all(fd, r);
}

// Reads the request head (up to the blank line); false when it is too large, too slow or cut short.
bool read_head(int fd, std::string* head) {
  // One deadline covers the whole head, so a client sending a byte at a time gains no extra time
  // with each byte.
  auto deadline = std::chrono::steady_clock::now() + kReadLimit;
  char buf[2048];
  while (head->find("\r\n\r\n") == std::string::npos && head->find("\n\n") == std::string::npos) {
    if (head->size() > kMaxRequest) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // This must come before poll, where a negative timeout would mean waiting without limit.
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    head->append(buf, static_cast<size_t>(n));
  }
  return true;
}

void answer(int fd, const std::string& page) {
  std::string head;
  const std::string text = "text/plain; charset=utf-8";
  if (!read_head(fd, &head)) {
    respond(fd, 400, "Bad Request", text, "Неверный запрос.\n", false);
    return;
  }
  std::string_view line(head);
  line = line.substr(0, line.find_first_of("\r\n"));
  // For "GET /?a=1 HTTP/1.1" the spaces are at 3 and 9, so the target is "/?a=1" and the path "/".
  // A line with a single space gives sp1 == sp2 and is refused.
  size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
  if (sp1 == std::string_view::npos || sp2 == sp1 || line.substr(sp2 + 1).rfind("HTTP/", 0) != 0) {
    respond(fd, 400, "Bad Request", text, "Неверный запрос.\n", false);
    return;
  }
  std::string_view method = line.substr(0, sp1), target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  bool head_only = method == "HEAD";
  if (method != "GET" && !head_only) {
    respond(fd, 405, "Method Not Allowed", text, "Метод не поддерживается.\n", false);
    return;
  }
  std::string_view path = target.substr(0, target.find_first_of("?#"));
  if (path == "/" || path == "/index.html")
    respond(fd, 200, "OK", "text/html; charset=utf-8", page, head_only);
  else
    respond(fd, 404, "Not Found", text, "Страница не найдена.\n", head_only);
}

}  // namespace

Listener listen_on(const std::string& host, int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  std::string h = host == "localhost" ? "127.0.0.1" : host;
  // inet_pton takes numeric addresses only, hence the mapping of "localhost" above; it sets no
  // errno for malformed text, so EINVAL is supplied here.
  if (::inet_pton(AF_INET, h.c_str(), &addr.sin_addr) != 1)
    throw std::system_error(EINVAL, std::generic_category(), host);
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
    // Saved first, because close may overwrite errno.
    int err = errno;
    ::close(fd);
    throw std::system_error(err, std::generic_category(), host + ":" + std::to_string(port));
  }
  // Reads the address back, since with port 0 the number is known only after bind.
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  return {fd, ntohs(addr.sin_port)};
}

void serve(Listener listener, const std::string& page, const std::function<bool()>& keep_going) {
  Closer closer{listener.fd};
  while (keep_going()) {
    pollfd p{listener.fd, POLLIN, 0};
    int r = ::poll(&p, 1, 200);
    // A timeout or a signal that interrupts poll both lead back to keep_going, so an interrupt
    // need not wait out the 200 ms.
    if (r <= 0) continue;
    int c = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    Closer conn{c};
    answer(c, page);
    ::shutdown(c, SHUT_WR);
  }
}

}  // namespace orvela::web_app
