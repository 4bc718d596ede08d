// SPDX-License-Identifier: MIT
// The protocol's requests and replies (see wire.h) written and read straight as MessagePack, without a
// JSON document in between. A batch of a hundred calls costs the host and the client several
// allocations per call through the document; these do the same messages in a pass over the bytes.
//
// The reader takes the plain shape the client sends and the host answers; whatever else a peer may
// send (a map among the arguments, an unknown key, a value of another type) is left to the general
// reader through the document, so the protocol accepts and refuses exactly what it did.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/value.h"

namespace orvela::wire {

// One request, as the host reads it.
struct Request {
  std::string op;
  uint64_t obj = 0;
  std::string name;
  ValueArray args;
  std::vector<std::pair<uint64_t, uint64_t>> rel;
};

// One reply: the value, or the error; `hid` while the host hides some member.
struct Reply {
  bool failed = false;
  Value ok;
  std::string kind;  // of an error: "no_member", "method", "com"
  int32_t hr = 0;
  std::string text;
  bool hid = false;
};

// Appends `v` as MessagePack: an object reference as extension type 1 (its 8-byte big-endian id, then
// its interface name), as to_json gives it.
void pack_value(std::string& out, const Value& v);

// The frame of a request: op, obj, name, args (the values, then `extra` when given) and, when `rel` is
// not empty, the released references.
std::string request_frame(const char* op, uint64_t obj, const std::string& name, const ValueArray& args,
                          const nlohmann::json* extra, const std::vector<std::pair<uint64_t, uint32_t>>& rel);

// The frame of a reply.
std::string reply_frame(const Reply& reply);

// A payload of the plain request shape, read; nullopt for anything else (read it through the document).
std::optional<Request> read_plain_request(const std::string& payload);

// A reply payload, read: through the plain shape when it is one, otherwise through the document, which
// throws for what is no reply.
Reply read_reply(const std::string& payload);

}  // namespace orvela::wire
