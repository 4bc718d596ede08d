// SPDX-License-Identifier: MIT
// The assembly objects of API5: the part collection (ksPartCollection), the mate collection
// (ksMateConstraintCollection) and one mate (ksMateConstraint), a component's placement
// (ksPlacement), and the members of ksDocument3D and ksPart that an assembly adds.
//
// Inserting appends the new component last whatever slot the caller passes: pNew_Part is 0, which is
// also the index of the first component, so honouring the slot would let an insert land in a
// component that is already there.
#include "api5/assembly.h"

#include <cmath>
#include <filesystem>

#include "api5/api5.h"
#include "api5/entity.h"
#include "core/constants.h"
#include "core/error_codes.h"
#include "app/host.h"
#include "core/model_space.h"
#include "files/assembly_format.h"
#include "dispatch/interface_registry.h"
#include "dispatch/facade_cache.h"

namespace hostsim::api5 {
namespace {

using server::Call;
using server::Value;
using server::ValueArray;

// Lets an automation client list, insert, place and mate the components of an assembly. The
// collection objects hold the document and read its component and mate vectors at the moment of a
// call, while mates and placements are handed out as copies. The functions after the unnamed
// namespace check their input first, put a refusal in the host's error state, and call
// mark_changed only once the model has been altered. Calls made on a component's part know only
// that part's document, so they look up the owning assembly through holder_of.
const InterfaceDef& part_collection_interface();
const InterfaceDef& mate_collection_interface();
const InterfaceDef& mate_interface();
const InterfaceDef& placement_interface();

// Keeps no list of its own: count and items come from the document's component vector, so a
// collection obtained earlier also shows components inserted later.
class PartCollectionObject : public HostObject {
 public:
  explicit PartCollectionObject(DocPtr doc) : doc_(std::move(doc)) {}
  const std::vector<const InterfaceDef*>& interfaces() const override {
    static const std::vector<const InterfaceDef*> list{&part_collection_interface()};
    return list;
  }
  // The shared pointer keeps the document's memory alive after it is closed, so closing has to be
  // asked of the document itself.
  bool disconnected() const override { return doc_->closed(); }
  const DocPtr& doc() const { return doc_; }

 private:
  DocPtr doc_;
};

// Inherits the document and the closed check, and replaces the interface list so that clients see
// the mate members instead of the part members.
class MateCollectionObject : public PartCollectionObject {
 public:
  using PartCollectionObject::PartCollectionObject;
  const std::vector<const InterfaceDef*>& interfaces() const override {
    static const std::vector<const InterfaceDef*> list{&mate_collection_interface()};
    return list;
  }
};

// One mate as the collection gave it: a snapshot of the mate at that index.
class MateObject : public HostObject {
 public:
  explicit MateObject(model::Mate m) : m_(m) {}
  const std::vector<const InterfaceDef*>& interfaces() const override {
    static const std::vector<const InterfaceDef*> list{&mate_interface()};
    return list;
  }
  const model::Mate& mate() const { return m_; }

 private:
  model::Mate m_;
};

// A placement: an origin held by the caller until SetPlacement gives it to a component.
class PlacementObject : public HostObject {
 public:
  // Takes the origin by value. SetOrigin changes just this copy, and a component that already
  // received the placement does not follow until SetPlacement is called again.
  explicit PlacementObject(geometry::Vec3 origin) : origin_(origin) {}
  const std::vector<const InterfaceDef*>& interfaces() const override {
    static const std::vector<const InterfaceDef*> list{&placement_interface()};
    return list;
  }
  geometry::Vec3 origin_;
};

// The assembly document that holds `doc` as a component, and the component; nulls when none does.
struct Holder {
  // Neither pointer owns anything. component points into the assembly's component vector, so
  // inserting a component can leave it dangling; use a Holder within one call and don't keep it.
  model::Document* assembly = nullptr;
  model::Component* component = nullptr;
};

// Searches the host's documents for a component whose document is this very object, comparing
// pointers and not file paths. The first match wins. A top part is nobody's component and gives
// nulls, which callers must test.
Holder holder_of(Call& c, const model::Document* doc) {
  for (const auto& d : c.host().documents()) {
    if (!d->assembly()) continue;
    for (auto& comp : d->assembly()->components())
      if (comp.doc.get() == doc) return {d.get(), &comp};
  }
  return {};
}

// Translates an entity key into the form the mate solver's model stores. The result is meaningful
// only when ok comes back true; otherwise it may be partly filled and must be dropped.
model::MateEntity mate_entity(const EntityObject& e, bool& ok) {
  model::MateEntity m;
  ok = true;
  switch (e.key().kind) {
    case EntityKey::Kind::BasePlane:
      m.kind = model::MateEntity::Kind::BasePlane;
      m.base = e.key().base;
      break;
    case EntityKey::Kind::Face:
      m.kind = model::MateEntity::Kind::Face;
      m.id = e.key().id;
      break;
    case EntityKey::Kind::Feature: {
      auto plane = e.as_plane();
      // A feature can be mated only if it is itself a plane. as_plane gives nothing for other
      // features, and the kind test rejects a plane reference that does not name a feature.
      if (!plane || plane->kind != model::PlaneRef::Kind::Feature) ok = false;
      m.kind = model::MateEntity::Kind::Plane;
      m.id = e.key().id;
      break;
    }
    // Remaining kinds, edges among them, cannot take part in a mate.
    default: ok = false;
  }
  return m;
}

// The call's index argument as a position in `items`, or nullopt outside it.
template <class T>
std::optional<size_t> index_arg(Call& c, const std::vector<T>& items) {
  // The range is tested in signed 64-bit form before the cast, so -1 is rejected instead of
  // turning into a huge position. With three items 0, 1 and 2 pass and 3 gives nullopt; an empty
  // vector accepts nothing.
  const int64_t i = c.int_arg(0);
  if (i < 0 || i >= static_cast<int64_t>(items.size())) return std::nullopt;
  return static_cast<size_t>(i);
}

const InterfaceDef& part_collection_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api5, "ksPartCollection", "Компоненты сборки в порядке вставки.");
    server::InterfaceBuilder<PartCollectionObject> b(d);
    b.method("GetByIndex", {"index"}, "Компонент с номером index (с нуля) или пусто.",
             [](PartCollectionObject& o, Call& c) {
               const auto& comps = o.doc()->assembly()->components();
               auto i = index_arg(c, comps);
               // An index out of range answers with an empty value and records no error here,
               // unlike GetPart.
               return i ? c.ref(part_object(comps[*i].doc)) : Value();
             },
             "ksPart");
    b.method("GetCount", {}, "Число компонентов.", [](PartCollectionObject& o, Call&) {
      return Value(static_cast<int64_t>(o.doc()->assembly()->components().size()));
    });
    return d;
  }();
  return def;
}

const InterfaceDef& mate_collection_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api5, "ksMateConstraintCollection", "Сопряжения сборки в порядке наложения.");
    server::InterfaceBuilder<MateCollectionObject> b(d);
    b.method("GetByIndex", {"index"}, "Сопряжение с номером index (с нуля) или пусто.",
             [](MateCollectionObject& o, Call& c) {
               const auto& mates = o.doc()->assembly()->mates();
               auto i = index_arg(c, mates);
               // Copies the mate out of the vector, so the object handed to the client stays valid
               // if the vector later grows.
               return i ? c.ref(std::make_shared<MateObject>(mates[*i])) : Value();
             },
             "ksMateConstraint");
    b.method("GetCount", {}, "Число сопряжений.", [](MateCollectionObject& o, Call&) {
      return Value(static_cast<int64_t>(o.doc()->assembly()->mates().size()));
    });
    return d;
  }();
  return def;
}

const InterfaceDef& mate_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api5, "ksMateConstraint", "Сопряжение компонентов сборки.");
    server::InterfaceBuilder<MateObject> b(d);
    b.getter("constraintType", "Тип сопряжения (mc_...).",
             [](MateObject& o, Call&) { return Value(static_cast<int64_t>(o.mate().code)); });
    b.getter("direction", "Выравнивание, с которым сопряжение наложено: -1, 1 или 0.",
             [](MateObject& o, Call&) { return Value(static_cast<int64_t>(o.mate().direction)); });
    b.getter("distance", "Расстояние, мм, или угол, градусы.", [](MateObject& o, Call&) { return Value(o.mate().value); });
    return d;
  }();
  return def;
}

const InterfaceDef& placement_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api5, "ksPlacement", "Положение компонента в сборке: его начало координат, мм.");
    server::InterfaceBuilder<PlacementObject> b(d);
    b.method("GetOrigin", {}, "[ok, x, y, z]: начало координат компонента в сборке, мм.", [](PlacementObject& o, Call&) {
      // The leading True fills the place of the success flag; the coordinates follow as separate
      // elements of one array.
      return Value(ValueArray{Value(true), Value(o.origin_.x), Value(o.origin_.y), Value(o.origin_.z)});
    });
    b.method("SetOrigin", {"x", "y", "z"},
             "Задаёт начало координат, мм. False для значения вне пространства модели (в том числе NaN).",
             [](PlacementObject& o, Call& c) {
               double x = c.double_arg(0), y = c.double_arg(1), z = c.double_arg(2);
               // All three coordinates are tested before the origin is written, so a refused call
               // leaves the former origin whole and not half replaced.
               if (!in_model_space(x) || !in_model_space(y) || !in_model_space(z)) {
                 c.host().errors().refuse(errc::kOutsideModelSpace);
                 return Value(false);
               }
               o.origin_ = {x, y, z};
               return Value(true);
             });
    return d;
  }();
  return def;
}

// These objects register at static initialisation. They pass the function and not its result, so a
// definition is still built the first time its function is called.
const server::InterfaceRegistration kPartCollection(server::Api::Api5, &part_collection_interface);
const server::InterfaceRegistration kMateCollection(server::Api::Api5, &mate_collection_interface);
const server::InterfaceRegistration kMate(server::Api::Api5, &mate_interface);
const server::InterfaceRegistration kPlacement(server::Api::Api5, &placement_interface);

}  // namespace

// Resolves the part type of GetPart. The top part is tested first, so it works for a plain part
// too. In an assembly of three components, 0 to 2 give those components, 3 gives a blank part and
// 4 is refused; a plain part refuses everything but the top part.
Value assembly_get_part(const DocPtr& doc, Call& c) {
  const int64_t which = c.int_arg(0, k3d::pTop_Part);
  if (which == k3d::pTop_Part) return c.ref(part_object(doc));
  if (doc->assembly()) {
    const auto& comps = doc->assembly()->components();
    if (which >= 0 && which < static_cast<int64_t>(comps.size()))
      return c.ref(part_object(comps[static_cast<size_t>(which)].doc));
    // One past the last: the slot of a new component (pNew_Part in an empty assembly), a blank part
    // that belongs to no assembly.
    if (which == static_cast<int64_t>(comps.size()))
      return c.ref(part_object(std::make_shared<model::Document>(model::DocumentKind::Part, "")));
  }
  c.host().errors().refuse(errc::kObjectNotFound);
  return Value();
}

Value assembly_part_collection(const DocPtr& doc, Call& c) {
  c.bool_arg(0, true);
  if (!doc->assembly()) {
    c.host().errors().refuse(errc::kInvalidOperation);
    return Value();
  }
  // Keyed by document pointer; the lambda creates the collection when the cache asks for one. The
  // mate collection has a cache of its own, because the same document is the key for both.
  static server::FacadeCache<const model::Document*, PartCollectionObject> cache;
  return c.ref(cache.get(doc.get(), [&] { return std::make_shared<PartCollectionObject>(doc); }));
}

// Inserts the part or assembly stored in a file as a new component. Every check, and the reading
// of the file, comes before the component list is touched, so a refusal leaves the assembly as it
// was. Argument 1, the slot, is not read.
Value assembly_set_part_from_file(const DocPtr& doc, Call& c) {
  std::string path = c.text_arg(0);
  const bool link = c.bool_arg(2, true);
  auto* a = doc->assembly();
  if (!a) {
    c.host().errors().refuse(errc::kInvalidOperation);
    return Value(false);
  }
  std::error_code ec;
  // An absolute path without dot segments is needed for the comparison with the document's own
  // path below. The error_code overload returns an empty path on failure instead of throwing, and
  // the next test catches that along with an empty argument.
  if (!path.empty()) path = std::filesystem::absolute(path, ec).lexically_normal().string();
  // A negative size is how file_stamp reports a file it cannot find.
  if (path.empty() || model::file_stamp(path).size < 0) {
    c.host().errors().refuse(errc::kFileNotFound, errc::description(errc::kFileNotFound) + " " + path);
    return Value(false);
  }
  // Refuses a cycle, both direct (the file is this assembly) and indirect (the file is an assembly
  // that contains this one). A document with no path has not been saved to a file, so no file can
  // refer to it and the test is skipped.
  if (!doc->path().empty() &&
      (path == doc->path() || files::assembly_file_contains(path, doc->path()))) {
    c.host().errors().refuse(errc::kInvalidOperation, "Сборка не может содержать саму себя: " + path);
    return Value(false);
  }
  int error = 0;
  auto part = files::read_component(path, error);
  if (!part) {
    c.host().errors().refuse(error, errc::description(error) + " " + path);
    return Value(false);
  }
  model::Component comp;
  comp.file = path;
  comp.linked = link;
  // Records the state of the file next to the content read from it, as the basis for noticing a
  // later change of that file.
  comp.stamp = model::file_stamp(path);
  comp.doc = std::move(part);
  // Appending keeps the indices of existing components, which stored mates refer to. It may move
  // the vector's elements, so pointers and references to components taken earlier must not be used
  // afterwards.
  a->components().push_back(std::move(comp));
  doc->mark_changed();
  return Value(true);
}

Value assembly_mate_collection(const DocPtr& doc, Call& c) {
  if (!doc->assembly()) {
    c.host().errors().refuse(errc::kInvalidOperation);
    return Value();
  }
  static server::FacadeCache<const model::Document*, MateCollectionObject> cache;
  return c.ref(cache.get(doc.get(), [&] { return std::make_shared<MateCollectionObject>(doc); }));
}

// Adds a mate between two entities of the assembly. The arguments are read first, then checked in
// turn: the document is an assembly, the numbers are in range, the entities are usable, and
// finally the model accepts the mate.
Value assembly_add_mate(const DocPtr& doc, Call& c) {
  auto* a = doc->assembly();
  const int64_t code = c.int_arg(0);
  auto e1 = entity_arg(c, 1), e2 = entity_arg(c, 2);
  const int64_t direction = c.int_arg(3, 0);
  c.int_arg(4, 0);
  const double value = c.double_arg(5);
  if (!a) {
    c.host().errors().refuse(errc::kInvalidOperation);
    return Value(false);
  }
  // The code and direction are checked while still 64-bit, before they are narrowed to int.
  // isfinite has to be asked separately: comparing NaN with the limit is false and would let it
  // through. The limit on value holds for angles as well as distances.
  if (code < k3d::mc_Coincidence || code > k3d::mc_Angle || direction < -1 || direction > 1 ||
      !std::isfinite(value) || std::fabs(value) > kModelSpaceLimit) {
    c.host().errors().refuse(errc::kBadNumber);
    return Value(false);
  }
  model::Mate m;
  m.code = static_cast<int>(code);
  m.direction = static_cast<int>(direction);
  m.value = value;
  bool ok1 = false, ok2 = false;
  std::optional<int> i1, i2;
  // ok1, ok2 and both indices start out as failure, so a missing or not yet created entity skips
  // this block and meets the same refusal as an unsuitable one.
  if (e1 && e2 && e1->created() && e2->created()) {
    m.first.entity = mate_entity(*e1, ok1);
    m.second.entity = mate_entity(*e2, ok2);
    // The entity's own document is looked up relative to the assembly; nullopt means it does not
    // belong there.
    i1 = a->index_of(e1->doc().get(), doc.get());
    i2 = a->index_of(e2->doc().get(), doc.get());
  }
  if (!ok1 || !ok2 || !i1 || !i2) {
    c.host().errors().refuse(errc::kBadFace, "Объект сопряжения не принадлежит сборке или не является плоскостью "
                                             "или цилиндрической гранью.");
    return Value(false);
  }
  m.first.component = *i1;
  m.second.component = *i2;
  std::string why;
  // Zero means the mate was accepted. Otherwise the code and the explanation in why go to the
  // client together, and the document is not marked as changed.
  int err = a->add_mate(m, *doc, why);
  if (err != 0) {
    c.host().errors().refuse(err, why);
    return Value(false);
  }
  doc->mark_changed();
  return Value(true);
}

// The content is returned whether or not files are missing, so callers must not take the recorded
// error as a failed result.
model::PlacedContent placed_content_noting_missing(model::Document& doc, Call& c) {
  model::PlacedContent content = model::placed_content(doc);
  if (content.missing.empty()) return content;
  std::string names;
  // The separator goes before every name but the first: missing a and b give "a, b". The wording
  // around the names then follows the count, singular for one and plural for more.
  for (const auto& m : content.missing) names += (names.empty() ? "" : ", ") + m;
  const bool one = content.missing.size() == 1;
  std::string text = one ? "Не найден файл компонента сборки " : "Не найдены файлы компонентов сборки ";
  text += names + (one ? ": компонент не учтён." : ": компоненты не учтены.");
  c.host().errors().refuse(errc::kFileNotFound, text);
  return content;
}

void assembly_rebuild(const DocPtr& doc) {
  if (doc->assembly()) files::refresh_components(*doc);
}

Value component_file_name(const DocPtr& doc, Call& c) {
  auto h = holder_of(c, doc.get());
  return Value(h.component ? h.component->file : std::string());
}

Value component_fixed(const DocPtr& doc, Call& c) {
  auto h = holder_of(c, doc.get());
  return Value(h.component ? h.component->fixed : false);
}

// A property write has no result to return, so for a part that is no component it does nothing and
// records no error. Otherwise the assembly is marked as changed, not the component's document,
// because the flag is stored in the assembly's component entry.
void component_set_fixed(const DocPtr& doc, Call& c, const Value& v) {
  auto h = holder_of(c, doc.get());
  if (!h.component) return;
  h.component->fixed = server::to_bool(v);
  h.assembly->mark_changed();
}

// The position is kept in the component's own document, so no search for the assembly is needed.
// The client gets a copy to edit and must pass it to SetPlacement for the edit to take effect.
Value component_get_placement(const DocPtr& doc, Call& c) {
  return c.ref(std::make_shared<PlacementObject>(doc->placement()));
}

// Needs both a placement object and an owning assembly; with either one missing it refuses and
// moves nothing.
Value component_set_placement(const DocPtr& doc, Call& c) {
  auto p = std::dynamic_pointer_cast<PlacementObject>(c.object_arg(0));
  auto h = holder_of(c, doc.get());
  if (!p || !h.component) {
    c.host().errors().refuse(errc::kInvalidOperation);
    return Value(false);
  }
  doc->set_placement(p->origin_);
  // The assembly is told which component was moved, by index, after the new position is in place.
  // The change is then recorded on the assembly.
  if (auto i = h.assembly->assembly()->index_of(doc.get(), h.assembly)) h.assembly->assembly()->mark_moved(*i);
  h.assembly->mark_changed();
  return Value(true);
}

}  // namespace hostsim::api5
