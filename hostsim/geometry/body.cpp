// SPDX-License-Identifier: MIT
#include "geometry/body.h"

#include <algorithm>
#include <cmath>

#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>

#include "geometry/shape.h"

namespace hostsim::geometry {

// Holds a body as a shared, read-only shape plus the next face and edge ids, so copying a body
// copies a pointer and not the geometry. Id lookups go through maps built on the first search. The
// free functions check that a raw shape has real volume and wrap one as a body without numbering
// it.
Body::Body() = default;
Body::~Body() = default;
Body::Body(const Body&) = default;
Body& Body::operator=(const Body&) = default;
Body::Body(Body&&) noexcept = default;
Body& Body::operator=(Body&&) noexcept = default;
Body::Body(std::shared_ptr<const Shape> shape, int64_t next_face_id, int64_t next_edge_id)
    : shape_(std::move(shape)), next_face_id_(next_face_id), next_edge_id_(next_edge_id) {}

bool Body::empty() const { return solid_count() == 0; }

int Body::solid_count() const {
  if (!shape_ || shape_->shape.IsNull()) return 0;
  int n = 0;
  // The explorer visits occurrences, so a solid placed twice in a compound counts as two.
  for (TopExp_Explorer e(shape_->shape, TopAbs_SOLID); e.More(); e.Next()) ++n;
  return n;
}

// Runs once per shape, even with several threads asking; ids changed after the first lookup would
// not be found.
void Body::Shape::index() const {
  std::call_once(indexed_, [this] {
    // emplace keeps the first position of an id, as a search from the front finds it.
    for (size_t i = 0; i < face_ids.size(); ++i) face_at_.emplace(face_ids[i], static_cast<int>(i));
    for (size_t i = 0; i < edge_ids.size(); ++i) edge_at_.emplace(edge_ids[i], static_cast<int>(i));
  });
}

// The position counts from 0, while the `faces` map counts from 1; -1 means the id is absent.
int Body::Shape::face_position(int64_t id) const {
  index();
  auto it = face_at_.find(id);
  return it == face_at_.end() ? -1 : it->second;
}

int Body::Shape::edge_position(int64_t id) const {
  index();
  auto it = edge_at_.find(id);
  return it == edge_at_.end() ? -1 : it->second;
}

bool Body::has_face(int64_t id) const { return shape_ && shape_->face_position(id) >= 0; }
bool Body::has_edge(int64_t id) const { return shape_ && shape_->edge_position(id) >= 0; }

bool encloses_volume(TopoDS_Shape& shape) {
  if (shape.IsNull() || !TopExp_Explorer(shape, TopAbs_SOLID).More()) return false;
  Bnd_Box box;
  BRepBndLib::Add(shape, box);
  if (box.IsVoid()) return false;
  // The box diagonal. For that 100 mm wire the bound is about 1e-12 * 100^3 = 1e-6, against a
  // volume near 0.008.
  const double size = std::sqrt(box.SquareExtent());
  GProp_GProps props;
  BRepGProp::VolumeProperties(shape, props);
  const double volume = props.Mass();
  // A flat solid integrates to rounding noise, some 1e-16 of its size cubed; the least real solid the
  // host builds (a wire of 0.01 mm along 100 mm) is some 1e-8 of it.
  if (!std::isfinite(volume) || !(std::fabs(volume) > 1e-12 * size * size * size)) return false;
  // A negative volume means the faces point inwards, so the caller's shape is turned over in
  // place.
  if (volume < 0) shape.Reverse();
  return true;
}

Body unnumbered_body(const TopoDS_Shape& shape) {
  auto s = std::make_shared<Body::Shape>();
  s->shape = shape;
  TopExp::MapShapes(shape, TopAbs_FACE, s->faces);
  // The map keeps a shared edge once: a box gives 12 edges, not 24.
  TopExp::MapShapes(shape, TopAbs_EDGE, s->edges);
  // Every id is 0, below the counters' start at 1.
  s->face_ids.assign(static_cast<size_t>(s->faces.Extent()), 0);
  s->edge_ids.assign(static_cast<size_t>(s->edges.Extent()), 0);
  return Body(std::move(s), 1, 1);
}

}  // namespace hostsim::geometry
