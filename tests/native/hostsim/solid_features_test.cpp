// SPDX-License-Identifier: MIT
// Sketches and the solid features built from them, against closed forms: where the sketch axes of each
// plane lie, what each direction type sweeps for extrusions, cuts and revolutions, drafts, thin walls,
// contours with holes and curves, faces and their ids, the refusals with their error codes, and a part
// that reopens with its solids.
#include <cmath>

#include "part_fixture.h"

namespace hostsim_test {
namespace {

using SolidFeaturesTest = PartTest;

constexpr double kPi = 3.14159265358979323846;

// A box from the fixture has seven numbers: a flag that must be 1, then the three minima and the
// three maxima. `expected` holds the six coordinates without the flag and must have all six, as
// the loop indexes it unchecked. A failing ASSERT leaves this helper but not the calling test.
void expect_box(const std::vector<double>& b, std::vector<double> expected, const std::string& what) {
  ASSERT_EQ(b.size(), 7u) << what;
  EXPECT_EQ(b[0], 1.0) << what;
  for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(b[i + 1], expected[i], 1e-6) << what << " coordinate " << i;
}

// The tolerance is relative for large volumes and absolute below 1: a volume of 120000 may be off
// by 0.12, one of 0.5 by 0.000001.
void expect_volume(double actual, double expected, const std::string& what) {
  EXPECT_NEAR(actual, expected, 1e-6 * std::max(1.0, std::fabs(expected))) << what;
}

// Sets the depth and leaves the other fields of Side at their defaults; rows that need an end type
// or a draft spell the Side out.
Side depth(double d) { return Side{d}; }

TEST_F(SolidFeaturesTest, BlockHasItsClosedFormVolumeBoxAndFaces) {
  uint64_t s = rect_sketch(0, 0, 100, 60);
  ASSERT_NE(s, 0u);
  EXPECT_EQ(volume(), 0.0) << "a sketch is no solid";
  ASSERT_TRUE(extrude(o3d::baseExtrusion, s, {dtNormal, depth(20)}));
  expect_volume(volume(), 120000.0, "100 x 60 x 20 block");
  expect_box(box(), {0, 0, 0, 100, 60, 20}, "block");
  EXPECT_EQ(count(o3d::face), 6);
  EXPECT_EQ(count(o3d::edge), 12);
  uint64_t m = client_->invoke_object(part_, "CalcMassInertiaProperties", {17});
  // Worked from the 100 x 60 x 20 block: m is 120000 * 7.85 / 1e6 = 0.942, F is 2 * (6000 + 2000 +
  // 1200) = 18400, and the centre lies at half of each extent.
  struct Prop {
    const char* name;
    double value;
  } props[] = {{"m", 120000.0 * 7.85 / 1e6}, {"F", 2 * (100 * 60 + 100 * 20 + 60 * 20)}, {"xc", 50}, {"yc", 30}, {"zc", 10}};
  for (const auto& p : props) EXPECT_NEAR(client_->get(m, p.name).to_double(), p.value, 1e-6) << p.name;
  // ResultBodies changes its shape with the number of bodies: one object for a single body, an
  // array for several. Tests that expect more than one therefore read it with as_array.
  Value bodies = client_->get(client_->get_object(doc7_, "TopPart"), "ResultBodies");
  EXPECT_TRUE(bodies.is_object()) << "one body is answered as one object";
  EXPECT_EQ(names(o3d::baseExtrusion), std::vector<std::string>{"Элемент выдавливания:1"});
  EXPECT_EQ(client_->invoke(item(o3d::baseExtrusion, 0), "IsCreated"), Value(true));
}

TEST_F(SolidFeaturesTest, SketchAxesOfEveryPlaneLieWhereTheHostSays) {
  // A 10 x 20 rectangle at (1, 2) on each plane, extruded 3 along the plane's normal.
  uint64_t xoy = base(o3d::planeXOY), xoz = base(o3d::planeXOZ), yoz = base(o3d::planeYOZ);
  uint64_t tilted = 0;
  {
    // The definition needs its plane, axis and angle before Create is called on the entity, since
    // Create builds from them.
    NewEntity e = new_entity(o3d::planeAngle);
    client_->invoke(e.definition, "SetPlane", {obj(xoy)});
    client_->invoke(e.definition, "SetAxis", {obj(base(o3d::axisOX))});
    client_->put(e.definition, "angle", 90.0);
    ASSERT_EQ(client_->invoke(e.entity, "Create"), Value(true));
    tilted = e.entity;
  }
  // Each box follows from the axes named in the row. On XOZ the rectangle spans u 1..11 and v
  // 2..22; u is +X, so x is 1..11; v is -Z, so z is -22..-2; the normal is +Y, so a depth of 3
  // gives y 0..3. On the turned plane v becomes +Z and the normal -Y, hence z 2..22 and y -3..0.
  struct Case {
    const char* what;
    uint64_t plane;
    std::vector<double> box;
  } cases[] = {
      {"XOY: u +X, v +Y, n +Z", xoy, {1, 2, 0, 11, 22, 3}},
      {"XOZ: u +X, v -Z, n +Y", xoz, {1, 0, -22, 11, 3, -2}},
      {"YOZ: u -Z, v -Y, n -X", yoz, {-3, -22, -11, 0, -2, -1}},
      {"XOY offset 10 forward", offset_plane(xoy, 10, true), {1, 2, 10, 11, 22, 13}},
      {"XOY offset 10 back keeps its normal", offset_plane(xoy, 10, false), {1, 2, -10, 11, 22, -7}},
      {"XOZ offset 5 forward", offset_plane(xoz, 5, true), {1, 5, -22, 11, 8, -2}},
      {"YOZ offset 5 forward goes to -X", offset_plane(yoz, 5, true), {-8, -22, -11, -5, -2, -1}},
      {"XOY turned 90 about OX", tilted, {1, -3, 2, 11, 0, 22}},
  };
  for (const auto& c : cases) {
    ASSERT_NE(c.plane, 0u) << c.what;
    // The same rectangle goes on every plane, so any difference between the boxes comes from the
    // plane's axes alone.
    uint64_t s = sketch(c.plane, [&](uint64_t d) { rect(d, 1, 2, 10, 20); });
    uint64_t made = 0;
    ASSERT_TRUE(extrude(o3d::baseExtrusion, s, {dtNormal, depth(3)}, &made)) << c.what;
    expect_box(box(), c.box, c.what);
    // Each solid is removed before the next row. A second base extrusion would be refused while
    // the first stands, and the box would cover both.
    ASSERT_EQ(client_->invoke(doc5_, "DeleteObject", {obj(made)}), Value(true)) << c.what;
  }
}

TEST_F(SolidFeaturesTest, ExtrusionDirectionTypesSweepTheirSides) {
  struct Case {
    const char* what;
    // Side 1 is swept along the normal and side 2 against it. dtReverse uses side 2, which is why
    // that row leaves side 1 unset.
    ExtrusionSpec spec;
    double z0, z1;
  } cases[] = {
      {"normal", {dtNormal, depth(10)}, 0, 10},
      {"reverse", {dtReverse, std::nullopt, depth(10)}, -10, 0},
      {"both with two depths", {dtBoth, depth(10), depth(4)}, -4, 10},
      {"middle plane: side 1 is the whole depth", {dtMiddlePlane, depth(10)}, -5, 5},
      {"middle plane ignores side 2", {dtMiddlePlane, depth(10), depth(10)}, -5, 5},
  };
  for (const auto& c : cases) {
    uint64_t made = 0;
    ASSERT_TRUE(extrude(o3d::baseExtrusion, rect_sketch(0, 0, 10, 10), c.spec, &made)) << c.what;
    expect_box(box(), {0, 0, c.z0, 10, 10, c.z1}, c.what);
    // The sketch is 10 x 10, so the volume is 100 times the swept height: two depths of 10 and 4
    // give 1400, and the middle plane gives 1000 because its 10 is split into 5 each way.
    expect_volume(volume(), 100 * (c.z1 - c.z0), c.what);
    client_->invoke(doc5_, "DeleteObject", {obj(made)});
  }
}

TEST_F(SolidFeaturesTest, CutsGoIntoTheMaterialFromTheirSketch) {
  // A 100 x 60 x 20 block; holes of radius 5 drawn on XOY (the block's bottom, normal +Z into the
  // block), on an offset plane in its middle, and on its top face.
  ASSERT_TRUE(extrude(o3d::baseExtrusion, rect_sketch(0, 0, 100, 60), {dtNormal, depth(20)}));
  // Every hole has radius 5; the rows differ in plane, direction and depth.
  auto circle_on = [&](uint64_t plane, double x, double y) {
    return sketch(plane, [&](uint64_t d) { client_->invoke(d, "ksCircle", {x, y, 5.0, 1}); });
  };
  uint64_t middle = offset_plane(base(o3d::planeXOY), 10.0);
  // Area of one hole, about 78.54. Multiplied by the length of the cut inside the block, it gives
  // the volume that goes.
  double disc = kPi * 25;
  struct Case {
    const char* what;
    uint64_t plane;
    ExtrusionSpec spec;
    // From the middle plane at z = 10 there is material for 10 each way, so depths of 3 and 6
    // remove 9 in all and through all on both sides removes the full 20. From the bottom plane
    // just one of the two sides meets material, which again makes 20.
    double removed;
  } cases[] = {
      {"reverse (side 2) goes along the normal", base(o3d::planeXOY), {dtReverse, std::nullopt, depth(5)}, disc * 5},
      {"reverse through all cuts through", base(o3d::planeXOY), {dtReverse, std::nullopt, Side{0, etThroughAll}}, disc * 20},
      {"middle plane spans side 1's depth about the plane", middle, {dtMiddlePlane, depth(8), depth(8)}, disc * 8},
      {"both sides each to their depth", middle, {dtBoth, depth(3), depth(6)}, disc * 9},
      {"both through all", middle, {dtBoth, Side{0, etThroughAll}, Side{0, etThroughAll}}, disc * 20},
      {"through all from the bottom plane on both sides", base(o3d::planeXOY),
       {dtBoth, Side{0, etThroughAll}, Side{0, etThroughAll}}, disc * 20},
  };
  double block = volume();
  for (const auto& c : cases) {
    uint64_t made = 0;
    ASSERT_TRUE(extrude(o3d::cutExtrusion, circle_on(c.plane, 50, 30), c.spec, &made)) << c.what;
    expect_volume(volume(), block - c.removed, c.what);
    // The hole lies well inside the outline, so the outer box must not move.
    expect_box(box(), {0, 0, 0, 100, 60, 20}, c.what);
    client_->invoke(doc5_, "DeleteObject", {obj(made)});
  }
  // A cut that reaches into the body's box but finds only an earlier cut's void is built and removes
  // nothing.
  ASSERT_TRUE(extrude(o3d::cutExtrusion, circle_on(base(o3d::planeXOY), 50, 30), {dtReverse, std::nullopt, Side{0, etThroughAll}}));
  // This cut spans z 8..12 at the same centre and radius as the hole just made, so it meets no
  // material.
  ASSERT_TRUE(extrude(o3d::cutExtrusion, circle_on(middle, 50, 30), {dtMiddlePlane, depth(4)}));
  expect_volume(volume(), block - disc * 20, "a cut inside the void");
  // The later cut goes first. Deleting entry 0 before it would move this one down to index 0 and
  // leave index 1 pointing at nothing.
  client_->invoke(doc5_, "DeleteObject", {obj(item(o3d::cutExtrusion, 1))});
  client_->invoke(doc5_, "DeleteObject", {obj(item(o3d::cutExtrusion, 0))});
  // Side 1 of a cut goes against the sketch's normal: from the block's bottom that is away from it.
  EXPECT_FALSE(extrude(o3d::cutExtrusion, circle_on(base(o3d::planeXOY), 50, 30), {dtNormal, depth(5)}));
  EXPECT_EQ(take_errors().api5, 16);
  // From the top face (outward normal +Z, sketched in XOY's axes at its own height) side 1 goes in.
  uint64_t top = 0;
  for (int64_t i = 0; i < count(o3d::face); ++i) {
    uint64_t f = item(o3d::face, i);
    Value n = client_->invoke(client_->invoke_object(f, "GetDefinition"), "GetNormal");
    // GetNormal answers a success flag followed by x, y and z. Testing z against +0.999 picks the
    // top face and leaves out the bottom one, whose outward normal is -Z.
    if (n.as_array()[0].truthy() && n.as_array()[3].to_double() > 0.999) top = f;
  }
  ASSERT_NE(top, 0u);
  ASSERT_TRUE(extrude(o3d::cutExtrusion, circle_on(top, 50, 30), {dtNormal, depth(5)}));
  expect_volume(volume(), block - disc * 5, "from the top face");
}

TEST_F(SolidFeaturesTest, ContoursNestIntoFacesWithHoles) {
  // An outer rectangle with a round hole holding a square island, and a separate triangle beside it.
  uint64_t s = sketch(base(o3d::planeXOY), [&](uint64_t d) {
    // In area the plate gives 6000, the circle takes 400 pi, the square returns 100 and the
    // triangle adds 20 * 30 / 2 = 300. Times the depth of 20 that is about 102867.
    rect(d, 0, 0, 100, 60);
    client_->invoke(d, "ksCircle", {50.0, 30.0, 20.0, 1});
    rect(d, 45, 25, 10, 10);
    client_->invoke(d, "ksLineSeg", {120.0, 0.0, 140.0, 0.0, 1});
    client_->invoke(d, "ksLineSeg", {140.0, 0.0, 120.0, 30.0, 1});
    client_->invoke(d, "ksLineSeg", {120.0, 30.0, 120.0, 0.0, 1});
    // In the contour style this lone segment would be an open contour and the extrusion would be
    // refused.
    client_->invoke(d, "ksLineSeg", {0.0, -10.0, 100.0, -10.0, 2});  // a thin line builds nothing
  });
  ASSERT_TRUE(extrude(o3d::baseExtrusion, s, {dtNormal, depth(20)}));
  expect_volume(volume(), (6000 - kPi * 400 + 100 + 300) * 20, "prism with a through hole, an island and a triangle");
  // The island does not touch the plate around its hole, so plate, island and triangle are three
  // separate bodies.
  EXPECT_EQ(client_->get(client_->get_object(doc7_, "TopPart"), "ResultBodies").as_array().size(), 3u);
}

TEST_F(SolidFeaturesTest, DraftAndThinWallFollowTheirClosedForms) {
  // A side leaning by 10 degrees moves by t, about 0.1763, for each unit of depth. Over a depth of
  // 10 the 10 x 10 square loses twice 1.763 and ends about 6.47 wide.
  double t = std::tan(10 * kPi / 180);
  // Volume between two parallel squares with sides a and b at distance h. The outward draft passes
  // a larger b, and the formula holds just the same.
  auto frustum = [](double a, double b, double h) { return h / 3 * (a * a + b * b + a * b); };
  struct Case {
    const char* what;
    ExtrusionSpec spec;
    // Thin walls are the difference of two squares times the depth, with sharp corners. Outside by
    // 2 gives 14 * 14 - 100 = 96, inside by 2 gives 100 - 36 = 64, 1 out and 2 in gives 144 - 36 =
    // 108, and a centred 2 lies 1 on each side, 144 - 64 = 80.
    double volume;
  } cases[] = {
      {"draft inward", {dtNormal, Side{10, etBlind, 10, false}}, frustum(10, 10 - 20 * t, 10)},
      {"draft outward", {dtNormal, Side{10, etBlind, 10, true}}, frustum(10, 10 + 20 * t, 10)},
      {"draft on both sides", {dtBoth, Side{10, etBlind, 10, false}, Side{5, etBlind, 10, false}},
       frustum(10, 10 - 20 * t, 10) + frustum(10, 10 - 10 * t, 5)},
      {"thin wall outside", {dtNormal, depth(20), std::nullopt, Thin{dtNormal, 2, 0}}, (14 * 14 - 100) * 20},
      {"thin wall inside", {dtNormal, depth(20), std::nullopt, Thin{dtReverse, 0, 2}}, (100 - 36) * 20},
      {"thin wall both ways", {dtNormal, depth(20), std::nullopt, Thin{dtBoth, 1, 2}}, (144 - 36) * 20},
      {"thin wall centred", {dtNormal, depth(20), std::nullopt, Thin{dtMiddlePlane, 2, 0}}, (144 - 64) * 20},
  };
  for (const auto& c : cases) {
    uint64_t made = 0;
    ASSERT_TRUE(extrude(o3d::baseExtrusion, rect_sketch(0, 0, 10, 10), c.spec, &made)) << c.what;
    expect_volume(volume(), c.volume, c.what);
    client_->invoke(doc5_, "DeleteObject", {obj(made)});
  }
}

TEST_F(SolidFeaturesTest, RevolutionsTurnAboutTheAxialLine) {
  // A 10 x 10 rectangle from r = 20 to 30 beside an axial line along the sketch's y axis (world +Y).
  auto ring_sketch = [&] {
    return sketch(base(o3d::planeXOY), [&](uint64_t d) {
      // The style 3 segment is the axial line. It takes no part in the contour, so the rectangle
      // beside it remains the one closed outline.
      client_->invoke(d, "ksLineSeg", {0.0, 0.0, 0.0, 10.0, 3});
      rect(d, 20, 0, 10, 10);
    });
  };
  // Area between the circles of radius 30 and 20, times the height of 10: 5000 pi, about 15708.
  double ring = kPi * (900 - 400) * 10;
  struct Case {
    const char* what;
    int direction;
    // Angles of side 1 and side 2 in degrees; -1 stands in the column a one-sided row does not
    // use.
    double a1, a2;
    double volume;
    std::vector<double> box;
  } cases[] = {
      {"full turn", dtNormal, 360, -1, ring, {-30, 0, -30, 30, 10, 30}},
      {"half turn to one side", dtNormal, 180, -1, ring / 2, {-30, 0, -30, 30, 10, 0}},
      {"half turn to the other", dtReverse, -1, 180, ring / 2, {-30, 0, 0, 30, 10, 30}},
      {"middle plane, the angle given in halves", dtMiddlePlane, 45, 45, ring / 4, {}},
      {"both sides", dtBoth, 90, 90, ring / 2, {0, 0, -30, 30, 10, 30}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(revolve(o3d::baseRotated, ring_sketch(), c.direction, c.a1, c.a2)) << c.what;
    expect_volume(volume(), c.volume, c.what);
    // The middle plane row gives no box, and expect_box cannot take an empty list, so the check is
    // skipped there.
    if (!c.box.empty()) expect_box(box(), c.box, c.what);
    // No entity id is kept from revolve, so the solid is looked up by index. Index 0 is right
    // because each row deletes its own revolution before the next one is made.
    client_->invoke(doc5_, "DeleteObject", {obj(item(o3d::baseRotated, 0))});
  }
  // A groove turned out of a cylinder: the cut revolution.
  ASSERT_TRUE(revolve(o3d::baseRotated, sketch(base(o3d::planeXOY), [&](uint64_t d) {
                        client_->invoke(d, "ksLineSeg", {0.0, 0.0, 0.0, 10.0, 3});
                        // One edge of this rectangle lies on the axis itself. That is allowed and
                        // gives a full cylinder of radius 30 and height 40; a contour that crosses
                        // the axis is refused.
                        rect(d, 0, 0, 30, 40);
                      }),
                      dtNormal, 360));
  // The ring lies wholly inside the cylinder, at y 0..10 and r 20..30, so the cut takes away
  // exactly its volume: 36000 pi - 5000 pi.
  ASSERT_TRUE(revolve(o3d::cutRotated, ring_sketch(), dtNormal, 360));
  expect_volume(volume(), kPi * 900 * 40 - ring, "cylinder with a groove");
}

TEST_F(SolidFeaturesTest, RefusalsLeaveTheirErrorCodes) {
  // Draws separate segments, each given as x1, y1, x2, y2. Whether they form a contour depends on
  // how their ends meet, which is what most rows below vary.
  auto lines = [&](std::vector<std::array<double, 4>> segs, int style = 1) {
    return sketch(base(o3d::planeXOY), [&](uint64_t d) {
      for (const auto& s : segs) client_->invoke(d, "ksLineSeg", {s[0], s[1], s[2], s[3], style});
    });
  };
  ExtrusionSpec ten{dtNormal, depth(10)};
  // This must come before anything is built: the code for a cut without a body differs from the
  // one for a cut that misses a body.
  EXPECT_FALSE(extrude(o3d::cutExtrusion, rect_sketch(0, 0, 10, 10), ten)) << "a cut with no body";
  EXPECT_EQ(take_errors().api7, 68);
  // The sketches are drawn while the table is filled, before the first extrusion is tried. The
  // near miss leaves a gap of 0.01 between the last end and the first start, while the triangle
  // after the loop leaves 0.0005 and closes.
  struct Case {
    const char* what;
    uint64_t sketch;
    ExtrusionSpec spec;
    int64_t code;
  } cases[] = {
      {"open contour", lines({{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}}), ten, 19},
      {"a gap above the joining tolerance", lines({{0, 0, 10, 0}, {10, 0, 0, 10}, {0, 10, 0, 0.01}}), ten, 19},
      {"crossed contour", lines({{0, 0, 10, 10}, {10, 10, 10, 0}, {10, 0, 0, 10}, {0, 10, 0, 0}}), ten, 13},
      {"three ends in one point", lines({{0, 0, 10, 0}, {10, 0, 0, 10}, {0, 10, 0, 0}, {0, 0, -5, -5}}), ten, 12},
      {"contours crossing each other", sketch(base(o3d::planeXOY), [&](uint64_t d) {
         rect(d, 0, 0, 10, 10);
         rect(d, 5, 5, 10, 10);
       }), ten, 15},
      {"no contour lines", lines({{0, 0, 10, 0}, {10, 0, 0, 10}, {0, 10, 0, 0}}, 3), ten, 51},
      {"zero depth", rect_sketch(0, 0, 10, 10), {dtNormal, depth(0)}, 28},
      {"side 1 never set", rect_sketch(0, 0, 10, 10), {dtNormal}, 28},
  };
  for (const auto& c : cases) {
    uint64_t made = 0;
    // Each row can ask for a base extrusion because a refused one does not count as the part's
    // base; the triangle after the loop is still accepted as the first.
    EXPECT_FALSE(extrude(o3d::baseExtrusion, c.sketch, c.spec, &made)) << c.what;
    Errors e = take_errors();
    EXPECT_EQ(e.api7, c.code) << c.what;
    EXPECT_EQ(e.api5, c.code) << c.what;
    // A refused extrusion still hands back an entity that answers calls, and it must report itself
    // as not created.
    EXPECT_EQ(client_->invoke(made, "IsCreated"), Value(false)) << c.what;
  }
  // Welded within a micron, the same triangle closes.
  EXPECT_TRUE(extrude(o3d::baseExtrusion, lines({{0, 0, 10, 0}, {10, 0, 0, 10}, {0, 10, 0, 0.0005}}), ten));
  // The triangle just built is now the base, so the same valid rectangle and depth are refused for
  // that reason alone.
  EXPECT_FALSE(extrude(o3d::baseExtrusion, rect_sketch(20, 0, 10, 10), ten)) << "a second base";
  EXPECT_EQ(take_errors().api7, 67);
  EXPECT_FALSE(extrude(o3d::cutExtrusion, rect_sketch(50, 50, 5, 5), {dtReverse, std::nullopt, depth(5)}))
      << "a cut beside the body";
  // The sketch at 50, 50 lies far from the triangle, whose legs are 10 long, so the cut touches no
  // material.
  EXPECT_EQ(take_errors().api7, 16);

  // These run as boss revolutions because the part already has its base. With the full turn and
  // the rectangle the same in each row, the axial lines alone decide the code.
  struct Revolve {
    const char* what;
    std::function<void(uint64_t)> draw;
    int64_t code;
  } revolves[] = {
      {"no axial line", [&](uint64_t d) { rect(d, 20, 0, 10, 10); }, 10},
      {"two axial lines", [&](uint64_t d) {
         client_->invoke(d, "ksLineSeg", {0.0, 0.0, 0.0, 10.0, 3});
         client_->invoke(d, "ksLineSeg", {5.0, 0.0, 5.0, 10.0, 3});
         rect(d, 20, 0, 10, 10);
       }, 9},
      {"contour across the axis", [&](uint64_t d) {
         // The line x = 25 splits the rectangle, which spans x 20..30, so the turned halves would
         // overlap each other.
         client_->invoke(d, "ksLineSeg", {25.0, 0.0, 25.0, 10.0, 3});
         rect(d, 20, 0, 10, 10);
       }, 21},
  };
  for (const auto& r : revolves) {
    EXPECT_FALSE(revolve(o3d::bossRotated, sketch(base(o3d::planeXOY), r.draw), dtNormal, 360)) << r.what;
    EXPECT_EQ(take_errors().api7, r.code) << r.what;
  }
}

TEST_F(SolidFeaturesTest, CurvesOfEveryKindBoundTheirAreas) {
  uint64_t app5 = app5_;
  // Fetches a parameter structure of the given kind from the application and fills in the named
  // fields; fields not listed keep the values the structure came with.
  auto param = [&](int kind, std::vector<std::pair<const char*, double>> fields) {
    uint64_t p = client_->invoke_object(app5, "GetParamStruct", {kind});
    for (const auto& [k, v] : fields) client_->put(p, k, v);
    return p;
  };
  struct Case {
    const char* what;
    std::function<void(uint64_t)> draw;
    // The area decides, whatever the position or turn: 30 * 10 for the rectangle, 1.5 * sqrt(3) *
    // 10 * 10, about 259.8, for the hexagon, pi * 5 * 12 for the ellipse.
    double area;
  } cases[] = {
      {"ksRectangle turned 30 degrees", [&](uint64_t d) {
         client_->invoke(d, "ksRectangle", {obj(param(15, {{"x", 5}, {"y", 5}, {"width", 30}, {"height", 10}, {"ang", 30}, {"style", 1}}))});
       }, 300},
      {"ksRegularPolygon hexagon through its corners", [&](uint64_t d) {
         client_->invoke(d, "ksRegularPolygon", {obj(param(49, {{"count", 6}, {"radius", 10}, {"xc", 0}, {"yc", 0}, {"style", 1}}))});
       }, 1.5 * std::sqrt(3.0) * 100},
      {"ksEllipse", [&](uint64_t d) {
         client_->invoke(d, "ksEllipse", {obj(param(22, {{"xc", 1}, {"yc", 2}, {"A", 5}, {"B", 12}, {"angle", 20}, {"style", 1}}))});
       }, kPi * 60},
      {"slot of two arcs by angle and two segments", [&](uint64_t d) {
         client_->invoke(d, "ksLineSeg", {0.0, 5.0, 20.0, 5.0, 1});
         // Centre 20, 0 and radius 5, from 90 to -90 degrees. Direction -1 runs clockwise through
         // 25, 0, the outer end of the slot; the other way round would bulge inward. With the arc
         // at the far end, the two halves add a whole circle of radius 5 to the 20 x 10 middle.
         client_->invoke(d, "ksArcByAngle", {20.0, 0.0, 5.0, 90.0, -90.0, -1, 1});
         client_->invoke(d, "ksLineSeg", {20.0, -5.0, 0.0, -5.0, 1});
         client_->invoke(d, "ksArcBy3Points", {0.0, -5.0, -5.0, 0.0, 0.0, 5.0, 1});
       }, 200 + kPi * 25},
      {"full circle as a three-point arc with ends together", [&](uint64_t d) {
         client_->invoke(d, "ksArcBy3Points", {10.0, 0.0, -10.0, 0.0, 10.0, 0.0, 1});
       }, kPi * 100},
  };
  for (const auto& c : cases) {
    uint64_t made = 0;
    ASSERT_TRUE(extrude(o3d::baseExtrusion, sketch(base(o3d::planeXOY), c.draw), {dtNormal, depth(2)}, &made)) << c.what;
    expect_volume(volume(), 2 * c.area, c.what);
    client_->invoke(doc5_, "DeleteObject", {obj(made)});
  }
  // Composite curves: a closed Bezier through four points and a closed NURBS; both bound an area.
  uint64_t s = sketch(base(o3d::planeXOY), [&](uint64_t d) {
    // A composite curve is opened, given its points one call at a time and closed by ksEndObj,
    // which returns the finished object. The order matters: points belong to the curve that is
    // open, and a second ksEndObj finds none and returns 0.
    EXPECT_EQ(client_->invoke(d, "ksBezier", {1, 1}), Value(1));
    double pts[][2] = {{10, 0}, {0, 10}, {-10, 0}, {0, -10}};
    for (auto& p : pts)
      client_->invoke(d, "ksBezierPoint", {obj(param(32, {{"x", p[0]}, {"y", p[1]}, {"x1", p[0]}, {"y1", p[1]}, {"x2", p[0]}, {"y2", p[1]}}))});
    EXPECT_GT(client_->invoke(d, "ksEndObj").to_int(), 0);
    EXPECT_EQ(client_->invoke(d, "ksEndObj"), Value(0)) << "nothing open any more";
    client_->invoke(d, "ksNurbs", {3, 1, 1});
    // These poles start at x = 35, clear of the Bezier around the origin, so the two outlines
    // neither cross nor nest and yield two bodies.
    double poles[][2] = {{40, 0}, {50, 0}, {50, 10}, {40, 10}, {35, 5}};
    for (auto& p : poles) client_->invoke(d, "ksNurbsPoint", {obj(param(58, {{"x", p[0]}, {"y", p[1]}, {"weight", 1}}))});
    EXPECT_GT(client_->invoke(d, "ksEndObj").to_int(), 0);
  });
  ASSERT_TRUE(extrude(o3d::baseExtrusion, s, {dtNormal, depth(1)}));
  // The free curves have no simple closed form here, so this is a lower bound of about 282.7. The
  // volume covers both bodies, each 1 deep.
  EXPECT_GT(volume(), kPi * 100 * 0.9) << "the spline through four points on a circle of 10";
  EXPECT_EQ(client_->get(client_->get_object(doc7_, "TopPart"), "ResultBodies").as_array().size(), 2u);
}

TEST_F(SolidFeaturesTest, SketchObjectsReadBackAndEditsFlowIntoTheSolid) {
  NewEntity e = new_entity(o3d::sketch);
  client_->invoke(e.definition, "SetPlane", {obj(base(o3d::planeXOY))});
  client_->put(e.entity, "name", "Профиль");
  ASSERT_EQ(client_->invoke(e.entity, "Create"), Value(true));
  // Drawing calls go to the object BeginEdit returns, and EndEdit closes the sketch again before
  // it is used for a solid.
  uint64_t d = client_->invoke_object(e.definition, "BeginEdit");
  int64_t line = client_->invoke(d, "ksLineSeg", {0.0, 0.0, 10.0, 0.0, 1}).as_int();
  int64_t circle = client_->invoke(d, "ksCircle", {5.0, 5.0, 2.0, 1}).as_int();
  // Style 2 is not a contour line, so this open arc can stay in the sketch without spoiling the
  // extrusion below.
  int64_t arc = client_->invoke(d, "ksArcByAngle", {0.0, 0.0, 10.0, 0.0, 90.0, 1, 2}).as_int();
  // The iterator walks the sketch that is open.
  uint64_t it = client_->invoke_object(app5_, "GetIterator");
  ASSERT_EQ(client_->invoke(it, "ksCreateIterator", {0, 0}), Value(true));
  std::vector<int64_t> walked;
  // "F" moves to the first object and "N" to the next; a reference of 0 ends the walk. Objects are
  // expected in the order they were drawn.
  for (int64_t r = client_->invoke(it, "ksMoveIterator", {"F"}).as_int(); r; r = client_->invoke(it, "ksMoveIterator", {"N"}).as_int())
    walked.push_back(r);
  EXPECT_EQ(walked, (std::vector<int64_t>{line, circle, arc}));
  struct Kind {
    int64_t ref, type;
  } kinds[] = {{line, 1}, {circle, 2}, {arc, 3}, {999, 0}};
  // Without a structure to fill, the call just reports the object's type, and 0 for a reference
  // that does not exist.
  for (const auto& k : kinds) EXPECT_EQ(client_->invoke(d, "ksGetObjParam", {k.ref, Value(), 0}), Value(k.type));
  uint64_t p = client_->invoke_object(app5_, "GetParamStruct", {12});
  // Now a structure is passed, and the call fills it with the arc's data. The fields read below
  // are those given to ksArcByAngle, including direction and style.
  EXPECT_EQ(client_->invoke(d, "ksGetObjParam", {arc, obj(p), -1}), Value(1));
  struct Field {
    const char* name;
    double value;
  } fields[] = {{"xc", 0}, {"yc", 0}, {"rad", 10}, {"ang1", 0}, {"ang2", 90}, {"dir", 1}, {"style", 2}};
  for (const auto& f : fields) EXPECT_NEAR(client_->get(p, f.name).to_double(), f.value, 1e-9) << f.name;
  // The segment is a contour line with loose ends and would be refused as an open contour, so it
  // has to go before the extrusion. Deleting it again returns 0, as the reference is spent.
  EXPECT_EQ(client_->invoke(d, "ksDeleteObj", {line}), Value(1));
  EXPECT_EQ(client_->invoke(d, "ksDeleteObj", {line}), Value(0));
  client_->invoke(e.definition, "EndEdit");
  EXPECT_EQ(client_->invoke(it, "ksCreateIterator", {0, 0}), Value(false)) << "no sketch open";

  ASSERT_TRUE(extrude(o3d::baseExtrusion, e.entity, {dtNormal, depth(10)}));
  expect_volume(volume(), kPi * 4 * 10, "the circle left in the sketch");
  // Redrawn: the extrusion follows at the next rebuild.
  d = client_->invoke_object(e.definition, "BeginEdit");
  // The circle's reference from the first editing session still names it after the sketch was
  // closed and opened again.
  client_->invoke(d, "ksDeleteObj", {circle});
  rect(d, 0, 0, 4, 5);
  client_->invoke(e.definition, "EndEdit");
  // The extrusion takes up the new outline at this rebuild: 4 * 5 * 10 = 200 in place of the
  // circle's 40 pi.
  client_->invoke(part_, "RebuildModel");
  expect_volume(volume(), 200, "the redrawn sketch");
  EXPECT_EQ(client_->get(item(o3d::sketch, 0), "name"), Value("Профиль"));
}

TEST_F(SolidFeaturesTest, FacesKeepTheirIdsAndSketchesOnFacesUseTheFacesAxes) {
  ASSERT_TRUE(extrude(o3d::baseExtrusion, rect_sketch(0, 0, 100, 60), {dtNormal, depth(20)}));
  auto face_ids = [&] {
    std::vector<int64_t> ids;
    for (int64_t i = 0; i < count(o3d::face); ++i) ids.push_back(client_->get(client_->invoke_object(item(o3d::face, i), "GetDefinition"), "id").as_int());
    return ids;
  };
  // Finds a face by its outward normal: the differences in x, y and z must add up to less than
  // 1e-9. It returns the first match in the part's order, and 0 when there is none.
  auto face_with_normal = [&](double x, double y, double z) -> uint64_t {
    for (int64_t i = 0; i < count(o3d::face); ++i) {
      uint64_t f = item(o3d::face, i);
      ValueArray n = client_->invoke(client_->invoke_object(f, "GetDefinition"), "GetNormal").as_array();
      if (n[0].truthy() && std::fabs(n[1].to_double() - x) + std::fabs(n[2].to_double() - y) + std::fabs(n[3].to_double() - z) < 1e-9)
        return f;
    }
    return 0;
  };
  std::vector<int64_t> block = face_ids();
  EXPECT_EQ(block, (std::vector<int64_t>{1, 2, 3, 4, 5, 6}));
  uint64_t top = face_with_normal(0, 0, 1);
  int64_t top_id = client_->get(client_->invoke_object(top, "GetDefinition"), "id").as_int();
  // A boss on the top face: sketched in the face's axes (XOY's, at the face's height).
  uint64_t on_top = sketch(top, [&](uint64_t d) { client_->invoke(d, "ksCircle", {20.0, 30.0, 5.0, 1}); });
  ASSERT_TRUE(extrude(o3d::bossExtrusion, on_top, {dtNormal, depth(5)}));
  expect_box(box(), {0, 0, 0, 100, 60, 25}, "a boss on the top face");
  // The block's six ids must all survive the boss, although the top face now has a round part
  // covered by it. New faces are added beside them, which makes 6 + 2 = 8.
  std::vector<int64_t> after = face_ids();
  for (int64_t id : block) EXPECT_NE(std::find(after.begin(), after.end(), id), after.end()) << "face " << id << " kept";
  EXPECT_EQ(after.size(), 8u) << "the boss adds its side and its top";
  // A boss on the +X face: the face's axes are YOZ's turned to face +X (sketch x = -Z, y = +Y).
  uint64_t side = sketch(face_with_normal(1, 0, 0), [&](uint64_t d) { rect(d, -15, 10, 10, 20); });
  ASSERT_TRUE(extrude(o3d::bossExtrusion, side, {dtNormal, depth(7)}));
  expect_box(box(), {0, 0, 0, 107, 60, 25}, "a boss on the side face");
  // The top face cannot go while the sketch on it stands; what it made can.
  uint64_t top_feature = client_->invoke_object(client_->invoke_object(top, "GetDefinition"), "GetOwnerEntity");
  EXPECT_EQ(top_feature, item(o3d::baseExtrusion, 0));
  // The sketch of the round boss is placed on a face this extrusion made, so deleting the
  // extrusion is refused while that sketch depends on it.
  EXPECT_EQ(client_->invoke(doc5_, "DeleteObject", {obj(top_feature)}), Value(false));
  // An axis through a cylindrical face: the boss's side.
  uint64_t cylinder = 0;
  // The round boss has the one cylindrical face in the part, so this search finds its side.
  for (int64_t i = 0; i < count(o3d::face); ++i)
    if (client_->invoke(client_->invoke_object(item(o3d::face, i), "GetDefinition"), "IsCylinder").truthy()) cylinder = item(o3d::face, i);
  ASSERT_NE(cylinder, 0u);
  ValueArray cyl = client_->invoke(client_->invoke_object(cylinder, "GetDefinition"), "GetCylinderParam").as_array();
  // The first element is a success flag. The two after it are both 5, as are the boss's radius and
  // its height.
  EXPECT_EQ(cyl[0], Value(true));
  EXPECT_NEAR(cyl[1].to_double(), 5.0, 1e-9);
  EXPECT_NEAR(cyl[2].to_double(), 5.0, 1e-9);
  NewEntity axis = new_entity(o3d::axisConeFace);
  EXPECT_EQ(client_->invoke(axis.definition, "SetFace", {obj(cylinder)}), Value(true));
  EXPECT_EQ(client_->invoke(axis.entity, "Create"), Value(true));
  // The block's top and the top of the round boss both face +Z by now. The search must still meet
  // the block's top first, with the id it had before the bosses.
  EXPECT_EQ(top_id, client_->get(client_->invoke_object(face_with_normal(0, 0, 1), "GetDefinition"), "id").as_int());
}

TEST_F(SolidFeaturesTest, DetachedBossesCountAsBodies) {
  ASSERT_TRUE(extrude(o3d::baseExtrusion, rect_sketch(0, 0, 10, 10), {dtNormal, depth(10)}));
  double v = volume();
  ASSERT_TRUE(extrude(o3d::bossExtrusion, rect_sketch(2, 2, 5, 5), {dtNormal, depth(5)})) << "a boss inside the body";
  // The boss spans x and y 2..7 and z 0..5, all within the 10 x 10 x 10 block, so the union stays
  // at 1000.
  expect_volume(volume(), v, "a sunk boss adds nothing");
  ASSERT_TRUE(extrude(o3d::bossExtrusion, rect_sketch(30, 0, 10, 10), {dtNormal, depth(10)}));
  uint64_t top = client_->get_object(doc7_, "TopPart");
  // The second block starts at x = 30 and the first ends at x = 10, so they do not touch.
  EXPECT_EQ(client_->get(top, "ResultBodies").as_array().size(), 2u);
  // A slab at z -1..0 under x 0..40 shares a face with each block, and that contact is enough to
  // merge them into one body.
  ASSERT_TRUE(extrude(o3d::bossExtrusion, rect_sketch(0, 0, 40, 10), {dtReverse, std::nullopt, depth(1)}));
  EXPECT_TRUE(client_->get(top, "ResultBodies").is_object()) << "a bridge joins them again";
}

TEST_F(SolidFeaturesTest, AddingSolidsBuildsOnlyWhatIsAdded) {
  ASSERT_TRUE(extrude(o3d::baseExtrusion, rect_sketch(0, 0, 200, 10), {dtNormal, depth(5)}));
  std::vector<int64_t> cost;
  std::vector<uint64_t> sketches;
  for (int i = 0; i < 8; ++i) {
    // The counter is read before and after each boss, so each entry in cost holds the builds of
    // that one step, however long the history already is.
    int64_t before = feature_builds();
    sketches.push_back(rect_sketch(i * 20.0, 0, 10, 10));
    ASSERT_TRUE(extrude(o3d::bossExtrusion, sketches.back(), {dtNormal, depth(5 + i)}));
    // Asking for the box before the second reading puts any rebuilding it sets off into this
    // boss's cost.
    box();
    cost.push_back(feature_builds() - before);
  }
  // Each boss: its sketch once on creation and once after its drawing, the extrusion once.
  for (size_t i = 0; i < cost.size(); ++i) EXPECT_EQ(cost[i], 3) << "boss " << i + 1;
  // Opening the third sketch to read it rebuilds nothing; redrawing it rebuilds it and the eleven
  // features after it.
  int64_t before = feature_builds();
  uint64_t def = client_->invoke_object(sketches[2], "GetDefinition");
  uint64_t d = client_->invoke_object(def, "BeginEdit");
  client_->invoke(def, "EndEdit");
  client_->invoke(part_, "RebuildModel");
  // An edit session that draws nothing must not mark the sketch as changed, otherwise everything
  // after it would be built again.
  EXPECT_EQ(feature_builds(), before);
  d = client_->invoke_object(def, "BeginEdit");
  // A style 2 segment changes the sketch without touching its contour, so the rebuild is set off
  // while the shape stays the same.
  client_->invoke(d, "ksLineSeg", {0.0, 20.0, 5.0, 20.0, 2});
  client_->invoke(def, "EndEdit");
  client_->invoke(part_, "RebuildModel");
  // The third boss and the five after it are six pairs of a sketch and an extrusion, 12 builds.
  // The base and the first two bosses come earlier in the history and are left alone.
  EXPECT_EQ(feature_builds() - before, 12);
}

TEST_F(SolidFeaturesTest, SolidsReopenFromTheirHistory) {
  ASSERT_TRUE(extrude(o3d::baseExtrusion, rect_sketch(0, 0, 100, 60), {dtNormal, depth(20)}));
  uint64_t hole = sketch(base(o3d::planeXOY), [&](uint64_t d) { client_->invoke(d, "ksCircle", {50.0, 30.0, 10.0, 1}); });
  ASSERT_TRUE(extrude(o3d::cutExtrusion, hole, {dtReverse, std::nullopt, Side{0, etThroughAll}}));
  ASSERT_TRUE(revolve(o3d::bossRotated, sketch(base(o3d::planeXOZ), [&](uint64_t d) {
                        // On XOZ the sketch's x axis is +X, so this axial line makes the rectangle
                        // a cylinder of radius 5 along X from 0 to 10, well away from the hole at
                        // x 40..60.
                        client_->invoke(d, "ksLineSeg", {0.0, 0.0, 1.0, 0.0, 3});
                        rect(d, 0, 0, 10, 5);
                      }),
                      dtNormal, 360));
  // Volume, box and face ids are taken while the part is still open, to be compared with what the
  // file gives back.
  double v = volume();
  std::vector<double> b = box();
  auto face_ids = [&] {
    std::vector<int64_t> ids;
    for (int64_t i = 0; i < count(o3d::face); ++i)
      ids.push_back(client_->get(client_->invoke_object(item(o3d::face, i), "GetDefinition"), "id").as_int());
    return ids;
  };
  std::vector<int64_t> faces = face_ids();
  std::string path = work_dir_ + "/корпус.m3d";
  ASSERT_EQ(client_->invoke(doc7_, "SaveAs", {path}), Value(true));
  ASSERT_EQ(client_->invoke(doc7_, "Close", {0}), Value(true));
  ASSERT_NE(client_->invoke_object(docs_, "Open", {path, true, false}), 0u);
  // The fixture's helpers work on part_, so it is fetched again from the reopened document before
  // anything is measured.
  part_ = client_->invoke_object(client_->invoke_object(app5_, "ActiveDocument3D"), "GetPart", {-1});
  expect_volume(volume(), v, "reopened");
  // The measured box starts with its flag, while expect_box wants the six coordinates alone; hence
  // begin() + 1.
  expect_box(box(), std::vector<double>(b.begin() + 1, b.end()), "reopened");
  EXPECT_EQ(face_ids(), faces) << "faces keep their ids in the reopened part";
  // Still a history: the cut's definition is editable and the model follows.
  uint64_t cut_def = client_->invoke_object(item(o3d::cutExtrusion, 0), "GetDefinition");
  // The cut was made with dtReverse, which uses side 2, so false addresses that side here.
  client_->invoke(cut_def, "SetSideParam", {false, etBlind, 5.0, 0.0, false});
  client_->invoke(part_, "RebuildModel");
  // The hole now goes 5 deep rather than through all 20, which gives back pi * 100 * 15, about
  // 4712.4.
  expect_volume(volume(), v + kPi * 100 * 15, "the hole made blind");
}

TEST_F(SolidFeaturesTest, KernelBenchmarkBuildsTheBlock) {
  // The answer is an array of three numbers. The first two get loose checks, above zero and the
  // second no larger than the first; the third must match the block's volume, 100 * 60 * 20.
  Value r = client_->control({{"action", "bench_extrusion"}, {"width", 100}, {"height", 60}, {"depth", 20}, {"repeat", 3}});
  ASSERT_TRUE(r.is_array());
  ASSERT_EQ(r.as_array().size(), 3u);
  EXPECT_GT(r.as_array()[0].to_double(), 0.0);
  EXPECT_LE(r.as_array()[1].to_double(), r.as_array()[0].to_double());
  expect_volume(r.as_array()[2].to_double(), 120000.0, "benchmark block");
  EXPECT_EQ(count(o3d::sketch), 0) << "the benchmark leaves the documents alone";
}

}  // namespace
}  // namespace hostsim_test
