// SPDX-License-Identifier: MIT
#include "message_layer.h"

#include "system_layer.h"
#include "winlayer/text_utf16.h"
#ifdef _WIN32
#include <windows.h>
#else
#include "winlayer/winlayer.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <string>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace vantrel {

// Reports an error by the first route that applies: a record file named by an environment
// variable, a modal box, or, off Windows without a display, a line on standard error.
void show_error_box(std::u16string_view text, std::u16string_view caption) {
  std::string t = orvela::winlayer::utf8_from_utf16(text), c = orvela::winlayer::utf8_from_utf16(caption);
  if (const char* record = std::getenv("ORVELA_MESSAGEBOX_RECORD"); record && *record) {
    // Caption "A" and text "B" are recorded as A, 0x1F, B, 0x1E, so the text may span lines.
    append_launch_log(record, c + '\x1f' + t + '\x1e');
    return;
  }
#ifdef _WIN32
  std::u16string tz(text), cz(caption);
  ::MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(tz.c_str()), reinterpret_cast<const wchar_t*>(cz.c_str()),
                MB_OK | MB_ICONERROR);
#else
  if (orvela::winlayer::display_present()) {
    // A view need not end in NUL, which MessageBoxW reads up to; these copies do.
    std::u16string tz(text), cz(caption);
    orvela::winlayer::MessageBoxW(0, tz.c_str(), cz.c_str(), orvela::winlayer::MB_OK | orvela::winlayer::MB_ICONERROR);
    return;
  }
  std::string line = c + ": " + t + "\n";
  // A short or failed write is ignored; callers get no result.
  ssize_t n = ::write(2, line.data(), line.size());
  (void)n;
#endif
}

}  // namespace vantrel
