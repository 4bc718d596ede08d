// SPDX-License-Identifier: MIT
// The automation protocol between a client process and the host process, spoken over a Unix socket.
//
// A message is a 4-byte little-endian length followed by that many bytes of MessagePack (written and
// read by nlohmann-json). Object references travel as MessagePack extension type 1 whose payload is the
// 8-byte big-endian object id followed by the interface name in UTF-8.
//
// The client sends a Request and waits for its Reply; one connection carries one call at a time. The host
// serves all its connections on one thread, as an STA server does.
//
// Requests (map): "op" text, "obj" id (0 = none), "name" text, "args" array, and optionally "rel", an
// array of [id, count] pairs the client has dropped since its last message (released before the op runs).
//   op "root"    name = ProgID ("Kompas.Application.5")      -> the application object
//   op "get"     obj.name(args...) read as a property         -> value; a method member answers kind "method"
//   op "put"     obj.name = args[0] (args[0..n-2] are indices) -> empty
//   op "invoke"  obj.name(args...)                            -> value
//   op "has"     does obj have member name                    -> bool
//   op "qi"      name = interface id "{...}"                  -> the object as that interface, or E_NOINTERFACE
//   op "release" nothing but "rel"                            -> empty
//   op "ctl"     test control (only when the host was started with it on); args[0] is a map
// Replies (map): {"ok": value} or {"err": {"kind": k, "hr": hresult, "text": description}} where k is
//   "no_member"  the object has no member of that name (Python's AttributeError)
//   "method"     "get" named a method: call it with "invoke"
//   "com"        the host failed the call; hr is the HRESULT (signed 32-bit), text its description
//   A reply also carries "hid": true while the host hides some member (its test control): the client
//   then asks the host about every member instead of going by the kinds it knows.
// Member names are compared without regard to letter case, as IDispatch does.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/value.h"

namespace orvela::wire {

using Json = nlohmann::json;

// Well-known HRESULTs, with the texts Windows gives them.
constexpr int32_t E_FAIL_ = static_cast<int32_t>(0x80004005);
constexpr int32_t E_NOINTERFACE_ = static_cast<int32_t>(0x80004002);
constexpr int32_t E_INVALIDARG_ = static_cast<int32_t>(0x80070057);
constexpr int32_t DISP_E_MEMBERNOTFOUND_ = static_cast<int32_t>(0x80020003);
constexpr int32_t DISP_E_BADPARAMCOUNT_ = static_cast<int32_t>(0x8002000E);
constexpr int32_t DISP_E_TYPEMISMATCH_ = static_cast<int32_t>(0x80020005);
constexpr int32_t DISP_E_EXCEPTION_ = static_cast<int32_t>(0x80020009);
constexpr int32_t RPC_E_WRONG_THREAD_ = static_cast<int32_t>(0x8001010E);
constexpr int32_t RPC_E_DISCONNECTED_ = static_cast<int32_t>(0x80010108);
constexpr int32_t RPC_S_SERVER_UNAVAILABLE_ = static_cast<int32_t>(0x800706BA);
constexpr int32_t RPC_E_TIMEOUT_ = static_cast<int32_t>(0x8001011F);
constexpr int32_t CO_E_NOTINITIALIZED_ = static_cast<int32_t>(0x800401F0);
constexpr int32_t MK_E_UNAVAILABLE_ = static_cast<int32_t>(0x800401E3);
constexpr int32_t REGDB_E_CLASSNOTREG_ = static_cast<int32_t>(0x80040154);
constexpr int32_t CO_E_SERVER_EXEC_FAILURE_ = static_cast<int32_t>(0x80080005);
constexpr int32_t TYPE_E_LIBNOTREGISTERED_ = static_cast<int32_t>(0x8002801D);
constexpr int32_t TYPE_E_CANTLOADLIBRARY_ = static_cast<int32_t>(0x80029C4A);

// The description Windows gives a well-known HRESULT ("Unspecified error" for unknown ones).
const char* hresult_text(int32_t hr);

// Value <-> JSON tree (object references become extension type 1).
Json to_json(const Value& v);
Value from_json(const Json& j);

// One framed message: encode to the bytes sent (length prefix included); decode a payload.
std::string encode_frame(const Json& message);
Json decode_payload(const std::string& payload);

// Blocking socket helpers. read_frame returns nullopt on orderly end of stream and throws
// std::runtime_error on a broken or malformed stream. write_frame throws on failure.
std::optional<std::string> read_frame(int fd);
void write_frame(int fd, const std::string& frame);

// The peer did not finish a frame before the deadline (it may be stopped or hung, not gone).
class Timeout : public std::runtime_error {
 public:
  Timeout() : std::runtime_error("automation protocol: no answer before the deadline") {}
};

// The same with a deadline for the whole frame: a peer that stops answering midway cannot hold the
// caller longer than that. Throw Timeout when it passes; otherwise as above.
using Deadline = std::chrono::steady_clock::time_point;
std::optional<std::string> read_frame(int fd, Deadline deadline);
void write_frame(int fd, const std::string& frame, Deadline deadline);
// Reads the payloads of the next `count` frames, all before the deadline, in as few reads as the
// peer's writes allow (a batch of replies comes in one piece, not a read per length and payload).
// Bytes past the last of them break the protocol (the peer answers only what was asked): an error, as
// is an end of stream before them.
std::vector<std::string> read_frames(int fd, size_t count, Deadline deadline);

// Folds a member name for lookup (ASCII case folding, as IDispatch compares names).
std::string fold_name(const std::string& name);

}  // namespace orvela::wire
