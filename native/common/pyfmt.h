// SPDX-License-Identifier: MIT
// Number texts written the way CPython writes them. Tool results, record files and Russian messages are
// compared with what the same code would have printed in Python, so a float must read back exactly as
// Python's repr() shows it: 0.1, 12.0, 1e-05, 1e+16, inf.
#pragma once

#include <string>

namespace orvela {

// Python's repr() of a float: the shortest decimal that reads back to `x`, fixed notation with at least one
// digit after the point ("12.0") when the decimal exponent lies in [-4, 16), otherwise exponent notation with
// a signed exponent of at least two digits ("1e-05", "1.5e+300"); "inf", "-inf" and "nan" for the others.
// Never fails.
std::string py_float_repr(double x);

}  // namespace orvela
