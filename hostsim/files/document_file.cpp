// SPDX-License-Identifier: MIT
#include "files/document_file.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "core/error_codes.h"
#include "files/part_format.h"
#include "core/replace_file.h"

namespace hostsim::files {
namespace {

using Json = nlohmann::ordered_json;

// Stores a document as one JSON object and builds it again from that object. Loading runs its
// checks in a fixed order: regular file, readable, JSON of this format, version, document type.
// Only then is the document created, because its kind decides whether it has a part to fill.
// Saving follows the same rule and writes "part" just for documents that have one.
constexpr const char* kFormat = "orvela-kompas-document";
constexpr int kVersion = 1;

std::string file_name_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

FileError unreadable(const std::string& path, const std::string& why) {
  return FileError(errc::kFileUnreadable, errc::description(errc::kFileUnreadable) + " " + path + " (" + why + ")");
}

}  // namespace

void save_document(const model::Document& doc, const std::string& path) {
  Json j;
  j["format"] = kFormat;
  j["version"] = kVersion;
  j["document_type"] = model::document_type_code(doc.kind());
  if (doc.part()) j["part"] = write_part(*doc.part());
  if (!replace_file_text(path, j.dump(1) + "\n"))
    throw FileError(errc::kFileNotWritten, errc::description(errc::kFileNotWritten) + " " + path);
}

std::unique_ptr<model::Document> load_document(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    throw FileError(errc::kFileNotFound, errc::description(errc::kFileNotFound) + " " + path);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw unreadable(path, "cannot be read");
  std::stringstream ss;
  ss << in.rdbuf();
  // With exceptions turned off, bad JSON gives a discarded value, which the next check turns into
  // a FileError.
  Json j = Json::parse(ss.str(), nullptr, false);
  if (j.is_discarded() || !j.is_object() || j.value("format", "") != kFormat)
    throw unreadable(path, "not a document file");
  // Indexing a missing key here inserts null, so an absent version fails the integer test before
  // get is reached.
  if (!j["version"].is_number_integer() || j["version"].get<int>() > kVersion)
    throw unreadable(path, "written by a newer version");
  auto kind = j["document_type"].is_number_integer() ? model::document_kind(j["document_type"].get<int64_t>())
                                                      : std::nullopt;
  if (!kind) throw unreadable(path, "unknown document type");
  auto doc = std::make_unique<model::Document>(*kind, file_name_of(path));
  if (doc->part()) {
    if (!j.contains("part")) throw unreadable(path, "no part");
    try {
      read_part(j["part"], *doc->part());
    } catch (const std::exception& e) {
      throw unreadable(path, e.what());
    }
  }
  // Comes after read_part, so a document whose history fails to load is never marked as saved.
  doc->mark_saved(path);
  return doc;
}

}  // namespace hostsim::files
