// SPDX-License-Identifier: MIT
// The solid result of a part's history at one point of it: the OpenCASCADE shape the features built
// so far, kept behind this small value type so that no header of the model pulls in OpenCASCADE.
// Bodies are immutable and share their shape, so keeping one per feature (the regeneration
// checkpoints of a part) costs a pointer each.
#pragma once

#include <memory>

namespace hostsim::geometry {

class Body {
 public:
  Body();  // the empty body: no solid at all
  ~Body();
  Body(const Body&);
  Body& operator=(const Body&);
  Body(Body&&) noexcept;
  Body& operator=(Body&&) noexcept;

  bool empty() const;
  // The number of disconnected solids (what the host reports as the part's result bodies).
  int solid_count() const;

  struct Shape;  // holds the OpenCASCADE shape; defined where OpenCASCADE is included
  explicit Body(std::shared_ptr<const Shape> shape);
  const std::shared_ptr<const Shape>& shape() const { return shape_; }

 private:
  std::shared_ptr<const Shape> shape_;
};

}  // namespace hostsim::geometry
