// SPDX-License-Identifier: MIT
// The host application's state, shared by every client connection: the open documents in the order
// they were opened, the active one, window visibility, the message mode, the error state, and whether
// the user (or a client) has asked the host to quit. The automation objects of both interfaces are
// views of this state and keep none of their own, so API5 and API7 always report the same document.
//
// Document operations that the host refuses answer false or nullptr and leave the reason in errors(),
// as a refused operation of KOMPAS-3D does.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/error_state.h"
#include "model/document.h"

namespace hostsim {

class Host {
 public:
  static constexpr int64_t kBuildNumber = 24001;
  static constexpr const char* kApplicationName = "КОМПАС-3D";
  static constexpr const char* kApplicationFullName = "КОМПАС-3D v24.0";

  explicit Host(bool visible) : visible_(visible) {}

  bool visible() const { return visible_; }
  void set_visible(bool v) { visible_ = v; }
  int64_t hide_message() const { return hide_message_; }
  void set_hide_message(int64_t mode) { hide_message_ = mode; }
  ErrorState& errors() { return errors_; }

  const std::vector<std::shared_ptr<model::Document>>& documents() const { return documents_; }
  // The active document, or nullptr when none is open.
  const std::shared_ptr<model::Document>& active_document() const { return active_; }
  // Makes `doc` (open in this host) the active document.
  void activate(const std::shared_ptr<model::Document>& doc);

  // A new document of the type numbered `type_code` (ksDocumentDrawing ... ksDocumentTextual), made
  // active; nullptr and errc::kBadDocumentType for any other code.
  std::shared_ptr<model::Document> add_document(int64_t type_code, bool visible);
  // The document stored in `path`, opened and made active; the document already open from that file
  // is activated instead. nullptr and the file error when the file cannot be opened.
  std::shared_ptr<model::Document> open_document(const std::string& path, bool visible, bool read_only);
  // Saves `doc` in its own file; false with errc::kNoFileName / kReadOnly / the file error.
  bool save_document(model::Document& doc);
  // Saves `doc` into `path`, which becomes its file; false with the file error.
  bool save_document_as(model::Document& doc, const std::string& path);
  // Closes `doc`, first saving it in its own file when `save_changes` is set and it has one. When that
  // save fails the document stays open and the answer is false, so no change is lost unasked.
  bool close_document(const std::shared_ptr<model::Document>& doc, bool save_changes);

  void request_quit() { quit_requested_ = true; }
  bool quit_requested() const { return quit_requested_; }

  // `path` as the host's files are named: a Windows path mapped onto this machine, made absolute and
  // normalised.
  static std::string resolve_path(const std::string& path);

 private:
  bool visible_;
  int64_t hide_message_ = 0;
  ErrorState errors_;
  std::vector<std::shared_ptr<model::Document>> documents_;
  std::shared_ptr<model::Document> active_;
  std::map<model::DocumentKind, int> untitled_count_;
  bool quit_requested_ = false;
};

}  // namespace hostsim
