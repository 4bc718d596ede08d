// SPDX-License-Identifier: MIT
// The direction words of extrusions, cuts and revolutions, and the host direction type each stands for.
// The language model writes them in many ways ("up", "+", "symmetric", "two_sides"); this is the one
// place that reads them.
#pragma once

#include <optional>
#include <string_view>
#include <string>

namespace orvela::partwright {

enum class DirectionKind { Normal, Reverse, MiddlePlane, Both };

// The kind a direction word names, the word already trimmed and lower-cased; nullopt for another word.
std::optional<DirectionKind> direction_kind(std::string_view word);

// The name of the host's direction type constant of a kind ("dtNormal", ...).
const char* direction_constant_name(DirectionKind kind);

// The message for a word outside the table; `as_passed` is the caller's text unchanged.
std::string unknown_direction_message(std::string_view as_passed);

}  // namespace orvela::partwright
