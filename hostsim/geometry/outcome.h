// SPDX-License-Identifier: MIT
// The answer of a geometric operation the host may refuse: the value built, or the host error code
// (core/error_codes.h) that says why it was not. The code is what the refused feature leaves in the
// host's error state.
#pragma once

#include <cassert>
#include <optional>
#include <utility>

namespace hostsim::geometry {

template <class T>
class Outcome {
 public:
  Outcome(T value) : value_(std::move(value)) {}  // NOLINT: a built value converts implicitly
  static Outcome refused(int code) {
    assert(code != 0 && "a refusal needs an error code");
    Outcome o;
    o.error_ = code;
    return o;
  }
  // Carries the refusal of another outcome over.
  template <class U>
  static Outcome refused_as(const Outcome<U>& other) {
    return refused(other.error());
  }

  bool ok() const { return value_.has_value(); }
  int error() const { return error_; }
  T& value() {
    assert(ok());
    return *value_;
  }
  const T& value() const {
    assert(ok());
    return *value_;
  }

 private:
  Outcome() = default;
  std::optional<T> value_;
  int error_ = 0;
};

}  // namespace hostsim::geometry
