// SPDX-License-Identifier: MIT
// Cosmetic threads: metadata on a cylindrical face that leaves the body as it was, read back through
// the definition, editable in place, in the model tree and the saved file; refused on faces that are
// no cylinders and with parameters out of range; and holding on to the face it stands on.
#include <cmath>

#include "part_fixture.h"

namespace hostsim_test {
namespace {

constexpr int o3d_thread = 58;
constexpr int kBadFace = 50, kObjectNotFound = 5, kBadNumber = 28;

class ThreadTest : public PartTest {
 protected:
  // A shaft of diameter 20 and length 30 standing on XOY, with a 8 mm hole through its axis.
  void SetUp() override {
    PartTest::SetUp();
    uint64_t s = sketch(base(o3d::planeXOY), [&](uint64_t d) { client_->invoke(d, "ksCircle", {0.0, 0.0, 10.0, 1}); });
    ASSERT_TRUE(extrude(o3d::baseExtrusion, s, {dtNormal, Side{30}}, &shaft_));
    uint64_t h = sketch(base(o3d::planeXOY), [&](uint64_t d) { client_->invoke(d, "ksCircle", {0.0, 0.0, 4.0, 1}); });
    ASSERT_TRUE(extrude(o3d::cutExtrusion, h, {dtReverse, std::nullopt, Side{0, etThroughAll}}, &hole_));
  }

  // The face entity of the first face whose definition answers `test` true (0 when none does).
  uint64_t face_where(const std::function<bool(uint64_t def)>& test) {
    for (int64_t i = 0; i < count(o3d::face); ++i) {
      uint64_t f = item(o3d::face, i);
      if (test(client_->invoke_object(f, "GetDefinition"))) return f;
    }
    return 0;
  }
  uint64_t cylinder_of_radius(double r) {
    return face_where([&](uint64_t d) {
      ValueArray c = client_->invoke(d, "GetCylinderParam").as_array();
      return c.at(0).truthy() && std::fabs(c.at(2).to_double() - r) < 1e-9;
    });
  }
  uint64_t planar_face() {
    return face_where([&](uint64_t d) { return client_->invoke(d, "IsPlanar").truthy(); });
  }

  struct ThreadSpec {
    std::optional<bool> all_length;
    std::optional<double> pitch, length;
  };
  // A new thread on `face` with the parameters given; the answer of Create(), the entity in `*made`.
  bool thread(uint64_t face, const ThreadSpec& spec, uint64_t* made = nullptr) {
    NewEntity e = new_entity(o3d_thread);
    if (spec.all_length) client_->put(e.definition, "allLength", *spec.all_length);
    client_->put(e.definition, "autoDefinDr", true);
    if (spec.pitch) client_->put(e.definition, "p", *spec.pitch);
    if (spec.length) client_->put(e.definition, "length", *spec.length);
    if (face != 0) client_->invoke(e.definition, "SetBaseObject", {obj(face)});
    bool ok = client_->invoke(e.entity, "Create").truthy();
    if (made) *made = e.entity;
    return ok;
  }
  uint64_t definition(uint64_t entity) { return client_->invoke_object(entity, "GetDefinition"); }

  uint64_t shaft_ = 0, hole_ = 0;
};

TEST_F(ThreadTest, ThreadsStandOnTheirFacesWithTheirMetadataAndLeaveTheBodyAlone) {
  const double volume_before = volume();
  const std::vector<double> box_before = box();
  struct Case {
    const char* what;
    double radius;
    ThreadSpec spec;
    double dr;
    bool all_length;
    double length;
  } cases[] = {
      {"outer M20 over the whole shaft", 10.0, {true, 2.5, std::nullopt}, 20.0, true, 0.0},
      {"inner M8 over 12 mm of the hole", 4.0, {false, 1.25, 12.0}, 8.0, false, 12.0},
  };
  std::vector<std::string> made_names;
  for (const auto& c : cases) {
    uint64_t face = cylinder_of_radius(c.radius);
    ASSERT_NE(face, 0u) << c.what;
    uint64_t made = 0;
    ASSERT_TRUE(thread(face, c.spec, &made)) << c.what;
    uint64_t d = definition(made);
    EXPECT_NEAR(client_->get(d, "dr").to_double(), c.dr, 1e-9) << c.what;
    EXPECT_EQ(client_->get(d, "p"), Value(*c.spec.pitch)) << c.what;
    EXPECT_EQ(client_->get(d, "allLength"), Value(c.all_length)) << c.what;
    EXPECT_EQ(client_->get(d, "length").to_double(), c.length) << c.what;
    EXPECT_EQ(client_->get(client_->invoke_object(d, "GetBaseObject"), "name"), client_->get(face, "name")) << c.what;
    made_names.push_back(client_->get(made, "name").as_text());
    EXPECT_NEAR(volume(), volume_before, 1e-9) << c.what << ": a cosmetic thread changes no geometry";
    EXPECT_EQ(box(), box_before) << c.what;
  }
  EXPECT_EQ(made_names, (std::vector<std::string>{"Условное изображение резьбы:1", "Условное изображение резьбы:2"}));
  EXPECT_EQ(names(o3d_thread), made_names);
  uint64_t top = client_->get_object(doc7_, "TopPart");
  Value tree = client_->invoke(top, "SubFeatures", {0, true, false});
  EXPECT_EQ(client_->get(id_of(tree.as_array().back()), "Name"), Value(made_names.back())) << "the model tree shows it";
}

TEST_F(ThreadTest, RefusedThreadsSayWhy) {
  uint64_t hole_face = cylinder_of_radius(4.0);
  struct Case {
    const char* what;
    uint64_t face;
    ThreadSpec spec;
    int error;
  } cases[] = {
      {"a planar face", planar_face(), {true, 1.5, std::nullopt}, kBadFace},
      {"no face", 0, {true, 1.5, std::nullopt}, kObjectNotFound},
      {"no pitch", hole_face, {true, std::nullopt, std::nullopt}, kBadNumber},
      {"a negative pitch", hole_face, {true, -1.0, std::nullopt}, kBadNumber},
      {"a part length never set", hole_face, {false, 1.25, std::nullopt}, kBadNumber},
      {"a zero part length", hole_face, {false, 1.25, 0.0}, kBadNumber},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.face != 0 || std::string(c.what) == "no face") << c.what;
    take_errors();
    EXPECT_FALSE(thread(c.face, c.spec)) << c.what;
    EXPECT_EQ(take_errors().api7, c.error) << c.what;
  }
  EXPECT_EQ(count(o3d_thread), 0);
  NewEntity e = new_entity(o3d_thread);
  EXPECT_EQ(client_->invoke(e.definition, "SetBaseObject", {obj(shaft_)}), Value(false)) << "a feature is no face";
  EXPECT_EQ(take_errors().api7, kBadFace);
}

TEST_F(ThreadTest, ThreadsAreEditedInPlaceFollowTheHistoryAndReopen) {
  uint64_t made = 0;
  ASSERT_TRUE(thread(cylinder_of_radius(10.0), {true, 2.5, std::nullopt}, &made));
  uint64_t d = definition(made);
  client_->put(d, "p", 1.5);
  EXPECT_EQ(client_->invoke(made, "Update"), Value(true));
  EXPECT_EQ(client_->get(definition(made), "p"), Value(1.5));
  client_->put(d, "p", 0.0);
  EXPECT_EQ(client_->invoke(made, "Update"), Value(false)) << "an edit out of range is refused on rebuild";
  EXPECT_EQ(take_errors().api7, kBadNumber);
  client_->put(d, "p", 2.0);
  EXPECT_EQ(client_->invoke(made, "Update"), Value(true));

  EXPECT_EQ(client_->invoke(doc5_, "DeleteObject", {obj(shaft_)}), Value(false)) << "the shaft made the thread's face";
  take_errors();

  // A thread in the hole follows the history: with the hole suppressed its face is gone and it cannot be
  // built; back again, it stands as before.
  uint64_t inner = 0;
  ASSERT_TRUE(thread(cylinder_of_radius(4.0), {true, 1.25, std::nullopt}, &inner));
  client_->put(hole_, "excluded", true);
  EXPECT_EQ(client_->invoke(inner, "Update"), Value(false));
  EXPECT_EQ(take_errors().api7, kBadFace);
  client_->put(hole_, "excluded", false);
  EXPECT_EQ(client_->invoke(inner, "Update"), Value(true));
  EXPECT_NEAR(client_->get(definition(inner), "dr").to_double(), 8.0, 1e-9);
  ASSERT_EQ(client_->invoke(doc5_, "DeleteObject", {obj(inner)}), Value(true));

  std::string path = work_dir_ + "/вал.m3d";
  ASSERT_EQ(client_->invoke(doc7_, "SaveAs", {path}), Value(true));
  ASSERT_EQ(client_->invoke(doc7_, "Close", {0}), Value(true));
  ASSERT_NE(client_->invoke_object(docs_, "Open", {path, true, false}), 0u);
  part_ = client_->invoke_object(client_->invoke_object(app5_, "ActiveDocument3D"), "GetPart", {-1});
  ASSERT_EQ(count(o3d_thread), 1);
  uint64_t reopened = definition(item(o3d_thread, 0));
  EXPECT_EQ(client_->get(reopened, "p"), Value(2.0));
  EXPECT_NEAR(client_->get(reopened, "dr").to_double(), 20.0, 1e-9);
  EXPECT_EQ(client_->get(reopened, "allLength"), Value(true));
}

}  // namespace
}  // namespace hostsim_test
