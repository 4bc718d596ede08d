// SPDX-License-Identifier: MIT
// Python values as the panel's window code reads them: text equality and the integer settings of
// placement. The settings file is not checked when it is loaded, so a width or offset may be any JSON
// value; the record and the file keep what the user wrote, and only its use falls back to the default,
// so one wrong value never stops the panel following the host. Callers hold the GIL.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

namespace orvela::sidekeel {

// v == text, as Python compares them (a value of another type is unequal).
bool is_text(const pybind11::handle& v, const char* text);

// int(settings.get(key, fallback)), saturated to 64 bits; `fallback` when the key is missing or int()
// cannot take the value (not a number or whole-number text, or not finite). An interrupt passes through.
std::int64_t setting_int(const pybind11::handle& settings, const char* key, std::int64_t fallback);

// Coordinates and sizes of placement: sums of two 64-bit values, which cannot overflow in 128 bits.
using Wide = __int128;

// v in plain decimal, saturated to 64 bits (the toolkit rejects such geometry as it would any other).
std::string decimal(Wide v);

// Sends the geometry the panel's windows were given to the X server now, not at the toolkit's next idle
// moment. The layer restacks an owned window when its owner is raised, and the toolkit takes the position
// of the restack's configure event for the window's own: a move still waiting for the idle moment when
// that event comes in is lost, and the panel would stay where the host was. Sent at once, the move
// reaches the server after the restack, so its event is the last one the toolkit reads.
void apply_geometry_now(const pybind11::object& root);

}  // namespace orvela::sidekeel
