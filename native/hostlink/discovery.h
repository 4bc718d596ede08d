// SPDX-License-Identifier: MIT
// Finding the host's Bin folder: KOMPAS_BIN when it names a folder, else the vendor's installation
// folders on C: and D: (mapped onto this machine's folder tree), newest-looking first by plain text order.
#pragma once

#include <optional>
#include <string>

namespace orvela::hostlink {

std::optional<std::string> discover_kompas_bin();

}  // namespace orvela::hostlink
