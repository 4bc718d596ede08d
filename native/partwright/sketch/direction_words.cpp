// SPDX-License-Identifier: MIT
// Direction words.
#include "partwright/sketch/direction_words.h"

namespace orvela::partwright {

// Turns a direction word into a kind, and a kind into the name of its host constant, by exact
// comparison with fixed literals. A word outside the list gives nullopt, and
// unknown_direction_message words the refusal for it.
std::optional<DirectionKind> direction_kind(std::string_view w) {
  if (w == "normal" || w == "forward" || w == "up" || w == "+") return DirectionKind::Normal;
  if (w == "reverse" || w == "backward" || w == "down" || w == "-") return DirectionKind::Reverse;
  if (w == "middle" || w == "symmetric" || w == "midplane" || w == "middle_plane") return DirectionKind::MiddlePlane;
  if (w == "both" || w == "two_sides") return DirectionKind::Both;
  return std::nullopt;
}

const char* direction_constant_name(DirectionKind kind) {
  switch (kind) {
    case DirectionKind::Normal: return "dtNormal";
    case DirectionKind::Reverse: return "dtReverse";
    case DirectionKind::MiddlePlane: return "dtMiddlePlane";
    case DirectionKind::Both: return "dtBoth";
  }
  // The cases cover all four enumerators, so only a value cast from outside the enumeration gets
  // here.
  return "dtNormal";
}

std::string unknown_direction_message(std::string_view as_passed) {
  return "Неизвестное направление '" + std::string(as_passed) + "'. Допустимые: normal, reverse, symmetric, both.";
}

}  // namespace orvela::partwright
