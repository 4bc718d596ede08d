// SPDX-License-Identifier: MIT
// A host with one new part document, and the calls the part-modelling tests make on it: entities by
// type, new features with their definitions, the error state, the host's build counter.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace hostsim_test {

// Host type codes the tests use (the host's constants table).
namespace o3d {
inline constexpr int planeXOY = 1, planeXOZ = 2, planeYOZ = 3, sketch = 5, face = 6, edge = 7, axis2Planes = 9,
                     axisConeFace = 11, planeOffset = 14, planeAngle = 15, baseExtrusion = 24, bossExtrusion = 25,
                     cutExtrusion = 26, baseRotated = 27, bossRotated = 28, cutRotated = 29, axisOX = 71, axisOY = 72,
                     axisOZ = 73;
}
// An object reference as a call argument.
inline Value obj(uint64_t id) { return Value(orvela::ObjectRef{id, "", nullptr}); }

inline constexpr int dtNormal = 0, dtReverse = 1, dtBoth = 2, dtMiddlePlane = 3, etBlind = 0, etThroughAll = 1;

// One side of an extrusion (SetSideParam), a thin wall (SetThinParam), and a whole extrusion.
struct Side {
  Side(double depth = 0.0, int end_type = etBlind, double draft = 0.0, bool outward = false)
      : depth(depth), end_type(end_type), draft(draft), outward(outward) {}
  double depth;
  int end_type;
  double draft;
  bool outward;
};
struct Thin {
  Thin(int type = dtNormal, double normal = 0.0, double reverse = 0.0) : type(type), normal(normal), reverse(reverse) {}
  int type;
  double normal, reverse;
};
struct ExtrusionSpec {
  ExtrusionSpec(int direction = dtNormal, std::optional<Side> side1 = {}, std::optional<Side> side2 = {},
                std::optional<Thin> thin = {})
      : direction(direction), side1(side1), side2(side2), thin(thin) {}
  int direction;
  std::optional<Side> side1, side2;
  std::optional<Thin> thin;
};

class PartTest : public HostTest {
 protected:
  void SetUp() override;

  // GetDefaultEntity(code) of the part.
  uint64_t base(int code);
  // NewEntity(code) and its GetDefinition().
  struct NewEntity {
    uint64_t entity = 0, definition = 0;
  };
  NewEntity new_entity(int code);
  // EntityCollection(code): its GetCount() and the names of its entities in order.
  int64_t count(int code);
  std::vector<std::string> names(int code);
  uint64_t item(int code, int64_t index);

  // An offset plane built on `base_entity`; its entity (0 when refused).
  uint64_t offset_plane(uint64_t base_entity, double offset, bool direction = true, const std::string& name = "");

  // A sketch on `plane` drawn by `draw` between BeginEdit and EndEdit (given the 2D document); its
  // entity, 0 when Create() refuses it.
  uint64_t sketch(uint64_t plane, const std::function<void(uint64_t doc2d)>& draw);
  // The four sides of a `w` x `h` rectangle with its lower left corner at (x, y).
  void rect(uint64_t doc2d, double x, double y, double w, double h, int style = 1);
  // A sketch on XOY of one such rectangle.
  uint64_t rect_sketch(double x, double y, double w, double h, int plane_code = o3d::planeXOY);

  // An extrusion of host type `code` of `sketch_entity`: the answer of Create(); its entity in `*made`.
  bool extrude(int code, uint64_t sketch_entity, const ExtrusionSpec& spec, uint64_t* made = nullptr);
  // A revolution of host type `code` with the angles of side 1 and side 2 (negative: not set).
  bool revolve(int code, uint64_t sketch_entity, int direction, double angle1, double angle2 = -1.0);

  // The API7 error code and the API5 result code, both cleared after reading.
  struct Errors {
    int64_t api7 = 0, api5 = 0;
    std::string description;
  };
  Errors take_errors();

  int64_t feature_builds();
  // The part's GetGabarit(True, True).
  std::vector<double> box();
  double volume();

  uint64_t app5_ = 0, app7_ = 0, docs_ = 0, error_ = 0, doc7_ = 0, doc5_ = 0, part_ = 0;
};

}  // namespace hostsim_test
