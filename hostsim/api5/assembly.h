// SPDX-License-Identifier: MIT
// The assembly side of API5: what ksDocument3D and ksPart answer for an assembly and its components
// (the part collection, inserting a component from a file, the mate collection and adding a mate, a
// component's file, fixing and placement). The members are entered in the interfaces of ksDocument3D
// and ksPart; these functions do their work. Private to api5/.
#pragma once

#include <memory>

#include "model/document.h"
#include "dispatch/dispatch.h"

namespace hostsim::api5 {

using DocPtr = std::shared_ptr<model::Document>;

// ksDocument3D
server::Value assembly_get_part(const DocPtr& doc, server::Call& c);   // GetPart(Type)
server::Value assembly_part_collection(const DocPtr& doc, server::Call& c);
server::Value assembly_set_part_from_file(const DocPtr& doc, server::Call& c);
server::Value assembly_mate_collection(const DocPtr& doc, server::Call& c);
server::Value assembly_add_mate(const DocPtr& doc, server::Call& c);
// RebuildDocument / RebuildModel of an assembly's top part: linked files read again where they
// changed, components brought to their mates. Does nothing for a part.
void assembly_rebuild(const DocPtr& doc);

// What the document shows as bodies (model::placed_content), with every component whose file is missing
// named in the host's error state (errc::kFileNotFound): the call that measures, writes or draws the
// assembly still succeeds without them, and the error check after it says what was left out.
model::PlacedContent placed_content_noting_missing(model::Document& doc, server::Call& c);

// ksPart of a component (the top part answers as no component: no file, not fixed, at the origin)
server::Value component_file_name(const DocPtr& doc, server::Call& c);
server::Value component_fixed(const DocPtr& doc, server::Call& c);
void component_set_fixed(const DocPtr& doc, server::Call& c, const server::Value& v);
server::Value component_get_placement(const DocPtr& doc, server::Call& c);
server::Value component_set_placement(const DocPtr& doc, server::Call& c);

}  // namespace hostsim::api5
