// SPDX-License-Identifier: MIT
// The host's error vocabulary: the codes a refused operation leaves in the error state and the
// description the host gives each. The modelling codes are the ones KOMPAS-3D reports for refused
// features; the 1000-range codes are this host's own, for document and file operations that have no
// modelling code, and are kept away from the modelling range so that range can grow.
#pragma once

#include <string>

namespace hostsim::errc {

inline constexpr int kNotActive3D = -7;         // no active 3D document, or not a part/assembly
inline constexpr int kAborted = -1;             // the operation was aborted
inline constexpr int kInvalidOperation = 4;     // not allowed for the current model
inline constexpr int kObjectNotFound = 5;       // the named 3D object does not exist
inline constexpr int kBadNumber = 28;           // a numeric parameter out of its range

inline constexpr int kFileNotFound = 1001;      // the file to open does not exist
inline constexpr int kFileUnreadable = 1002;    // not a document file of this host, or damaged
inline constexpr int kFileNotWritten = 1003;    // the document could not be written
inline constexpr int kNoFileName = 1004;        // Save() of a document never saved
inline constexpr int kReadOnly = 1005;          // Save() of a document opened read-only
inline constexpr int kBadDocumentType = 1006;   // Add() of an unknown document type

// The host's description of `code`; "Код ошибки <code>" for a code it has no text for.
std::string description(int code);

}  // namespace hostsim::errc
