// SPDX-License-Identifier: MIT
#include "automation/wire/wire.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include "common/spin_pause.h"

namespace orvela::wire {

// Carries the automation protocol over a connected socket as frames: a 4-byte little-endian
// length, then a MessagePack payload. Outgoing values pass through to_json, encode_frame and
// write_frame; incoming ones through read_frame or read_frames, decode_payload and from_json.
// Calls with a deadline wait in wait_ready and then use non-blocking socket calls, so a silent
// peer ends in Timeout; calls without one leave the waiting to recv or send. The functions keep no
// state between calls, so the position in the stream is the socket's own.
const char* hresult_text(int32_t hr) {
  switch (hr) {
    case E_NOINTERFACE_: return "No such interface supported";
    case E_INVALIDARG_: return "The parameter is incorrect.";
    case DISP_E_MEMBERNOTFOUND_: return "Member not found.";
    case DISP_E_BADPARAMCOUNT_: return "Invalid number of parameters.";
    case DISP_E_TYPEMISMATCH_: return "Type mismatch.";
    case DISP_E_EXCEPTION_: return "Exception occurred.";
    case RPC_E_WRONG_THREAD_: return "The application called an interface that was marshalled for a different thread.";
    case RPC_E_DISCONNECTED_: return "The object invoked has disconnected from its clients.";
    case RPC_S_SERVER_UNAVAILABLE_: return "The RPC server is unavailable.";
    case RPC_E_TIMEOUT_: return "This operation returned because the timeout period expired.";
    case CO_E_NOTINITIALIZED_: return "CoInitialize has not been called.";
    case MK_E_UNAVAILABLE_: return "Operation unavailable";
    case REGDB_E_CLASSNOTREG_: return "Class not registered";
    case CO_E_SERVER_EXEC_FAILURE_: return "Server execution failed";
    case TYPE_E_LIBNOTREGISTERED_: return "Library not registered.";
    case TYPE_E_CANTLOADLIBRARY_: return "Error loading type library/DLL.";
    // A code without a text of its own still gets one, so the result is never null.
    default: return "Unspecified error";
  }
}

// to_json writes this extension type and from_json refuses any other, so both ends must agree on
// it.
static constexpr uint8_t kObjectExt = 1;

Json to_json(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Empty: return Json();
    case ValueKind::Bool: return Json(v.as_bool());
    case ValueKind::Int: return Json(v.as_int());
    case ValueKind::Double: return Json(v.as_double());
    case ValueKind::Text: return Json(v.as_text());
    case ValueKind::Array: {
      Json a = Json::array();
      for (const auto& e : v.as_array()) a.push_back(to_json(e));
      return a;
    }
    case ValueKind::Object: {
      const auto& r = v.as_object();
      std::vector<uint8_t> bytes(8);
      // Highest byte first: for id 0x0102 the shifts by 56 down to 16 give zeros, the shift by 8
      // gives 01 and the last gives 02.
      for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(r.id >> (56 - 8 * i));
      bytes.insert(bytes.end(), r.iface.begin(), r.iface.end());
      return Json::binary(std::move(bytes), kObjectExt);
    }
  }
  return Json();
}

Value from_json(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return Value();
    case Json::value_t::boolean: return Value(j.get<bool>());
    case Json::value_t::number_integer: return Value(j.get<int64_t>());
    // The decoder reports a non-negative number such as 5 as unsigned, so ordinary counts and
    // indexes arrive here.
    case Json::value_t::number_unsigned: return Value(static_cast<int64_t>(j.get<uint64_t>()));
    case Json::value_t::number_float: return Value(j.get<double>());
    case Json::value_t::string: return Value(j.get<std::string>());
    case Json::value_t::array: {
      ValueArray a;
      a.reserve(j.size());
      for (const auto& e : j) a.push_back(from_json(e));
      return Value(std::move(a));
    }
    case Json::value_t::binary: {
      const auto& b = j.get_binary();
      // The id needs 8 bytes; exactly 8 is accepted and leaves the interface name empty.
      if (!b.has_subtype() || b.subtype() != kObjectExt || b.size() < 8)
        throw std::runtime_error("automation protocol: unknown binary value");
      ObjectRef r;
      for (int i = 0; i < 8; ++i) r.id = (r.id << 8) | b[i];
      r.iface.assign(b.begin() + 8, b.end());
      return Value(std::move(r));
    }
    // Maps end here, since no kind of Value stands for one.
    default: throw std::runtime_error("automation protocol: value of unsupported type");
  }
}

std::string encode_frame(const Json& message) {
  std::vector<uint8_t> body = Json::to_msgpack(message);
  std::string out(4 + body.size(), '\0');
  uint32_t n = static_cast<uint32_t>(body.size());
  // Lowest byte first: a body of 300 bytes (0x12C) gets the prefix 2C 01 00 00.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((n >> (8 * i)) & 0xff);
  std::memcpy(out.data() + 4, body.data(), body.size());
  return out;
}

Json decode_payload(const std::string& payload) {
  return Json::from_msgpack(payload.begin(), payload.end());
}

// Waits until `fd` is ready for `events` or the deadline passes (no deadline: wait for ever).
//
// A reply usually comes within some tens of microseconds, while a process put to sleep in poll takes
// about as long again to be woken on a virtual machine's scheduler: a round trip that sleeps costs
// several times one that does not. So the wait for input first asks without sleeping for a short
// while (common/spin_pause.h: without yielding the processor either), then sleeps in poll.
constexpr std::chrono::microseconds kReplySpin{150};

static void wait_ready(int fd, short events, const Deadline* deadline) {
  // Without a deadline the caller's recv or send omits MSG_DONTWAIT and does the waiting itself.
  if (!deadline) return;
  if (events == POLLIN) {
    const auto spin_end = std::chrono::steady_clock::now() + kReplySpin;
    // The body runs once even when the deadline has already passed, so input that is already there
    // is still taken instead of ending in Timeout.
    do {
      pollfd p{fd, events, 0};
      if (::poll(&p, 1, 0) > 0) return;
      orvela::spin_pause();
    } while (std::chrono::steady_clock::now() < std::min(spin_end, *deadline));
  }
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) throw Timeout();
    pollfd p{fd, events, 0};
    // The cast above drops the fraction, so one millisecond is added: with 2.7 ms left, left is 2
    // and poll sleeps up to 3, not waking short of the deadline. The upper bound keeps the number
    // within an int; a longer wait goes round the loop again.
    int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count() + 1, 1 << 30)));
    // An error or hang-up also makes poll return above zero; the recv or send that follows reports
    // it.
    if (r > 0) return;
    if (r < 0 && errno != EINTR) throw std::runtime_error(std::string("automation protocol: ") + std::strerror(errno));
  }
}

// Reads exactly n bytes; false on end of stream before the first byte.
static bool read_exact(int fd, char* buf, size_t n, bool eof_ok, const Deadline* deadline) {
  size_t got = 0;
  while (got < n) {
    wait_ready(fd, POLLIN, deadline);
    ssize_t r = ::recv(fd, buf + got, n - got, deadline ? MSG_DONTWAIT : 0);
    if (r == 0) {
      // End of stream is a normal close only between messages; once a byte has arrived, or when
      // the caller expects a payload, it is an error.
      if (got == 0 && eof_ok) return false;
      throw std::runtime_error("automation protocol: connection closed mid-message");
    }
    if (r < 0) {
      // poll may report a socket ready and the call still find nothing to do; going round again
      // waits under the same deadline, which is a point in time and so does not start afresh.
      if (errno == EINTR || (deadline && (errno == EAGAIN || errno == EWOULDBLOCK))) continue;
      throw std::runtime_error(std::string("automation protocol: ") + std::strerror(errno));
    }
    got += static_cast<size_t>(r);
  }
  return true;
}

static std::optional<std::string> read_frame_impl(int fd, const Deadline* deadline) {
  char len[4];
  if (!read_exact(fd, len, 4, true, deadline)) return std::nullopt;
  uint32_t n = 0;
  // Goes from the last byte to the first, undoing encode_frame: 00 00 01 2C builds up to 300.
  for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<uint8_t>(len[i]);
  // The limit is 256 MiB, checked before the payload is allocated so that a bad length cannot ask
  // for up to 4 GiB.
  if (n > (256u << 20)) throw std::runtime_error("automation protocol: message too large");
  std::string payload(n, '\0');
  read_exact(fd, payload.data(), n, false, deadline);
  return payload;
}

static void write_frame_impl(int fd, const std::string& frame, const Deadline* deadline) {
  size_t sent = 0;
  while (sent < frame.size()) {
    wait_ready(fd, POLLOUT, deadline);
    // MSG_NOSIGNAL turns a connection closed by the peer into an EPIPE error here; otherwise
    // SIGPIPE would by default end the process. send may take only part of the frame, hence the
    // loop.
    ssize_t r = ::send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL | (deadline ? MSG_DONTWAIT : 0));
    if (r < 0) {
      if (errno == EINTR || (deadline && (errno == EAGAIN || errno == EWOULDBLOCK))) continue;
      throw std::runtime_error(std::string("automation protocol: ") + std::strerror(errno));
    }
    sent += static_cast<size_t>(r);
  }
}

// Reads the answers to a batch with large recv calls, where one chunk may hold several frames or
// part of one. pos marks the first byte of buf not yet handed out. The caller must expect exactly
// `count` frames; zero returns at once without touching the socket.
std::vector<std::string> read_frames(int fd, size_t count, Deadline deadline) {
  constexpr uint32_t kMaxFrame = 256u << 20;
  std::vector<std::string> out;
  out.reserve(count);
  std::string buf;
  size_t pos = 0;
  char chunk[65536];
  for (;;) {
    // With 10 bytes buffered and a first length of 3, one frame takes 7 bytes and the 3 left over
    // are too few for a length, so the loop goes on to receive more.
    while (out.size() < count && buf.size() - pos >= 4) {
      uint32_t n = 0;
      for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<uint8_t>(buf[pos + i]);
      if (n > kMaxFrame) throw std::runtime_error("automation protocol: message too large");
      if (buf.size() - pos - 4 < n) {
        // Makes room for the whole frame at once, so a large one arriving in many chunks does not
        // regrow the buffer step by step.
        buf.reserve(pos + 4 + n);
        break;
      }
      out.emplace_back(buf, pos + 4, n);
      pos += 4 + n;
    }
    if (out.size() == count) break;
    // The buffer is emptied only when all of it has been handed out, so an incomplete frame is
    // never moved and pos stays valid.
    if (pos == buf.size()) {
      buf.clear();
      pos = 0;
    }
    wait_ready(fd, POLLIN, &deadline);
    ssize_t r = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (r == 0) throw std::runtime_error("automation protocol: connection closed");
    if (r < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      throw std::runtime_error(std::string("automation protocol: ") + std::strerror(errno));
    }
    buf.append(chunk, static_cast<size_t>(r));
  }
  // Bytes past the last expected frame are already off the socket and would be lost to the next
  // read, so they are an error.
  if (pos != buf.size()) throw std::runtime_error("automation protocol: more answers than requests");
  return out;
}

std::optional<std::string> read_frame(int fd) { return read_frame_impl(fd, nullptr); }
std::optional<std::string> read_frame(int fd, Deadline deadline) { return read_frame_impl(fd, &deadline); }
void write_frame(int fd, const std::string& frame) { write_frame_impl(fd, frame, nullptr); }
void write_frame(int fd, const std::string& frame, Deadline deadline) { write_frame_impl(fd, frame, &deadline); }

// Folds ASCII letters only, whatever the locale: "Visible" becomes "visible", while the bytes of
// other UTF-8 letters stay as they are.
std::string fold_name(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace orvela::wire
