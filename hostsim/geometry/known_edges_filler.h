// SPDX-License-Identifier: MIT
#pragma once

#include <BOPAlgo_PaveFiller.hxx>
#include <Message_ProgressRange.hxx>

namespace hostsim::geometry {

// The kernel's intersection of a boolean's arguments, less the face pairs whose intersection can only
// give back edges the kernel already has on both faces: a cylinder standing on a plane, perpendicular to
// it, on one side of it, whose every edge in the plane already lies in the plane's face. That is each copy
// of a hole or a boss sketched on a face of the body. The kernel intersects such a pair all the same, and
// then matches the circle it found against every edge lying in the plane's face, so that a face under n
// copies cost n intersections and n * n matches for nothing. Every other pair is intersected as before,
// and the result is the same shape.
class KnownEdgesFiller : public BOPAlgo_PaveFiller {
 public:
  // How many face pairs the last intersection left out.
  int left_out() const { return left_out_; }

 protected:
  void PerformFF(const Message_ProgressRange& range) override;

 private:
  // Whether intersecting the face at `plane` with the face at `cylinder` (the kernel's shape indices)
  // can give nothing but edges of the cylinder that already lie in the plane's face.
  bool gives_known_edges(int plane, int cylinder) const;

  int left_out_ = 0;
};

}  // namespace hostsim::geometry
