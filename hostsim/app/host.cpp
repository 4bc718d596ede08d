// SPDX-License-Identifier: MIT
#include "app/host.h"

#include <algorithm>
#include <filesystem>

#include "common/platform.h"
#include "core/error_codes.h"
#include "files/document_file.h"
#include "files/drawing_format.h"
#include "files/dxf.h"
#include "model/drawing.h"

namespace hostsim {

// Keeps the open-document list, the active document and the error state in step while documents
// are created, opened, saved and closed. Paths go through resolve_path first, so `parts/../a.m3d`
// and `a.m3d` become one absolute string and match when open_document looks for a file already
// open. The form is purely lexical: symbolic links are not followed. File errors are caught here
// and become an entry in errors_ plus nullptr or false, and a document joins the list only once
// its loading has succeeded.
std::string Host::resolve_path(const std::string& path) {
  std::filesystem::path p(orvela::platform::map_windows_path(path));
  std::error_code ec;
  auto abs = std::filesystem::absolute(p, ec);
  return (ec ? p : abs).lexically_normal().string();
}

void Host::activate(const std::shared_ptr<model::Document>& doc) {
  if (doc && !doc->closed()) active_ = doc;
}

std::shared_ptr<model::Document> Host::add_document(int64_t type_code, bool visible) {
  auto kind = model::document_kind(type_code);
  if (!kind) {
    errors_.refuse(errc::kBadDocumentType,
                   errc::description(errc::kBadDocumentType) + " (" + std::to_string(type_code) + ")");
    return nullptr;
  }
  // operator[] starts a missing kind at 0, so its first document is number 1. Counters are
  // separate per kind and never go down: after number 2 is closed, the next is still 3.
  int n = ++untitled_count_[*kind];
  auto doc = std::make_shared<model::Document>(*kind, std::string(model::kind_title(*kind)) + " БЕЗ ИМЕНИ" +
                                                          std::to_string(n));
  doc->set_visible(visible);
  documents_.push_back(doc);
  active_ = doc;
  return doc;
}

std::shared_ptr<model::Document> Host::open_document(const std::string& path, bool visible, bool read_only) {
  std::string resolved = resolve_path(path);
  for (const auto& d : documents_) {
    // A document already open keeps its visibility and read-only flag; this call's arguments for
    // them are ignored.
    if (d->path() == resolved) {
      active_ = d;
      return d;
    }
  }
  std::shared_ptr<model::Document> doc;
  try {
    if (files::is_dwg_path(resolved)) files::refuse_dwg(resolved);
    if (files::is_dxf_path(resolved)) {
      auto loaded = files::load_dxf_file(resolved);
      doc = std::move(loaded.document);
      model::attach_drawing(doc, std::move(loaded.drawing));
      read_only = true;  // an imported file is never overwritten in the host's own format
    } else if (files::is_drawing_file(resolved)) {
      auto loaded = files::load_drawing_file(resolved);
      doc = std::move(loaded.document);
      model::attach_drawing(doc, std::move(loaded.drawing));
    } else {
      doc = files::load_document(resolved);
    }
  } catch (const files::FileError& e) {
    errors_.refuse(e.code(), e.what());
    return nullptr;
  }
  doc->set_visible(visible);
  doc->set_read_only(read_only);
  documents_.push_back(doc);
  active_ = doc;
  return doc;
}

bool Host::save_document(model::Document& doc) {
  if (doc.path().empty()) {
    errors_.refuse(errc::kNoFileName);
    return false;
  }
  if (doc.read_only()) {
    errors_.refuse(errc::kReadOnly, errc::description(errc::kReadOnly) + " " + doc.path());
    return false;
  }
  return save_document_as(doc, doc.path());
}

bool Host::save_document_as(model::Document& doc, const std::string& path) {
  std::string resolved = resolve_path(path);
  try {
    if (auto drawing = model::find_drawing(doc))
      files::save_drawing_file(doc, *drawing, resolved);
    else
      files::save_document(doc, resolved);
  } catch (const files::FileError& e) {
    errors_.refuse(e.code(), e.what());
    return false;
  }
  // Reached only after the write succeeded, so a failed save does not move the document to the new
  // path.
  doc.mark_saved(resolved);
  return true;
}

bool Host::close_document(const std::shared_ptr<model::Document>& doc, bool save_changes) {
  auto it = std::find(documents_.begin(), documents_.end(), doc);
  if (it == documents_.end()) return false;
  // A changed document that is read-only makes save_document refuse, so it closes only with
  // `save_changes` false.
  if (save_changes && !doc->path().empty() && doc->changed() && !save_document(*doc)) return false;
  documents_.erase(it);
  doc->mark_closed();
  // The last remaining document in opening order takes over, not the one that was active before.
  if (active_ == doc) active_ = documents_.empty() ? nullptr : documents_.back();
  return true;
}

}  // namespace hostsim
