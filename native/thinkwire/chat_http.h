// SPDX-License-Identifier: MIT
// The HTTP exchange of the chat-completions client, on libcurl: one JSON POST to an OpenAI-compatible
// endpoint with a Bearer key, TLS certificates checked, connect and total time-outs. Plain C++ with no
// Python in it; the client's Python face (chat_client.cpp) releases the GIL around post().
// A vision model may take minutes over one picture, so the total time-out is long by default; the
// connect time-out is short, so that an endpoint which is simply not there is reported at once.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvela::thinkwire {

struct ChatHttpSettings {
  long connect_timeout_ms = 10'000;
  long total_timeout_ms = 600'000;
};

// The environment variables that override the defaults, in seconds (fractions allowed).
inline constexpr const char* kChatConnectTimeoutEnv = "ORVELA_CHAT_CONNECT_TIMEOUT";
inline constexpr const char* kChatTimeoutEnv = "ORVELA_CHAT_TIMEOUT";

// The settings from the environment. Throws std::invalid_argument (Russian, naming the variable) when a
// variable is set to something other than a positive finite number of seconds.
ChatHttpSettings chat_http_settings_from_env();

// base_url joined with "/chat/completions": trailing slashes of the base are dropped first, so
// ".../v1/" and ".../v1" give the same endpoint and no doubled slash. Throws std::invalid_argument
// (Russian) for an empty base or one that is not an http:// or https:// address.
std::string chat_completions_url(const std::string& base_url);

// What the endpoint answered: the status and the body as it came.
struct HttpReply {
  long status = 0;
  std::string body;
};

// The request never got a reply.
enum class HttpFailureKind { Timeout, Connect, Aborted, Other };

struct HttpFailure : std::runtime_error {
  HttpFailure(HttpFailureKind kind, const std::string& what) : std::runtime_error(what), kind(kind) {}
  HttpFailureKind kind;
};

// One endpoint's connection: a libcurl handle kept between requests, so that a turn of many model calls
// reuses one connection instead of opening one per call. Requests through one ChatHttp are serialised.
// The panel makes an agent, and so a client, for every turn: a ChatHttp that ends leaves its handle,
// with its open connection, to the next one made for the same endpoint, key and time-outs.
class ChatHttp {
 public:
  // Throws std::invalid_argument for a bad base URL or a key that holds a line break (it would end
  // the header and start another).
  ChatHttp(const std::string& base_url, const std::string& api_key, ChatHttpSettings settings);
  ~ChatHttp();
  ChatHttp(const ChatHttp&) = delete;
  ChatHttp& operator=(const ChatHttp&) = delete;

  const std::string& url() const { return url_; }
  const ChatHttpSettings& settings() const { return settings_; }

  // POSTs `json_body` (UTF-8 JSON text) and answers whatever status came back; redirects are not
  // followed. Throws HttpFailure (Russian, never holding the key) when no reply arrived in time or at
  // all, or (Aborted) as soon as `should_abort`, asked about once a second while the request waits,
  // answers true. Blocks; call it without the GIL.
  HttpReply post(const std::string& json_body, const std::function<bool()>& should_abort = {});

 private:
  struct Handle;
  // The handles of ended clients, at most a few, each with the settings it was made for.
  static std::vector<std::unique_ptr<Handle>>& idle_handles();
  static std::unique_ptr<Handle> take_idle(const std::string& made_for);
  static void leave_idle(std::unique_ptr<Handle> handle);
  std::string url_;
  std::string authorization_;
  ChatHttpSettings settings_;
  std::mutex mutex_;
  std::unique_ptr<Handle> handle_;
};

}  // namespace orvela::thinkwire
