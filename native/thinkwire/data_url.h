// SPDX-License-Identifier: MIT
// Pictures as the data URLs a chat-completions message carries in its image parts: the file's bytes,
// exactly as stored, in standard Base64 behind a PNG media type (every picture the agent sends is a PNG
// it or the host wrote). Plain C++; the binding releases the GIL around the read and the encoding.
#pragma once

#include <string>
#include <string_view>

namespace orvela::thinkwire {

inline constexpr std::string_view kPngDataUrlPrefix = "data:image/png;base64,";

// RFC 4648 Base64 ("+", "/", "=" padding), no line breaks.
std::string base64_encode(std::string_view bytes);

// The whole file at `path`; a failure reports the errno of the open or the read (EISDIR for a
// folder) in `error` and answers an empty text.
std::string read_whole_file(const std::string& path, int* error);

}  // namespace orvela::thinkwire
