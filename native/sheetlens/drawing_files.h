// SPDX-License-Identifier: MIT
// Where the drawing reader's pictures go and how they are written. The picture folder `orvela_drawings`
// lies in the per-user temporary folder (0700, owner checked), and every picture is written to a fresh
// file of an unpredictable name opened with O_EXCL|O_NOFOLLOW and then renamed into place, so a link
// planted under a picture's name is replaced, never followed, and a reader never sees half a picture.
#pragma once

#include <string>
#include <string_view>

namespace orvela::sheetlens {

// The picture folder, created (with the per-user temporary folder) when missing. Throws
// std::runtime_error when the folder cannot be made or belongs to someone else.
std::string drawings_dir();

// The file name of `path` without its folder and without its last extension ("a/b.tar.gz" -> "b.tar").
std::string base_name(std::string_view path);

// The folder part of `path` ("" for a bare name).
std::string folder_of(std::string_view path);

// Writes `bytes` to `path` through a temporary file in the same folder and a rename. Throws
// std::runtime_error naming the path when any step fails; the temporary file is removed then.
void write_file_replacing(const std::string& path, std::string_view bytes);

// True when a regular file exists at `path` (links followed).
bool is_regular_file(const std::string& path);

}  // namespace orvela::sheetlens
