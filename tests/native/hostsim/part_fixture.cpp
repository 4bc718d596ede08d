// SPDX-License-Identifier: MIT
#include "part_fixture.h"

namespace hostsim_test {

// Starts a host, opens a new part document and keeps the object ids that the helpers below call
// through client_. doc5_ and part_ come from whichever document is active, so they are asked for
// after "Add". Modelling helpers share one path: new_entity gives an entity and its definition,
// the inputs go into the definition, and "Create" builds or refuses it. Readers such as count,
// names, box and volume ask part_ anew on each call, so a test that reopens a document must
// replace part_ first.
void PartTest::SetUp() {
  HostTest::SetUp();
  start_host();
  app5_ = client_->root(kApi5);
  app7_ = client_->root(kApi7);
  docs_ = client_->get_object(app7_, "Documents");
  error_ = client_->get_object(app7_, "KompasError");
  doc7_ = client_->invoke_object(docs_, "Add", {4, true});
  doc5_ = client_->invoke_object(app5_, "ActiveDocument3D");
  part_ = client_->invoke_object(doc5_, "GetPart", {-1});
  // A fatal failure here makes GoogleTest skip the test body, so tests can rely on part_ being
  // set.
  ASSERT_NE(part_, 0u);
}

// Codes without a default entity, such as o3d::sketch, give 0 and not a failure.
uint64_t PartTest::base(int code) { return client_->invoke_object(part_, "GetDefaultEntity", {code}); }

PartTest::NewEntity PartTest::new_entity(int code) {
  NewEntity e;
  e.entity = client_->invoke_object(part_, "NewEntity", {code});
  // For a type the host refuses, both ids stay 0; the definition is not asked of a null entity.
  if (e.entity) e.definition = client_->invoke_object(e.entity, "GetDefinition");
  return e;
}

int64_t PartTest::count(int code) {
  uint64_t coll = client_->invoke_object(part_, "EntityCollection", {code});
  return client_->invoke(coll, "GetCount").as_int();
}

std::vector<std::string> PartTest::names(int code) {
  uint64_t coll = client_->invoke_object(part_, "EntityCollection", {code});
  int64_t n = client_->invoke(coll, "GetCount").as_int();
  std::vector<std::string> out;
  for (int64_t i = 0; i < n; ++i) out.push_back(client_->get(client_->invoke_object(coll, "GetByIndex", {i}), "name").as_text());
  return out;
}

// Indices start at 0, and one outside the collection gives 0.
uint64_t PartTest::item(int code, int64_t index) {
  uint64_t coll = client_->invoke_object(part_, "EntityCollection", {code});
  return client_->invoke_object(coll, "GetByIndex", {index});
}

uint64_t PartTest::offset_plane(uint64_t base_entity, double offset, bool direction, const std::string& name) {
  NewEntity e = new_entity(o3d::planeOffset);
  client_->invoke(e.definition, "SetPlane", {obj(base_entity)});
  client_->put(e.definition, "offset", offset);
  client_->put(e.definition, "direction", direction);
  // The name is put before "Create"; an empty one is not sent, which leaves the host to number the
  // plane itself.
  if (!name.empty()) client_->put(e.entity, "name", name);
  return client_->invoke(e.entity, "Create").truthy() ? e.entity : 0;
}

uint64_t PartTest::sketch(uint64_t plane, const std::function<void(uint64_t doc2d)>& draw) {
  NewEntity e = new_entity(o3d::sketch);
  client_->invoke(e.definition, "SetPlane", {obj(plane)});
  // Editing starts only on a created sketch, so on refusal `draw` is never called.
  if (!client_->invoke(e.entity, "Create").truthy()) return 0;
  uint64_t doc2d = client_->invoke_object(e.definition, "BeginEdit");
  draw(doc2d);
  client_->invoke(e.definition, "EndEdit");
  return e.entity;
}

void PartTest::rect(uint64_t doc2d, double x, double y, double w, double h, int style) {
  double xs[] = {x, x + w, x + w, x}, ys[] = {y, y, y + h, y + h};
  // The modulo joins the last corner to the first and closes the contour: for x = y = 0, w = 50, h
  // = 20 the fourth segment runs from (0, 20) back to (0, 0).
  for (int i = 0; i < 4; ++i) client_->invoke(doc2d, "ksLineSeg", {xs[i], ys[i], xs[(i + 1) % 4], ys[(i + 1) % 4], style});
}

uint64_t PartTest::rect_sketch(double x, double y, double w, double h, int plane_code) {
  return sketch(base(plane_code), [&](uint64_t d) { rect(d, x, y, w, h); });
}

bool PartTest::extrude(int code, uint64_t sketch_entity, const ExtrusionSpec& spec, uint64_t* made) {
  NewEntity e = new_entity(code);
  if (code == o3d::cutExtrusion) client_->put(e.definition, "cut", true);
  client_->put(e.definition, "directionType", spec.direction);
  client_->invoke(e.definition, "SetSketch", {obj(sketch_entity)});
  // The leading flag picks the side, true for side 1 and false for side 2. The end type goes
  // before the depth here, while the constructor of Side takes the depth first. A side left unset
  // is not sent at all.
  if (spec.side1) client_->invoke(e.definition, "SetSideParam", {true, spec.side1->end_type, spec.side1->depth, spec.side1->draft, spec.side1->outward});
  if (spec.side2) client_->invoke(e.definition, "SetSideParam", {false, spec.side2->end_type, spec.side2->depth, spec.side2->draft, spec.side2->outward});
  if (spec.thin) client_->invoke(e.definition, "SetThinParam", {true, spec.thin->type, spec.thin->normal, spec.thin->reverse});
  // Stored before "Create", so the caller gets the entity even when the extrusion is refused.
  if (made) *made = e.entity;
  bool ok = client_->invoke(e.entity, "Create").truthy();
  if (ok) client_->invoke(part_, "RebuildModel");
  return ok;
}

bool PartTest::revolve(int code, uint64_t sketch_entity, int direction, double angle1, double angle2) {
  NewEntity e = new_entity(code);
  client_->put(e.definition, "directionType", direction);
  client_->put(e.definition, "toroidShapeType", false);
  client_->invoke(e.definition, "SetSketch", {obj(sketch_entity)});
  // Zero counts as a set angle; only a negative one leaves its side unsent.
  if (angle1 >= 0) client_->invoke(e.definition, "SetSideParam", {true, angle1});
  if (angle2 >= 0) client_->invoke(e.definition, "SetSideParam", {false, angle2});
  return client_->invoke(e.entity, "Create").truthy();
}

// Tests call this between attempts so that an old error is not taken for a new one. The code and
// description must be read before "Clear" wipes them; the API5 result is read by a call of its
// own.
PartTest::Errors PartTest::take_errors() {
  Errors e;
  e.api7 = client_->get(error_, "Code").as_int();
  e.description = client_->get(error_, "Description").as_text();
  client_->invoke(error_, "Clear");
  e.api5 = client_->invoke(app5_, "ksReturnResult").as_int();
  return e;
}

// A running total, so tests compare two readings and not the number itself.
int64_t PartTest::feature_builds() { return client_->control({{"action", "stat"}, {"name", "feature_builds"}}).as_int(); }

// Seven numbers: a leading flag, then the minimum x, y, z and the maximum x, y, z. A plate 100 x
// 100 x 10 centred on the origin has -50, -50, 0, 50, 50, 10 after the flag.
std::vector<double> PartTest::box() {
  Value v = client_->invoke(part_, "GetGabarit", {true, true});
  std::vector<double> out;
  for (const auto& x : v.as_array()) out.push_back(x.to_double());
  return out;
}

double PartTest::volume() {
  uint64_t m = client_->invoke_object(part_, "CalcMassInertiaProperties", {17});
  return client_->get(m, "v").to_double();
}

}  // namespace hostsim_test
