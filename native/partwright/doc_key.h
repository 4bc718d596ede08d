// SPDX-License-Identifier: MIT
// The document key: the text under which the module's state keeps a part document. A saved document is
// known by its file path compared the Windows way (slashes turned into backslashes, lower case), an
// unsaved one by its lower-cased name, and a document with neither (or one whose properties cannot be
// read) by "__active__". Saving an unsaved part for the first time therefore changes its key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvela::partwright {

inline constexpr const char* kActiveDocKey = "__active__";

// The key of a document with this path text, or nullopt when the text is blank after stripping.
std::optional<std::string> doc_key_from_path(std::string_view path_name);

// The key of a document with this name text, or nullopt when the text is blank after stripping.
std::optional<std::string> doc_key_from_name(std::string_view name);

}  // namespace orvela::partwright
