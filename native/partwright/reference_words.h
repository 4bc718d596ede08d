// SPDX-License-Identifier: MIT
// The words by which tools name the part's base planes, its base axes and the top or bottom face, and
// the default names of the construction planes the tools build. A word is matched after the caller's
// text has been stripped and upper-cased; there is no word for a bottom, left or back plane, and the
// axis letters are no plane words.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvela::partwright {

struct BasePlaneWord {
  const char* constant;  // the host constant of the base plane, read from the session's 3D set
  const char* label;     // what the tools report for it
};

// "XOY"/"XY"/"TOP", "XOZ"/"XZ"/"FRONT", "YOZ"/"YZ"/"RIGHT"; nullopt for any other key.
std::optional<BasePlaneWord> base_plane_word(std::string_view key);

// The face selector of "FACE_TOP"/"TOP_FACE" ("top") and "FACE_BOTTOM"/"BOTTOM_FACE" ("bottom").
std::optional<const char*> face_keyword_selector(std::string_view key);

struct AxisWord {
  const char* default_axis;  // the constant of the host's own axis; a set may lack it
  const char* first_plane;   // the base planes whose intersection is the axis, when the host lacks it
  const char* second_plane;
};

// "OX"/"X", "OY"/"Y", "OZ"/"Z"; nullopt for any other key.
std::optional<AxisWord> axis_word(std::string_view key);

// The construction-plane kinds a plane name is searched among, in search order; null-terminated.
extern const char* const kNamedPlaneKinds[];
// The axis kinds an axis name is searched among, in search order; null-terminated.
extern const char* const kNamedAxisKinds[];

// 'p' when an offset plane goes to the forward side of its base (the host's direction flag true): a
// non-negative offset kept by `direction`, or a negative one turned over; 'm' otherwise.
char offset_plane_side(bool offset_non_negative, bool direction);

// "Plane_" + base (already upper-cased) + "_" + side + distance in the %g form: Plane_XOY_p25.
std::string offset_plane_default_name(std::string_view base_upper, char side, double distance);

// "Plane_Angle_" + base (as given) + "_" + angle in the %g form + "deg": Plane_Angle_XOY_-15deg.
std::string angled_plane_default_name(std::string_view base_text, double angle_deg);

}  // namespace orvela::partwright
