// SPDX-License-Identifier: MIT
// The two type libraries by name and identity, and the registration through which an interface declared
// in a file of its own joins its library. Below the automation
// objects, so that each of their files can register its interface; the catalog above them
// (server/catalog.h) lists the libraries' interfaces in full.
#pragma once

#include <utility>
#include <vector>

#include "dispatch/dispatch.h"

namespace hostsim::server {

struct LibraryInfo {
  const char* name;    // "Kompas6API5"
  const char* guid;    // the library's identifier
  const char* file;    // "kAPI5.tlb", in the Bin folder
  const char* progid;  // "Kompas.Application.5"
  const char* doc;
};

const LibraryInfo& library(Api api);

// Interfaces declared in files of their own (the definitions of feature kinds, faces and edges, the
// variables, the drawing objects) enter the type libraries through a static registration; they are
// listed after the built-in ones, by name.
using InterfaceGetter = const InterfaceDef& (*)();
struct InterfaceRegistration {
  InterfaceRegistration(Api api, InterfaceGetter getter);
};

// Every registration so far, in the order the registrations ran.
const std::vector<std::pair<Api, InterfaceGetter>>& registered_interfaces();

}  // namespace hostsim::server
