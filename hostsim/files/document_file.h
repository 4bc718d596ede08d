// SPDX-License-Identifier: MIT
// The host's own document files (.m3d, .a3d, .cdw, .frw, .spw, .kdw): a UTF-8 JSON document that
// stores what the user built, not a mesh, so a saved part reopens with its history editable.
//   {"format": "orvela-kompas-document", "version": 1, "document_type": 4,
//    "part": {...}}                       (part and assembly documents: see part_format.h)
// The document type inside the file decides what opens, not the file's extension. A file is replaced
// in one rename, so a failed save never leaves half a document behind.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "model/document.h"

namespace hostsim::files {

// A document file that could not be read or written: the host error code and its description.
class FileError : public std::runtime_error {
 public:
  FileError(int code, const std::string& description) : std::runtime_error(description), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// Writes `doc` to `path`. Throws FileError (errc::kFileNotWritten) when the file cannot be written.
void save_document(const model::Document& doc, const std::string& path);

// Reads the document stored in `path`, already marked as saved there. Throws FileError:
// errc::kFileNotFound when there is no such file, errc::kFileUnreadable when it is not a document of
// this host or cannot be read.
std::unique_ptr<model::Document> load_document(const std::string& path);

}  // namespace hostsim::files
