// SPDX-License-Identifier: MIT
// The part's history through API5 and API7: base planes and axes, construction planes and axes with
// their refusals, entity collections in creation order, the model tree and deletion, saving and
// reopening the history, the empty part's measures, and regeneration that does not replay history.
#include "part_fixture.h"

namespace hostsim_test {
namespace {

using PartHistoryTest = PartTest;

// Checks the host's feature history by building construction geometry one way and reading it back
// another: through type collections, definitions, the API7 tree or a reopened file. Each test runs
// on its own fixture with a new part, so counts and default name numbers start afresh. Within a
// test the steps build on each other, and later expectations rely on what was created, refused or
// deleted before. Refusals are read with take_errors, which also clears them for the next check.
TEST_F(PartHistoryTest, BasePlanesAndAxesAreTheOriginsOwn) {
  struct Case {
    int code;
    const char* name;
  } cases[] = {{o3d::planeXOY, "Плоскость XY"}, {o3d::planeXOZ, "Плоскость ZX"}, {o3d::planeYOZ, "Плоскость ZY"},
               {o3d::axisOX, "Ось X"},         {o3d::axisOY, "Ось Y"},         {o3d::axisOZ, "Ось Z"}};
  for (const auto& c : cases) {
    uint64_t e = base(c.code);
    ASSERT_NE(e, 0u) << c.code;
    EXPECT_EQ(base(c.code), e) << "the same object each time";
    EXPECT_EQ(client_->get(e, "name"), Value(c.name));
    EXPECT_EQ(client_->invoke(e, "IsCreated"), Value(true));
    // A base code also works as a collection code, and its collection holds just that one entity.
    EXPECT_EQ(names(c.code), std::vector<std::string>{c.name});
  }
  // Zero is no type at all here, and the other two are features that have to be created, so none
  // has a default entity.
  for (int not_default : {0, o3d::sketch, o3d::planeOffset}) EXPECT_EQ(base(not_default), 0u) << not_default;
}

// Creates two offset planes, an angled plane and three axes, then checks that each type's
// collection holds only its own entities and that the definitions return the very objects they
// were given.
TEST_F(PartHistoryTest, ConstructionFeaturesAreListedByTypeInCreationOrder) {
  uint64_t xoy = base(o3d::planeXOY), xoz = base(o3d::planeXOZ), yoz = base(o3d::planeYOZ);
  uint64_t p1 = offset_plane(xoy, 10.0, true, "Верх");
  // Stands on p1 and gets no name, which sets up both the default name check and the read-back of
  // its base plane below.
  uint64_t p2 = offset_plane(p1, 5.0, false);
  ASSERT_NE(p2, 0u);
  NewEntity angled = new_entity(o3d::planeAngle);
  EXPECT_EQ(client_->invoke(angled.definition, "SetPlane", {obj(xoy)}), Value(true));
  // OX lies in XOY, so the plane can turn about it; an axis across the plane is refused, as the
  // next test shows.
  EXPECT_EQ(client_->invoke(angled.definition, "SetAxis", {obj(base(o3d::axisOX))}), Value(true));
  client_->put(angled.definition, "angle", 30.0);
  EXPECT_EQ(client_->invoke(angled.entity, "Create"), Value(true));
  // The three base-axis rows: each pair of base planes meets in one axis.
  struct Pair {
    uint64_t a, b;
  } pairs[] = {{xoy, xoz}, {xoy, yoz}, {xoz, yoz}};
  for (const auto& p : pairs) {
    NewEntity axis = new_entity(o3d::axis2Planes);
    // For this type "SetPlane" takes the position of the plane, 1 or 2, before the plane itself;
    // the offset and angled planes take the plane alone.
    EXPECT_EQ(client_->invoke(axis.definition, "SetPlane", {1, obj(p.a)}), Value(true));
    EXPECT_EQ(client_->invoke(axis.definition, "SetPlane", {2, obj(p.b)}), Value(true));
    // Set before "Create" and read after it, to show that building the axis does not reset the
    // flag.
    client_->put(axis.entity, "hidden", true);
    EXPECT_EQ(client_->invoke(axis.entity, "Create"), Value(true));
    EXPECT_EQ(client_->get(axis.entity, "hidden"), Value(true));
    EXPECT_EQ(client_->invoke_object(axis.definition, "GetPlane", {2}), p.b);
  }

  // The second plane is numbered 1, not 2: the plane with a name of its own uses up no default
  // number.
  EXPECT_EQ(names(o3d::planeOffset), (std::vector<std::string>{"Верх", "Смещенная плоскость:1"}));
  EXPECT_EQ(names(o3d::planeAngle), std::vector<std::string>{"Плоскость под углом:1"});
  EXPECT_EQ(count(o3d::axis2Planes), 3);
  EXPECT_EQ(count(o3d::sketch), 0);
  EXPECT_EQ(item(o3d::planeOffset, 0), p1) << "a created entity is the one its collection lists";
  // With two planes the valid indices are 0 and 1, so 2 and -1 fall just outside either end and
  // give no object.
  EXPECT_EQ(item(o3d::planeOffset, 2), 0u);
  EXPECT_EQ(item(o3d::planeOffset, -1), 0u);
  // The definitions read back.
  uint64_t def2 = client_->invoke_object(p2, "GetDefinition");
  EXPECT_EQ(client_->invoke_object(def2, "GetPlane"), p1);
  EXPECT_EQ(client_->get(def2, "offset"), Value(5.0));
  EXPECT_EQ(client_->get(def2, "direction"), Value(false));
  EXPECT_EQ(client_->invoke_object(angled.definition, "GetAxis"), base(o3d::axisOX));
}

// Runs refused constructions first, then mends one. Code 5 goes with an input that was never
// given, code 4 with inputs that are given but do not fit together.
TEST_F(PartHistoryTest, RefusedConstructionLeavesItsErrorAndCanBeMendedAndCreated) {
  uint64_t xoy = base(o3d::planeXOY);
  struct Case {
    const char* what;
    int code;
    std::vector<std::pair<const char*, ValueArray>> calls;  // definition calls before Create()
    int64_t error;
  } cases[] = {
      {"offset plane without a base", o3d::planeOffset, {}, 5},
      {"angled plane about an axis across it", o3d::planeAngle,
       {{"SetPlane", {obj(xoy)}}, {"SetAxis", {obj(base(o3d::axisOZ))}}}, 4},
      {"axis of two parallel planes", o3d::axis2Planes, {{"SetPlane", {1, obj(xoy)}}, {"SetPlane", {2, obj(xoy)}}}, 4},
      {"axis of a face that was never given", o3d::axisConeFace, {}, 5},
  };
  for (const auto& c : cases) {
    NewEntity e = new_entity(c.code);
    // The setters' answers are left unchecked, because the refusal under test is the one from
    // "Create".
    for (const auto& [member, args] : c.calls) client_->invoke(e.definition, member, args);
    EXPECT_EQ(client_->invoke(e.entity, "Create"), Value(false)) << c.what;
    // Reading also clears the error, so a case cannot pass on the code left by the one before it.
    Errors err = take_errors();
    EXPECT_EQ(err.api7, c.error) << c.what;
    EXPECT_EQ(err.api5, c.error) << c.what;
    EXPECT_EQ(client_->invoke(e.entity, "IsCreated"), Value(false)) << c.what;
  }
  // Counts cannot be negative, so a zero sum means that no refused entity entered any of the three
  // collections.
  EXPECT_EQ(count(o3d::planeOffset) + count(o3d::planeAngle) + count(o3d::axis2Planes), 0);

  // A refused entity is mended and created again; definition setters refuse what does not fit.
  NewEntity e = new_entity(o3d::planeOffset);
  EXPECT_EQ(client_->invoke(e.entity, "Create"), Value(false));
  EXPECT_EQ(client_->invoke(e.definition, "SetPlane", {obj(base(o3d::axisOX))}), Value(false));
  // The plane is offered itself as a base. It is refused because it is not created yet, which also
  // keeps a feature from standing on itself.
  EXPECT_EQ(client_->invoke(e.definition, "SetPlane", {obj(e.entity)}), Value(false)) << "a plane not yet created";
  EXPECT_EQ(client_->invoke(e.definition, "SetPlane", {obj(xoy)}), Value(true));
  EXPECT_EQ(client_->invoke(e.entity, "Create"), Value(true));
  EXPECT_EQ(client_->invoke(e.entity, "IsCreated"), Value(true));
  // Still number 1, although an offset plane was refused in the table and this one was refused
  // once: failed attempts use up no number.
  EXPECT_EQ(names(o3d::planeOffset), std::vector<std::string>{"Смещенная плоскость:1"});
  // Types the host does not build give no entity.
  EXPECT_TRUE(client_->invoke(part_, "NewEntity", {o3d::planeXOY}).is_empty());
  EXPECT_EQ(take_errors().api7, 4);
}

// Builds a plane on a plane and deletes from both APIs: "Delete" on a tree feature and
// "DeleteObject" on the 3D document. The lower plane can go only after the upper one.
TEST_F(PartHistoryTest, ModelTreeListsTheHistoryAndDeletesOnlyWhatNothingUses) {
  uint64_t doc7 = doc7_;
  uint64_t top = client_->get_object(doc7, "TopPart");
  uint64_t lower = offset_plane(base(o3d::planeXOY), 10.0, true, "Нижняя");
  uint64_t upper = offset_plane(lower, 10.0, true, "Верхняя");
  ASSERT_NE(upper, 0u);
  // Asks for the features anew on each call, so it shows the tree as it stands after a deletion.
  auto tree = [&] {
    std::vector<std::string> out;
    Value subs = client_->invoke(top, "SubFeatures", {0, true, false});
    for (const auto& f : subs.as_array()) out.push_back(client_->get(id_of(f), "Name").as_text());
    return out;
  };
  // Position 0 is the origin, so 1 is the lower plane and 2 the upper one. Positions are looked up
  // at the moment of the call and shift when a feature goes.
  auto sub = [&](size_t i) { return id_of(client_->invoke(top, "SubFeatures", {0, true, false}).as_array().at(i)); };
  EXPECT_EQ(tree(), (std::vector<std::string>{"Начало координат", "Нижняя", "Верхняя"}));

  EXPECT_EQ(client_->invoke(sub(1), "Delete"), Value(false)) << "the upper plane stands on it";
  Errors e = take_errors();
  EXPECT_EQ(e.api7, 4);
  // The description has to name the feature that could not be deleted, so the code alone is not
  // enough.
  EXPECT_NE(e.description.find("Нижняя"), std::string::npos) << e.description;
  EXPECT_EQ(client_->invoke(sub(2), "Delete"), Value(true));
  // Uses request and not get, because the expected outcome is a failed call whose result code is
  // compared. The id was valid until the feature was deleted.
  EXPECT_EQ(client_->request("get", upper, "name").hr(), wire::RPC_E_DISCONNECTED_) << "a deleted feature's entity";
  // The same plane that was refused above can be deleted now that nothing stands on it.
  EXPECT_EQ(client_->invoke(doc5_, "DeleteObject", {obj(lower)}), Value(true));
  EXPECT_EQ(tree(), std::vector<std::string>{"Начало координат"});
  // A base plane stays even when no feature uses it.
  EXPECT_EQ(client_->invoke(doc5_, "DeleteObject", {obj(base(o3d::planeXOY))}), Value(false));
  EXPECT_EQ(client_->invoke(doc5_, "IsDetail"), Value(true));
}

// Saves a chain of two planes and an axis, closes the document and reads everything from the
// reopened file: order, names, links between features, values and the hidden flag.
TEST_F(PartHistoryTest, SavedHistoryReopensEditable) {
  uint64_t lower = offset_plane(base(o3d::planeXOZ), 12.5, false, "Опорная");
  ASSERT_NE(offset_plane(lower, 3.0), 0u);
  NewEntity axis = new_entity(o3d::axis2Planes);
  client_->invoke(axis.definition, "SetPlane", {1, obj(lower)});
  client_->invoke(axis.definition, "SetPlane", {2, obj(base(o3d::planeYOZ))});
  client_->put(axis.entity, "hidden", true);
  ASSERT_EQ(client_->invoke(axis.entity, "Create"), Value(true));
  // The Cyrillic file name also takes a path outside ASCII through saving and opening.
  std::string path = work_dir_ + "/плиты.m3d";
  ASSERT_EQ(client_->invoke(doc7_, "SaveAs", {path}), Value(true));
  ASSERT_EQ(client_->invoke(doc7_, "Close", {0}), Value(true));

  uint64_t opened = client_->invoke_object(docs_, "Open", {path, true, false});
  ASSERT_NE(opened, 0u);
  // The old part belonged to the closed document, so part_ must be replaced before names, item or
  // offset_plane are used again. doc5_ and doc7_ are not replaced, which is why the check at the
  // end goes through `opened`.
  part_ = client_->invoke_object(client_->invoke_object(app5_, "ActiveDocument3D"), "GetPart", {-1});
  EXPECT_EQ(names(o3d::planeOffset), (std::vector<std::string>{"Опорная", "Смещенная плоскость:1"}));
  uint64_t def = client_->invoke_object(item(o3d::planeOffset, 1), "GetDefinition");
  // Compared by name, since ids taken before "Close" belong to the closed document.
  EXPECT_EQ(client_->get(client_->invoke_object(def, "GetPlane"), "name"), Value("Опорная"));
  EXPECT_EQ(client_->get(def, "offset"), Value(3.0));
  uint64_t reopened_axis = item(o3d::axis2Planes, 0);
  EXPECT_EQ(client_->get(reopened_axis, "hidden"), Value(true));
  EXPECT_EQ(client_->get(client_->invoke_object(client_->invoke_object(reopened_axis, "GetDefinition"), "GetPlane", {2}),
                         "name"),
            Value("Плоскость ZY"));
  // Still editable, and default names go on from where they were.
  client_->put(def, "offset", 4.0);
  // The new offset is put into the definition first; "Update" then applies it to the feature that
  // already exists.
  EXPECT_EQ(client_->invoke(item(o3d::planeOffset, 1), "Update"), Value(true));
  ASSERT_NE(offset_plane(base(o3d::planeXOY), 1.0), 0u);
  // The file brought back a plane with default number 1, so the next unnamed plane must get 2 and
  // not a second 1.
  EXPECT_EQ(names(o3d::planeOffset).back(), "Смещенная плоскость:2");
  EXPECT_EQ(client_->get(opened, "Changed"), Value(true));
}

// Pins down what the measuring calls answer without a body: a box that must not be used, zero
// volume and no faces or edges.
TEST_F(PartHistoryTest, EmptyPartHasNoBodyToMeasure) {
  std::vector<double> b = box();
  ASSERT_EQ(b.size(), 7u);
  // The leading flag is 1 even for an empty part, so it cannot be used to tell whether there is a
  // body.
  EXPECT_EQ(b[0], 1.0);
  EXPECT_GE(b[1], 1e9) << "the box of an empty part is no usable box";
  // Minimum x lies above maximum x: the box is inside out, which marks it as empty.
  EXPECT_GT(b[1], b[4]);
  EXPECT_EQ(volume(), 0.0);
  EXPECT_EQ(count(o3d::face), 0);
  EXPECT_EQ(count(o3d::edge), 0);
  // Without bodies the property is an empty value, so a caller has to check for that before
  // reading it as an array.
  EXPECT_TRUE(client_->get(client_->get_object(doc7_, "TopPart"), "ResultBodies").is_empty());
}

// Measures work by the change in feature_builds. Each step is followed by "RebuildModel", so work
// put off until a rebuild is counted too.
TEST_F(PartHistoryTest, AddingAFeatureBuildsOnlyThatFeatureAndAChangeRebuildsFromIt) {
  // A chain of planes, each offset from the one before.
  std::vector<uint64_t> chain{base(o3d::planeXOY)};
  std::vector<int64_t> cost;
  for (int i = 0; i < 12; ++i) {
    int64_t before = feature_builds();
    chain.push_back(offset_plane(chain.back(), 1.0));
    client_->invoke(part_, "RebuildModel");
    cost.push_back(feature_builds() - before);
  }
  // Replaying the history would cost 1, 2, 3 and so on up to 12, or 78 builds in all; building
  // only the new plane costs 12.
  for (size_t i = 0; i < cost.size(); ++i) EXPECT_EQ(cost[i], 1) << "feature " << i + 1;
  // Reading the model when nothing changed builds nothing.
  int64_t before = feature_builds();
  client_->invoke(part_, "RebuildModel");
  box();
  // Neither a rebuild without changes nor measuring the box may build anything. This also keeps
  // `before` valid as the starting point for the last check.
  EXPECT_EQ(feature_builds(), before);
  // A change of the fourth plane rebuilds it and the eight after it, once.
  client_->put(client_->invoke_object(chain[4], "GetDefinition"), "offset", 2.0);
  client_->invoke(part_, "RebuildModel");
  // The second rebuild must add nothing, which shows that the first one left no feature marked as
  // changed.
  client_->invoke(part_, "RebuildModel");
  // chain[0] is the base plane, so chain[4] is the fourth offset plane. Planes 4 to 12 are
  // rebuilt, 12 - 4 + 1 = 9, and the three before the change are left alone.
  EXPECT_EQ(feature_builds() - before, 9);
}

}  // namespace
}  // namespace hostsim_test
