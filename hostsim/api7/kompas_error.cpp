// SPDX-License-Identifier: MIT
// IKompasError: the API7 view of the host's last error. Reading leaves it; Clear() resets it (the API5
// result code is separate and stays).
#include "api7/api7.h"
#include "app/host.h"

namespace hostsim::api7 {
namespace {

using server::Call;
using server::Value;

class KompasErrorObject : public HostObject {
 public:
  const std::vector<const InterfaceDef*>& interfaces() const override {
    static const std::vector<const InterfaceDef*> list{&kompas_error_interface()};
    return list;
  }
};

}  // namespace

const InterfaceDef& kompas_error_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api7, "IKompasError", "Последняя ошибка КОМПАС-3D.");
    server::InterfaceBuilder<KompasErrorObject> b(d);
    b.method("Clear", {}, "Сбрасывает последнюю ошибку.", [](KompasErrorObject&, Call& c) {
      c.host().errors().clear_api7();
      return Value();
    });
    b.getter("Code", "Код последней ошибки, 0 — ошибки нет.",
             [](KompasErrorObject&, Call& c) { return Value(c.host().errors().api7_code()); });
    b.getter("Description", "Описание последней ошибки.",
             [](KompasErrorObject&, Call& c) { return Value(c.host().errors().api7_description()); });
    return d;
  }();
  return def;
}

std::shared_ptr<HostObject> kompas_error_object() {
  static const auto obj = std::make_shared<KompasErrorObject>();
  return obj;
}

}  // namespace hostsim::api7
