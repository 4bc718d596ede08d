// SPDX-License-Identifier: MIT
// Alignment words and formulas. Each word belongs to one group only, so matching order is immaterial.
#include "partwright/alignment.h"

#include <utility>

#include "common/pycompat.h"

namespace orvela::partwright {

namespace {

// Turns an alignment word into a kind, and a kind plus numbers into a coordinate, for spans (which
// have a size) and for points (which do not). A caller normalizes the word, looks up its kind,
// asks which operands that kind reads, converts those and passes them to the formula; an unknown
// word gives nullopt, and the message functions supply the error text. Everything here is
// stateless. The word tables, operand switches and formula switches must change together when a
// kind is added.
template <class Kind, size_t N>
std::optional<Kind> find_word(const std::pair<std::string_view, Kind> (&table)[N], std::string_view word) {
  for (const auto& [w, k] : table) {
    if (w == word) return k;
  }
  return std::nullopt;
}

using S = SpanAlignKind;
// Here "max" and "from_max" are separate kinds, because a positive offset moves the span outward
// for the first and inward for the second.
constexpr std::pair<std::string_view, SpanAlignKind> kSpanWords[] = {
    {"center", S::Center}, {"middle", S::Center}, {"mid", S::Center},
    {"min", S::Min}, {"left", S::Min}, {"front", S::Min}, {"bottom", S::Min}, {"flush_min", S::Min},
    {"flush_bottom", S::Min}, {"from_min", S::Min}, {"inset_min", S::Min}, {"from_bottom", S::Min},
    {"from_left", S::Min}, {"from_front", S::Min},
    {"max", S::Max}, {"right", S::Max}, {"back", S::Max}, {"top", S::Max}, {"flush_max", S::Max},
    {"flush_top", S::Max},
    {"from_max", S::FromMax}, {"inset_max", S::FromMax}, {"from_top", S::FromMax}, {"from_back", S::FromMax},
    {"from_right", S::FromMax},
    {"after", S::After}, {"on_top", S::After}, {"outside_max", S::After}, {"above", S::After},
    {"next_to_max", S::After},
    {"before", S::Before}, {"under", S::Before}, {"outside_min", S::Before}, {"below", S::Before},
    {"next_to_min", S::Before},
    {"abs", S::Abs}, {"world", S::Abs}, {"absolute", S::Abs},
};

using P = PointAlignKind;
// Not a copy of the span table: "max", "top" and "from_max" all share one inward kind here, and
// "next_to_max" and "next_to_min" are not accepted.
constexpr std::pair<std::string_view, PointAlignKind> kPointWords[] = {
    {"center", P::Center}, {"middle", P::Center}, {"mid", P::Center},
    {"min", P::Min}, {"from_min", P::Min}, {"inset_min", P::Min}, {"left", P::Min}, {"front", P::Min},
    {"bottom", P::Min}, {"flush_min", P::Min}, {"flush_bottom", P::Min}, {"from_bottom", P::Min},
    {"from_left", P::Min}, {"from_front", P::Min},
    {"max", P::Max}, {"from_max", P::Max}, {"inset_max", P::Max}, {"right", P::Max}, {"back", P::Max},
    {"top", P::Max}, {"flush_max", P::Max}, {"flush_top", P::Max}, {"from_top", P::Max}, {"from_back", P::Max},
    {"from_right", P::Max},
    {"after", P::After}, {"on_top", P::After}, {"outside_max", P::After}, {"above", P::After},
    {"before", P::Before}, {"under", P::Before}, {"outside_min", P::Before}, {"below", P::Before},
    {"abs", P::Abs}, {"world", P::Abs}, {"absolute", P::Abs},
};

}  // namespace

// Lookup compares exactly and the tables hold lower-case words only, so text that skips this step,
// such as "Top", would not be found.
std::string normalize_align_word(std::string_view text) { return py_lower(py_strip(text)); }

std::optional<SpanAlignKind> span_align_kind(std::string_view word) { return find_word(kSpanWords, word); }
std::optional<PointAlignKind> point_align_kind(std::string_view word) { return find_word(kPointWords, word); }

// Flags must cover each operand that aligned_span_start reads for the kind. The caller leaves
// unflagged operands at 0, so dropping size for Max would turn 10 - 4 into 10 without any error.
AlignOperands span_operands(SpanAlignKind kind) {
  switch (kind) {
    case S::Center: return {true, true, true};
    case S::Min: return {true, false, false};
    case S::Max: return {false, true, true};
    case S::FromMax: return {false, true, true};
    case S::After: return {false, true, false};
    case S::Before: return {true, false, true};
    case S::Abs: return {};
  }
  return {};
}

// Mirrors aligned_point in the same way; size is false throughout because a point has no extent.
AlignOperands point_operands(PointAlignKind kind) {
  switch (kind) {
    case P::Center: return {true, true, false};
    case P::Min: return {true, false, false};
    case P::Max: return {false, true, false};
    case P::After: return {false, true, false};
    case P::Before: return {true, false, false};
    case P::Abs: return {};
  }
  return {};
}

// Returns the low end of the span. With reference [0, 10], size 4 and offset 2: Center gives 5 - 2
// + 2 = 5, Min 2, Max 8, FromMax 4, After 12, Before -6 and Abs 2. Before leaves a gap of 2, as
// the span ends at -2. A negative offset is not clamped and simply reverses the shift.
double aligned_span_start(SpanAlignKind kind, double ref_min, double ref_max, double size, double off) {
  switch (kind) {
    case S::Center: return 0.5 * (ref_min + ref_max) - 0.5 * size + off;
    case S::Min: return ref_min + off;
    case S::Max: return ref_max - size + off;
    case S::FromMax: return ref_max - size - off;
    case S::After: return ref_max + off;
    case S::Before: return ref_min - size - off;
    case S::Abs: return off;
  }
  // Reached only by a value outside the enumerators; it matches span_operands, which then asks for
  // no operands.
  return off;
}

// With reference [0, 10] and offset 2: Center gives 7, Min 2, Max 8, After 12, Before -2 and Abs
// 2. Max subtracts the offset, unlike the span's Max, so "top" with a positive offset moves a
// point inward but a span outward.
double aligned_point(PointAlignKind kind, double ref_min, double ref_max, double off) {
  switch (kind) {
    case P::Center: return 0.5 * (ref_min + ref_max) + off;
    case P::Min: return ref_min + off;
    case P::Max: return ref_max - off;
    case P::After: return ref_max + off;
    case P::Before: return ref_min - off;
    case P::Abs: return off;
  }
  return off;
}

// Quotes the word exactly as passed; the callers give the text from before normalization, so users
// see what they typed. The words listed are a selection from the table, not all of it.
std::string unknown_span_align_message(std::string_view align) {
  return "Неизвестный режим выравнивания '" + std::string(align) +
         "'. Допустимые: center, min, max, from_min, from_max, after/on_top, before/under, abs.";
}

std::string unknown_point_align_message(std::string_view align) {
  return "Неизвестный режим выравнивания центра '" + std::string(align) +
         "'. Допустимые: center, min/from_min, max/from_max, after/on_top, before/under, abs.";
}

}  // namespace orvela::partwright
