// SPDX-License-Identifier: MIT
// The host's API7 automation ("KompasAPI7"): the application, its document collection and error
// object, documents, and the part's model tree. Each interface is declared in the file of the object
// that implements it; the functions below give the declarations (for the type library and the
// catalog) and the objects (for the members that hand them out).
#pragma once

#include <cstdint>
#include <memory>

#include "model/document.h"
#include "dispatch/dispatch.h"

namespace hostsim::api7 {

using server::HostObject;
using server::InterfaceDef;

const InterfaceDef& application_interface();    // IApplication
const InterfaceDef& documents_interface();      // IDocuments
const InterfaceDef& kompas_error_interface();   // IKompasError
const InterfaceDef& document_interface();       // IKompasDocument
const InterfaceDef& document3d_interface();     // IKompasDocument3D
const InterfaceDef& document2d_interface();     // IKompasDocument2D
const InterfaceDef& feature_interface();        // IFeature7
const InterfaceDef& part_interface();           // IPart7
const InterfaceDef& body_interface();           // IBody7
const InterfaceDef& document_frames_interface(); // IDocumentFrames
const InterfaceDef& document_frame_interface();  // IDocumentFrame

std::shared_ptr<HostObject> application_object();
std::shared_ptr<HostObject> documents_object();
std::shared_ptr<HostObject> kompas_error_object();
std::shared_ptr<HostObject> library_manager_object();  // ILibraryManager
// The document's object (nullptr for nullptr).
std::shared_ptr<HostObject> document_object(const std::shared_ptr<model::Document>& doc);
// The windows of a document.
std::shared_ptr<HostObject> document_frames_object(const std::shared_ptr<model::Document>& doc);
// The top part of a part or assembly document (`feature_id` 0), or one feature of its history.
std::shared_ptr<HostObject> feature_object(const std::shared_ptr<model::Document>& doc, uint64_t feature_id);

}  // namespace hostsim::api7
