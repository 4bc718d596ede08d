// SPDX-License-Identifier: MIT
#include "core/constants.h"

#include <sstream>

namespace hostsim {

// Turns the rows of the constant tables into run-time lists and prints a list as Python source.
// `#name` supplies the text of the identifier, and the trailing comma separates the rows inside
// the braces.
#define HOSTSIM_CONSTANT_ROW(name, value, doc) Constant{#name, value, doc},

const std::vector<Constant>& constants(ConstantSetKind set) {
  // Both lists are built on the first call, whichever set is asked for, and live until the program
  // ends, so callers may keep the returned reference.
  static const std::vector<Constant> general{HOSTSIM_CONSTANTS_2D(HOSTSIM_CONSTANT_ROW)};
  static const std::vector<Constant> model{HOSTSIM_CONSTANTS_3D(HOSTSIM_CONSTANT_ROW)};
  return set == ConstantSetKind::General2D ? general : model;
}

#undef HOSTSIM_CONSTANT_ROW

std::string constants_module_source(ConstantSetKind set) {
  bool general = set == ConstantSetKind::General2D;
  std::ostringstream o;
  o << "# -*- coding: utf-8 -*-\n"
    << (general ? "# Константы КОМПАС-3D: типы документов, режимы сообщений, форматы и структуры параметров.\n"
                : "# Константы трёхмерной модели КОМПАС-3D: типы объектов и операций, направления, сопряжения,\n"
                  "# форматы обмена и проекции.\n")
    << "\n\nclass constants:\n";
  for (const auto& c : constants(set)) o << "    " << c.name << " = " << c.value << "  # " << c.doc << "\n";
  return o.str();
}

}  // namespace hostsim
