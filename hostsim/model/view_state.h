// SPDX-License-Identifier: MIT
// What a 3D document's window shows besides the model: whether the construction planes, axes and
// sketches are hidden, and the view projection it is seen in (a ksVP* code; a new document opens
// in the isometric one).
#pragma once

namespace hostsim::model {

struct ViewState {
  bool hide_planes = false;
  bool hide_axes = false;
  bool hide_sketches = false;
  int projection = 7;  // ksVPIsometric
  int projection_scheme = 1;  // ksVPSZAxonometric
};

}  // namespace hostsim::model
