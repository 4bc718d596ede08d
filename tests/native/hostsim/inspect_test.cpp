// SPDX-License-Identifier: MIT
// What the host measures and what it keeps as variables: mass, area, centre of mass and moments of
// inertia of solids against their closed forms; feature parameters as variables, expressions over the
// part's own variables that drive the model, the refusals that leave it as it was, and variables that
// survive save and open; the model tree's suppression and build state.
#include <cmath>

#include "part_fixture.h"

namespace hostsim_test {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Solids are measured in mm, so volume times density over 1e6 gives kilograms: the 100 x 60 x 20
// block is 120000 mm³, and 120000 * 7.85 / 1e6 = 0.942 kg.
constexpr double kSteel = 7.85;  // g/cm³, the host's default material

// The helpers look the part up through doc7_ and part_ at the moment of the call, so a test that
// closes, opens or adds a document must reassign those members before it uses them again.
class InspectTest : public PartTest {
 protected:
  // The top part as IPart7 and its features (SubFeatures), the origin first.
  uint64_t top() { return client_->get_object(doc7_, "TopPart"); }
  // The order is the tree's order. After block() the list is origin, sketch, extrusion, which is
  // why the tests take index 2 for the extrusion, and a later sketch and cut land at 3 and 4.
  std::vector<uint64_t> features() {
    Value v = client_->invoke(top(), "SubFeatures", {0, true, false});
    std::vector<uint64_t> out;
    for (const auto& f : v.as_array()) out.push_back(id_of(f));
    return out;
  }
  // The variables a feature answers with Variables(False, False), as objects.
  std::vector<uint64_t> variables(uint64_t feature) {
    Value v = client_->invoke(feature, "Variables", {false, false});
    // The answer comes in three shapes: empty when there are no variables, a bare object when
    // there is one, and an array otherwise. They are folded into one vector so that callers can
    // index and count.
    if (v.is_empty()) return {};
    if (!v.is_array()) return {id_of(v)};
    std::vector<uint64_t> out;
    for (const auto& x : v.as_array()) out.push_back(id_of(x));
    return out;
  }
  // The block stands on z = 0 and grows along the normal, so this height equals its extrusion
  // depth and can be compared directly with the depth variable.
  double z_top() { return box()[6]; }
  // A new part document, active, in place of the fixture's.
  void new_part() {
    doc7_ = client_->invoke_object(docs_, "Add", {4, true});
    // The API5 handles are taken from the active document, so this has to follow the Add that made
    // the new part active.
    doc5_ = client_->invoke_object(app5_, "ActiveDocument3D");
    part_ = client_->invoke_object(doc5_, "GetPart", {-1});
  }
  // A put the host must refuse; the reply's text.
  std::string refused_put(uint64_t obj, const std::string& name, const Value& v) {
    // Uses request because the reply itself is needed: a refusal is the expected outcome here, and
    // callers check that its text is not empty.
    Reply r = client_->request("put", obj, name, {v});
    EXPECT_FALSE(r.ok()) << name;
    return r.text();
  }
  // The rectangle starts at the origin and the depth goes up, so the default block has its centre
  // of mass at (50, 30, 10). The returned handle is 0 if extrude reports no feature.
  uint64_t block(double w = 100, double h = 60, double d = 20) {
    uint64_t made = 0;
    EXPECT_TRUE(extrude(o3d::baseExtrusion, rect_sketch(0, 0, w, h), {dtNormal, Side{d}}, &made));
    return made;
  }
};

// One row of the closed-form table: build draws the solid in the current part, and the numbers are
// what the host must then measure. A jx of 0 marks a solid whose moments are not compared.
struct Solid {
  const char* what;
  std::function<void()> build;
  double volume, area;
  double xc, yc, zc;
  double jx, jy, jz;  // kg·mm² about axes through the centre of mass
};

TEST_F(InspectTest, MassPropertiesMatchClosedForms) {
  const double r = 15, h = 40;
  // Pi * 225 * 40 is about 28274.33 mm³, so the cylinder weighs about 0.22195 kg.
  const double cyl_v = kPi * r * r * h;
  const double cyl_m = cyl_v * kSteel / 1e6;
  // A 100 x 60 x 20 block with a through hole of radius 10 at (30, 30).
  const double hole_r = 10;
  // The hole takes about 6283.19 mm³ from 120000. Its volume is kept apart because the expected
  // centre subtracts it as a negative mass: (120000 * 50 - 6283.19 * 30) / 113716.81 is about
  // 51.105 in x, away from the hole.
  const double blk_v = 100.0 * 60 * 20, hole_v = kPi * hole_r * hole_r * 20, holed_v = blk_v - hole_v;
  const double blk_m = blk_v * kSteel / 1e6;
  const Solid solids[] = {
      {"block", [this] { block(); }, blk_v, 2 * (100.0 * 60 + 100 * 20 + 60 * 20), 50, 30, 10,
       blk_m * (60 * 60 + 20 * 20) / 12, blk_m * (100 * 100 + 20 * 20) / 12, blk_m * (100 * 100 + 60 * 60) / 12},
      {"cylinder",
       [&] {
         // The circle is off the origin on purpose for the check: the expected moments are about
         // the centre of mass, Jx about 42.08 and Jz about 24.97, and moments taken about the
         // part's origin would be larger.
         uint64_t s = sketch(base(o3d::planeXOY), [&](uint64_t doc2d) { client_->invoke(doc2d, "ksCircle", {5.0, -5.0, r, 1}); });
         ASSERT_TRUE(extrude(o3d::baseExtrusion, s, {dtNormal, Side{h}}));
       },
       cyl_v, 2 * kPi * r * r + 2 * kPi * r * h, 5, -5, h / 2, cyl_m * (3 * r * r + h * h) / 12,
       cyl_m * (3 * r * r + h * h) / 12, cyl_m * r * r / 2},
      {"block with a hole",
       [&] {
         block();
         uint64_t s = sketch(base(o3d::planeXOY), [&](uint64_t doc2d) { client_->invoke(doc2d, "ksCircle", {30.0, 30.0, hole_r, 1}); });
         // The through-all depth sits in the second side, the one used with dtReverse. In the
         // expected area the hole removes two discs of pi * 100 and adds a wall of 2 * pi * 10 *
         // 20, so the surface grows from 18400 to about 19028.32 mm².
         ASSERT_TRUE(extrude(o3d::cutExtrusion, s, {dtReverse, {}, Side{0, etThroughAll}}));
       },
       holed_v,
       2 * (100.0 * 60 - kPi * hole_r * hole_r) + 2 * (100.0 * 20 + 60 * 20) + 2 * kPi * hole_r * 20,
       (blk_v * 50 - hole_v * 30) / holed_v, 30, 10, 0, 0, 0},
  };
  for (const auto& s : solids) {
    SCOPED_TRACE(s.what);
    // Each solid needs an empty part, otherwise its volume would be measured together with the
    // solid before it.
    new_part();
    s.build();
    uint64_t m = client_->invoke_object(part_, "CalcMassInertiaProperties", {17});
    // The error is relative for expected values above 1 and absolute below, so a small value such
    // as the 0.942 kg mass does not tighten the limit and an expected 0 would not divide by zero.
    auto rel = [](double a, double b) { return std::fabs(a - b) / std::max(1.0, std::fabs(b)); };
    EXPECT_LT(rel(client_->get(m, "v").to_double(), s.volume), 1e-6) << "volume";
    EXPECT_LT(rel(client_->get(m, "F").to_double(), s.area), 1e-6) << "area";
    EXPECT_LT(rel(client_->get(m, "m").to_double(), s.volume * kSteel / 1e6), 1e-6) << "mass";
    EXPECT_LT(rel(client_->get(m, "xc").to_double(), s.xc), 1e-6) << "xc";
    EXPECT_LT(rel(client_->get(m, "yc").to_double(), s.yc), 1e-6) << "yc";
    EXPECT_LT(rel(client_->get(m, "zc").to_double(), s.zc), 1e-6) << "zc";
    if (s.jx > 0) {
      EXPECT_LT(rel(client_->get(m, "Jx").to_double(), s.jx), 1e-6) << "Jx";
      EXPECT_LT(rel(client_->get(m, "Jy").to_double(), s.jy), 1e-6) << "Jy";
      EXPECT_LT(rel(client_->get(m, "Jz").to_double(), s.jz), 1e-6) << "Jz";
      // Both solids compared here are symmetric about planes through their centre of mass parallel
      // to the coordinate planes, so the products of inertia vanish. The tolerance scales with Jz
      // because an absolute zero has no size of its own.
      for (const char* p : {"Jxy", "Jyz", "Jxz"}) EXPECT_NEAR(client_->get(m, p).to_double(), 0.0, 1e-6 * s.jz) << p;
    }
  }
}

TEST_F(InspectTest, DensityScalesMassAndRefusedMaterialKeepsIt) {
  block();
  ASSERT_EQ(client_->invoke(part_, "SetMaterial", {"Алюминий", 2.7}), Value(true));
  uint64_t m = client_->invoke_object(part_, "CalcMassInertiaProperties", {17});
  EXPECT_NEAR(client_->get(m, "m").to_double(), 120000.0 * 2.7 / 1e6, 1e-9);
  // Zero and negative densities are answered with false, and the name must stay together with the
  // density: a refusal that changed just one of them would fail here.
  for (double bad : {0.0, -1.0}) {
    EXPECT_EQ(client_->invoke(part_, "SetMaterial", {"Пустота", bad}), Value(false)) << bad;
    EXPECT_EQ(client_->get(part_, "material").as_text(), "Алюминий");
    EXPECT_EQ(client_->get(part_, "density").to_double(), 2.7);
  }
}

TEST_F(InspectTest, FeatureParametersAreVariablesThatDriveTheModel) {
  block();
  std::vector<uint64_t> fs = features();
  ASSERT_EQ(fs.size(), 3u) << "origin, sketch, extrusion";
  EXPECT_TRUE(variables(fs[1]).empty()) << "a sketch offers no parameter";
  std::vector<uint64_t> vars = variables(fs[2]);
  ASSERT_EQ(vars.size(), 1u) << "a one-sided extrusion offers its first depth only";
  EXPECT_EQ(client_->invoke(fs[2], "VariablesCount", {false, false}), Value(int64_t{1}));
  uint64_t depth = vars[0];
  const std::string depth_name = client_->get(depth, "Name").as_text();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  // Later expressions are built from the name as read, not from a fixed one.
  EXPECT_EQ(depth_name.rfind("v", 0), 0u);
  EXPECT_EQ(depth_name.substr(depth_name.size() - 2), "_1");
  EXPECT_EQ(client_->get(depth, "Value").to_double(), 20.0);
  EXPECT_FALSE(client_->get(depth, "ParameterNote").as_text().empty());

  client_->put(depth, "Value", 35.0);
  EXPECT_EQ(z_top(), 35.0) << "a new value rebuilds the extrusion";

  // A variable of the part drives the depth through an expression; changing it rebuilds.
  uint64_t w = client_->invoke_object(top(), "AddVariable", {"w", 30.0, "толщина"});
  ASSERT_NE(w, 0u);
  client_->put(depth, "Expression", "w / 2 + 1");
  // 30 / 2 + 1 = 16. The variable's value follows from the expression at once, and the solid must
  // agree with it after the rebuild.
  EXPECT_EQ(client_->get(depth, "Value").to_double(), 16.0);
  client_->invoke(doc7_, "RebuildDocument");
  EXPECT_EQ(z_top(), 16.0);
  client_->put(w, "Value", 50.0);
  // 50 / 2 + 1 = 26, with no rebuild called: putting the variable is enough to move the solid.
  EXPECT_EQ(z_top(), 26.0);
  EXPECT_EQ(client_->get(w, "External"), Value(true));
  EXPECT_EQ(client_->get(w, "Note").as_text(), "толщина");

  // Refusals leave the model as it was.
  struct Bad {
    // The target is part of the case, because the first one closes its loop from the side of w
    // while the others are put on the depth itself.
    uint64_t var;
    std::string expression;
  } bad[] = {{w, depth_name + " * 2"},  // a cycle through the depth's own expression
             {depth, depth_name + " + 1"},
             {depth, "w +"},
             {depth, "unknown * 2"},
             {depth, "w / 0"},
             {depth, "sqrt(-1)"},
             {depth, "(w"}};
  for (const auto& b : bad) {
    EXPECT_NE(refused_put(b.var, "Expression", b.expression), "") << b.expression;
    // w is still 50, so 26 shows that the accepted expression goes on driving the solid after each
    // refusal.
    EXPECT_EQ(z_top(), 26.0) << b.expression;
    EXPECT_EQ(client_->get(depth, "Expression").as_text(), "w / 2 + 1") << b.expression;
  }
  // The top part lists its own variables; Full adds the features', External keeps the part's own.
  EXPECT_EQ(client_->invoke(top(), "VariablesCount", {false, false}), Value(int64_t{1}));
  // The flags are External, then Full. Full counts w and the extrusion's depth, and External on
  // top of it leaves w alone.
  EXPECT_EQ(client_->invoke(top(), "VariablesCount", {false, true}), Value(int64_t{2}));
  EXPECT_EQ(client_->invoke(top(), "VariablesCount", {true, true}), Value(int64_t{1}));
  // Same variables through API5.
  uint64_t coll = client_->invoke_object(part_, "VariableCollection");
  EXPECT_EQ(client_->invoke(coll, "GetCount"), Value(int64_t{2}));
  uint64_t w5 = client_->invoke_object(coll, "GetByName", {"w"});
  client_->put(w5, "value", 10.0);
  // 10 / 2 + 1 = 6: a put through the API5 handle reaches the same variable and drives the same
  // expression.
  EXPECT_EQ(z_top(), 6.0);
  // A value set directly drops the expression.
  client_->put(depth, "Value", 12.0);
  EXPECT_EQ(client_->get(depth, "Expression").as_text(), "");
  client_->put(w5, "value", 90.0);
  // Had the expression survived, w = 90 would have given 46.
  EXPECT_EQ(z_top(), 12.0);
}

TEST_F(InspectTest, ARefusedValueLeavesTheParameterAndABrokenExpressionBlocksNothingElse) {
  block();
  uint64_t depth = variables(features()[2])[0];
  const std::string depth_name = client_->get(depth, "Name").as_text();
  uint64_t ratio = client_->invoke_object(top(), "AddVariable", {"ratio", 1.0, ""});
  client_->put(ratio, "Expression", "100 / " + depth_name);
  // 100 / 20 = 5, which replaces the 1.0 the variable was added with.
  EXPECT_EQ(client_->get(ratio, "Value").to_double(), 5.0);
  EXPECT_NE(refused_put(depth, "Value", 0.0), "") << "the ratio would divide by zero";
  EXPECT_EQ(client_->get(depth, "Value").to_double(), 20.0);
  EXPECT_EQ(z_top(), 20.0);

  // An expression naming the variable of a deleted plane keeps its last value and blocks nothing else.
  uint64_t plane = offset_plane(base(o3d::planeXOY), 7.0);
  ASSERT_NE(plane, 0u);
  std::vector<uint64_t> fs = features();
  // The plane is the newest feature and therefore last in the list, which had to be read again
  // after it was added.
  uint64_t offset = variables(fs.back())[0];
  EXPECT_EQ(client_->get(offset, "Value").to_double(), 7.0);
  uint64_t lifted = client_->invoke_object(top(), "AddVariable", {"lifted", 0.0, ""});
  client_->put(lifted, "Expression", client_->get(offset, "Name").as_text() + " + 1");
  ASSERT_EQ(client_->invoke(fs.back(), "Delete"), Value(true));
  // This put must go through although lifted names a variable that is gone; lifted stays at 7 + 1
  // = 8.
  client_->put(depth, "Value", 30.0);
  EXPECT_EQ(z_top(), 30.0);
  EXPECT_EQ(client_->get(lifted, "Value").to_double(), 8.0);
  EXPECT_NE(refused_put(depth, "Expression", "lifted * 2"), "") << "a new expression may not name a broken one";
}

TEST_F(InspectTest, AnEditOfTheDefinitionWinsOverTheExpression) {
  block();
  uint64_t depth = variables(features()[2])[0];
  uint64_t w = client_->invoke_object(top(), "AddVariable", {"w", 5.0, ""});
  client_->put(depth, "Expression", "w * 2");
  // 5 * 2 = 10.
  EXPECT_EQ(z_top(), 10.0);
  uint64_t def = client_->invoke_object(item(o3d::baseExtrusion, 0), "GetDefinition");
  client_->invoke(def, "SetSideParam", {true, etBlind, 33.0, 0.0, false});
  client_->invoke(item(o3d::baseExtrusion, 0), "Update");
  client_->invoke(part_, "RebuildModel");
  EXPECT_EQ(z_top(), 33.0);
  EXPECT_EQ(client_->get(depth, "Expression").as_text(), "") << "the edit ended the expression";
  client_->put(w, "Value", 7.0);
  // With the old expression still in force the height would be 7 * 2 = 14, the value it takes
  // below once the expression is put again.
  EXPECT_EQ(z_top(), 33.0) << "a later change of the variable does not undo the edit";
  client_->put(depth, "Expression", "w * 2");
  EXPECT_EQ(z_top(), 14.0) << "a new expression drives it again";
}

TEST_F(InspectTest, AddVariableRefusesNamesItCannotKeep) {
  block();
  ASSERT_NE(client_->invoke_object(top(), "AddVariable", {"w", 1.0, ""}), 0u);
  // Refused are an empty name, one already taken, a leading digit, a space, and the v..._n form
  // that feature parameters use for their own names. The refusal is a null object, not a failed
  // call.
  for (const char* bad : {"", "w", "1x", "a b", "v2_1", "v99_3"}) {
    EXPECT_EQ(client_->invoke_object(top(), "AddVariable", {bad, 1.0, ""}), 0u) << "'" << bad << "'";
  }
  EXPECT_NE(client_->invoke_object(top(), "AddVariable", {"ширина_2", 1.0, ""}), 0u) << "Cyrillic names are names";
}

TEST_F(InspectTest, VariablesSurviveSaveAndOpen) {
  block();
  uint64_t w = client_->invoke_object(top(), "AddVariable", {"h", 8.0, "высота"});
  uint64_t depth = variables(features()[2])[0];
  client_->put(depth, "Expression", "h*3");
  client_->put(depth, "Note", "глубина");
  EXPECT_EQ(z_top(), 24.0);
  (void)w;
  std::string path = work_dir_ + "/переменные.m3d";
  ASSERT_EQ(client_->invoke(doc7_, "SaveAs", {path}), Value(true));
  // The part is closed before it is opened again, so what is checked afterwards has to come from
  // the saved document.
  ASSERT_EQ(client_->invoke(doc7_, "Close", {0}), Value(true));
  // A new part at once: it must not inherit the closed part's variables.
  doc7_ = client_->invoke_object(docs_, "Add", {4, true});
  EXPECT_TRUE(variables(top()).empty());
  client_->invoke(doc7_, "Close", {0});

  doc7_ = client_->invoke_object(docs_, "Open", {path, true, false});
  ASSERT_NE(doc7_, 0u);
  // The old handles belong to the closed document, so the part, its variable and the depth are all
  // looked up again.
  part_ = client_->invoke_object(client_->invoke_object(app5_, "ActiveDocument3D"), "GetPart", {-1});
  std::vector<uint64_t> own = variables(top());
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(client_->get(own[0], "Name").as_text(), "h");
  EXPECT_EQ(client_->get(own[0], "Note").as_text(), "высота");
  uint64_t reopened_depth = variables(features()[2])[0];
  EXPECT_EQ(client_->get(reopened_depth, "Expression").as_text(), "h*3");
  EXPECT_EQ(client_->get(reopened_depth, "Note").as_text(), "глубина");
  client_->put(own[0], "Value", 2.0);
  EXPECT_EQ(z_top(), 6.0) << "the reopened expression still drives the depth";
}

TEST_F(InspectTest, TreeShowsSuppressionAndBuildState) {
  block();
  uint64_t s = sketch(base(o3d::planeXOY), [&](uint64_t doc2d) { client_->invoke(doc2d, "ksCircle", {50.0, 30.0, 10.0, 1}); });
  uint64_t cut = 0;
  ASSERT_TRUE(extrude(o3d::cutExtrusion, s, {dtReverse, {}, Side{5}}, &cut));
  // The cut is a disc of radius 10 and depth 5, about 1570.80 mm³, which leaves about 118429.20.
  const double full = 120000.0, holed = full - kPi * 100 * 5;
  EXPECT_NEAR(volume(), holed, 1e-6 * full);
  std::vector<uint64_t> fs = features();
  // Origin, sketch, extrusion, sketch, cut: index 2 is the block and index 4 the cut in the steps
  // below.
  ASSERT_EQ(fs.size(), 5u);
  for (uint64_t f : fs) {
    EXPECT_EQ(client_->get(f, "Valid"), Value(true));
    EXPECT_EQ(client_->get(f, "ObjectError").as_text(), "");
    EXPECT_EQ(client_->get(f, "Excluded"), Value(false));
  }
  client_->put(fs[4], "Excluded", true);
  EXPECT_NEAR(volume(), full, 1e-6 * full) << "a suppressed cut cuts nothing";
  EXPECT_EQ(client_->get(fs[4], "Valid"), Value(true)) << "suppressed is not failed";
  client_->put(fs[4], "Excluded", false);
  EXPECT_NEAR(volume(), holed, 1e-6 * full);

  // A depth the host cannot build: the extrusion fails, its dependants cut nothing, the tree says so.
  client_->put(variables(fs[2])[0], "Value", 0.0);
  EXPECT_EQ(client_->get(fs[2], "Valid"), Value(false));
  EXPECT_NE(client_->get(fs[2], "ObjectError").as_text(), "");
  client_->put(variables(fs[2])[0], "Value", 20.0);
  EXPECT_EQ(client_->get(fs[2], "Valid"), Value(true));
  // Restoring the depth must bring back the dependent cut too, not just the block.
  EXPECT_NEAR(volume(), holed, 1e-6 * full);
}

}  // namespace
}  // namespace hostsim_test
