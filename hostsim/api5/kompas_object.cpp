// SPDX-License-Identifier: MIT
// KompasObject: the API5 application object, registered under "Kompas.Application.5". It shares the
// host's state with the API7 application: the same window, the same active document.
#include "api5/api5.h"
#include "api5/entity.h"
#include "api5/param_struct.h"
#include "app/host.h"

namespace hostsim::api5 {
namespace {

using server::Call;
using server::Value;

// Acts as the API5 entry point, from which a client reaches documents, parameter structures, the
// iterator and the last result code. The object has no fields: handlers ignore it and take
// application state from c.host(), so there is nothing here to keep in step with the host. One
// shared instance is therefore enough for all clients.
class KompasObject : public HostObject {
 public:
  const std::vector<const InterfaceDef*>& interfaces() const override {
    static const std::vector<const InterfaceDef*> list{&application_interface()};
    return list;
  }
};

}  // namespace

// Stands outside the unnamed namespace because other code needs it too, while the class it binds
// stays local. The definition is built once, on the first call.
const InterfaceDef& application_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api5, "KompasObject", "Приложение КОМПАС-3D (API5).");
    server::InterfaceBuilder<KompasObject> b(d);
    b.method("ActiveDocument2D", {}, "Активный графический документ (чертёж или фрагмент) или пусто.",
             [](KompasObject&, Call& c) {
               const auto& doc = c.host().active_document();
               // The null test comes first, so kind() is not called without an active document.
               // Only Drawing and Fragment count as flat: with a part active the result is an
               // empty reference, not an error.
               bool flat = doc && (doc->kind() == model::DocumentKind::Drawing || doc->kind() == model::DocumentKind::Fragment);
               return c.ref(flat ? drawing_document2d_object(doc) : nullptr);
             },
             "ksDocument2D");
    b.method("ActiveDocument3D", {}, "Активный трёхмерный документ (деталь или сборка) или пусто.",
             [](KompasObject&, Call& c) {
               const auto& doc = c.host().active_document();
               // The kind test is left to model::is_3d, so a new three-dimensional document kind
               // has to be made known there.
               return c.ref(doc && model::is_3d(doc->kind()) ? document3d_object(doc) : nullptr);
             },
             "ksDocument3D");
    b.method("GetIterator", {}, "Новый объект перебора объектов эскиза, открытого для редактирования.",
             [](KompasObject&, Call& c) { return c.ref(iterator_object()); }, "ksIterator");
    b.method("GetParamStruct", {"structType"},
             "Новая структура параметров вида structType (ko_RectParam, ko_EllipseParam, ko_BezierPointParam ...) "
             "с нулевыми полями; пусто для неизвестного вида.",
             [](KompasObject&, Call& c) { return c.ref(new_param_struct(c.int_arg(0))); });
    // take_api5 both returns and resets the code, so a client must keep the value it got: a second
    // call in a row no longer reports the earlier error.
    b.method("ksReturnResult", {}, "Код результата последней операции API5 (0 — без ошибок); чтение сбрасывает его.",
             [](KompasObject&, Call& c) { return Value(c.host().errors().take_api5()); });
    // Only places a request with the host and then returns an empty value, so the handler itself
    // finishes normally.
    b.method("Quit", {}, "Завершает работу приложения.", [](KompasObject&, Call& c) {
      c.host().request_quit();
      return Value();
    });
    // Both directions go to the host, so the property shows the host's window state and not a copy
    // held by this object.
    b.property(
        "Visible", "Видимость главного окна приложения.",
        [](KompasObject&, Call& c) { return Value(c.host().visible()); },
        [](KompasObject&, Call& c, const Value& v) { c.host().set_visible(server::to_bool(v)); });
    return d;
  }();
  return def;
}

// Every call returns the same instance. The static pointer holds a reference of its own, so the
// object survives even when all clients have released theirs.
std::shared_ptr<HostObject> application_object() {
  static const auto obj = std::make_shared<KompasObject>();
  return obj;
}

}  // namespace hostsim::api5
