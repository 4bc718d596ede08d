// SPDX-License-Identifier: MIT
#include "model/expression.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace hostsim::model {
namespace {

// Evaluates an expression while parsing it, without building a tree. Each precedence level is a
// method that calls the next tighter one, from sum down to primary, and parentheses or a function
// argument start again at sum. The methods share a read position and the first error; an empty
// optional travels up and stops the reading. Names are tested byte by byte, so bytes from 0x80 up
// let UTF-8 letters through undecoded.
bool name_start(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool name_char(unsigned char c) { return name_start(c) || std::isdigit(c); }

constexpr double kPi = 3.14159265358979323846;

// A recursive-descent reader of one expression:
//   sum := product (('+' | '-') product)*;  product := power (('*' | '/') power)*;
//   power := unary ('^' power)?;  unary := ('+' | '-') unary | primary;
//   primary := number | name | name '(' sum ')' | '(' sum ')'.
class ExpressionReader {
 public:
  ExpressionReader(const std::string& text, const ExpressionLookup& lookup) : s_(text), lookup_(lookup) {}

  std::optional<double> run(std::string* why) {
    auto v = sum();
    skip();
    // Reading stops at the first thing that can't continue a sum, so leftovers show up here: "2 3"
    // is refused at position 3. Positions count bytes from 1.
    if (v && pos_ != s_.size()) fail("лишние символы с позиции " + std::to_string(pos_ + 1));
    if (!error_.empty()) {
      if (why) *why = error_;
      return std::nullopt;
    }
    // Dereferencing is valid because every empty result has gone through fail and set error_.
    // Overflow and an undefined power such as (-8)^0.5 are caught here rather than where they
    // arise.
    if (!std::isfinite(*v)) {
      if (why) *why = "результат не является конечным числом";
      return std::nullopt;
    }
    return v;
  }

 private:
  void skip() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }
  bool eat(char c) {
    skip();
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  std::optional<double> fail(const std::string& why) {
    // The first reason is kept, since it lies closest to the cause.
    if (error_.empty()) error_ = why;
    return std::nullopt;
  }

  std::optional<double> sum() {
    auto v = product();
    // Looping instead of recursing makes the operators group from the left: 10-4-3 is (10-4)-3 =
    // 3.
    while (v) {
      if (eat('+')) {
        auto r = product();
        if (!r) return r;
        *v += *r;
      } else if (eat('-')) {
        auto r = product();
        if (!r) return r;
        *v -= *r;
      } else {
        break;
      }
    }
    return v;
  }

  std::optional<double> product() {
    auto v = power();
    while (v) {
      if (eat('*')) {
        auto r = power();
        if (!r) return r;
        *v *= *r;
      } else if (eat('/')) {
        auto r = power();
        if (!r) return r;
        // Tested here because 1/(1/0) would otherwise end as a finite 0 and pass the final check.
        if (*r == 0.0) return fail("деление на ноль");
        *v /= *r;
      } else {
        break;
      }
    }
    return v;
  }

  std::optional<double> power() {
    auto v = unary();
    if (v && eat('^')) {
      // Recursion on the right side groups from the right: 2^3^2 is 2^9 = 512. The operands are
      // unary, so a sign binds tighter than the power: -2^2 is 4, and 2^-1 is 0.5.
      auto r = power();
      if (!r) return r;
      *v = std::pow(*v, *r);
    }
    return v;
  }

  std::optional<double> unary() {
    if (eat('-')) {
      auto v = unary();
      if (v) *v = -*v;
      return v;
    }
    if (eat('+')) return unary();
    return primary();
  }

  std::optional<double> primary() {
    skip();
    if (pos_ >= s_.size()) return fail("выражение оборвано");
    if (eat('(')) {
      auto v = sum();
      if (v && !eat(')')) return fail("нет закрывающей скобки");
      return v;
    }
    unsigned char c = static_cast<unsigned char>(s_[pos_]);
    if (std::isdigit(c) || c == '.') {
      // strtod needs the terminated string that c_str gives. It also takes exponents, so "2e3" is
      // 2000; a lone "." consumes nothing and is refused.
      const char* begin = s_.c_str() + pos_;
      char* end = nullptr;
      double v = std::strtod(begin, &end);
      if (end == begin) return fail("неверное число с позиции " + std::to_string(pos_ + 1));
      pos_ += static_cast<size_t>(end - begin);
      return v;
    }
    if (name_start(c)) {
      size_t start = pos_;
      while (pos_ < s_.size() && name_char(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      std::string name = s_.substr(start, pos_ - start);
      // An opening bracket alone decides that a name is a function, even after spaces. A variable
      // called sin can therefore still be read when no bracket follows, and lookup isn't asked
      // about function names.
      if (eat('(')) {
        auto arg = sum();
        if (!arg) return arg;
        if (!eat(')')) return fail("нет закрывающей скобки");
        return function(name, *arg);
      }
      auto v = lookup_(name);
      if (!v) return fail("неизвестная переменная " + name);
      return v;
    }
    return fail(std::string("неожиданный символ '") + s_[pos_] + "'");
  }

  std::optional<double> function(const std::string& name, double x) {
    // Arguments are degrees: 30 becomes about 0.5236 radians and gives 0.5.
    if (name == "sin") return std::sin(x * kPi / 180.0);
    if (name == "cos") return std::cos(x * kPi / 180.0);
    if (name == "tan") return std::tan(x * kPi / 180.0);
    if (name == "abs") return std::fabs(x);
    if (name == "sqrt") {
      if (x < 0) return fail("корень из отрицательного числа");
      return std::sqrt(x);
    }
    return fail("неизвестная функция " + name);
  }

  // Both references must outlive the reader; evaluate_expression ensures this by using a temporary
  // within one statement.
  const std::string& s_;
  const ExpressionLookup& lookup_;
  size_t pos_ = 0;
  std::string error_;
};

}  // namespace

bool is_expression_name(const std::string& s) {
  // Function names pass as well, since only the characters are checked.
  if (s.empty() || !name_start(static_cast<unsigned char>(s[0]))) return false;
  for (unsigned char c : s)
    if (!name_char(c)) return false;
  return true;
}

std::optional<double> evaluate_expression(const std::string& expression, const ExpressionLookup& lookup,
                                          std::string* why) {
  return ExpressionReader(expression, lookup).run(why);
}

}  // namespace hostsim::model
