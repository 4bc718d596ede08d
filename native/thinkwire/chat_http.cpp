// SPDX-License-Identifier: MIT
// libcurl under the chat-completions client. The handle is made once per client and kept, so that the
// connection (and a TLS session) is reused across the calls of a turn; CURLOPT_NOSIGNAL keeps libcurl
// from using signals for its time-outs, which a process with several threads cannot afford.
#include "thinkwire/chat_http.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <curl/curl.h>

#include "common/platform.h"

namespace orvela::thinkwire {

namespace {

long seconds_setting_ms(const char* name, long fallback_ms) {
  const auto text = platform::env(name);
  if (!text || text->empty()) return fallback_ms;
  char* end = nullptr;
  const double seconds = std::strtod(text->c_str(), &end);
  // At least a millisecond, at most a day: libcurl reads 0 as "no limit", which a setting must not mean.
  if (end == text->c_str() || *end != '\0' || !std::isfinite(seconds) || seconds <= 0 || seconds > 86400) {
    throw std::invalid_argument(std::string("Переменная окружения ") + name +
                                " должна задавать время ожидания в секундах (положительное число не больше 86400), "
                                "а не «" + *text + "».");
  }
  return std::max(1L, static_cast<long>(std::llround(seconds * 1000)));
}

void curl_global() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// No chat reply comes near this; an endpoint that keeps sending is cut off rather than let fill memory.
constexpr size_t kMaxReplyBytes = size_t{256} << 20;

// libcurl's smallest and largest upload buffers.
constexpr long kMinUploadBufferBytes = 16L << 10;
constexpr long kMaxUploadBufferBytes = 2L << 20;

size_t collect_body(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  if (body->size() + size * count > kMaxReplyBytes) return 0;  // libcurl ends the transfer: CURLE_WRITE_ERROR
  body->append(data, size * count);
  return size * count;
}

bool starts_with_ci(const std::string& text, const char* prefix) {
  for (size_t i = 0; prefix[i]; ++i) {
    if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// libcurl calls its progress function on every turn of its loop, many times a request. The question
// itself takes the GIL, which a busy Python thread holds for up to its switch interval, so it is asked at
// most every 100 ms; libcurl calls at least once a second while it waits, so an interrupt still ends the
// wait within about a second.
struct AbortCheck {
  const std::function<bool()>* ask;
  std::chrono::steady_clock::time_point next;
};

int ask_abort(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* check = static_cast<AbortCheck*>(user);
  const auto now = std::chrono::steady_clock::now();
  if (now < check->next) return 0;
  check->next = now + std::chrono::milliseconds(100);
  return (*check->ask)() ? 1 : 0;
}

}  // namespace

ChatHttpSettings chat_http_settings_from_env() {
  ChatHttpSettings s;
  s.connect_timeout_ms = seconds_setting_ms(kChatConnectTimeoutEnv, s.connect_timeout_ms);
  s.total_timeout_ms = seconds_setting_ms(kChatTimeoutEnv, s.total_timeout_ms);
  return s;
}

std::string chat_completions_url(const std::string& base_url) {
  std::string base = base_url;
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (base.empty()) throw std::invalid_argument("Не задан адрес сервера модели (base_url).");
  if (!starts_with_ci(base, "http://") && !starts_with_ci(base, "https://")) {
    throw std::invalid_argument("Адрес сервера модели должен начинаться с http:// или https://, а не «" + base_url +
                                "».");
  }
  return base + "/chat/completions";
}

struct ChatHttp::Handle {
  CURL* curl = nullptr;
  curl_slist* headers = nullptr;
  long upload_buffer = 0;  // the size last given to libcurl
  char error[CURL_ERROR_SIZE] = {0};
  std::string made_for;    // the endpoint, key and time-outs its options were set from
  bool reusable = true;    // false after a request that failed: that connection is not handed on
  ~Handle() {
    if (headers) curl_slist_free_all(headers);
    if (curl) curl_easy_cleanup(curl);
  }
};

namespace {

constexpr size_t kIdleHandles = 4;

std::mutex idle_mutex;

}  // namespace

// Touched under idle_mutex; left alive at exit, when no client is made any more.
std::vector<std::unique_ptr<ChatHttp::Handle>>& ChatHttp::idle_handles() {
  static auto* idle = new std::vector<std::unique_ptr<ChatHttp::Handle>>();
  return *idle;
}

std::unique_ptr<ChatHttp::Handle> ChatHttp::take_idle(const std::string& made_for) {
  std::lock_guard lock(idle_mutex);
  auto& idle = idle_handles();
  for (auto it = idle.begin(); it != idle.end(); ++it) {
    if ((*it)->made_for == made_for) {
      std::unique_ptr<Handle> found = std::move(*it);
      idle.erase(it);
      return found;
    }
  }
  return nullptr;
}

void ChatHttp::leave_idle(std::unique_ptr<Handle> handle) {
  std::unique_ptr<Handle> dropped;  // closed after the lock
  std::lock_guard lock(idle_mutex);
  auto& idle = idle_handles();
  if (idle.size() >= kIdleHandles) {
    dropped = std::move(idle.front());
    idle.erase(idle.begin());
  }
  idle.push_back(std::move(handle));
}

ChatHttp::ChatHttp(const std::string& base_url, const std::string& api_key, ChatHttpSettings settings)
    : url_(chat_completions_url(base_url)), settings_(settings) {
  if (api_key.find_first_of("\r\n") != std::string::npos || api_key.find('\0') != std::string::npos) {
    throw std::invalid_argument("Ключ API не может содержать переводы строки.");
  }
  if (!api_key.empty()) authorization_ = "Authorization: Bearer " + api_key;
  const std::string made_for = url_ + '\n' + authorization_ + '\n' + std::to_string(settings_.connect_timeout_ms) +
                               '\n' + std::to_string(settings_.total_timeout_ms);
  handle_ = take_idle(made_for);
  if (handle_) return;  // its options are the ones set below, from the same values
  handle_ = std::make_unique<Handle>();
  handle_->made_for = made_for;
  curl_global();
  handle_->curl = curl_easy_init();
  if (!handle_->curl) throw std::runtime_error("Не удалось создать HTTP-клиент (libcurl).");
  curl_slist* h = nullptr;
  h = curl_slist_append(h, "Content-Type: application/json");
  h = curl_slist_append(h, "Accept: application/json");
  // A request with a picture is large; waiting for "100 Continue" first would cost a round trip.
  h = curl_slist_append(h, "Expect:");
  if (!authorization_.empty()) h = curl_slist_append(h, authorization_.c_str());
  handle_->headers = h;
  // What every request of this endpoint shares is set once: setting it again for each of a turn's many
  // requests (after a reset) cost a good part of a request's time on a local endpoint.
  CURL* c = handle_->curl;
  curl_easy_setopt(c, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, settings_.connect_timeout_ms);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, settings_.total_timeout_ms);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, handle_->headers);
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, handle_->error);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "orvela-thinkwire");
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, ask_abort);
}

ChatHttp::~ChatHttp() {
  if (handle_ && handle_->curl && handle_->reusable) leave_idle(std::move(handle_));
}

HttpReply ChatHttp::post(const std::string& json_body, const std::function<bool()>& should_abort) {
  std::lock_guard lock(mutex_);
  CURL* c = handle_->curl;
  HttpReply reply;
  char* error = handle_->error;
  error[0] = '\0';
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, json_body.data());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json_body.size()));
  // A turn's request carries the whole tool list (about 100 KB): with libcurl's 64 KB upload buffer it
  // goes out in pieces, each after another pass of libcurl's wait loop. The buffer only grows (libcurl
  // makes a new one whenever the size is set).
  const long wanted = std::clamp<long>(static_cast<long>(json_body.size()) + 1024, kMinUploadBufferBytes,
                                       kMaxUploadBufferBytes);
  if (wanted > handle_->upload_buffer) {
    curl_easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, wanted);
    handle_->upload_buffer = wanted;
  }
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply.body);
  AbortCheck check{&should_abort, std::chrono::steady_clock::now() + std::chrono::milliseconds(100)};
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, should_abort ? 0L : 1L);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &check);
  const CURLcode rc = curl_easy_perform(c);
  handle_->reusable = rc == CURLE_OK;
  if (rc != CURLE_OK) {
    // libcurl's texts name the host and the error, never the request's headers.
    const std::string detail = error[0] ? error : curl_easy_strerror(rc);
    if (rc == CURLE_WRITE_ERROR) {
      throw HttpFailure(HttpFailureKind::Other, "Ответ сервера модели (" + url_ + ") больше " +
                                                    std::to_string(kMaxReplyBytes >> 20) + " МБ: запрос прерван.");
    }
    if (rc == CURLE_ABORTED_BY_CALLBACK) {
      throw HttpFailure(HttpFailureKind::Aborted, "Запрос к серверу модели прерван (" + url_ + ").");
    }
    if (rc == CURLE_OPERATION_TIMEDOUT) {
      throw HttpFailure(HttpFailureKind::Timeout, "Сервер модели не ответил вовремя (" + url_ + "): " + detail);
    }
    if (rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_COULDNT_RESOLVE_PROXY) {
      throw HttpFailure(HttpFailureKind::Connect, "Не удалось подключиться к серверу модели (" + url_ + "): " + detail);
    }
    throw HttpFailure(HttpFailureKind::Other, "Ошибка запроса к серверу модели (" + url_ + "): " + detail);
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

}  // namespace orvela::thinkwire
