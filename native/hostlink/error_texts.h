// SPDX-License-Identifier: MIT
// The host's error codes and their Russian explanations (several with a hint on how to avoid the
// error), and the two one-line forms in which a host error reaches a tool's failure message.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace orvela::hostlink {

// The 39 codes in table order. The host keeps the same texts (hostsim/core/error_codes.cpp) and gives
// them as the API7 error object's Description; this copy is ours because an API5 result code comes bare,
// and an API7 error may come without a description, yet the user must read the host's own words for
// either. tests/test_hostlink.py holds the two equal.
const std::vector<std::pair<int, std::string>>& host_error_table();

// "[КОМПАС-3D ошибка <code>] <text>" for the API7 error object.
std::string api7_error_line(const std::string& code, const std::string& text);
// "[КОМПАС-3D API5 код <code>] <text>" for an API5 result code.
std::string api5_error_line(const std::string& code, const std::string& text);
// The texts for a code the table lacks.
std::string api7_generic_text(const std::string& code);
std::string api5_generic_text(const std::string& code);

// A wait in seconds as a person reads it: fixed notation, never an exponent, at most three decimals
// (three significant digits below a millisecond), trailing zeros dropped: "120", "0.2", "1.5",
// "0.00025"; "0" for zero, a negative value or nan. Only waits beyond 1e15 s use the exponent form.
std::string wait_seconds_text(double seconds);

// What a caller is told when the host's answer did not come within its wait of `seconds`: the call
// itself is not cancelled and may still be carried out by the host.
std::string host_wait_timeout_text(double seconds);

}  // namespace orvela::hostlink
