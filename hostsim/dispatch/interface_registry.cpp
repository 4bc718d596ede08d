// SPDX-License-Identifier: MIT
#include "dispatch/interface_registry.h"

namespace hostsim::server {

namespace {

// Collects interface getters as static registrations run, and gives each library its fixed
// identity. The list is a function's static, built on first use, so a registration in another
// source file cannot reach it before it is constructed.
std::vector<std::pair<Api, InterfaceGetter>>& registrations() {
  static std::vector<std::pair<Api, InterfaceGetter>> getters;
  return getters;
}

}  // namespace

InterfaceRegistration::InterfaceRegistration(Api api, InterfaceGetter getter) {
  // The getter is stored, not called, so registering builds no InterfaceDef.
  registrations().emplace_back(api, getter);
}

const LibraryInfo& library(Api api) {
  static const LibraryInfo api5{"Kompas6API5", "{0422828C-F174-495E-AC5D-D31014DBBE87}", "kAPI5.tlb",
                                "Kompas.Application.5", "Интерфейсы автоматизации КОМПАС-3D, версия API5."};
  static const LibraryInfo api7{"KompasAPI7", "{69AC2981-37C0-4379-84FD-5DD2F3C0A520}", "kAPI7.tlb",
                                "Kompas.Application.7", "Интерфейсы автоматизации КОМПАС-3D, версия API7."};
  return api == Api::Api5 ? api5 : api7;
}

// The language fixes no order between source files' registrations, so sort where order matters.
const std::vector<std::pair<Api, InterfaceGetter>>& registered_interfaces() { return registrations(); }

}  // namespace hostsim::server
