// SPDX-License-Identifier: MIT
// The files of the simulated installation that the host writes from its own tables (so they never
// drift from what it does), and the registration of its classes and type libraries, as a host's setup
// registers its COM server.
#pragma once

#include <string>

namespace hostsim::install {

// Writes kAPI5.tlb, kAPI7.tlb, constants.py and constants3d.py into `bin_dir`. Throws
// std::runtime_error when a file cannot be written.
void write_support_files(const std::string& bin_dir);

// Registers "Kompas.Application.5" and "Kompas.Application.7" as served by `exe` and both type
// libraries (version 1.0, locale 0) as the .tlb files in `bin_dir`, in the per-user class registry.
void register_server(const std::string& exe, const std::string& bin_dir);
// Removes what register_server wrote.
void unregister_server();

}  // namespace hostsim::install
