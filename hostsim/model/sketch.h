// SPDX-License-Identifier: MIT
// A sketch (o3d_sketch): a plane (a base or construction plane, or a planar face) and the 2D objects
// drawn on it in the plane's sketch axes. The sketch itself only stands for its plane; the features
// that use it (extrusions, revolutions) build their contours from its objects, so a contour that is
// open or crossed is refused by them, not by the sketch.
//
// Line styles: 3 (axial) lines are axes and never part of a contour; 2 (thin) lines are construction
// lines, drawn but not part of a contour either; every other style (1 main, ...) draws contour lines.
//
// Objects are numbered with references (1, 2, ...) unique within the sketch and never reused, which the
// 2D calls answer and take. A composite curve (Bezier, NURBS) is open between its opening call and
// ksEndObj; its points collect in `composite` until then.
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "geometry/curves.h"
#include "model/feature.h"
#include "model/references.h"

namespace hostsim::model {

inline constexpr int kStyleThin = 2;
inline constexpr int kStyleAxial = 3;

// A rectangle with a corner at `corner`, `width` along the direction `angle_deg` from the sketch's x
// axis and `height` across it (to the left).
struct SketchRectangle {
  geometry::Point2 corner;
  double width = 0.0, height = 0.0, angle_deg = 0.0;
};
// A regular polygon of `count` sides about `centre`; `radius` is that of the circle through its
// corners, or with `describe` set that of the circle touching its sides. The first corner lies in the
// direction `angle_deg` (with `describe`, the middle of the first side does).
struct SketchPolygon {
  geometry::Point2 centre;
  double radius = 0.0, angle_deg = 0.0;
  int count = 0;
  bool describe = false;
};

using SketchShape = std::variant<geometry::Segment2, geometry::Circle2, geometry::Arc2, SketchRectangle, SketchPolygon,
                                 geometry::Ellipse2, geometry::Spline2, geometry::Nurbs2>;

struct SketchObject {
  int64_t ref = 0;
  int style = 1;
  SketchShape shape;
};

// The host's type code of a 2D object (LINESEG_OBJ, CIRCLE_OBJ, ARC_OBJ ...).
int object_type_code(const SketchShape& shape);
// The coordinates and sizes of a 2D object, mm (its angles and weights are not lengths).
std::vector<double> shape_lengths(const SketchShape& shape);

class Sketch : public Feature {
 public:
  Sketch() : Feature(FeatureKind::Sketch) {}
  int type_code() const override;
  const char* title() const override { return "Эскиз"; }
  std::vector<uint64_t> feature_refs() const override;
  std::vector<int64_t> face_refs() const override;
  // The coordinates and sizes of every object.
  std::vector<double> lengths() const override;
  // Stands for its plane. errc::kSketchNeedsPlane without one, else the refusals of
  // BuildContext::plane.
  geometry::Outcome<Built> build(const BuildContext& ctx) const override;
  void write_definition(nlohmann::ordered_json& out) const override;
  static std::unique_ptr<Sketch> read(const nlohmann::ordered_json& definition);

  // Adds an object; its reference.
  int64_t add(SketchShape shape, int style);
  // Removes the object `ref`; false when there is none.
  bool remove(int64_t ref);
  const SketchObject* object(int64_t ref) const;
  const std::vector<SketchObject>& objects() const { return objects_; }

  // The curves of the contour lines, figures broken into their sides.
  std::vector<geometry::Curve2> contour_curves() const;
  // The axial straight lines.
  std::vector<geometry::Segment2> axis_lines() const;

  // The composite curve being drawn (ksBezier / ksNurbs ... ksEndObj); not stored in files.
  struct Composite {
    SketchShape shape;  // a Spline2 or a Nurbs2 collecting its points
    int style = 1;
  };
  std::optional<Composite> composite;

  std::optional<PlaneRef> plane;

 private:
  std::vector<SketchObject> objects_;
  int64_t next_ref_ = 1;
};

}  // namespace hostsim::model
