// SPDX-License-Identifier: MIT
#include "common/html_text.h"

namespace orvela {

// Escapes byte by byte in one pass, so ampersands it adds are not escaped again; apostrophes and
// UTF-8 bytes pass unchanged.
std::string html_escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace orvela
