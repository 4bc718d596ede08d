// SPDX-License-Identifier: MIT
// IFeature7 and IPart7: the model tree of a part or assembly document. The top part (IPart7, also
// IFeature7) lists the history under it, the origin "Начало координат" first; each entry of the
// history is an IFeature7 of its own. IBody7 is one solid of the part's result.
//
// Every entry is shown the same way whatever its kind: its name, suppression, whether it was built
// (Valid, and the host's reason when it was not) and its variables (model/variables.h). The top part's
// variables are the part's own; Full adds those of every feature.
#include <algorithm>
#include <utility>

#include "api7/api7.h"
#include "api7/variable.h"
#include "core/error_codes.h"
#include "app/host.h"
#include "dispatch/facade_cache.h"

namespace hostsim::api7 {
namespace {

using server::Call;
using server::Value;

// Shows the model tree through one class that plays two roles: id 0 is the top part, any other id
// is an entry of the history. The members of IFeature7 serve both, so they branch on is_top()
// before they touch feature(). Nothing of the model is copied here; the entry is looked up by id
// on each use and variables are listed anew for each call. Members that change the model finish by
// marking the document changed. Wrappers come from feature_object() and body_object(), which cache
// them by document and id or index.
class FeatureObject : public HostObject {
 public:
  FeatureObject(std::shared_ptr<model::Document> doc, uint64_t feature_id)
      : doc_(std::move(doc)), feature_id_(feature_id) {}

  const std::vector<const InterfaceDef*>& interfaces() const override {
    static const std::vector<const InterfaceDef*> top{&part_interface(), &feature_interface()};
    static const std::vector<const InterfaceDef*> entry{&feature_interface()};
    return is_top() ? top : entry;
  }
  // The order matters: a closed document answers at once, and the lookup is made only for entries.
  // The top part has no entry to find, so it stays connected as long as its document is open.
  bool disconnected() const override { return doc_->closed() || (!is_top() && !feature()); }

  bool is_top() const { return feature_id_ == 0; }
  // Dereferences without a test. This holds because feature_object(), where these wrappers are
  // made, refuses a document that has no part.
  model::PartModel& part() const { return *doc_->part(); }
  // Looks the entry up each time, so a deleted feature gives null instead of a stale pointer. Most
  // members use the result directly and need the wrapper to be connected when they run.
  model::Feature* feature() const { return part().find(feature_id_); }
  const std::shared_ptr<model::Document>& doc() const { return doc_; }

 private:
  std::shared_ptr<model::Document> doc_;
  uint64_t feature_id_;
};

// One solid of the part's result, by its position among the solids.
class BodyObject : public HostObject {
 public:
  BodyObject(std::shared_ptr<model::Document> doc, int index) : doc_(std::move(doc)), index_(index) {}
  const std::vector<const InterfaceDef*>& interfaces() const override {
    static const std::vector<const InterfaceDef*> list{&body_interface()};
    return list;
  }
  // A body is known only by its position. If a rebuild takes the part from three solids to two,
  // the wrapper with index 2 disconnects, while 0 and 1 stay connected and show whatever solids
  // now hold those places.
  bool disconnected() const override { return doc_->closed() || index_ >= doc_->part()->result().solid_count(); }

 private:
  std::shared_ptr<model::Document> doc_;
  int index_;
};

// The key pairs the document with the index, so asking again for the same place goes to the same
// cache entry. Callers pass an index below the current solid count.
std::shared_ptr<HostObject> body_object(const std::shared_ptr<model::Document>& doc, int index) {
  static server::FacadeCache<std::pair<const model::Document*, int>, BodyObject> cache;
  return cache.get({doc.get(), index}, [&] { return std::make_shared<BodyObject>(doc, index); });
}

model::ModelVariables variables_of(FeatureObject& o) {
  return model::ModelVariables(o.part());
}

// The variables Variables and VariablesCount answer: the feature's own; for the top part the part's
// own, with `full` those of every feature after them; with `external_only` only external ones.
std::vector<model::VariableRef> listed_variables(FeatureObject& o, bool external_only, bool full) {
  model::ModelVariables vars = variables_of(o);
  // `full` matters for the top part alone; an entry gives its own variables either way. The
  // is_top() test also keeps feature() from being dereferenced for id 0.
  std::vector<model::VariableRef> refs =
      o.is_top() ? (full ? vars.all() : vars.own()) : vars.of_feature(o.feature()->id());
  if (!external_only) return refs;
  // Filtering into a second list keeps the order of the first. info() is asked only about
  // references that the same `vars` has just returned, which is why its result is used untested.
  std::vector<model::VariableRef> out;
  for (const auto& r : refs)
    if (vars.info(r)->external) out.push_back(r);
  return out;
}

// The error a feature's last build left: 0 when it was built (or is excluded and so not built).
int build_error(FeatureObject& o) {
  // The top part has no checkpoint of its own and counts as built, even when one of its features
  // failed. To find a failure, a client has to ask the entries.
  if (o.is_top()) return 0;
  const model::Checkpoint* cp = o.part().checkpoint(o.feature()->id());
  return cp ? cp->error : 0;
}

}  // namespace

const InterfaceDef& feature_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api7, "IFeature7", "Объект дерева построения модели.");
    server::InterfaceBuilder<FeatureObject> b(d);
    b.method("Delete", {},
             "Удаляет объект из модели. Начало координат, главный компонент и объекты, от которых зависят другие, "
             "не удаляются (False).",
             [](FeatureObject& o, Call& c) {
               // The top part is mapped to null so that one test refuses it together with the
               // origin.
               auto* f = o.is_top() ? nullptr : o.feature();
               if (!f || f->kind() == model::FeatureKind::Origin) {
                 c.host().errors().refuse(errc::kInvalidOperation);
                 return Value(false);
               }
               // Copied before remove() is called, so the message below does not depend on `f`
               // afterwards.
               std::string name = f->name();
               // Nonzero means the part kept the feature. The document is marked changed only past
               // this point, so a refused deletion leaves its changed state alone.
               if (o.part().remove(f->id()) != 0) {
                 c.host().errors().refuse(errc::kInvalidOperation,
                                          "Объект «" + name + "» нельзя удалить: от него зависят другие объекты модели.");
                 return Value(false);
               }
               o.doc()->mark_changed();
               return Value(true);
             });
    b.property(
        "Excluded", "Объект исключён из расчёта модели (подавлен); у главного компонента всегда False.",
        [](FeatureObject& o, Call&) { return Value(!o.is_top() && o.feature()->excluded()); },
        [](FeatureObject& o, Call& c, const Value& v) {
          bool excluded = server::to_bool(v);
          if (o.is_top() || o.feature()->kind() == model::FeatureKind::Origin) {
            // Only a request to exclude is an error here. Assigning False asks for what already
            // holds, so it passes silently.
            if (excluded) c.host().errors().refuse(errc::kInvalidOperation);
            return;
          }
          // Assigning the current value must not touch the model or mark the document changed.
          // Otherwise a client that sets the flag in a loop would leave unsaved changes behind
          // without having changed anything.
          if (o.feature()->excluded() == excluded) return;
          o.feature()->set_excluded(excluded);
          // Follows the new flag, so that whatever the part does for a touched feature already
          // sees it.
          o.part().touch(o.feature()->id());
          o.doc()->mark_changed();
        });
    b.property(
        "Name", "Имя объекта в дереве построения.",
        [](FeatureObject& o, Call&) {
          return Value(o.is_top() ? o.part().properties().name : o.feature()->name());
        },
        [](FeatureObject& o, Call&, const Value& v) {
          std::string name = server::to_text(v);
          // The top part's name is kept in the part's properties, an entry's name in the feature.
          // Either way the document is marked changed, even if the name is the same as before.
          if (o.is_top())
            o.part().properties().name = std::move(name);
          else
            o.feature()->set_name(std::move(name));
          o.doc()->mark_changed();
        });
    b.getter("ObjectError",
             "Почему объект не построен: описание ошибки КОМПАС-3D; пусто, если объект построен.",
             [](FeatureObject& o, Call&) {
               // Valid uses the same code, so the two agree: the text is empty exactly when
               // build_error() is 0, which is when Valid is True.
               int code = build_error(o);
               return Value(code == 0 ? std::string() : errc::description(code));
             });
    b.getter("ResultBodies",
             "Тела, полученные в результате построения: пусто, если тел нет, одно тело или массив тел "
             "(по одному на каждое отдельное твёрдое тело). У сборки — только тела её собственной детали: "
             "тела компонентов принадлежат компонентам.",
             [](FeatureObject& o, Call& c) {
               // Only the top part owns bodies: the disconnected solids of the part's result. An
               // assembly's components are parts of their own, so their solids are not the top part's
               // (an assembly of components alone answers none), though its mass, box, exports and
               // pictures take them in.
               int n = o.is_top() ? o.part().result().solid_count() : 0;
               // The shape of the answer depends on the count: nothing for 0, the body itself for
               // 1, and an array for more. With three solids the array holds the bodies with
               // indices 0, 1 and 2 in that order.
               if (n == 0) return Value();
               if (n == 1) return c.ref(body_object(o.doc(), 0));
               orvela::ValueArray out;
               for (int i = 0; i < n; ++i) out.push_back(c.ref(body_object(o.doc(), i)));
               return Value(std::move(out));
             },
             "IBody7");
    b.method("SubFeatures", {"Level", "Forward", "Recursive"},
             "Объекты, подчинённые данному в дереве построения: у главного компонента — вся история модели, "
             "начиная с начала координат (Forward = False — в обратном порядке). Пусто, если их нет.",
             [](FeatureObject& o, Call& c) {
               c.int_arg(0, 0);
               // Of the three arguments only Forward shapes the answer.
               bool forward = c.bool_arg(1, true);
               c.bool_arg(2, false);
               if (!o.is_top()) return Value();
               orvela::ValueArray out;
               for (const auto& f : o.part().features()) out.push_back(c.ref(feature_object(o.doc(), f->id())));
               if (!forward) std::reverse(out.begin(), out.end());
               // Always an array for the top part, even with a single entry, unlike ResultBodies
               // and Variables, which return a lone object by itself.
               return Value(std::move(out));
             },
             "IFeature7");
    b.getter("Valid", "Объект построен без ошибок (подавленный объект считается построенным).",
             [](FeatureObject& o, Call&) { return Value(build_error(o) == 0); });
    b.method("Variables", {"External", "Full"},
             "Переменные объекта: у операции — переменные её параметров, у главного компонента — собственные "
             "переменные детали (Full = True — и переменные всех операций); External = True — только внешние. "
             "Пусто, если переменных нет, одна переменная или массив.",
             [](FeatureObject& o, Call& c) {
               auto refs = listed_variables(o, c.bool_arg(0, false), c.bool_arg(1, false));
               // Clients must expect three shapes: empty, one variable, or an array from two
               // variables up.
               if (refs.empty()) return Value();
               if (refs.size() == 1) return c.ref(variable_object(o.doc(), refs[0]));
               orvela::ValueArray out;
               for (const auto& r : refs) out.push_back(c.ref(variable_object(o.doc(), r)));
               return Value(std::move(out));
             },
             "IVariable7");
    b.method("VariablesCount", {"External", "Full"}, "Число переменных, которые вернёт Variables с теми же аргументами.",
             [](FeatureObject& o, Call& c) {
               // Counts the very list that Variables would return, with the same fallbacks of
               // False, so the two cannot drift apart. A change to the selection belongs in
               // listed_variables().
               return Value(static_cast<int64_t>(listed_variables(o, c.bool_arg(0, false), c.bool_arg(1, false)).size()));
             });
    return d;
  }();
  return def;
}

const InterfaceDef& body_interface() {
  static const InterfaceDef def = InterfaceDef(server::Api::Api7, "IBody7", "Твёрдое тело детали.");
  return def;
}

const InterfaceDef& part_interface() {
  static const InterfaceDef def = [] {
    // Built on IFeature7 and bound to the same FeatureObject. Only the top part lists this
    // interface, so the members here need no is_top() test.
    InterfaceDef d(server::Api::Api7, "IPart7", "Компонент трёхмерной модели (деталь или сборка).", &feature_interface());
    server::InterfaceBuilder<FeatureObject> b(d);
    b.method("AddVariable", {"Name", "Value", "Note"},
             "Добавляет в деталь внешнюю переменную с именем Name, значением Value и комментарием Note. Пусто, "
             "если имя не годится (не начинается с буквы, содержит другие знаки, занято или вида v<номер>_<номер>, "
             "которым КОМПАС-3D называет переменные операций).",
             [](FeatureObject& o, Call& c) {
               std::string name = c.text_arg(0);
               double value = c.double_arg(1);
               // Note may be left out. The size is tested first, so args()[2] is not read past the
               // end, and an empty value gives an empty note instead of being converted to text.
               std::string note = c.args().size() > 2 && !c.args()[2].is_empty() ? c.text_arg(2) : std::string();
               auto ref = variables_of(o).add(name, value, note);
               // An empty result means that the name was turned down. The error is recorded and
               // the document is not marked changed.
               if (!ref) {
                 c.host().errors().refuse(errc::kInvalidOperation, "Переменная «" + name + "» не добавлена: имя "
                                                                   "занято или не годится.");
                 return Value();
               }
               o.doc()->mark_changed();
               return c.ref(variable_object(o.doc(), *ref));
             },
             "IVariable7");
    return d;
  }();
  return def;
}

std::shared_ptr<HostObject> feature_object(const std::shared_ptr<model::Document>& doc, uint64_t feature_id) {
  // Stops null documents and documents without a part, on which the wrapper's part() relies.
  // Whether the id exists is not tested here; a wrapper for an unknown id reports itself
  // disconnected.
  if (!doc || !doc->part()) return nullptr;
  static server::FacadeCache<std::pair<const model::Document*, uint64_t>, FeatureObject> cache;
  return cache.get({doc.get(), feature_id}, [&] { return std::make_shared<FeatureObject>(doc, feature_id); });
}

}  // namespace hostsim::api7
