// SPDX-License-Identifier: MIT
// A feature that stands for a path a sweep may follow (spirals, 3D curves): it passes the body on
// unchanged and answers its path, evaluated on the state the sweep sees.
#pragma once

#include "geometry/outcome.h"
#include "geometry/paths.h"
#include "model/feature.h"

namespace hostsim::model {

class BuildContext;

class PathFeature : public Feature {
 public:
  using Feature::Feature;
  // The path on the state `ctx` gives (the plane a spiral stands on resolved there); refused with the
  // code that says why it cannot be built.
  virtual geometry::Outcome<geometry::PathSpec> path(const BuildContext& ctx) const = 0;
  // Checks that the path can be built and passes the body on.
  geometry::Outcome<Built> build(const BuildContext& ctx) const override;
};

}  // namespace hostsim::model
