// SPDX-License-Identifier: MIT
#include "model/document.h"

#include <filesystem>

namespace hostsim::model {

// Gives a new document the content its kind needs, a part for both 3D kinds and component data for
// assemblies too, then tracks saving and closing; closing an assembly reaches nested assemblies by
// recursion.
Document::Document(DocumentKind kind, std::string title) : kind_(kind), name_(std::move(title)) {
  if (is_3d(kind)) part_ = std::make_unique<PartModel>(kind_title(kind));
  if (kind == DocumentKind::Assembly) assembly_ = std::make_unique<AssemblyModel>();
}

void Document::mark_saved(const std::string& path) {
  path_ = path;
  name_ = std::filesystem::path(path).filename().string();
  changed_ = false;
  read_only_ = false;
}

void Document::mark_closed() {
  closed_ = true;
  if (assembly_)
    for (auto& c : assembly_->components()) c.doc->mark_closed();
}

}  // namespace hostsim::model
