// SPDX-License-Identifier: MIT
// Patterns and mirrors against closed forms: circular patterns (full turn and by step), linear rows and
// grids (reversed by inverce1), mirrors of the whole body and of chosen features; copies that follow an
// edit of what they copy, that keep the copied feature from being deleted and that reopen from a file;
// the refusals with their error codes.
#include <cmath>

#include "part_fixture.h"

namespace hostsim_test {
namespace {

namespace o3d_copy {
inline constexpr int meshCopy = 35, circularCopy = 36, mirrorOperation = 48, mirrorAllOperation = 49;
}

constexpr double kPi = 3.14159265358979323846;

class PatternsTest : public PartTest {
 public:  // the case tables call them through the fixture
  // A sketch on XOY of one circle.
  uint64_t circle_sketch(double x, double y, double r) {
    return sketch(base(o3d::planeXOY), [&](uint64_t d) { client_->invoke(d, "ksCircle", {x, y, r, 1}); });
  }
  // A 100 x 100 x 10 plate centred on the origin, standing on XOY.
  void plate() {
    ASSERT_TRUE(extrude(o3d::baseExtrusion, rect_sketch(-50, -50, 100, 100), {dtNormal, Side(10)}));
  }
  // A hole of radius r at (x, y) through the plate: a cut from XOY along +Z through all.
  uint64_t hole(double x, double y, double r) {
    uint64_t made = 0;
    EXPECT_TRUE(extrude(o3d::cutExtrusion, circle_sketch(x, y, r), {dtReverse, {}, Side(10, etThroughAll)}, &made));
    return made;
  }
  // A boss of radius r at (x, y), from XOY up to `height`.
  uint64_t boss(double x, double y, double r, double height, int code = o3d::bossExtrusion) {
    uint64_t made = 0;
    EXPECT_TRUE(extrude(code, circle_sketch(x, y, r), {dtNormal, Side(height)}, &made));
    return made;
  }
  // Adds `features` to an operation array.
  void add(uint64_t array, const std::vector<uint64_t>& features) {
    for (uint64_t f : features) EXPECT_EQ(client_->invoke(array, "Add", {obj(f)}), Value(true));
  }
  struct Made {
    uint64_t entity = 0;
    bool created = false;
  };
  Made circular(int64_t count, double angle, bool full_span, const std::vector<uint64_t>& features,
                int axis = o3d::axisOZ) {
    NewEntity e = new_entity(o3d_copy::circularCopy);
    client_->invoke(e.definition, "SetAxis", {obj(base(axis))});
    client_->invoke(e.definition, "SetCopyParamAlongDir", {count, angle, full_span, false});
    add(client_->invoke_object(e.definition, "GetOperationArray"), features);
    return {e.entity, client_->invoke(e.entity, "Create").truthy()};
  }
  struct Run {
    int64_t count;
    double step;
    int axis;
  };
  Made linear(Run first, std::optional<Run> second, const std::vector<uint64_t>& features, bool reverse1 = false) {
    NewEntity e = new_entity(o3d_copy::meshCopy);
    client_->invoke(e.definition, "SetAxis1", {obj(base(first.axis))});
    client_->invoke(e.definition, "SetCopyParamAlongAxis", {true, 0.0, first.count, first.step, false});
    if (reverse1) client_->put(e.definition, "inverce1", true);
    if (second) {
      client_->invoke(e.definition, "SetAxis2", {obj(base(second->axis))});
      client_->invoke(e.definition, "SetCopyParamAlongAxis", {false, 90.0, second->count, second->step, false});
    }
    add(client_->invoke_object(e.definition, "OperationArray"), features);
    return {e.entity, client_->invoke(e.entity, "Create").truthy()};
  }
  Made mirror(int plane, const std::vector<uint64_t>* features) {
    NewEntity e = new_entity(features ? o3d_copy::mirrorOperation : o3d_copy::mirrorAllOperation);
    client_->invoke(e.definition, "SetPlane", {obj(base(plane))});
    if (features) add(client_->invoke_object(e.definition, "GetOperationArray"), *features);
    return {e.entity, client_->invoke(e.entity, "Create").truthy()};
  }
};

void expect_volume(double actual, double expected, const std::string& what) {
  EXPECT_NEAR(actual, expected, 1e-6 * std::fabs(expected)) << what;
}

void expect_box(const std::vector<double>& b, std::vector<double> expected, const std::string& what) {
  ASSERT_EQ(b.size(), 7u) << what;
  for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(b[i + 1], expected[i], 1e-6) << what << " coordinate " << i;
}

constexpr double kPlate = 100.0 * 100.0 * 10.0;

TEST_F(PatternsTest, CircularPatternOfAHoleCutsEveryInstance) {
  plate();
  uint64_t h = hole(30, 0, 5);
  Made p = circular(6, 360.0, true, {h});
  ASSERT_TRUE(p.created);
  expect_volume(volume(), kPlate - 6 * kPi * 25 * 10, "six holes");
  EXPECT_EQ(count(o3d::face), 6 + 6) << "the plate's faces and one wall per hole";
  EXPECT_EQ(names(o3d_copy::circularCopy), std::vector<std::string>{"Массив по концентрической сетке:1"});
  uint64_t array = client_->invoke_object(client_->invoke_object(p.entity, "GetDefinition"), "GetOperationArray");
  EXPECT_EQ(client_->invoke(array, "GetCount"), Value(int64_t{1}));
}

TEST_F(PatternsTest, InstancesStandWhereTheAngleAndStepsPutThem) {
  // Bosses of radius 5 at (30, 0), 10 high, as the base: the box shows where the copies went.
  struct Case {
    const char* what;
    std::function<Made(PatternsTest&, uint64_t)> make;
    double instances;
    std::vector<double> box;
  } cases[] = {
      {"step 90, three instances: 0, 90, 180 degrees",
       [](PatternsTest& t, uint64_t b) { return t.circular(3, 90.0, false, {b}); }, 3, {-35, -5, 0, 35, 35, 10}},
      {"span 180 shared by three", [](PatternsTest& t, uint64_t b) { return t.circular(3, 180.0, true, {b}); }, 3,
       {-35, -5, 0, 35, 35, 10}},
      {"full turn of four", [](PatternsTest& t, uint64_t b) { return t.circular(4, 360.0, true, {b}); }, 4,
       {-35, -35, 0, 35, 35, 10}},
      {"row of 3, 20 apart along OX",
       [](PatternsTest& t, uint64_t b) { return t.linear({3, 20.0, o3d::axisOX}, std::nullopt, {b}); }, 3,
       {25, -5, 0, 75, 5, 10}},
      {"row reversed by inverce1",
       [](PatternsTest& t, uint64_t b) { return t.linear({3, 20.0, o3d::axisOX}, std::nullopt, {b}, true); }, 3,
       {-15, -5, 0, 35, 5, 10}},
      {"grid 3 x 2, 20 along OX and 30 along OY",
       [](PatternsTest& t, uint64_t b) { return t.linear({3, 20.0, o3d::axisOX}, Run{2, 30.0, o3d::axisOY}, {b}); }, 6,
       {25, -5, 0, 75, 35, 10}},
      {"single row along the second direction",
       [](PatternsTest& t, uint64_t b) { return t.linear({1, 20.0, o3d::axisOX}, Run{3, 15.0, o3d::axisOZ}, {b}); }, 3,
       {25, -5, 0, 35, 5, 40}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    uint64_t b = boss(30, 0, 5, 10, o3d::baseExtrusion);
    ASSERT_TRUE(c.make(*this, b).created);
    expect_volume(volume(), c.instances * kPi * 25 * 10, c.what);
    expect_box(box(), c.box, c.what);
  }
}

TEST_F(PatternsTest, RevolvedFeaturesAreCopiedToo) {
  // A cylinder of radius 5 and height 10 turned about Z from a rectangle on XOZ (sketch v runs along -Z).
  uint64_t s = sketch(base(o3d::planeXOZ), [&](uint64_t d) {
    rect(d, 0, -10, 5, 10);
    client_->invoke(d, "ksLineSeg", {0.0, 0.0, 0.0, -10.0, 3});
  });
  ASSERT_TRUE(revolve(o3d::baseRotated, s, dtNormal, 360.0));
  ASSERT_TRUE(linear({3, 20.0, o3d::axisOX}, std::nullopt, {item(o3d::baseRotated, 0)}).created);
  expect_volume(volume(), 3 * kPi * 25 * 10, "three turned cylinders");
  expect_box(box(), {-5, -5, 0, 45, 5, 10}, "a row along OX");
}

TEST_F(PatternsTest, LinearGridOfHolesInAPlate) {
  plate();
  uint64_t h = hole(-30, -20, 4);
  ASSERT_TRUE(linear({3, 25.0, o3d::axisOX}, Run{2, 40.0, o3d::axisOY}, {h}).created);
  expect_volume(volume(), kPlate - 6 * kPi * 16 * 10, "3 x 2 holes");
  EXPECT_EQ(count(o3d::face), 6 + 6);
}

TEST_F(PatternsTest, MirrorsTheWholeBodyOrChosenFeatures) {
  // A 50 x 20 x 10 block on the +X side of YOZ with a boss of radius 5, 8 high, on its top.
  ASSERT_TRUE(extrude(o3d::baseExtrusion, rect_sketch(0, 0, 50, 20), {dtNormal, Side(10)}));
  uint64_t top = offset_plane(base(o3d::planeXOY), 10.0);
  uint64_t b = 0;
  ASSERT_TRUE(extrude(o3d::bossExtrusion, sketch(top, [&](uint64_t d) { client_->invoke(d, "ksCircle", {30, 10, 5, 1}); }),
                      {dtNormal, Side(8)}, &b));
  const double block = 50 * 20 * 10, pin = kPi * 25 * 8;
  std::vector<uint64_t> pins{b};
  ASSERT_TRUE(mirror(o3d::planeXOZ, &pins).created) << "the boss mirrored in XOZ, off the block";
  expect_volume(volume(), block + 2 * pin, "block and two bosses");
  expect_box(box(), {0, -15, 0, 50, 20, 18}, "the mirrored boss stands at y = -10");
  EXPECT_EQ(client_->get(client_->get_object(doc7_, "TopPart"), "ResultBodies").as_array().size(), 2u)
      << "the mirrored boss stands apart from the block";
  ASSERT_TRUE(mirror(o3d::planeYOZ, nullptr).created);
  expect_volume(volume(), 2 * (block + 2 * pin), "the whole body mirrored in YOZ");
  expect_box(box(), {-50, -15, 0, 50, 20, 18}, "whole body");
  EXPECT_EQ(names(o3d_copy::mirrorAllOperation).size(), 1u);
}

TEST_F(PatternsTest, CopiesFollowEditsKeepWhatTheyCopyAndReopen) {
  plate();
  uint64_t b = boss(30, 0, 5, 15);
  ASSERT_TRUE(circular(6, 360.0, true, {b}).created);
  expect_volume(volume(), kPlate + 6 * kPi * 25 * 5, "six bosses 5 above the plate");

  // The boss grows to 20: every copy grows with it.
  uint64_t def = client_->invoke_object(b, "GetDefinition");
  client_->invoke(def, "SetSideParam", {true, etBlind, 20.0, 0.0, false});
  EXPECT_EQ(client_->invoke(b, "Update"), Value(true));
  expect_volume(volume(), kPlate + 6 * kPi * 25 * 10, "six bosses 10 above the plate");

  EXPECT_EQ(client_->invoke(doc5_, "DeleteObject", {obj(b)}), Value(false)) << "the pattern copies it";
  EXPECT_EQ(take_errors().api7, 4);

  std::string path = work_dir_ + "/фланец.m3d";
  ASSERT_EQ(client_->invoke(doc7_, "SaveAs", {path}), Value(true));
  ASSERT_EQ(client_->invoke(doc7_, "Close", {0}), Value(true));
  ASSERT_NE(client_->invoke_object(docs_, "Open", {path, true, false}), 0u);
  doc5_ = client_->invoke_object(app5_, "ActiveDocument3D");
  part_ = client_->invoke_object(doc5_, "GetPart", {-1});
  expect_volume(volume(), kPlate + 6 * kPi * 25 * 10, "reopened");
  uint64_t pattern_def = client_->invoke_object(item(o3d_copy::circularCopy, 0), "GetDefinition");
  EXPECT_EQ(client_->invoke(pattern_def, "GetCopyParamAlongDir"),
            Value(ValueArray{Value(true), Value(int64_t{6}), Value(360.0), Value(true), Value(false)}));
}

TEST_F(PatternsTest, RefusalsLeaveTheirErrorCodes) {
  plate();
  uint64_t h = hole(30, 0, 5);
  struct Case {
    const char* what;
    std::function<Made(PatternsTest&)> make;
    int64_t code;
  } cases[] = {
      {"no instances", [&](PatternsTest& t) { return t.circular(0, 360.0, true, {h}); }, 28},
      {"more copies than the host makes", [&](PatternsTest& t) { return t.circular(20000, 360.0, true, {h}); }, 28},
      {"one instance past the cap", [&](PatternsTest& t) { return t.circular(1001, 360.0, true, {h}); }, 28},
      {"nothing to copy", [&](PatternsTest& t) { return t.circular(6, 360.0, true, {}); }, 5},
      {"zero step", [&](PatternsTest& t) { return t.linear({3, 0.0, o3d::axisOX}, std::nullopt, {h}); }, 28},
      {"negative step", [&](PatternsTest& t) { return t.linear({3, -5.0, o3d::axisOX}, std::nullopt, {h}); }, 28},
  };
  const double before = volume();
  for (const auto& c : cases) {
    take_errors();
    Made m = c.make(*this);
    EXPECT_FALSE(m.created) << c.what;
    EXPECT_EQ(take_errors().api7, c.code) << c.what;
    EXPECT_EQ(client_->invoke(m.entity, "IsCreated"), Value(false)) << c.what;
  }
  expect_volume(volume(), before, "nothing was built");
  // A fillet has no solid of its own: its copies carry the material it changed, so the pattern is built.
  NewEntity fillet = new_entity(34);
  client_->put(fillet.definition, "radius", 1.0);
  client_->invoke(client_->invoke_object(fillet.definition, "array"), "Add", {obj(item(o3d::edge, 0))});
  ASSERT_EQ(client_->invoke(fillet.entity, "Create"), Value(true));
  take_errors();
  Made rounded = circular(6, 360.0, true, {h, fillet.entity});
  EXPECT_TRUE(rounded.created);
  // Another pattern has nothing of its own to copy: the pattern is refused, not built without it.
  take_errors();
  EXPECT_FALSE(circular(3, 360.0, true, {h, rounded.entity}).created);
  EXPECT_EQ(take_errors().api7, 4);
  // Only features that work on the body can be added: a sketch or a plane is refused by the array itself.
  NewEntity e = new_entity(o3d_copy::circularCopy);
  uint64_t array = client_->invoke_object(e.definition, "GetOperationArray");
  EXPECT_EQ(client_->invoke(array, "Add", {obj(item(o3d::sketch, 0))}), Value(false));
  EXPECT_EQ(client_->invoke(array, "Add", {obj(base(o3d::planeXOY))}), Value(false));
  EXPECT_EQ(client_->invoke(array, "GetCount"), Value(int64_t{0}));
}

}  // namespace
}  // namespace hostsim_test
