// SPDX-License-Identifier: MIT
// The values that cross the automation boundary: what a late-bound call takes and returns. They keep
// the distinctions a COM VARIANT keeps (empty, bool, integer, double, text, array, object reference),
// so 10 and 10.0 and true stay three different values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace orvela {

// A reference to an object living in the host process: its id in the table of the connection that
// carries it, and the name of the interface it was handed out as (for messages and wrappers).
struct ObjectRef {
  uint64_t id = 0;
  std::string iface;
  // The client keeps its proxy of the object alive through this handle while the value lives; the
  // host leaves it empty. It never travels on the wire.
  std::shared_ptr<void> handle;
  bool operator==(const ObjectRef& o) const { return id == o.id; }
};

class Value;
using ValueArray = std::vector<Value>;

enum class ValueKind { Empty, Bool, Int, Double, Text, Array, Object };

class Value {
 public:
  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  Value(int i) : v_(static_cast<int64_t>(i)) {}
  Value(int64_t i) : v_(i) {}
  Value(uint32_t i) : v_(static_cast<int64_t>(i)) {}
  Value(double d) : v_(d) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(ValueArray a) : v_(std::move(a)) {}
  Value(ObjectRef r) : v_(std::move(r)) {}

  ValueKind kind() const { return static_cast<ValueKind>(v_.index()); }
  bool is_empty() const { return kind() == ValueKind::Empty; }
  bool is_bool() const { return kind() == ValueKind::Bool; }
  bool is_int() const { return kind() == ValueKind::Int; }
  bool is_double() const { return kind() == ValueKind::Double; }
  bool is_number() const { return is_int() || is_double() || is_bool(); }
  bool is_text() const { return kind() == ValueKind::Text; }
  bool is_array() const { return kind() == ValueKind::Array; }
  bool is_object() const { return kind() == ValueKind::Object; }

  bool as_bool() const { return std::get<bool>(v_); }
  int64_t as_int() const { return std::get<int64_t>(v_); }
  double as_double() const { return std::get<double>(v_); }
  const std::string& as_text() const { return std::get<std::string>(v_); }
  const ValueArray& as_array() const { return std::get<ValueArray>(v_); }
  ValueArray& as_array() { return std::get<ValueArray>(v_); }
  const ObjectRef& as_object() const { return std::get<ObjectRef>(v_); }

  // Numeric reading with VARIANT-like coercion: bool, int and double all read as numbers.
  double to_double() const {
    switch (kind()) {
      case ValueKind::Bool: return as_bool() ? 1.0 : 0.0;
      case ValueKind::Int: return static_cast<double>(as_int());
      case ValueKind::Double: return as_double();
      default: return 0.0;
    }
  }
  int64_t to_int() const {
    switch (kind()) {
      case ValueKind::Bool: return as_bool() ? 1 : 0;
      case ValueKind::Int: return as_int();
      case ValueKind::Double: return static_cast<int64_t>(as_double());
      default: return 0;
    }
  }
  // COM truth: empty and zero and "" are false.
  bool truthy() const {
    switch (kind()) {
      case ValueKind::Empty: return false;
      case ValueKind::Bool: return as_bool();
      case ValueKind::Int: return as_int() != 0;
      case ValueKind::Double: return as_double() != 0.0;
      case ValueKind::Text: return !as_text().empty();
      case ValueKind::Array: return !as_array().empty();
      case ValueKind::Object: return true;
    }
    return false;
  }

  bool operator==(const Value& o) const { return v_ == o.v_; }

 private:
  std::variant<std::monostate, bool, int64_t, double, std::string, ValueArray, ObjectRef> v_;
};

}  // namespace orvela
