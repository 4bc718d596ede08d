// SPDX-License-Identifier: MIT
// Base-plane, axis and face words, and the default names of construction planes.
#include "partwright/reference_words.h"

#include "common/pycompat.h"

namespace orvela::partwright {

namespace {

// The labels are string literals, so the pointers copied into a BasePlaneWord stay valid after the
// lookup returns.
constexpr const char* kXoyLabel = "XOY (горизонтальная XY, Z=0)";
constexpr const char* kXozLabel = "XOZ (фронтальная XZ, Y=0)";
constexpr const char* kYozLabel = "YOZ (профильная YZ, X=0)";

}  // namespace

// resolve_base_plane_entity walks this list up to the nullptr and returns the first name match, so
// with equal names an offset plane wins over an angled one.
const char* const kNamedPlaneKinds[] = {"o3d_planeOffset", "o3d_planeAngle", "o3d_planeMiddle", nullptr};
const char* const kNamedAxisKinds[] = {"o3d_axis2Planes", "o3d_axisConeFace", "o3d_axis2Points", "o3d_axisEdge",
                                       nullptr};

// Matching is exact, and the resolver asks here before it searches names, so a construction plane
// named "Top" is shadowed by XOY.
std::optional<BasePlaneWord> base_plane_word(std::string_view key) {
  if (key == "XOY" || key == "XY" || key == "TOP") return BasePlaneWord{"o3d_planeXOY", kXoyLabel};
  if (key == "XOZ" || key == "XZ" || key == "FRONT") return BasePlaneWord{"o3d_planeXOZ", kXozLabel};
  if (key == "YOZ" || key == "YZ" || key == "RIGHT") return BasePlaneWord{"o3d_planeYOZ", kYozLabel};
  return std::nullopt;
}

std::optional<const char*> face_keyword_selector(std::string_view key) {
  if (key != "FACE_TOP" && key != "TOP_FACE" && key != "FACE_BOTTOM" && key != "BOTTOM_FACE") return std::nullopt;
  // The test above leaves four keys, and neither BOTTOM spelling contains "TOP", so the substring
  // alone decides.
  return key.find("TOP") != std::string_view::npos ? "top" : "bottom";
}

std::optional<AxisWord> axis_word(std::string_view key) {
  if (key == "OX" || key == "X") return AxisWord{"o3d_axisOX", "o3d_planeXOY", "o3d_planeXOZ"};
  if (key == "OY" || key == "Y") return AxisWord{"o3d_axisOY", "o3d_planeXOY", "o3d_planeYOZ"};
  if (key == "OZ" || key == "Z") return AxisWord{"o3d_axisOZ", "o3d_planeXOZ", "o3d_planeYOZ"};
  return std::nullopt;
}

char offset_plane_side(bool offset_non_negative, bool direction) {
  // Equality covers both forward cases: offset -25 with direction false compares false to false
  // and gives 'p'.
  return offset_non_negative == direction ? 'p' : 'm';
}

std::string offset_plane_default_name(std::string_view base_upper, char side, double distance) {
  // The distance keeps its sign: side 'm' with -25 ends in "_m-25".
  return "Plane_" + std::string(base_upper) + "_" + side + py_format_g6(distance);
}

std::string angled_plane_default_name(std::string_view base_text, double angle_deg) {
  return "Plane_Angle_" + std::string(base_text) + "_" + py_format_g6(angle_deg) + "deg";
}

}  // namespace orvela::partwright
