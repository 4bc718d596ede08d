// SPDX-License-Identifier: MIT
// Text placed into HTML: the help archive's pages and the web stand-in's status page.
#pragma once

#include <string>
#include <string_view>

namespace orvela {

// `s` with &, <, > and " written as their character references, fit for element text and for attribute
// values in double quotes.
std::string html_escape(std::string_view s);

}  // namespace orvela
