// SPDX-License-Identifier: MIT
// The expressions of the host's variables: numbers, names, + - * / ^ (right-associative), parentheses,
// unary signs and the functions sin, cos, tan (of degrees), sqrt and abs. Names are case-sensitive and
// are whatever the caller's lookup gives a value for. An expression that does not parse, names what
// the lookup does not know, divides by zero, takes the root of a negative number or ends in no finite
// number has no value; the reason is said in Russian, as the variable's refusal shows it.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace hostsim::model {

// The value of a name, nullopt for a name it does not know.
using ExpressionLookup = std::function<std::optional<double>(const std::string&)>;

// The value of `expression`; nullopt, and the reason in `why` (when given), when it has none. Reading
// stops at the first failure, so `lookup` is asked for the names in order up to the one it did not know.
std::optional<double> evaluate_expression(const std::string& expression, const ExpressionLookup& lookup,
                                          std::string* why);

// Whether `s` is a name as expressions read it: a letter, "_" or a byte of a non-ASCII character, then
// those or digits.
bool is_expression_name(const std::string& s);

}  // namespace hostsim::model
