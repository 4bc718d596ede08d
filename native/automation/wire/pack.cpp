// SPDX-License-Identifier: MIT
#include "automation/wire/pack.h"

#include <cstring>
#include <stdexcept>

#include "automation/wire/wire.h"

namespace orvela::wire {

namespace {

// Writes and reads the MessagePack requests and replies of the wire. On the way out, request_frame
// and reply_frame leave four bytes free, append a map field by field, and let framed() fill in the
// length. On the way in, read_plain_request and read_reply run a Reader over the payload; it
// remembers the first thing that does not fit, and the message then needs the general document
// reader. An object reference travels as an extension of the type below, so pack_value and
// Reader::object must agree on its layout.
constexpr uint8_t kObjectExt = 1;

// Most significant byte first, as MessagePack orders its numbers: put_be(out, 0x1234, 2) appends
// 0x12, then 0x34. Bits above the requested bytes are dropped, so the caller picks a width that
// holds the value.
void put_be(std::string& out, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Takes the shortest form that holds the value: 5 is the single byte 05, and 300 becomes cd 01 2c.
void pack_uint(std::string& out, uint64_t v) {
  if (v < 0x80) {
    out.push_back(static_cast<char>(v));
  } else if (v <= 0xff) {
    out.push_back(static_cast<char>(0xcc));
    put_be(out, v, 1);
  } else if (v <= 0xffff) {
    out.push_back(static_cast<char>(0xcd));
    put_be(out, v, 2);
  } else if (v <= 0xffffffffu) {
    out.push_back(static_cast<char>(0xce));
    put_be(out, v, 4);
  } else {
    out.push_back(static_cast<char>(0xcf));
    put_be(out, v, 8);
  }
}

// Non-negative numbers go out in the unsigned forms, so d0 to d3 carry only negative ones here. -5
// fits in the single byte fb; -200 is below INT8_MIN and becomes d1 ff 38.
void pack_int(std::string& out, int64_t v) {
  if (v >= 0) return pack_uint(out, static_cast<uint64_t>(v));
  if (v >= -32) {
    out.push_back(static_cast<char>(static_cast<int8_t>(v)));
  } else if (v >= INT8_MIN) {
    out.push_back(static_cast<char>(0xd0));
    put_be(out, static_cast<uint8_t>(v), 1);
  } else if (v >= INT16_MIN) {
    out.push_back(static_cast<char>(0xd1));
    put_be(out, static_cast<uint16_t>(v), 2);
  } else if (v >= INT32_MIN) {
    out.push_back(static_cast<char>(0xd2));
    put_be(out, static_cast<uint32_t>(v), 4);
  } else {
    out.push_back(static_cast<char>(0xd3));
    put_be(out, static_cast<uint64_t>(v), 8);
  }
}

// The header of a sized item: under `fix_limit` the length in the low bits of `fix`, otherwise the
// code of the smallest length field that holds it (a code of 0: the format has no such field).
void put_sized(std::string& out, size_t n, uint8_t fix, size_t fix_limit, uint8_t c8, uint8_t c16, uint8_t c32) {
  // With the string codes, 5 bytes give a5 and 40 bytes give d9 28. An array of 20 has no 8-bit
  // code (c8 is 0), so it gives dc 00 14. A fix_limit of 0 turns the short form off.
  if (n < fix_limit) {
    out.push_back(static_cast<char>(fix | n));
  } else if (c8 && n <= 0xff) {
    out.push_back(static_cast<char>(c8));
    put_be(out, n, 1);
  } else if (n <= 0xffff) {
    out.push_back(static_cast<char>(c16));
    put_be(out, n, 2);
  } else {
    out.push_back(static_cast<char>(c32));
    put_be(out, n, 4);
  }
}

void pack_str(std::string& out, const std::string& s) {
  put_sized(out, s.size(), 0xa0, 32, 0xd9, 0xda, 0xdb);
  out.append(s);
}

void pack_str(std::string& out, const char* s) {
  const size_t n = std::strlen(s);
  // The short form has five bits for the length, so 32 and more must take the general overload;
  // shorter text, such as the keys, is appended without building a std::string.
  if (n >= 32) return pack_str(out, std::string(s));
  out.push_back(static_cast<char>(0xa0 | n));
  out.append(s, n);
}

void pack_array_header(std::string& out, size_t n) { put_sized(out, n, 0x90, 16, 0, 0xdc, 0xdd); }

void pack_map_header(std::string& out, size_t n) {
  out.push_back(static_cast<char>(0x80 | n));  // our messages have at most five keys
}

// The payload's 4-byte little-endian length, written over the four bytes left for it at the front.
std::string framed(std::string body) {
  // The prefix does not count itself: a body of 304 bytes holds a payload of 300 and starts with
  // 2c 01 00 00. The body must already begin with the four spare bytes, or the subtraction wraps
  // and payload is overwritten.
  const uint32_t n = static_cast<uint32_t>(body.size() - 4);
  for (int i = 0; i < 4; ++i) body[i] = static_cast<char>((n >> (8 * i)) & 0xff);
  return body;
}

// Reads MessagePack from a payload. Every read checks that the bytes are there; `fits` is false once a
// read found something the plain shape has no place for, and the caller goes to the general reader.
class Reader {
 public:
  // Keeps pointers into `s` and copies nothing, so the payload must outlive the Reader and stay
  // unchanged.
  explicit Reader(const std::string& s) : p_(reinterpret_cast<const uint8_t*>(s.data())), end_(p_ + s.size()) {}

  bool fits() const { return fits_; }
  bool at_end() const { return p_ == end_; }
  // Nothing sets fits_ back to true, so a caller may make several reads and check once at the end.
  void refuse() { fits_ = false; }

  uint8_t byte() {
    // The 0 returned at the end of the payload is also a valid byte, so only fits() tells the two
    // apart.
    if (p_ == end_) return refuse(), 0;
    return *p_++;
  }
  uint64_t be(int bytes) {
    // Moving to the end makes later reads of data fail as well, instead of taking the leftover
    // bytes for something else.
    if (end_ - p_ < bytes) return refuse(), p_ = end_, 0;
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | *p_++;
    return v;
  }
  const char* take(uint64_t n) {
    // Compares lengths rather than advancing p_ first, so a huge n cannot carry the pointer past
    // the buffer. A length of 0 gives a non-null position, which is how empty text succeeds.
    if (static_cast<uint64_t>(end_ - p_) < n) return refuse(), p_ = end_, nullptr;
    const char* at = reinterpret_cast<const char*>(p_);
    p_ += n;
    return at;
  }

  // A map's or an array's length; refuses anything else.
  size_t map_header() { return container_header(0x80, 0xde, 0xdf); }
  size_t array_header() { return container_header(0x90, 0xdc, 0xdd); }
  bool str(std::string& out) {
    uint8_t b = byte();
    uint64_t n;
    if ((b & 0xe0) == 0xa0) n = b & 0x1f;
    else if (b == 0xd9) n = be(1);
    else if (b == 0xda) n = be(2);
    else if (b == 0xdb) n = be(4);
    else return refuse(), false;
    const char* at = take(n);
    if (!at) return false;
    out.assign(at, n);
    return true;
  }
  // An unsigned integer (as the document reads obj and the released pairs: a non-negative number).
  bool uint(uint64_t& out) {
    uint8_t b = byte();
    if (b < 0x80) return out = b, true;
    switch (b) {
      case 0xcc: return out = be(1), fits_;
      case 0xcd: return out = be(2), fits_;
      case 0xce: return out = be(4), fits_;
      case 0xcf: return out = be(8), fits_;
      default: return refuse(), false;
    }
  }
  bool boolean(bool& out) {
    uint8_t b = byte();
    if (b == 0xc2 || b == 0xc3) return out = b == 0xc3, true;
    return refuse(), false;
  }

  // A value as from_json makes it; refuses a map, a binary without the object reference's type, and
  // anything from_json would refuse.
  bool value(Value& out, int depth = 0) {
    // Each nested array adds one to the depth, so this bounds the recursion, and with it the stack
    // a deeply nested payload can use.
    if (depth > 64) return refuse(), false;
    uint8_t b = byte();
    // Without this check the 0 that byte() gives at the end of the payload would be read as the
    // integer 0.
    if (!fits_) return false;
    if (b < 0x80) return out = Value(static_cast<int64_t>(b)), true;
    // Bytes from e0 up are the small negative numbers: fb read as int8_t is -5.
    if (b >= 0xe0) return out = Value(static_cast<int64_t>(static_cast<int8_t>(b))), true;
    if ((b & 0xe0) == 0xa0) return text(out, b & 0x1f);
    if ((b & 0xf0) == 0x90) return array(out, b & 0x0f, depth);
    switch (b) {
      case 0xc0: return out = Value(), true;
      case 0xc2: return out = Value(false), true;
      case 0xc3: return out = Value(true), true;
      case 0xcc: return out = Value(static_cast<int64_t>(be(1))), fits_;
      case 0xcd: return out = Value(static_cast<int64_t>(be(2))), fits_;
      case 0xce: return out = Value(static_cast<int64_t>(be(4))), fits_;
      case 0xcf: return out = Value(static_cast<int64_t>(be(8))), fits_;
      // The signed forms pass through the type of their own width first, to extend the sign: d0 fb
      // gives 251 from be(), and the int8_t cast makes it -5.
      case 0xd0: return out = Value(static_cast<int64_t>(static_cast<int8_t>(be(1)))), fits_;
      case 0xd1: return out = Value(static_cast<int64_t>(static_cast<int16_t>(be(2)))), fits_;
      case 0xd2: return out = Value(static_cast<int64_t>(static_cast<int32_t>(be(4)))), fits_;
      case 0xd3: return out = Value(static_cast<int64_t>(be(8))), fits_;
      // pack_value writes doubles only in the 64-bit form; a 32-bit float is still accepted and
      // widened.
      case 0xca: {
        uint32_t bits = static_cast<uint32_t>(be(4));
        float f;
        std::memcpy(&f, &bits, 4);
        return out = Value(static_cast<double>(f)), fits_;
      }
      case 0xcb: {
        uint64_t bits = be(8);
        double d;
        std::memcpy(&d, &bits, 8);
        return out = Value(d), fits_;
      }
      case 0xd9: return text(out, be(1));
      case 0xda: return text(out, be(2));
      case 0xdb: return text(out, be(4));
      case 0xdc: return array(out, be(2), depth);
      case 0xdd: return array(out, be(4), depth);
      // The fixed extension sizes 1, 2 and 4 are too short for the 8-byte id, so object() refuses
      // them. Size 8 is an id with an empty interface name, and size 16 leaves 8 bytes for the
      // name.
      case 0xd4: return object(out, 1);
      case 0xd5: return object(out, 2);
      case 0xd6: return object(out, 4);
      case 0xd7: return object(out, 8);
      case 0xd8: return object(out, 16);
      case 0xc7: return object(out, be(1));
      case 0xc8: return object(out, be(2));
      case 0xc9: return object(out, be(4));
      default: return refuse(), false;
    }
  }

 private:
  bool text(Value& out, uint64_t n) {
    const char* at = take(n);
    if (!at) return false;
    out = Value(std::string(at, n));
    return true;
  }
  bool array(Value& out, uint64_t n, int depth) {
    // An element takes at least one byte, so a count above the bytes left cannot be true. Checking
    // it before reserve() keeps a false count from causing a huge allocation.
    if (!fits_ || n > static_cast<uint64_t>(end_ - p_)) return refuse(), false;
    ValueArray a;
    a.reserve(n);
    for (uint64_t i = 0; i < n; ++i) {
      a.emplace_back();
      if (!value(a.back(), depth + 1)) return false;
    }
    out = Value(std::move(a));
    return true;
  }
  bool object(Value& out, uint64_t n) {
    if (!fits_) return false;
    // The type byte follows the length and is not counted in it; n covers the id and the interface
    // name.
    const uint8_t type = byte();
    const char* at = take(n);
    if (!at || type != kObjectExt || n < 8) return refuse(), false;
    ObjectRef r;
    for (int i = 0; i < 8; ++i) r.id = (r.id << 8) | static_cast<uint8_t>(at[i]);
    r.iface.assign(at + 8, n - 8);
    out = Value(std::move(r));
    return true;
  }

  size_t container_header(uint8_t fix, uint8_t c16, uint8_t c32) {
    uint8_t b = byte();
    // The short forms of maps and arrays both keep the length in the low four bits: 83 is a map of
    // 3 pairs, 93 an array of 3 elements.
    if ((b & 0xf0) == fix) return b & 0x0f;
    if (b == c16) return static_cast<size_t>(be(2));
    if (b == c32) return static_cast<size_t>(be(4));
    return refuse(), 0;
  }

  const uint8_t* p_;
  const uint8_t* end_;
  bool fits_ = true;
};

}  // namespace

// Counterpart of Reader::value: a form added here needs a case there. Arrays recurse, each element
// following the header with no separator.
void pack_value(std::string& out, const Value& v) {
  switch (v.kind()) {
    case ValueKind::Empty: out.push_back(static_cast<char>(0xc0)); return;
    case ValueKind::Bool: out.push_back(static_cast<char>(v.as_bool() ? 0xc3 : 0xc2)); return;
    case ValueKind::Int: pack_int(out, v.as_int()); return;
    // Goes out as a double even when it is whole, so 2.0 comes back as a double and not as an
    // integer.
    case ValueKind::Double: {
      uint64_t bits;
      const double d = v.as_double();
      std::memcpy(&bits, &d, 8);
      out.push_back(static_cast<char>(0xcb));
      put_be(out, bits, 8);
      return;
    }
    case ValueKind::Text: pack_str(out, v.as_text()); return;
    case ValueKind::Array: {
      pack_array_header(out, v.as_array().size());
      for (const auto& e : v.as_array()) pack_value(out, e);
      return;
    }
    case ValueKind::Object: {
      const auto& r = v.as_object();
      // The limit of 0 rules out the short form, so a length field is written each time. A
      // four-letter interface name gives c7 0c 01, then the eight id bytes and the four letters.
      put_sized(out, 8 + r.iface.size(), 0, 0, 0xc7, 0xc8, 0xc9);
      out.push_back(static_cast<char>(kObjectExt));
      put_be(out, r.id, 8);
      out.append(r.iface);
      return;
    }
  }
}

std::string request_frame(const char* op, uint64_t obj, const std::string& name, const ValueArray& args,
                          const nlohmann::json* extra, const std::vector<std::pair<uint64_t, uint32_t>>& rel) {
  std::string out(4, '\0');
  out.reserve(64 + name.size());
  // The count must match the pairs written below: op, obj, name and args, and rel only when there
  // are releases to send.
  pack_map_header(out, rel.empty() ? 4 : 5);
  pack_str(out, "op");
  pack_str(out, op);
  pack_str(out, "obj");
  pack_uint(out, obj);
  pack_str(out, "name");
  pack_str(out, name);
  pack_str(out, "args");
  // `extra` travels as the last argument, so the header has to count it too.
  pack_array_header(out, args.size() + (extra ? 1 : 0));
  for (const auto& a : args) pack_value(out, a);
  if (extra) {
    // to_msgpack yields a complete encoded item, which can be appended as it is.
    std::vector<uint8_t> bytes = nlohmann::json::to_msgpack(*extra);
    out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  if (!rel.empty()) {
    pack_str(out, "rel");
    pack_array_header(out, rel.size());
    // Each entry is a pair of an object id and a count, the shape read_plain_request expects.
    for (const auto& [id, n] : rel) {
      pack_array_header(out, 2);
      pack_uint(out, id);
      pack_uint(out, n);
    }
  }
  return framed(std::move(out));
}

std::string reply_frame(const Reply& reply) {
  std::string out(4, '\0');
  // A reply has either ok or err, and hid only when it is set; its absence means false.
  pack_map_header(out, reply.hid ? 2 : 1);
  if (reply.failed) {
    pack_str(out, "err");
    pack_map_header(out, 3);
    pack_str(out, "kind");
    pack_str(out, reply.kind);
    pack_str(out, "hr");
    pack_int(out, reply.hr);
    pack_str(out, "text");
    pack_str(out, reply.text);
  } else {
    pack_str(out, "ok");
    pack_value(out, reply.ok);
  }
  if (reply.hid) {
    pack_str(out, "hid");
    out.push_back(static_cast<char>(0xc3));
  }
  return framed(std::move(out));
}

std::optional<Request> read_plain_request(const std::string& payload) {
  Reader in(payload);
  // A key that the payload lacks leaves its field as Request constructs it; that alone does not
  // refuse the request.
  Request r;
  const size_t keys = in.map_header();
  std::string key;
  std::vector<std::string> seen;  // a key given twice goes through the document, which keeps the last
  for (size_t k = 0; k < keys && in.fits(); ++k) {
    if (!in.str(key)) break;
    for (const auto& s : seen)
      if (s == key) in.refuse();
    seen.push_back(key);
    // A repeated key has just been refused and stops here, before its value could overwrite the
    // first one.
    if (!in.fits()) {
    } else if (key == "op") {
      in.str(r.op);
    } else if (key == "obj") {
      in.uint(r.obj);
    } else if (key == "name") {
      in.str(r.name);
    } else if (key == "args") {
      const size_t n = in.array_header();
      // The same bound as in Reader::array, looser but enough to keep resize() within the
      // payload's size.
      if (n > payload.size()) in.refuse();
      if (!in.fits()) break;
      r.args.resize(n);
      for (size_t i = 0; i < n && in.fits(); ++i) in.value(r.args[i]);
    } else if (key == "rel") {
      const size_t n = in.array_header();
      if (n > payload.size()) in.refuse();
      if (!in.fits()) break;
      r.rel.reserve(n);
      for (size_t i = 0; i < n && in.fits(); ++i) {
        uint64_t id = 0, count = 0;
        // Reading goes on after a refusal, but the loop then ends and the whole request is dropped
        // with nullopt.
        if (in.array_header() != 2) in.refuse();
        in.uint(id);
        in.uint(count);
        r.rel.emplace_back(id, count);
      }
    } else {
      in.refuse();
    }
  }
  // The test control's argument is a map; its requests go through the document.
  if (!in.fits() || !in.at_end() || r.op == "ctl") return std::nullopt;
  return r;
}

Reply read_reply(const std::string& payload) {
  {
    // First pass, without building a document. It accepts just the shape reply_frame writes; a
    // second answer, an unknown key or leftover bytes sends the payload to the document below, and
    // this Reply is discarded.
    Reader in(payload);
    Reply r;
    const size_t keys = in.map_header();
    bool answered = false;
    std::string key;
    for (size_t k = 0; k < keys && in.fits(); ++k) {
      if (!in.str(key)) break;
      if (key == "ok" && !answered) {
        answered = in.value(r.ok);
      } else if (key == "err" && !answered) {
        r.failed = answered = true;
        bool kind = false, hr = false, text = false;
        const size_t fields = in.map_header();
        for (size_t f = 0; f < fields && in.fits(); ++f) {
          if (!in.str(key)) break;
          Value v;
          if (key == "kind" && !kind) {
            // hr is read inside the condition: when it is not an integer, the chain falls through
            // to refuse().
            kind = in.str(r.kind);
          } else if (key == "hr" && !hr && in.value(v) && v.is_int()) {
            hr = true;
            r.hr = static_cast<int32_t>(v.as_int());
          } else if (key == "text" && !text) {
            text = in.str(r.text);
          } else {
            in.refuse();
          }
        }
        // An error must carry all three fields here, since the defaults for absent ones are
        // applied only in the document pass.
        if (!kind || !hr || !text) in.refuse();
      } else if (key == "hid" && !r.hid) {
        in.boolean(r.hid);
        // The writer sends hid only as true. A false one goes to the document, where the mere
        // presence of the key counts.
        if (!r.hid) in.refuse();
      } else {
        in.refuse();
      }
    }
    if (in.fits() && in.at_end() && answered) return r;
  }
  // Anything else through the document, read as the client always read a reply.
  const Json j = decode_payload(payload);
  Reply r;
  // An err key wins over ok if both are there. A reply with neither is read as a null ok rather
  // than as a failure.
  if (auto it = j.find("err"); it != j.end()) {
    r.failed = true;
    r.kind = it->value("kind", "com");
    r.hr = it->value("hr", static_cast<int32_t>(E_FAIL_));
    r.text = it->value("text", std::string());
  } else {
    r.ok = from_json(j.value("ok", Json()));
  }
  r.hid = j.contains("hid");
  return r;
}

}  // namespace orvela::wire
