// SPDX-License-Identifier: MIT
// X key codes to Windows virtual-key codes by physical key. The toolkit's event carries the X key code
// of the key pressed; Windows names the same key by a code that no keyboard layout changes. The key's
// first keysym in the display's key map tells which key it is; a Cyrillic layout's letter is taken for
// the Latin letter on the same key (the ЙЦУКЕН keyboard over QWERTY). Without a display the key codes of
// the evdev key map, which X servers on Linux use, stand in.
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <utility>

#include "winlayer/winlayer.h"
#include "winlayer/x11_session.h"

namespace orvela::winlayer {

namespace {

// Lower-case Cyrillic keysyms and the Latin letter on the same key.
constexpr std::pair<KeySym, char> kCyrillicKeys[] = {
    {XK_Cyrillic_shorti, 'Q'}, {XK_Cyrillic_tse, 'W'},   {XK_Cyrillic_u, 'E'},        {XK_Cyrillic_ka, 'R'},
    {XK_Cyrillic_ie, 'T'},     {XK_Cyrillic_en, 'Y'},    {XK_Cyrillic_ghe, 'U'},      {XK_Cyrillic_sha, 'I'},
    {XK_Cyrillic_shcha, 'O'},  {XK_Cyrillic_ze, 'P'},    {XK_Cyrillic_ef, 'A'},       {XK_Cyrillic_yeru, 'S'},
    {XK_Cyrillic_ve, 'D'},     {XK_Cyrillic_a, 'F'},     {XK_Cyrillic_pe, 'G'},       {XK_Cyrillic_er, 'H'},
    {XK_Cyrillic_o, 'J'},      {XK_Cyrillic_el, 'K'},    {XK_Cyrillic_de, 'L'},       {XK_Cyrillic_ya, 'Z'},
    {XK_Cyrillic_che, 'X'},    {XK_Cyrillic_es, 'C'},    {XK_Cyrillic_em, 'V'},       {XK_Cyrillic_i, 'B'},
    {XK_Cyrillic_te, 'N'},     {XK_Cyrillic_softsign, 'M'},
};

int from_keysym(KeySym ks) {
  KeySym lower = 0, upper = 0;
  XConvertCase(ks, &lower, &upper);
  if (lower >= XK_a && lower <= XK_z) return 'A' + static_cast<int>(lower - XK_a);
  if (ks >= XK_0 && ks <= XK_9) return '0' + static_cast<int>(ks - XK_0);
  for (const auto& [cyr, latin] : kCyrillicKeys)
    if (lower == cyr) return latin;
  switch (ks) {
    case XK_Insert: case XK_KP_Insert: return VK_INSERT;
    case XK_Return: case XK_KP_Enter: return 0x0D;
    case XK_Escape: return 0x1B;
    case XK_Tab: case XK_ISO_Left_Tab: return 0x09;
    case XK_BackSpace: return 0x08;
    case XK_Delete: case XK_KP_Delete: return 0x2E;
    default: return 0;
  }
}

// The evdev key map: X key code = Linux input code + 8.
int from_evdev(unsigned kc) {
  static constexpr const char* kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static constexpr unsigned kRowStart[] = {24, 38, 52};
  for (int r = 0; r < 3; ++r) {
    unsigned len = static_cast<unsigned>(std::char_traits<char>::length(kRows[r]));
    if (kc >= kRowStart[r] && kc < kRowStart[r] + len) return kRows[r][kc - kRowStart[r]];
  }
  if (kc >= 10 && kc <= 18) return '1' + static_cast<int>(kc - 10);
  switch (kc) {
    case 19: return '0';
    case 118: return VK_INSERT;
    case 36: case 104: return 0x0D;
    case 9: return 0x1B;
    case 23: return 0x09;
    case 22: return 0x08;
    case 119: return 0x2E;
    default: return 0;
  }
}

}  // namespace

int virtual_key_from_keycode(unsigned keycode) {
  if (keycode < 8 || keycode > 255) return 0;
  std::lock_guard<std::recursive_mutex> g(x11::lock());
  Display* dpy = x11::display();
  if (!dpy) return from_evdev(keycode);
  x11::ErrorTrap trap(dpy);
  KeySym ks = XkbKeycodeToKeysym(dpy, static_cast<KeyCode>(keycode), 0, 0);
  if (ks == NoSymbol || trap.failed()) return from_evdev(keycode);
  return from_keysym(ks);
}

}  // namespace orvela::winlayer
