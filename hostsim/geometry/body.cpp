// SPDX-License-Identifier: MIT
#include "geometry/body.h"

#include <algorithm>

#include <TopAbs_ShapeEnum.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>

#include "geometry/shape.h"

namespace hostsim::geometry {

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
  for (TopExp_Explorer e(shape_->shape, TopAbs_SOLID); e.More(); e.Next()) ++n;
  return n;
}

bool Body::has_face(int64_t id) const {
  return shape_ && std::find(shape_->face_ids.begin(), shape_->face_ids.end(), id) != shape_->face_ids.end();
}
bool Body::has_edge(int64_t id) const {
  return shape_ && std::find(shape_->edge_ids.begin(), shape_->edge_ids.end(), id) != shape_->edge_ids.end();
}

Body unnumbered_body(const TopoDS_Shape& shape) {
  auto s = std::make_shared<Body::Shape>();
  s->shape = shape;
  TopExp::MapShapes(shape, TopAbs_FACE, s->faces);
  TopExp::MapShapes(shape, TopAbs_EDGE, s->edges);
  s->face_ids.assign(static_cast<size_t>(s->faces.Extent()), 0);
  s->edge_ids.assign(static_cast<size_t>(s->edges.Extent()), 0);
  return Body(std::move(s), 1, 1);
}

int face_index(const Body::Shape& s, const TopoDS_Shape& face) { return s.faces.FindIndex(face) - 1; }

}  // namespace hostsim::geometry
