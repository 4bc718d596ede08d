// SPDX-License-Identifier: MIT
#include "keyguard/keyguard.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "common/platform.h"

namespace orvela::keyguard {

namespace {

// Encrypts a text under a per-user key file and decrypts it again, with AES-256-GCM inside Base64.
// protect() gets its key through user_key(), which checks the folder, reads the file and makes a
// key when there is none; unprotect() only reads, so decrypting creates nothing. Both rely on one
// byte layout, so a change to the sizes or their order has to be made on both sides. read_key()
// decides which key files are accepted: its errors pass out of protect() but become nullopt in
// unprotect().
constexpr unsigned char kVersion = 1;
constexpr size_t kKeySize = 32, kNonceSize = 12, kTagSize = 16;
constexpr const char* kKeyFile = "keyguard.key";

using Bytes = std::vector<unsigned char>;

std::string key_dir() {
  // A relative or empty XDG_DATA_HOME is passed over in favour of HOME, so it cannot tie the key
  // to the working directory: "/data" gives /data/orvela, "data" is ignored.
  if (auto x = platform::env("XDG_DATA_HOME"); x && !x->empty() && (*x)[0] == '/') return *x + "/orvela";
  auto home = platform::env("HOME");
  if (!home || home->empty()) throw std::runtime_error("нет домашней папки для файла ключа (HOME не задана)");
  return *home + "/.local/share/orvela";
}

// The refusals read as the end of a Russian sentence the panel shows: "файл ключа <путь> <why>".
[[noreturn]] void refuse(const std::string& path, const std::string& why) {
  throw std::runtime_error("файл ключа " + path + " " + why);
}

// The key folder checked as every private folder is, its refusal told in the same words.
void ensure_key_dir(const std::string& dir) {
  try {
    platform::ensure_private_dir(dir, "key folder");
  } catch (const std::runtime_error&) {
    // The check has already failed here; lstat() only picks the wording. It does not follow a
    // link, so a link is told apart from the folder it points to. When no case fits, the general
    // word stays.
    struct stat st {};
    std::string why = "недоступна";
    if (::lstat(dir.c_str(), &st) == 0) {
      if (S_ISLNK(st.st_mode))
        why = "— ссылка, а не папка";
      else if (!S_ISDIR(st.st_mode))
        why = "— не папка";
      else if (st.st_uid != ::geteuid())
        why = "принадлежит другому пользователю (uid " + std::to_string(st.st_uid) + ")";
    }
    throw std::runtime_error("папка ключа " + dir + " " + why);
  }
}

// The key in `path`, when the file is trustworthy: a regular file (not a link) of this user, closed to
// others, of exactly the key's size. nullopt when it does not exist; throws when it cannot be trusted.
std::optional<Bytes> read_key(const std::string& path) {
  // With O_NOFOLLOW a link as the last path component fails with ELOOP instead of opening its
  // target. The checks below use fstat() on the open descriptor, so they describe the very file
  // the bytes come from even if the path is replaced meanwhile.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    refuse(path, errno == ELOOP ? "— ссылка, а не файл" : std::string("не открыт: ") + std::strerror(errno));
  }
  struct stat st {};
  // One byte more than a key, so that a longer file shows: a 40-byte file reads as 33 bytes and is
  // refused, where a 32-byte buffer would pass its beginning off as a key.
  Bytes key(kKeySize + 1);
  ssize_t n = -1;
  std::string problem;
  if (::fstat(fd, &st) != 0)
    problem = std::string("не прочитан: ") + std::strerror(errno);
  else if (!S_ISREG(st.st_mode))
    problem = "— не обычный файл";
  else if (st.st_uid != ::geteuid())
    problem = "принадлежит другому пользователю (uid " + std::to_string(st.st_uid) + ")";
  else if (st.st_mode & 077)
    problem = "открыт другим пользователям";
  else
    n = ::read(fd, key.data(), key.size());
  ::close(fd);
  // Thrown only after the close, since refuse() does not return and the descriptor would stay
  // open.
  if (!problem.empty()) refuse(path, problem);
  if (n != static_cast<ssize_t>(kKeySize)) refuse(path, "повреждён");
  key.resize(kKeySize);
  return key;
}

// This user's key, made now when there is none.
Bytes user_key() {
  std::string dir = key_dir();
  ensure_key_dir(dir);
  std::string path = dir + "/" + kKeyFile;
  // Only a missing file leads on to making a key. One that is refused throws instead, so it is not
  // silently replaced, which would leave blobs made under it unreadable.
  if (auto key = read_key(path)) return *key;
  Bytes key(kKeySize);
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) throw std::runtime_error("no random key");
  // Written aside and linked into place: the key file is whole when it appears, and link() refuses
  // with EEXIST when another process was first, whose key is then the one.
  platform::TemporaryFile tmp = platform::create_temporary_sibling(path);
  bool written = ::fchmod(tmp.fd, 0600) == 0 &&
                 ::write(tmp.fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(tmp.fd) == 0;
  ::close(tmp.fd);
  int linked = written ? ::link(tmp.path.c_str(), path.c_str()) : -1;
  // Saved at once, because the unlink() below may overwrite errno.
  int err = errno;
  ::unlink(tmp.path.c_str());
  if (!written) refuse(path, "не записан");
  if (linked != 0 && err != EEXIST) refuse(path, std::string("не записан: ") + std::strerror(err));
  // Another process linked its key first, so the one made here is dropped and theirs is read
  // through the same checks. Returning our own would yield blobs that no later call could open.
  if (linked != 0) {
    auto theirs = read_key(path);
    if (!theirs) refuse(path, "исчез, пока его читали");
    return *theirs;
  }
  return key;
}

// Frees the context on the throwing and early-return paths too.
struct CipherFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

std::string base64(const Bytes& data) {
  // Four characters for each started group of three bytes, plus the NUL that EVP_EncodeBlock
  // appends: 29 bytes need 4 * 10 + 1 = 41, and the resize keeps 40.
  std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(), static_cast<int>(data.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::optional<Bytes> unbase64(std::string_view text) {
  // The upper limit also keeps the length within int for the call below.
  if (text.empty() || text.size() % 4 != 0 || text.size() > (1u << 28)) return std::nullopt;
  for (char c : text)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=')) return std::nullopt;
  Bytes out(text.size() / 4 * 3);
  int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as zero bytes, so they are cut off here: "TQ==" decodes to 3
  // bytes, pad is 2, and 1 byte remains.
  size_t pad = text.back() == '=' ? (text[text.size() - 2] == '=' ? 2 : 1) : 0;
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

}  // namespace

std::string key_path() { return key_dir() + "/" + kKeyFile; }

std::string protect(std::string_view clear) {
  Bytes key = user_key();
  // Sized in full at the start, because nonce and body point into it and a later resize could
  // leave them dangling. A 5-byte text takes 1 + 12 + 5 + 16 = 34 bytes, or 48 characters of
  // Base64.
  Bytes out(1 + kNonceSize + clear.size() + kTagSize);
  out[0] = kVersion;
  unsigned char* nonce = out.data() + 1;
  unsigned char* body = nonce + kNonceSize;
  // GCM must not see the same nonce twice under one key, so each call draws a new one; equal texts
  // therefore give different blobs.
  if (RAND_bytes(nonce, static_cast<int>(kNonceSize)) != 1) throw std::runtime_error("no random nonce");
  Cipher ctx(EVP_CIPHER_CTX_new());
  int len = 0, fin = 0;
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1 ||
      EVP_EncryptUpdate(ctx.get(), body, &len, reinterpret_cast<const unsigned char*>(clear.data()),
                        static_cast<int>(clear.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), body + len, &fin) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), body + clear.size()) != 1)
    throw std::runtime_error("the key cannot be protected");
  return base64(out);
}

std::optional<std::string> unprotect(std::string_view blob) {
  auto data = unbase64(blob);
  // The least length, 29 bytes, is that of an empty text; it also keeps the subtraction for
  // body_size from wrapping below zero.
  if (!data || data->size() < 1 + kNonceSize + kTagSize || (*data)[0] != kVersion) return std::nullopt;
  std::optional<Bytes> key;
  try {
    key = read_key(key_path());
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!key) return std::nullopt;
  const unsigned char* nonce = data->data() + 1;
  const unsigned char* body = nonce + kNonceSize;
  size_t body_size = data->size() - 1 - kNonceSize - kTagSize;
  Bytes tag(body + body_size, body + body_size + kTagSize);
  std::string clear(body_size, '\0');
  Cipher ctx(EVP_CIPHER_CTX_new());
  int len = 0, fin = 0;
  // The tag has to be set before EVP_DecryptFinal_ex, which compares it. Until that succeeds the
  // decrypted bytes are unverified, so they are returned only after it.
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key->data(), nonce) != 1 ||
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(clear.data()), &len, body,
                        static_cast<int>(body_size)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(clear.data()) + len, &fin) != 1)
    return std::nullopt;
  return clear;
}

}  // namespace orvela::keyguard
