// SPDX-License-Identifier: MIT
// The shared library of the extension modules. Each module folder adds its own sources to it; this file
// only gives the library its identity.
namespace orvela {
extern const char* const library_name;
const char* const library_name = "orvela";
}  // namespace orvela
