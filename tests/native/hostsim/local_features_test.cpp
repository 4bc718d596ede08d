// SPDX-License-Identifier: MIT
// Fillets, chamfers and shells in the host: what their edge and face lists accept, the refusals with
// the host's codes, and a fillet that stays on its edge while the block under it changes.
#include <cmath>

#include "part_fixture.h"

namespace hostsim_test {
namespace {

// The type codes that new_entity and count take, one number both for making a feature and for
// counting those in the part.
constexpr int kChamfer = 33, kFillet = 34, kShell = 43;
constexpr double kPi = 3.14159265358979323846;

class LocalFeaturesTest : public PartTest {
 protected:
  // The base part must be set up before the block is extruded into it. The tests rely on this
  // block's volume of 120000 mm³ and its 12 edges.
  void SetUp() override {
    PartTest::SetUp();
    ASSERT_TRUE(extrude(o3d::baseExtrusion, rect_sketch(0, 0, 100, 60), {dtNormal, Side{20}}, &block_));
  }

  // The vertical edge of the block at the origin (x and y at 0).
  uint64_t origin_edge() {
    // The edge is recognised by its midpoint (0, 0, 10), half of the height 20. Call it while the
    // block still has that depth: at 35 the midpoint lies at 17.5 and the answer would be 0.
    for (int64_t i = 0; i < count(o3d::edge); ++i) {
      uint64_t e = item(o3d::edge, i);
      uint64_t d = client_->invoke_object(e, "GetDefinition");
      Value c = client_->invoke(d, "GetCenter");
      const auto& p = c.as_array();
      // The coordinates are elements 1 to 3 of the answer; element 0 is not a coordinate.
      if (std::fabs(p[1].to_double()) < 1e-9 && std::fabs(p[2].to_double()) < 1e-9 && std::fabs(p[3].to_double() - 10) < 1e-9)
        return e;
    }
    return 0;
  }

  // A new local feature of `code` on `element` added to its list; the answer of Add.
  Value add(const NewEntity& f, const char* list, uint64_t element) {
    // The list is fetched from the definition on each call, yet elements gather in the feature, as
    // the count after adding one edge twice shows.
    uint64_t array = client_->invoke_object(f.definition, list);
    return client_->invoke(array, "Add", {obj(element)});
  }

  uint64_t block_ = 0;
};

TEST_F(LocalFeaturesTest, ListsTakeOnlyEdgesOrFacesOfThePart) {
  NewEntity fillet = new_entity(kFillet);
  NewEntity shell = new_entity(kShell);
  // A row pairs an element with a list and gives both the answer of Add and the code left behind.
  // The repeated edge counts as accepted with code 0, although it adds nothing.
  struct Case {
    const char* what;
    const NewEntity* feature;
    const char* list;
    uint64_t element;
    bool accepted;
    int64_t code;
  } cases[] = {
      {"an edge to a fillet", &fillet, "array", item(o3d::edge, 0), true, 0},
      {"the same edge again", &fillet, "array", item(o3d::edge, 0), true, 0},
      {"a face to a fillet", &fillet, "array", item(o3d::face, 0), false, 83},
      {"a plane to a fillet", &fillet, "array", base(o3d::planeXOY), false, 83},
      {"a face to a shell", &shell, "FaceArray", item(o3d::face, 0), true, 0},
      {"an edge to a shell", &shell, "FaceArray", item(o3d::edge, 0), false, 50},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(add(*c.feature, c.list, c.element), Value(c.accepted)) << c.what;
    // The code is read after each Add, so an accepted one must show 0 even right after a refusal.
    EXPECT_EQ(take_errors().api5, c.code) << c.what;
  }
  uint64_t edges = client_->invoke_object(fillet.definition, "array");
  EXPECT_EQ(client_->invoke(edges, "GetCount").as_int(), 1) << "an edge is held once";
}

TEST_F(LocalFeaturesTest, RefusalsLeaveTheHostCodeAndTheBody) {
  // fill sets the parameters and the list but does not create the feature. Unusable sizes are thus
  // judged by Create, which has to answer false and leave the given code.
  struct Case {
    const char* what;
    int code;
    std::function<void(const NewEntity&)> fill;
    int64_t error;
  } cases[] = {
      {"a fillet without edges", kFillet, [&](const NewEntity& f) { client_->put(f.definition, "radius", 2.0); }, 35},
      {"a fillet of radius 0", kFillet,
       [&](const NewEntity& f) {
         client_->put(f.definition, "radius", 0.0);
         add(f, "array", origin_edge());
       },
       28},
      {"a fillet wider than the block", kFillet,
       [&](const NewEntity& f) {
         // The two faces that meet at this edge are 100 and 60 wide, so a radius of 70 runs past
         // the narrower one.
         client_->put(f.definition, "radius", 70.0);
         add(f, "array", origin_edge());
       },
       44},
      {"a chamfer of angle 90", kChamfer,
       [&](const NewEntity& f) {
         // With false the numbers are a leg and an angle. The second leg is 2 * tan(angle), which
         // has no finite value at 90 degrees.
         client_->invoke(f.definition, "SetChamferParam", {false, 2.0, 90.0});
         add(f, "array", origin_edge());
       },
       28},
      {"a chamfer longer than the block", kChamfer,
       [&](const NewEntity& f) {
         // With true the numbers are two legs, and 70 is longer than the 60 mm side.
         client_->invoke(f.definition, "SetChamferParam", {true, 70.0, 70.0});
         add(f, "array", origin_edge());
       },
       43},
      {"a shell thicker than half the block", kShell,
       [&](const NewEntity& f) {
         // 10 is exactly half of the height 20, the limit at which two facing walls meet.
         client_->put(f.definition, "thickness", 10.0);
         client_->put(f.definition, "thinType", true);
         add(f, "FaceArray", item(o3d::face, 0));
       },
       49},
  };
  for (const auto& c : cases) {
    NewEntity f = new_entity(c.code);
    c.fill(f);
    EXPECT_EQ(client_->invoke(f.entity, "Create"), Value(false)) << c.what;
    EXPECT_EQ(take_errors().api5, c.error) << c.what;
    // A failed Create must leave no feature of its type and the full volume, which is also what
    // lets the cases share one part.
    EXPECT_EQ(count(c.code), 0) << c.what;
    EXPECT_NEAR(volume(), 120000.0, 1e-6) << c.what;
  }
}

TEST_F(LocalFeaturesTest, FilletFollowsItsEdgeWhenTheBlockChanges) {
  NewEntity f = new_entity(kFillet);
  client_->put(f.definition, "radius", 5.0);
  ASSERT_EQ(add(f, "array", origin_edge()), Value(true));
  ASSERT_EQ(client_->invoke(f.entity, "Create"), Value(true));
  // Rounding a square corner removes r² - pi * r² / 4 along the height. For height 20 and radius 5
  // that is about 107.30 mm³, leaving about 119892.70.
  auto rounded = [](double height, double r) { return 100.0 * 60.0 * height - (1 - kPi / 4) * r * r * height; };
  EXPECT_NEAR(volume(), rounded(20, 5), 1e-6 * 120000);

  uint64_t d = client_->invoke_object(block_, "GetDefinition");
  // The deeper block moves the midpoint of the edge from z = 10 to 17.5, so the fillet has to find
  // its edge again by something other than its old position.
  client_->invoke(d, "SetSideParam", {true, etBlind, 35.0, 0.0, false});
  EXPECT_NEAR(volume(), rounded(35, 5), 1e-6 * 210000) << "the deeper block keeps its rounded edge";
  EXPECT_EQ(client_->get(f.definition, "radius").to_double(), 5.0);
  client_->put(f.definition, "radius", 8.0);
  EXPECT_NEAR(volume(), rounded(35, 8), 1e-6 * 210000) << "a new radius regenerates";
  client_->put(f.definition, "radius", 80.0);
  // 80 is more than the 60 mm side, so the update fails with the same code, 44, that Create leaves
  // for too large a radius.
  EXPECT_EQ(client_->invoke(f.entity, "Update"), Value(false)) << "a radius the block cannot take";
  EXPECT_EQ(take_errors().api5, 44);
}

TEST_F(LocalFeaturesTest, KernelFilletBenchmarkLeavesThePartAlone) {
  // The benchmark takes edges by the id in their definition, not by object handle.
  const int64_t id = client_->get(client_->invoke_object(origin_edge(), "GetDefinition"), "id").as_int();
  const double before = volume();
  Value r = client_->control({{"action", "bench_fillet"}, {"edges", {id}}, {"radius", 5.0}});
  EXPECT_GT(r.to_double(), 0.0);
  // Compared exactly, without a tolerance, because the body must not be rebuilt at all. A fillet
  // left in the part would also change the 12 edges of the plain block.
  EXPECT_EQ(volume(), before) << "the kernel's fillet is timed beside the part, not built into it";
  EXPECT_EQ(count(o3d::edge), 12);
}

TEST_F(LocalFeaturesTest, ChamferSizeReadsAndWritesInEitherForm) {
  NewEntity f = new_entity(kChamfer);
  client_->invoke(f.definition, "SetChamferParam", {false, 4.0, 30.0});
  ASSERT_EQ(add(f, "array", origin_edge()), Value(true));
  ASSERT_EQ(client_->invoke(f.entity, "Create"), Value(true));
  // The chamfer removes a triangular prism over the height 20. Legs 4 and 4 * tan 30, about 2.309,
  // take away about 92.38 mm³.
  auto cut = [](double leg1, double leg2) { return 120000.0 - leg1 * leg2 / 2 * 20; };
  const double tan30 = std::tan(kPi / 6);
  EXPECT_NEAR(volume(), cut(4, 4 * tan30), 1e-6 * 120000);
  // The steps build on each other. The first leg of 6 gives a second of about 3.464 at 30 degrees,
  // a second leg of 3 then turns the angle into about 26.565, and 45 degrees makes both legs 6.
  // Reordering them changes the expected numbers.
  struct Step {
    const char* what;
    const char* member;
    double value;
    double distance1, distance2, angle;
  } steps[] = {
      {"a longer first leg keeps the angle", "distance1", 6.0, 6.0, 6 * tan30, 30.0},
      {"a second leg makes it two legs", "distance2", 3.0, 6.0, 3.0, std::atan2(3.0, 6.0) * 180 / kPi},
      {"an angle makes it leg and angle again", "angle", 45.0, 6.0, 6.0, 45.0},
  };
  for (const auto& s : steps) {
    // One member is written and the other two must follow, in the readings as well as in the
    // solid, with no separate update call.
    client_->put(f.definition, s.member, s.value);
    EXPECT_NEAR(client_->get(f.definition, "distance1").to_double(), s.distance1, 1e-12) << s.what;
    EXPECT_NEAR(client_->get(f.definition, "distance2").to_double(), s.distance2, 1e-12) << s.what;
    EXPECT_NEAR(client_->get(f.definition, "angle").to_double(), s.angle, 1e-12) << s.what;
    EXPECT_NEAR(volume(), cut(s.distance1, s.distance2), 1e-6 * 120000) << s.what;
  }
}

}  // namespace
}  // namespace hostsim_test
