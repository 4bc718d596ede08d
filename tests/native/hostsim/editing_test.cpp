// SPDX-License-Identifier: MIT
// Editing a built part in place, as the editing tools do it: a sketch's objects listed, deleted and
// redrawn with the features on it following at the rebuild; extrusion sides and revolution angles read
// back exactly as written and changed one at a time; suppression; an edit the host cannot build; and
// deletion, refused while something depends on the object and allowed once it does not.
#include <cmath>

#include "part_fixture.h"

namespace hostsim_test {
namespace {

using EditingTest = PartTest;

constexpr double kPi = 3.14159265358979323846;

// The tolerance is relative above 1 and absolute below it: 1000 may be off by 0.001, while an
// expected value near 0 still gets a margin of 1e-6.
void expect_volume(double actual, double expected, const std::string& what) {
  EXPECT_NEAR(actual, expected, 1e-6 * std::max(1.0, std::fabs(expected))) << what;
}

// The references the iterator lists for the sketch open for editing.
std::vector<int64_t> listed(Client& c, uint64_t app5) {
  uint64_t it = c.invoke_object(app5, "GetIterator");
  std::vector<int64_t> refs;
  // A falsy answer gives an empty list rather than a test failure, so callers can also use this
  // helper to show that no sketch is open.
  if (!c.invoke(it, "ksCreateIterator", {0, 0}).truthy()) return refs;
  // "F" asks for the first object and "N" for the one after it; a falsy reference ends the walk.
  // The list is complete before a caller deletes anything from it.
  for (Value r = c.invoke(it, "ksMoveIterator", {"F"}); r.truthy(); r = c.invoke(it, "ksMoveIterator", {"N"}))
    refs.push_back(r.as_int());
  c.invoke(it, "ksDeleteIterator");
  return refs;
}

TEST_F(EditingTest, SketchRedrawnInPlaceIsFollowedByTheExtrusionOnIt) {
  uint64_t s = rect_sketch(0, 0, 10, 10);
  uint64_t made = 0;
  ASSERT_TRUE(extrude(o3d::baseExtrusion, s, {dtNormal, Side{10}}, &made));
  expect_volume(volume(), 1000.0, "10 x 10 x 10");

  uint64_t def = client_->invoke_object(s, "GetDefinition");
  uint64_t d = client_->invoke_object(def, "BeginEdit");
  std::vector<int64_t> refs = listed(*client_, app5_);
  // The rectangle is four separate segments, so each side has its own reference and can be deleted
  // alone.
  ASSERT_EQ(refs.size(), 4u);
  // Every reference is taken before any is deleted; a deleted one is gone for a second delete.
  for (int64_t r : refs) EXPECT_EQ(client_->invoke(d, "ksDeleteObj", {r}), Value(1)) << r;
  EXPECT_EQ(client_->invoke(d, "ksDeleteObj", {refs[0]}), Value(0));
  EXPECT_TRUE(listed(*client_, app5_).empty());
  rect(d, 0, 0, 20, 10);
  client_->invoke(def, "EndEdit");
  EXPECT_TRUE(listed(*client_, app5_).empty()) << "no sketch open after EndEdit";
  // The rebuild comes before the volume is read, because the contour was changed through the
  // sketch and not through the extrusion: 20 x 10 x 10 gives 2000.
  client_->invoke(part_, "RebuildModel");
  expect_volume(volume(), 2000.0, "the extrusion follows the new contour");
  EXPECT_EQ(client_->invoke(made, "Update"), Value(true));

  // A side taken away opens the contour: the extrusion cannot be rebuilt until it is drawn again.
  d = client_->invoke_object(def, "BeginEdit");
  // The last reference has to be the side on x = 0, since the segment drawn later from (0, 10) to
  // (0, 0) is what closes the contour again.
  int64_t side = listed(*client_, app5_).back();
  EXPECT_EQ(client_->invoke(d, "ksDeleteObj", {side}), Value(1));
  client_->invoke(def, "EndEdit");
  // Takes whatever earlier calls left in the error state, so that the code read below belongs to
  // this Update.
  take_errors();
  EXPECT_EQ(client_->invoke(made, "Update"), Value(false));
  EXPECT_EQ(take_errors().api7, 19);
  // The extrusion is the part's only solid, so when it fails to build there is nothing left to
  // measure.
  EXPECT_EQ(volume(), 0.0);
  d = client_->invoke_object(def, "BeginEdit");
  client_->invoke(d, "ksLineSeg", {0.0, 10.0, 0.0, 0.0, 1});
  client_->invoke(def, "EndEdit");
  EXPECT_EQ(client_->invoke(made, "Update"), Value(true));
  expect_volume(volume(), 2000.0, "closed again");
}

TEST_F(EditingTest, ExtrusionSidesReadBackAsWrittenAndChangeOneAtATime) {
  uint64_t block = rect_sketch(-10, -10, 20, 20);
  uint64_t made = 0;
  ASSERT_TRUE(extrude(o3d::baseExtrusion, block, {dtBoth, Side{10, etBlind, 3.0, true}, Side{5}}, &made));
  uint64_t def = client_->invoke_object(made, "GetDefinition");
  // The argument true selects side 1 and false side 2. The answer puts true ahead of the type,
  // depth, draft and draft flag, whereas Side takes the depth before the type.
  EXPECT_EQ(client_->invoke(def, "GetSideParam", {true}), Value(ValueArray{true, etBlind, 10.0, 3.0, true}));
  EXPECT_EQ(client_->invoke(def, "GetSideParam", {false}), Value(ValueArray{true, etBlind, 5.0, 0.0, false}));
  // Side 1 deepened with its own draft written back: side 2 keeps its depth.
  client_->invoke(def, "SetSideParam", {true, etBlind, 20.0, 3.0, true});
  EXPECT_EQ(client_->invoke(made, "Update"), Value(true));
  std::vector<double> b = box();
  ASSERT_EQ(b.size(), 7u);
  // The box is [ok, x1, y1, z1, x2, y2, z2], so values 3 and 6 are the lowest and highest Z: side
  // 2 still reaches 5 below the sketch plane and side 1 now 20 above it.
  EXPECT_NEAR(b[3], -5.0, 1e-6);
  EXPECT_NEAR(b[6], 20.0, 1e-6);
  EXPECT_EQ(client_->invoke(def, "GetSideParam", {false}), Value(ValueArray{true, etBlind, 5.0, 0.0, false}));

  // A cut through everything stays through everything whatever depth it is given.
  client_->invoke(def, "SetSideParam", {true, etBlind, 20.0, 0.0, false});
  // With the draft dropped the walls are straight: a 20 x 20 block from Z -5 to 20, 10000 in
  // volume, is what the cut starts from.
  client_->invoke(made, "Update");
  const double solid = volume();
  uint64_t hole = sketch(base(o3d::planeXOY), [&](uint64_t d) { client_->invoke(d, "ksCircle", {0.0, 0.0, 2.0, 1}); });
  uint64_t cut = 0;
  // Both sides carry a depth of 1 as well; if it were read, the cut would be 2 mm long instead of
  // crossing the block.
  ASSERT_TRUE(extrude(o3d::cutExtrusion, hole, {dtBoth, Side{1, etThroughAll}, Side{1, etThroughAll}}, &cut));
  // A circle of radius 2 has an area of 4 pi, and the block is 20 + 5 = 25 high.
  const double drilled = solid - kPi * 4.0 * 25.0;
  expect_volume(volume(), drilled, "through the whole 25 mm");
  uint64_t cut_def = client_->invoke_object(cut, "GetDefinition");
  client_->invoke(cut_def, "SetSideParam", {true, etThroughAll, 2.0, 0.0, false});
  EXPECT_EQ(client_->invoke(cut, "Update"), Value(true));
  // The new depth is stored and reads back as 2 even though it has no effect on the solid.
  EXPECT_EQ(client_->invoke(cut_def, "GetSideParam", {true}), Value(ValueArray{true, etThroughAll, 2.0, 0.0, false}));
  expect_volume(volume(), drilled, "the depth of a through-all side is not read");
}

TEST_F(EditingTest, RevolutionAnglesChangeByTheirSides) {
  // A 10 x 10 square 10 to 20 from the axis: a full turn is pi (20² - 10²) 10.
  uint64_t s = sketch(base(o3d::planeXOY), [&](uint64_t d) {
    rect(d, 10, 0, 10, 10);
    // The segment on x = 0 is the axis the square turns about. Its last argument is 3, where
    // contour lines in these tests pass 1.
    client_->invoke(d, "ksLineSeg", {0.0, 0.0, 0.0, 10.0, 3});
  });
  const double turn = kPi * (400.0 - 100.0) * 10.0;
  NewEntity e = new_entity(o3d::baseRotated);
  client_->put(e.definition, "directionType", dtBoth);
  client_->invoke(e.definition, "SetSketch", {obj(s)});
  client_->invoke(e.definition, "SetSideParam", {true, 90.0});
  client_->invoke(e.definition, "SetSideParam", {false, 90.0});
  ASSERT_EQ(client_->invoke(e.entity, "Create"), Value(true));
  expect_volume(volume(), turn / 2, "90 + 90 degrees");
  struct Case {
    const char* what;
    int direction;
    // The share is the expected part of a full turn, the angles in use over 360: 45 + 45 gives
    // 0.25, and side 1 alone at 120 gives 1/3.
    double side1, side2, share;
  } cases[] = {
      {"both sides halved", dtBoth, 45.0, 45.0, 0.25},
      {"one side only", dtBoth, 45.0, 0.0, 0.125},
      {"middle plane: the two sides are the whole angle", dtMiddlePlane, 30.0, 60.0, 0.25},
      {"normal reads side 1 alone", dtNormal, 120.0, 60.0, 1.0 / 3},
      {"reverse reads side 2 alone", dtReverse, 120.0, 60.0, 1.0 / 6},
  };
  // The cases edit one and the same revolution in turn, so each writes the direction and both
  // sides, leaving nothing over from the case before.
  for (const auto& c : cases) {
    client_->put(e.definition, "directionType", c.direction);
    client_->invoke(e.definition, "SetSideParam", {true, c.side1});
    client_->invoke(e.definition, "SetSideParam", {false, c.side2});
    EXPECT_EQ(client_->invoke(e.entity, "Update"), Value(true)) << c.what;
    expect_volume(volume(), turn * c.share, c.what);
    // Side 2 must read back as written even where the direction ignores it, as with 60 degrees
    // under dtNormal.
    EXPECT_EQ(client_->invoke(e.definition, "GetSideParam", {false}), Value(ValueArray{true, c.side2})) << c.what;
  }
}

TEST_F(EditingTest, SuppressionAndAnEditTheHostCannotBuild) {
  uint64_t base_made = 0, boss = 0;
  ASSERT_TRUE(extrude(o3d::baseExtrusion, rect_sketch(0, 0, 10, 10), {dtNormal, Side{10}}, &base_made));
  // dtReverse takes side 2, so the boss grows 5 below the plane, away from the block, and adds a
  // full 10 x 10 x 5 = 500 with no overlap.
  ASSERT_TRUE(extrude(o3d::bossExtrusion, rect_sketch(0, 0, 10, 10, o3d::planeXOY), {dtReverse, {}, Side{5}}, &boss));
  expect_volume(volume(), 1500.0, "block and boss");
  client_->put(boss, "excluded", true);
  EXPECT_EQ(client_->invoke(boss, "Update"), Value(true));
  EXPECT_EQ(client_->get(boss, "excluded"), Value(true));
  expect_volume(volume(), 1000.0, "boss suppressed");
  client_->put(boss, "excluded", false);
  // Suppression was applied by the feature's own Update; here the way back goes through a rebuild
  // of the whole part, so both routes are covered.
  client_->invoke(part_, "RebuildModel");
  expect_volume(volume(), 1500.0, "boss included again");

  uint64_t def = client_->invoke_object(base_made, "GetDefinition");
  client_->invoke(def, "SetSideParam", {true, etBlind, 0.0, 0.0, false});
  take_errors();
  // The zero depth was accepted when it was written; the refusal comes only when the feature is
  // built.
  EXPECT_EQ(client_->invoke(base_made, "Update"), Value(false));
  EXPECT_EQ(take_errors().api7, 28) << "a depth not above 0";
  client_->invoke(def, "SetSideParam", {true, etBlind, 20.0, 0.0, false});
  EXPECT_EQ(client_->invoke(base_made, "Update"), Value(true));
  // The block is now 10 x 10 x 20 = 2000, and the boss of 500 is back with it although only the
  // block was updated.
  expect_volume(volume(), 2500.0, "mended");
}

TEST_F(EditingTest, DeletionWaitsUntilNothingDependsOnTheObject) {
  uint64_t s = rect_sketch(0, 0, 10, 10);
  uint64_t made = 0;
  ASSERT_TRUE(extrude(o3d::baseExtrusion, s, {dtNormal, Side{10}}, &made));
  uint64_t top = client_->get_object(doc7_, "TopPart");
  // Looks the name up in a freshly read feature list on each call, so a deleted object gives 0
  // instead of an old id.
  auto tree_entry = [&](const std::string& name) -> uint64_t {
    Value subs = client_->invoke(top, "SubFeatures", {0, true, false});
    for (const auto& f : subs.as_array())
      if (client_->get(id_of(f), "Name").as_text() == name) return id_of(f);
    return 0;
  };
  // The names tie the objects made through one interface to their entries in the other's tree.
  // They are read now, while both objects still exist.
  const std::string sketch_name = client_->get(s, "name").as_text();
  const std::string extrusion_name = client_->get(made, "name").as_text();
  // The refusal is checked through both interfaces, since each has its own delete call.
  EXPECT_EQ(client_->invoke(doc5_, "DeleteObject", {obj(s)}), Value(false)) << "the extrusion uses it";
  EXPECT_EQ(client_->invoke(tree_entry(sketch_name), "Delete"), Value(false));
  EXPECT_EQ(take_errors().api7, 4);
  EXPECT_EQ(client_->invoke(tree_entry(extrusion_name), "Delete"), Value(true));
  EXPECT_EQ(tree_entry(extrusion_name), 0u);
  EXPECT_EQ(volume(), 0.0);
  // The same call that was refused above succeeds now that the extrusion is gone.
  EXPECT_EQ(client_->invoke(doc5_, "DeleteObject", {obj(s)}), Value(true));
  EXPECT_EQ(count(o3d::sketch), 0);
}

}  // namespace
}  // namespace hostsim_test
