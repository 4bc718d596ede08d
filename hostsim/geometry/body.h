// SPDX-License-Identifier: MIT
// The solid result of a part's history at one point of it: the OpenCASCADE shape the features built
// so far, kept behind this small value type so that no header of the model pulls in OpenCASCADE.
// Bodies are immutable and share their shape, so keeping one per feature (the regeneration
// checkpoints of a part) costs a pointer each.
//
// Face and edge ids. Every face and edge of a body carries an id, unique within the part's history
// up to this body. An operation that makes a body from an earlier one keeps the id of every face or
// edge it carries over (changed in shape or not), and numbers what it makes new from the body's
// counters on, in an order fixed by the operation's own inputs. So ids depend only on the history
// before a face: they stay the same across rebuilds, save and open, and features added later.
#pragma once

#include <cstdint>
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
  // Whether the body has a face (an edge) with this id.
  bool has_face(int64_t id) const;
  bool has_edge(int64_t id) const;
  // The ids the next new face and edge will get.
  int64_t next_face_id() const { return next_face_id_; }
  int64_t next_edge_id() const { return next_edge_id_; }

  struct Shape;  // holds the OpenCASCADE shape and its ids; defined where OpenCASCADE is included
  Body(std::shared_ptr<const Shape> shape, int64_t next_face_id, int64_t next_edge_id);
  const std::shared_ptr<const Shape>& shape() const { return shape_; }

 private:
  std::shared_ptr<const Shape> shape_;
  int64_t next_face_id_ = 1;
  int64_t next_edge_id_ = 1;
};

}  // namespace hostsim::geometry
