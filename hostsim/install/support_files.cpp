// SPDX-License-Identifier: MIT
#include "install/support_files.h"

#include <stdexcept>

#include "automation/wire/registry.h"
#include "automation/wire/typelib.h"
#include "core/constants.h"
#include "core/replace_file.h"
#include "server/catalog.h"

namespace hostsim::install {

using server::Api;

namespace {

// Turns a false result into an exception, so the first write that fails ends write_support_files.
void write_text(const std::string& path, const std::string& text) {
  if (!files::replace_file_text(path, text)) throw std::runtime_error("cannot write " + path);
}

}  // namespace

// Files are replaced one after another with no rollback: if constants.py cannot be written, both
// type libraries are already in place.
void write_support_files(const std::string& bin_dir) {
  for (auto api : {Api::Api5, Api::Api7})
    write_text(bin_dir + "/" + server::library(api).file, orvela::typelib::to_text(server::type_library(api)) + "\n");
  write_text(bin_dir + "/constants.py", constants_module_source(ConstantSetKind::General2D));
  write_text(bin_dir + "/constants3d.py", constants_module_source(ConstantSetKind::Model3D));
}

void register_server(const std::string& exe, const std::string& bin_dir) {
  for (auto api : {Api::Api5, Api::Api7}) {
    const auto& lib = server::library(api);
    orvela::registry::register_class(lib.progid, {exe, server::class_id(api)});
    // The file name comes from the same table write_support_files uses, so this path matches the
    // written file only when both get the same `bin_dir`.
    orvela::registry::register_typelib(lib.guid, 1, 0, 0, {bin_dir + "/" + lib.file, lib.name});
  }
}

void unregister_server() {
  for (auto api : {Api::Api5, Api::Api7}) {
    const auto& lib = server::library(api);
    orvela::registry::unregister_class(lib.progid);
    // The guid, version and locale must equal those given in register_server, or its entry is not
    // the one addressed.
    orvela::registry::unregister_typelib(lib.guid, 1, 0, 0);
  }
}

}  // namespace hostsim::install
