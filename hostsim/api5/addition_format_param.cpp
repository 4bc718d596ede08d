// SPDX-License-Identifier: MIT
#include "api5/addition_format_param.h"

namespace hostsim::api5 {

using server::Call;
using server::InterfaceDef;
using server::Value;

// Holds the export settings a client fills in before saving a 3D model to an exchange format, and
// publishes them as automation members. The interface definition is built once, on first use, and
// shared by every parameter object; its lambdas work on the fields of the object they are handed.
// A call that takes these parameters gets them back through addition_format_param_arg.
const std::vector<const InterfaceDef*>& AdditionFormatParamObject::interfaces() const {
  static const std::vector<const InterfaceDef*> list{&addition_format_param_interface()};
  return list;
}

const InterfaceDef& addition_format_param_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api5, "ksAdditionFormatParam", "Параметры экспорта 3D-модели в обменный формат.");
    server::InterfaceBuilder<AdditionFormatParamObject> b(d);
    // Reading gives back the stored code. Writing converts to a number and cuts the fraction, so
    // 2.9 is stored as 2.
    b.property(
        "format",
        "Формат: format_STEP, format_STEP_AP203, format_STEP_AP214, format_IGES, format_STL, format_VRML "
        "(format_C3D и format_XT не записываются).",
        [](AdditionFormatParamObject& o, Call&) { return Value(o.format); },
        [](AdditionFormatParamObject& o, Call&, const Value& v) { o.format = static_cast<int64_t>(server::to_double(v)); });
    b.property(
        "formatBinary", "Двоичная форма файла (для STL); у остальных форматов форма одна.",
        [](AdditionFormatParamObject& o, Call&) { return Value(o.binary); },
        [](AdditionFormatParamObject& o, Call&, const Value& v) { o.binary = server::to_bool(v); });
    b.method("Init", {}, "Сбрасывает параметры: формат не задан, текстовая форма.", [](AdditionFormatParamObject& o, Call&) {
      o.format = 0;
      o.binary = false;
      return Value(true);
    });
    return d;
  }();
  return def;
}

// Gives nullptr when argument i is some other kind of object, so the caller must test the result
// before reading its fields.
std::shared_ptr<AdditionFormatParamObject> addition_format_param_arg(Call& c, size_t i) {
  return std::dynamic_pointer_cast<AdditionFormatParamObject>(c.object_arg(i));
}

}  // namespace hostsim::api5
