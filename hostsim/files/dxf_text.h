// SPDX-License-Identifier: MIT
// The texts of a DXF file as the host shows them. A DXF file names its code page in its header
// ($DWGCODEPAGE; from AutoCAD 2007, $ACADVER AC1021, every file is UTF-8), and Russian files are
// mostly ANSI_1251; its texts carry AutoCAD's control codes (%%c for the diameter sign, %%d, %%p,
// %%%), \U+XXXX code points and, in MTEXT and dimension overrides, formatting codes. Plain C++.
#pragma once

#include <string>

namespace hostsim::files {

// The code page the header of the DXF file `raw` names, as the decoder takes it: "UTF-8" for AC1021
// and later, else the $DWGCODEPAGE value upper-cased ("ANSI_1251"), "" when the header names none.
std::string dxf_code_page(const std::string& raw);

// `raw` in UTF-8. ANSI_1251 and ANSI_1252 are decoded by their tables; UTF-8, a missing page and any
// other page are taken as UTF-8, every byte that is no part of a UTF-8 character becoming U+FFFD (a
// file without a page whose bytes are not UTF-8 keeps its ASCII and loses no text). Nothing is dropped.
std::string dxf_to_utf8(const std::string& raw, const std::string& code_page);

// A TEXT value with the control codes written as their signs: %%c ⌀, %%d °, %%p ±, %%% %, the
// underline and overline switches %%u, %%o dropped, %%nnn the character nnn, and \U+XXXX its code point.
std::string dxf_plain_text(const std::string& s);

// An MTEXT value (or a dimension override) plain: paragraph breaks \P become line ends, {...} groups
// and the formatting codes (\f...; \H...; \C...; \L and the like) go, \~ is a blank, a stack
// \Sa^b; reads a/b, then dxf_plain_text.
std::string dxf_plain_mtext(const std::string& s);

}  // namespace hostsim::files
