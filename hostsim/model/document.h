// SPDX-License-Identifier: MIT
// One document open in the host: its kind, the title the host shows, its file (empty until it is
// saved), whether it has unsaved changes, and its content. Part and assembly documents hold their top
// part; 2D and text documents hold no model yet.
//
// Life: open (in the host's list) -> closed. A closed document is out of the host's list; automation
// objects that still refer to it answer as disconnected.
#pragma once

#include <memory>
#include <string>

#include "geometry/frame.h"
#include "model/assembly.h"
#include "model/document_kind.h"
#include "model/part_model.h"
#include "model/view_state.h"

namespace hostsim::model {

class Document {
 public:
  // A new, never saved document titled `title`.
  Document(DocumentKind kind, std::string title);

  DocumentKind kind() const { return kind_; }
  // The title: "<Вид> БЕЗ ИМЕНИ<n>" until saved, then the file's name with its extension.
  const std::string& name() const { return name_; }
  // The absolute file path, "" when never saved.
  const std::string& path() const { return path_; }
  bool changed() const { return changed_; }
  bool visible() const { return visible_; }
  void set_visible(bool v) { visible_ = v; }
  bool read_only() const { return read_only_; }
  void set_read_only(bool r) { read_only_ = r; }
  bool closed() const { return closed_; }

  // The top part (part and assembly documents); nullptr for other kinds.
  PartModel* part() { return part_.get(); }
  const PartModel* part() const { return part_.get(); }

  // The components and mates of an assembly document; nullptr for other kinds.
  AssemblyModel* assembly() { return assembly_.get(); }
  const AssemblyModel* assembly() const { return assembly_.get(); }
  // Where the assembly holding this document as a component places its origin (zero otherwise): its
  // faces, planes and box are read in the assembly moved by it.
  geometry::Vec3 placement() const { return placement_; }
  void set_placement(geometry::Vec3 p) { placement_ = p; }

  // What its window shows (3D documents).
  ViewState& view() { return view_; }

  void mark_changed() { changed_ = true; }
  // The document now lives in `path` (absolute) with nothing unsaved.
  void mark_saved(const std::string& path);
  // Closes the document, and with an assembly its components, whose objects then answer as
  // disconnected too.
  void mark_closed();

 private:
  DocumentKind kind_;
  std::string name_;
  std::string path_;
  bool changed_ = false;
  bool visible_ = true;
  bool read_only_ = false;
  bool closed_ = false;
  std::unique_ptr<PartModel> part_;
  std::unique_ptr<AssemblyModel> assembly_;
  geometry::Vec3 placement_;
  ViewState view_;
};

}  // namespace hostsim::model
