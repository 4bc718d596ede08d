// SPDX-License-Identifier: MIT
// The panel's fonts on a machine without Windows' own: the toolkit draws through Xft and fontconfig, and
// fontconfig stands in for a missing family with its default sans face, DejaVu Sans, which is wider than
// "Segoe UI" (the approval card's three buttons then overrun a 316-pixel dock), and draws a symbol no
// font of the match holds as the missing-glyph box. Two rules are added to the process's fontconfig
// before any window exists: "Segoe UI" stands for Nimbus Sans (Cyrillic included, near Segoe UI's
// width; DejaVu Sans Condensed where it is missing) with Symbola right behind it, and every other family
// looks in Symbola too, so the symbols 📄 🛡 📎 📐 💾 ⏹ draw as their glyphs (Symbola's are monochrome,
// which the toolkit can draw). The panel's font names themselves stay those of Windows.
#include <fontconfig/fontconfig.h>

#include "sidekeel/panel.h"

namespace orvela::sidekeel {

namespace {

constexpr const char* kFontRules = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="same">
    <family>Segoe UI</family>
    <prefer><family>Nimbus Sans</family><family>DejaVu Sans Condensed</family><family>Symbola</family></prefer>
  </alias>
  <match target="pattern">
    <edit name="family" mode="append_last"><string>Symbola</string></edit>
  </match>
</fontconfig>
)";

}  // namespace

void use_panel_fonts() {
  FcConfig* config = FcConfigGetCurrent();
  if (!config) return;  // no fontconfig: the toolkit's own fallback stands
  FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kFontRules), FcFalse);
}

}  // namespace orvela::sidekeel
