// SPDX-License-Identifier: MIT
// The value tree of one dataset record. It keeps what the record files must reproduce byte for byte: 10 and
// 10.0 and true stay apart, integers of any size survive, object members keep their order and may repeat a
// key (two different caller keys can read as the same text, 1 and "1"). A value the files cannot hold (a
// set, a cycle, a key of the wrong type) is kept as it came, so the in-memory record still shows it, and
// only writing it fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace orvela::trailkeep {

// The caller's own object behind a value the files cannot hold; the binding implements it over the
// interpreter's object, so this layer never sees the interpreter.
class ForeignObject {
 public:
  virtual ~ForeignObject() = default;
};

// Why a value cannot be written; each maps to the exception the interpreter's encoder raises.
enum class EncodeErrorKind {
  Type,       // not a JSON type, or a key of the wrong type (TypeError)
  Value,      // a cycle, an integer too long for text (ValueError)
  Recursion,  // nested deeper than the encoder goes (RecursionError)
  Unicode,    // a text holding a lone surrogate (UnicodeEncodeError when the line is written as UTF-8)
};

// Containers nested deeper than this are refused as the interpreter's encoder refuses them.
inline constexpr int kMaxJsonNesting = 9990;

struct Unencodable {
  EncodeErrorKind error = EncodeErrorKind::Type;
  std::string message;                            // the exception text, as the interpreter words it
  std::shared_ptr<const ForeignObject> original;  // may be empty
};

// An integer outside int64, as its decimal text.
struct BigInt {
  std::string digits;
};

class JsonValue;
struct JsonMember;
using JsonArray = std::vector<JsonValue>;
using JsonObject = std::vector<JsonMember>;

enum class JsonKind { Null, Bool, Int, BigInt, Float, Text, Array, Object, Unencodable };

class JsonValue {
 public:
  JsonValue() = default;
  // Values nest as deep as the caller made them: releasing one walks its children with a work list
  // instead of recursion, so a deep value cannot exhaust the stack of the thread that drops it. Moves
  // are cheap; copies are never needed and not offered.
  ~JsonValue() { release_children(); }
  JsonValue(JsonValue&&) noexcept = default;
  JsonValue& operator=(JsonValue&& o) noexcept {
    if (this != &o) {
      release_children();
      v_ = std::move(o.v_);
    }
    return *this;
  }
  JsonValue(const JsonValue&) = delete;
  JsonValue& operator=(const JsonValue&) = delete;

  JsonValue(std::nullptr_t) {}
  JsonValue(bool b) : v_(b) {}
  JsonValue(int i) : v_(static_cast<int64_t>(i)) {}
  JsonValue(int64_t i) : v_(i) {}
  JsonValue(BigInt i) : v_(std::move(i)) {}
  JsonValue(double d) : v_(d) {}
  JsonValue(const char* s) : v_(std::string(s)) {}
  // Text in UTF-8; lone surrogates are carried in their three-byte form (0xED 0xA0..0xBF ..).
  JsonValue(std::string s) : v_(std::move(s)) {}
  JsonValue(JsonArray a) : v_(std::move(a)) {}
  JsonValue(JsonObject o) : v_(std::move(o)) {}
  JsonValue(Unencodable u) : v_(std::move(u)) {}

  JsonKind kind() const { return static_cast<JsonKind>(v_.index()); }
  bool is_null() const { return kind() == JsonKind::Null; }

  bool as_bool() const { return std::get<bool>(v_); }
  int64_t as_int() const { return std::get<int64_t>(v_); }
  const BigInt& as_big_int() const { return std::get<BigInt>(v_); }
  double as_float() const { return std::get<double>(v_); }
  const std::string& as_text() const { return std::get<std::string>(v_); }
  const JsonArray& as_array() const { return std::get<JsonArray>(v_); }
  const JsonObject& as_object() const { return std::get<JsonObject>(v_); }
  const Unencodable& as_unencodable() const { return std::get<Unencodable>(v_); }

 private:
  // Empties this value's containers without recursion; the value itself stays of its kind.
  void release_children() noexcept {
    if (has_children()) release_children_slow();
  }
  bool has_children() const noexcept {
    if (auto* a = std::get_if<JsonArray>(&v_)) return !a->empty();
    if (auto* o = std::get_if<JsonObject>(&v_)) return !o->empty();
    return false;
  }
  void release_children_slow() noexcept;

  std::variant<std::nullptr_t, bool, int64_t, BigInt, double, std::string, JsonArray, JsonObject, Unencodable> v_;
};

struct JsonMember {
  std::string key;  // the key as the files write it ("1" for the integer key 1)
  JsonValue value;
  // Set when the caller's key cannot be written as a key (a type JSON keys cannot take, an integer too long
  // for text); writing the member then fails with it, and it holds the caller's own key.
  std::shared_ptr<const Unencodable> bad_key;
};

}  // namespace orvela::trailkeep
