// SPDX-License-Identifier: MIT
#include "message_layer.h"

#include "system_layer.h"
#include "winlayer/text_utf16.h"
#include "winlayer/winlayer.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace vantrel {

void show_error_box(std::u16string_view text, std::u16string_view caption) {
  std::string t = orvela::winlayer::utf8_from_utf16(text), c = orvela::winlayer::utf8_from_utf16(caption);
  if (const char* record = std::getenv("ORVELA_MESSAGEBOX_RECORD"); record && *record) {
    append_launch_log(record, c + '\x1f' + t + '\x1e');
    return;
  }
  if (orvela::winlayer::display_present()) {
    std::u16string tz(text), cz(caption);
    orvela::winlayer::MessageBoxW(0, tz.c_str(), cz.c_str(), orvela::winlayer::MB_OK | orvela::winlayer::MB_ICONERROR);
    return;
  }
  std::string line = c + ": " + t + "\n";
  ssize_t n = ::write(2, line.data(), line.size());
  (void)n;
}

}  // namespace vantrel
