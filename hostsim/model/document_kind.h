// SPDX-License-Identifier: MIT
// The kinds of document the host keeps, numbered as its automation numbers them (ksDocumentDrawing ...
// ksDocumentTextual), with the title a new one gets and the extension of its file.
#pragma once

#include <cstdint>
#include <optional>

#include "core/constants.h"

namespace hostsim::model {

enum class DocumentKind {
  Drawing = k2d::ksDocumentDrawing,
  Fragment = k2d::ksDocumentFragment,
  Specification = k2d::ksDocumentSpecification,
  Part = k2d::ksDocumentPart,
  Assembly = k2d::ksDocumentAssembly,
  Text = k2d::ksDocumentTextual,
};

// The kind numbered `code`, or nullopt for a code that names none.
std::optional<DocumentKind> document_kind(int64_t code);
inline int document_type_code(DocumentKind k) { return static_cast<int>(k); }
inline bool is_3d(DocumentKind k) { return k == DocumentKind::Part || k == DocumentKind::Assembly; }

// "Деталь", "Сборка", "Чертёж" ...: the word a new document's title starts with.
const char* kind_title(DocumentKind k);

}  // namespace hostsim::model
