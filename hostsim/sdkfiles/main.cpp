// SPDX-License-Identifier: MIT
// kompas_sdkfiles: writes the simulated installation's script wrapper and help archive from the host's
// two type libraries.
//
//   kompas_sdkfiles <kAPI5.tlb> <kAPI7.tlb> <ksapi.py> <KOMPAS_ru-RU.zip>
//
// The build runs it after KOMPAS.Exe has written the libraries. Each output replaces the old file in one
// step. Exit status 0 on success, 1 with a message on standard error otherwise; a member answering with
// an interface that neither library declares, or an interface declared twice, is reported and written as
// far as the files can show it.
#include <iostream>
#include <set>
#include <stdexcept>

#include "automation/wire/registry.h"
#include "sdkfiles/help_archive.h"
#include "sdkfiles/help_pages.h"
#include "sdkfiles/script_wrapper.h"
#include "sdkfiles/sdk_library.h"

int main(int argc, char** argv) {
  using namespace hostsim::sdkfiles;
  if (argc != 5) {
    std::cerr << "usage: kompas_sdkfiles <kAPI5.tlb> <kAPI7.tlb> <ksapi.py> <KOMPAS_ru-RU.zip>\n";
    return 2;
  }
  try {
    const std::vector<SdkLibrary> libs = {load_sdk_library("API5", argv[1]), load_sdk_library("API7", argv[2])};
    std::vector<std::string> warnings;
    orvela::registry::write_file_atomic(argv[3], script_wrapper_source(libs, warnings));
    write_help_archive(argv[4], help_members(libs, warnings));
    // Both files report the same findings; each is said once.
    std::set<std::string> said;
    for (const std::string& w : warnings)
      if (said.insert(w).second) std::cerr << "kompas_sdkfiles: warning: " << w << "\n";
  } catch (const std::exception& e) {
    std::cerr << "kompas_sdkfiles: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
