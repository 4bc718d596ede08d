// SPDX-License-Identifier: MIT
// Search material for the full-text index. The table's tokenizer keeps an identifier such as
// GetPartName as one token, so the index stores the identifier's words beside it; a question becomes a
// ladder of FTS5 expressions from narrow to broad (all terms as typed, all stems, any stem), every term
// a quoted FTS5 string so that nothing the user types can change the expression's syntax.
#pragma once

#include <string>
#include <vector>

namespace orvela::lorebook {

// The words of an identifier (camel-case humps, runs of "_", ".", "-", "/" as separators) joined by
// single blanks; nothing is lower-cased.
std::string split_identifier_tokens(const std::string& text);

// The word in lower case, without its last two letters when it is a Russian word of 7 or more letters,
// or without its last letter when it has 5 or 6.
std::string stem_ru_prefix(const std::string& word);

// The word as an FTS5 string (double quotes inside doubled), with the prefix marker "*" when it has 4
// or more characters.
std::string fts_term(const std::string& word);

// The ladder of at most three MATCH expressions for a question; empty when it holds no word.
std::vector<std::string> build_fts_queries(const std::string& query);

}  // namespace orvela::lorebook
