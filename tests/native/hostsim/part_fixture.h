// SPDX-License-Identifier: MIT
// A host with one new part document, and the calls the part-modelling tests make on it: entities by
// type, new features with their definitions, the error state, the host's build counter.
#pragma once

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
