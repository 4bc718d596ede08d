// SPDX-License-Identifier: MIT
// Writing a part's body to an exchange file (the host's "save to an additional format"): STEP in its
// plain, AP203 and AP214 schemas, IGES, STL and VRML, each through OpenCASCADE's own writer. C3D and
// Parasolid X_T have no open writer, so the host refuses them rather than write a stand-in file that
// another program would take for the real format.
#pragma once

#include <string>

#include "geometry/body.h"

namespace hostsim::files {

struct ExportResult {
  bool ok = false;
  int error = 0;            // the host error code when !ok
  std::string description;  // the host's text for it ("" for the vocabulary's own)
};

// The part a STEP file names as its product: the part's name and marking (its designation).
struct ProductNames {
  std::string name;
  std::string marking;
};

// Writes `body` to `path` (exactly that path) in the format numbered `format` (the host's format_*
// codes). `binary` chooses binary STL; the other formats have a single form. STEP files name their
// product by `names`.
ExportResult export_body(const geometry::Body& body, int format, bool binary, const std::string& path,
                         const ProductNames& names = {});

}  // namespace hostsim::files
