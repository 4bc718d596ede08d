// SPDX-License-Identifier: MIT
#include "geometry/body.h"

#include <TopAbs_ShapeEnum.hxx>
#include <TopExp_Explorer.hxx>

#include "geometry/shape.h"

namespace hostsim::geometry {

Body::Body() = default;
Body::~Body() = default;
Body::Body(const Body&) = default;
Body& Body::operator=(const Body&) = default;
Body::Body(Body&&) noexcept = default;
Body& Body::operator=(Body&&) noexcept = default;
Body::Body(std::shared_ptr<const Shape> shape) : shape_(std::move(shape)) {}

bool Body::empty() const { return solid_count() == 0; }

int Body::solid_count() const {
  if (!shape_ || shape_->shape.IsNull()) return 0;
  int n = 0;
  for (TopExp_Explorer e(shape_->shape, TopAbs_SOLID); e.More(); e.Next()) ++n;
  return n;
}

}  // namespace hostsim::geometry
