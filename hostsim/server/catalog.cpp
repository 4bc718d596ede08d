// SPDX-License-Identifier: MIT
#include "server/catalog.h"

#include "api5/addition_format_param.h"
#include "api5/api5.h"
#include "api5/entity.h"
#include "api5/param_struct.h"
#include "api5/raster_format_param.h"
#include "api7/api7.h"
#include "automation/wire/wire.h"
#include "dispatch/guid.h"

#include <algorithm>

namespace hostsim::server {

namespace {

// Sorts the registered interfaces of one API by name before appending them, so their place in the
// type library does not hang on the order in which the registry yields them. Entries already in
// `list` keep their positions.
void append_registered(Api api, std::vector<const InterfaceDef*>& list) {
  std::vector<const InterfaceDef*> extra;
  for (const auto& [a, getter] : registered_interfaces())
    if (a == api) extra.push_back(&getter());
  std::sort(extra.begin(), extra.end(), [](const InterfaceDef* x, const InterfaceDef* y) { return x->name() < y->name(); });
  list.insert(list.end(), extra.begin(), extra.end());
}

}  // namespace

const std::vector<const InterfaceDef*>& interfaces(Api api) {
  // Both lists are built on the first call, whichever API it asks for, and then kept for the rest
  // of the run. An interface registered after that call appears in neither, so registrations must
  // be complete before anything asks for the catalog.
  static const std::vector<const InterfaceDef*> api5 = [] {
    std::vector<const InterfaceDef*> list{
      &api5::application_interface(),
      &api5::document3d_interface(),
      &api5::part_interface(),
      &api5::mass_properties_interface(),
      &api5::entity_interface(),
      &api5::entity_collection_interface(),
      &api5::document2d_interface(),
      &api5::iterator_interface(),
      &api5::addition_format_param_interface(),
      &api5::raster_format_param_interface(),
      &api5::view_projection_collection_interface(),
      &api5::view_projection_interface(),
    };
    for (const auto* i : api5::param_struct_interfaces()) list.push_back(i);
    append_registered(Api::Api5, list);
    return list;
  }();
  static const std::vector<const InterfaceDef*> api7 = [] {
    std::vector<const InterfaceDef*> list{
      &api7::application_interface(),  &api7::documents_interface(),   &api7::kompas_error_interface(),
      &api7::document_interface(),     &api7::document3d_interface(),  &api7::document2d_interface(),
      &api7::feature_interface(),      &api7::part_interface(),       &api7::body_interface(),
      &api7::document_frames_interface(), &api7::document_frame_interface(),
    };
    append_registered(Api::Api7, list);
    return list;
  }();
  return api == Api::Api5 ? api5 : api7;
}

orvela::typelib::Library type_library(Api api) {
  const auto& info = library(api);
  orvela::typelib::Library lib;
  lib.name = info.name;
  lib.guid = info.guid;
  lib.lcid = 0;
  lib.major = 1;
  lib.minor = 0;
  lib.doc = info.doc;
  for (const auto* i : interfaces(api)) {
    // The member list starts empty and is filled from each definition's `info` alone; the get and
    // put handlers stay behind in the InterfaceDef.
    orvela::typelib::Interface ti{i->name(), i->iid(), i->doc(), {}};
    for (const auto* m : i->members()) ti.members.push_back(m->info);
    lib.interfaces.push_back(std::move(ti));
  }
  return lib;
}

// The GUID is derived from text such as "class.Kompas.Application.5", so changing a ProgID changes
// what the CLSID is computed from.
std::string class_id(Api api) { return derive_guid(std::string("class.") + library(api).progid); }

std::shared_ptr<HostObject> root_object(const std::string& progid) {
  // Both sides of each comparison are folded, which is what makes letter case irrelevant. A name
  // matching neither library falls through to nullptr, which Connection::answer turns into
  // MK_E_UNAVAILABLE_.
  std::string p = orvela::wire::fold_name(progid);
  if (p == orvela::wire::fold_name(library(Api::Api5).progid)) return api5::application_object();
  if (p == orvela::wire::fold_name(library(Api::Api7).progid)) return api7::application_object();
  return nullptr;
}

}  // namespace hostsim::server
