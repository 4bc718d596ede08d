// SPDX-License-Identifier: MIT
// Typed wrapper modules: Python source generated from a type library, one class per interface with
// its methods as functions and its properties in the maps _prop_map_get_ / _prop_map_put_, each class
// carrying its interface id as CLSID. The modules are cached as files named after the library
// ("<GUID>x<lcid>x<major>x<minor>.py") in the client's generated-module folder.
#pragma once

#include <string>

#include "automation/wire/typelib.h"

namespace orvela::automation {

// Python source of the wrapper module of `lib`.
std::string wrapper_source(const typelib::Library& lib);

// The client's folder of generated modules: <per-user temp>/gen_py/<python version>, created on demand;
// when it, or a folder above it up to the per-user temporary folder, is not ours or is open to others,
// a fresh private folder <per-user temp>/gen_py-<version>-XXXXXX instead, for the rest of the process.
std::string generated_dir(const std::string& python_version);

// Makes sure the wrapper module of the registered library (guid, lcid, major, minor) exists and is
// current, generating it from the library's file when needed; returns its path. An existing module
// counts only when it is ours (automation/wire/file_trust.h) and not older than the library's file;
// one that is not ours is regenerated in a fresh private folder. Throws ComError
// TYPE_E_LIBNOTREGISTERED when no such library is registered, TYPE_E_CANTLOADLIBRARY when its file
// cannot be read.
std::string ensure_wrapper_file(const std::string& guid, int lcid, int major, int minor,
                                const std::string& python_version);

// The same for a library already loaded from a file (the attributes of `lib` name the module). Either
// form also teaches the late-bound proxies the library's member kinds (member_kinds.h).
std::string ensure_wrapper_file(const typelib::Library& lib, const std::string& tlb_path,
                                const std::string& python_version);

}  // namespace orvela::automation
