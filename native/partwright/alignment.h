// SPDX-License-Identifier: MIT
// Alignment arithmetic of the relative placements: where an interval of a given size, or a single point,
// goes against a reference interval [ref_min, ref_max] on one world axis, by an alignment word from the
// user or the agent. The two word sets differ on purpose: for an interval "max" keeps it flush with
// ref_max and adds the offset, "from_max" insets it; for a point every max word insets.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvela::partwright {

enum class SpanAlignKind { Center, Min, Max, FromMax, After, Before, Abs };
enum class PointAlignKind { Center, Min, Max, After, Before, Abs };

// The alignment word as it is matched: `text` trimmed and lower-cased (Python's strip() and lower()).
std::string normalize_align_word(std::string_view text);

// The group of a normalised word, or nullopt for a word outside the set.
std::optional<SpanAlignKind> span_align_kind(std::string_view word);
std::optional<PointAlignKind> point_align_kind(std::string_view word);

// Which of ref_min, ref_max and size a group's formula reads; the others may be anything.
struct AlignOperands {
  bool ref_min = false;
  bool ref_max = false;
  bool size = false;
};
AlignOperands span_operands(SpanAlignKind kind);
AlignOperands point_operands(PointAlignKind kind);

// The start of an interval of length `size` placed by `kind` with offset `off`.
double aligned_span_start(SpanAlignKind kind, double ref_min, double ref_max, double size, double off);

// The coordinate of a point placed by `kind` with offset `off`.
double aligned_point(PointAlignKind kind, double ref_min, double ref_max, double off);

// The ValueError texts for a word outside the set; `align` is quoted exactly as the caller passed it.
std::string unknown_span_align_message(std::string_view align);
std::string unknown_point_align_message(std::string_view align);

}  // namespace orvela::partwright
