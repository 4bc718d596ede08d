// SPDX-License-Identifier: MIT
// Protection of the panel's API key in its settings file, where Windows would use its per-user data
// protection: AES-256-GCM under a random key kept for this user alone, in the file keyguard.key (mode
// 0600, owned by the user) in $XDG_DATA_HOME/orvela, else ~/.local/share/orvela. The protected form is
// Base64 of: version byte 1, a 12-byte random nonce, the ciphertext, the 16-byte tag. Two processes
// that protect at once agree on one key: the file appears whole or not at all (written aside and
// linked into place), and the one that finds it already there reads the other's key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvela::keyguard {

// The key file's path, from the environment now.
std::string key_path();

// `clear` protected under this user's key, which is made on first use. Throws std::runtime_error when
// the key cannot be made or read (a key file of another user, a link, open to others, damaged; its folder
// another user's or a link); what() is Russian: "файл ключа <путь> <причина>" or "папка ключа <путь> <причина>".
std::string protect(std::string_view clear);

// The clear text of a blob that protect() made under this user's key; nullopt when it was made under
// another key, is damaged or is not such a blob, or when there is no trustworthy key (none is made
// then); it never throws.
std::optional<std::string> unprotect(std::string_view blob);

}  // namespace orvela::keyguard
