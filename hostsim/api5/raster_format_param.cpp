// SPDX-License-Identifier: MIT
#include "api5/raster_format_param.h"

namespace hostsim::api5 {

using server::Call;
using server::InterfaceDef;
using server::Value;

// Exposes a files::RasterSettings value to automation clients. Each property reads and writes the
// object's own settings member directly, so a written value is in place at once and needs no
// commit step. The interface description is built once and shared by the objects of the class,
// while the settings belong to one object. raster_format_param_arg() goes the other way and turns
// a call argument back into such an object.
const std::vector<const InterfaceDef*>& RasterFormatParamObject::interfaces() const {
  static const std::vector<const InterfaceDef*> list{&raster_format_param_interface()};
  return list;
}

namespace {

using Settings = files::RasterSettings;

// T is deduced from the member pointer, so fields of different types share one helper. The lambdas
// capture the pointer by value because they are kept after this function returns.
template <class T>
void int_field(server::InterfaceBuilder<RasterFormatParamObject>& b, const char* name, const char* doc, T Settings::*field) {
  b.property(
      name, doc, [field](RasterFormatParamObject& o, Call&) { return Value(static_cast<int64_t>(o.settings.*field)); },
      [field](RasterFormatParamObject& o, Call&, const Value& v) {
        // Numbers arrive as double and are rounded to the nearest integer, halves away from zero:
        // 95.6 is stored as 96 and 2.5 as 3.
        o.settings.*field = static_cast<T>(std::llround(server::to_double(v)));
      });
}

}  // namespace

const InterfaceDef& raster_format_param_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api5, "ksRasterFormatParam", "Параметры записи документа в растровый файл.");
    server::InterfaceBuilder<RasterFormatParamObject> b(d);
    int_field(b, "colorBPP", "Бит на точку: 24 (записывается всегда в 24-битном цвете).", &Settings::color_bpp);
    int_field(b, "colorType", "Тип цвета: 3 — цвета документа.", &Settings::color_type);
    int_field(b, "extResolution", "Разрешение, точек на дюйм (36..1200).", &Settings::resolution);
    b.property(
        "extScale", "Масштаб изображения (0..10].",
        [](RasterFormatParamObject& o, Call&) { return Value(o.settings.scale); },
        [](RasterFormatParamObject& o, Call&, const Value& v) { o.settings.scale = server::to_double(v); });
    int_field(b, "format", "Растровый формат: ksRasterFormatPNG (записывается только PNG).", &Settings::format);
    b.method("Init", {}, "Параметры по умолчанию: BMP, 24 бита, цвета документа, 96 точек на дюйм, масштаб 1.",
             [](RasterFormatParamObject& o, Call&) {
               // Replaces the whole struct, so properties set before Init are lost; a client calls
               // Init first and then sets its own values.
               o.settings = Settings{};
               return Value(true);
             });
    b.property(
        "onlyThinLine", "Все линии — тонкие (в одну точку).",
        [](RasterFormatParamObject& o, Call&) { return Value(o.settings.only_thin_lines); },
        [](RasterFormatParamObject& o, Call&, const Value& v) { o.settings.only_thin_lines = server::to_bool(v); });
    return d;
  }();
  return def;
}

// The cast yields null when the argument is an object of another class, so the caller has to test
// the result.
std::shared_ptr<RasterFormatParamObject> raster_format_param_arg(Call& c, size_t i) {
  return std::dynamic_pointer_cast<RasterFormatParamObject>(c.object_arg(i));
}

}  // namespace hostsim::api5
