// SPDX-License-Identifier: MIT
// _encode_image_data_url and the Base64 under it. A missing file raises Python's FileNotFoundError and
// any other failure the OSError kind its errno maps to, as open() would.
#include "thinkwire/data_url.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "thinkwire/services.h"

namespace orvela::thinkwire {

std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Every started group of three bytes takes four characters, so 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The casts keep a byte of 0x80 or more from sign-extending over its neighbours where char is
    // signed. "Man" packs to 0x4D616E, whose six-bit groups 19, 22, 5, 46 give "TWFu".
    const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                       static_cast<uint8_t>(bytes[i + 2]);
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
    out += kAlphabet[v & 63];
  }
  // One or two bytes are left over; the missing low bits stay zero and '=' fills the group, so "M"
  // alone gives "TQ==".
  if (const size_t rest = bytes.size() - i; rest > 0) {
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += rest == 2 ? kAlphabet[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

std::string read_whole_file(const std::string& path, int* error) {
  *error = 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    return {};
  }
  std::string bytes;
  struct stat st {};
  // Opening a folder read-only succeeds on POSIX, so the folder case is caught here and EISDIR set
  // by hand.
  if (::fstat(fd, &st) != 0) {
    *error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    *error = EISDIR;
  } else {
    // The size is only a hint for the allocation; the loop reads until end of file, so a file that
    // grows or reports size 0 is still read whole.
    if (st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
    char buffer[1 << 16];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        *error = errno;
        break;
      }
      if (n == 0) break;
      bytes.append(buffer, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  // A read that fails midway must not pass off its first part as the file.
  if (*error) bytes.clear();
  return bytes;
}

py::object encode_image_data_url(py::object image_path) {
  // os.fspath: text, bytes or a path object, as open() takes them; anything else is its TypeError.
  py::object fs_path = py::module_::import("os").attr("fspath")(image_path);
  const std::string path = py::module_::import("os").attr("fsencode")(fs_path).cast<std::string>();
  // c_str() would end the path at the null byte and open a different file.
  if (path.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
  std::string url;
  int error = 0;
  {
    // No Python object may be touched in this block; only the C++ path, url and error are used.
    py::gil_scoped_release unlocked;
    const std::string bytes = read_whole_file(path, &error);
    if (!error) url = std::string(kPngDataUrlPrefix) + base64_encode(bytes);
  }
  if (error) {
    // errno is set again because taking the GIL back may have changed it, and the next call builds
    // the exception from it.
    errno = error;
    PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, fs_path.ptr());
    throw py::error_already_set();
  }
  return py::str(url);
}

}  // namespace orvela::thinkwire
