// SPDX-License-Identifier: MIT
// The shared library of the extension modules. Each layer above native/common is an object library that
// its folder's CMake file links into it (orvela_module in cmake/orvela.cmake for a module), so every
// module's C++ exists once per process; this file only gives the library its identity.
namespace orvela {
extern const char* const library_name;
const char* const library_name = "orvela";
}  // namespace orvela
