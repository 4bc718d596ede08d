// SPDX-License-Identifier: MIT
#include "model/document_kind.h"

namespace hostsim::model {

// Maps automation codes to document kinds, and kinds to the words that start new titles. A code
// goes through the switch rather than a cast, so a number that names no kind gives nullopt instead
// of an invalid enum value.
std::optional<DocumentKind> document_kind(int64_t code) {
  switch (code) {
    case k2d::ksDocumentDrawing: return DocumentKind::Drawing;
    case k2d::ksDocumentFragment: return DocumentKind::Fragment;
    case k2d::ksDocumentSpecification: return DocumentKind::Specification;
    case k2d::ksDocumentPart: return DocumentKind::Part;
    case k2d::ksDocumentAssembly: return DocumentKind::Assembly;
    case k2d::ksDocumentTextual: return DocumentKind::Text;
    default: return std::nullopt;
  }
}

const char* kind_title(DocumentKind k) {
  switch (k) {
    case DocumentKind::Drawing: return "Чертёж";
    case DocumentKind::Fragment: return "Фрагмент";
    case DocumentKind::Specification: return "Спецификация";
    case DocumentKind::Part: return "Деталь";
    case DocumentKind::Assembly: return "Сборка";
    case DocumentKind::Text: return "Текстовый документ";
  }
  // Reached only by a value outside the enumerators.
  return "Документ";
}

}  // namespace hostsim::model
