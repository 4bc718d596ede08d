// SPDX-License-Identifier: MIT
// The host's API5 automation ("Kompas6API5"): the application object KompasObject, the 3D document
// ksDocument3D and its part ksPart, the part's entities and their definitions. API5 names its members
// as the host does, part properties in lower case (name, marking) and methods in capitals; lookup
// ignores case either way.
#pragma once

#include <memory>

#include "model/document.h"
#include "dispatch/dispatch.h"

namespace hostsim::api5 {

using server::HostObject;
using server::InterfaceDef;

const InterfaceDef& application_interface();                 // KompasObject
const InterfaceDef& document3d_interface();                  // ksDocument3D
const InterfaceDef& part_interface();                        // ksPart
const InterfaceDef& mass_properties_interface();             // ksMassInertiaParam
const InterfaceDef& document2d_interface();                  // ksDocument2D
const InterfaceDef& iterator_interface();                    // ksIterator
const InterfaceDef& view_projection_collection_interface();  // ksViewProjectionCollection
const InterfaceDef& view_projection_interface();             // ksViewProjection
// The definitions of the feature kinds, of faces and of edges register their interfaces in their own
// files (server::InterfaceRegistration).
// The parameter structures (ksRectangleParam ...): api5/param_struct.h
// ksEntity and ksEntityCollection: api5/entity.h

std::shared_ptr<HostObject> application_object();
// The API5 view of a part or assembly document (nullptr for nullptr).
std::shared_ptr<HostObject> document3d_object(const std::shared_ptr<model::Document>& doc);
// The top part of a part or assembly document.
std::shared_ptr<HostObject> part_object(const std::shared_ptr<model::Document>& doc);
// A drawing or fragment document as ksDocument2D (nullptr for nullptr).
std::shared_ptr<HostObject> drawing_document2d_object(const std::shared_ptr<model::Document>& doc);
// The standard view projections of a part or assembly document.
std::shared_ptr<HostObject> view_projections_object(const std::shared_ptr<model::Document>& doc);

}  // namespace hostsim::api5
