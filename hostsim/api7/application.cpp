// SPDX-License-Identifier: MIT
// IApplication: the API7 application object, registered under "Kompas.Application.7".
#include "api7/api7.h"
#include "app/host.h"

namespace hostsim::api7 {
namespace {

using server::Call;
using server::Value;

// Publishes the application as one stateless automation object. Its member table is built once in
// application_interface(), and the lambdas in it reach the host, where they need it, through the
// Call. Settings such as the message mode and the window's visibility therefore live in the host,
// and the object parameter goes unused. Members that lead further, to documents, the last error or
// the library manager, pass on what the matching factory function returns.
class ApplicationObject : public HostObject {
 public:
  const std::vector<const InterfaceDef*>& interfaces() const override {
    static const std::vector<const InterfaceDef*> list{&application_interface()};
    return list;
  }
};

}  // namespace

// The lambda runs on the first call only. The result stays in a function-local static, so the
// address that interfaces() lists remains valid afterwards.
const InterfaceDef& application_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api7, "IApplication", "Приложение КОМПАС-3D.");
    server::InterfaceBuilder<ApplicationObject> b(d);
    // With no active document the null pointer goes through document_object(), which answers
    // nullptr for it.
    b.getter("ActiveDocument", "Активный документ или пусто, если документов нет.",
             [](ApplicationObject&, Call& c) { return c.ref(document_object(c.host().active_document())); },
             "IKompasDocument");
    b.method("ApplicationName", {"FullName"},
             "Название приложения: полное (с версией) при FullName = True, иначе краткое.",
             [](ApplicationObject&, Call& c) {
               // True is the fallback for FullName, so a call without the argument gets the full
               // name.
               return Value(c.bool_arg(0, true) ? Host::kApplicationFullName : Host::kApplicationName);
             });
    b.getter("BuildNumber", "Номер сборки приложения.",
             [](ApplicationObject&, Call&) { return Value(Host::kBuildNumber); });
    b.getter("Documents", "Коллекция открытых документов.",
             [](ApplicationObject&, Call& c) { return c.ref(documents_object()); }, "IDocuments");
    b.property(
        "HideMessage",
        "Режим сообщений: 0 (ksShowMessage) показывать, 1 (ksHideMessageYes) не показывать и отвечать «Да», "
        "2 (ksHideMessageNo) не показывать и отвечать «Нет».",
        [](ApplicationObject&, Call& c) { return Value(c.host().hide_message()); },
        [](ApplicationObject&, Call& c, const Value& v) { c.host().set_hide_message(server::to_int(v)); });
    b.getter("KompasError", "Объект последней ошибки (код, описание, сброс).",
             [](ApplicationObject&, Call& c) { return c.ref(kompas_error_object()); }, "IKompasError");
    b.getter("LibraryManager", "Менеджер прикладных библиотек.",
             [](ApplicationObject&, Call& c) { return c.ref(library_manager_object()); }, "ILibraryManager");
    b.method("PumpWaitingMessages", {}, "Обрабатывает накопившиеся сообщения окна приложения.",
             [](ApplicationObject&, Call&) { return Value(); });
    b.method("Quit", {}, "Завершает работу приложения.", [](ApplicationObject&, Call& c) {
      c.host().request_quit();
      return Value();
    });
    b.property(
        "Visible", "Видимость главного окна приложения.",
        [](ApplicationObject&, Call& c) { return Value(c.host().visible()); },
        [](ApplicationObject&, Call& c, const Value& v) { c.host().set_visible(server::to_bool(v)); });
    return d;
  }();
  return def;
}

// One instance serves all callers, which works because the class has no fields.
std::shared_ptr<HostObject> application_object() {
  static const auto obj = std::make_shared<ApplicationObject>();
  return obj;
}

}  // namespace hostsim::api7
