// SPDX-License-Identifier: MIT
// The variables of the local features (model/variables.h names them "v<id>_<n>"): a fillet's radius, a
// chamfer's legs (or leg and angle), a shell's wall and a cosmetic thread's pitch and length, in that
// order within each kind. A parameter the feature's current form does not read is not offered: the
// thread's length while it runs the whole face.
#include "model/chamfer.h"
#include "model/fillet.h"
#include "model/shell.h"
#include "model/thread.h"
#include "model/variables.h"

namespace hostsim::model {
namespace {

template <class T>
const T& as(const Feature& f) {
  return static_cast<const T&>(f);
}
template <class T>
T& as(Feature& f) {
  return static_cast<T&>(f);
}

const FeatureParameterRegistration fillet_parameters(
    FeatureKind::Fillet, {{"Радиус скругления, мм", [](const Feature& f) { return as<Fillet>(f).radius; },
                           [](Feature& f, double v) { as<Fillet>(f).radius = v; }}});

const FeatureParameterRegistration chamfer_parameters(
    FeatureKind::Chamfer,
    {{"Длина первого катета фаски, мм", [](const Feature& f) { return as<Chamfer>(f).leg1; },
      [](Feature& f, double v) { as<Chamfer>(f).leg1 = v; }},
     {"Длина второго катета фаски, мм", [](const Feature& f) { return as<Chamfer>(f).leg2_or_angle; },
      [](Feature& f, double v) { as<Chamfer>(f).leg2_or_angle = v; },
      [](const Feature& f) { return as<Chamfer>(f).two_legs; }},
     {"Угол фаски, градусы", [](const Feature& f) { return as<Chamfer>(f).leg2_or_angle; },
      [](Feature& f, double v) { as<Chamfer>(f).leg2_or_angle = v; },
      [](const Feature& f) { return !as<Chamfer>(f).two_legs; }}});

const FeatureParameterRegistration shell_parameters(
    FeatureKind::Shell, {{"Толщина стенки оболочки, мм", [](const Feature& f) { return as<Shell>(f).thickness; },
                          [](Feature& f, double v) { as<Shell>(f).thickness = v; }}});

const FeatureParameterRegistration thread_parameters(
    FeatureKind::Thread,
    {{"Шаг резьбы, мм", [](const Feature& f) { return as<Thread>(f).pitch; },
      [](Feature& f, double v) { as<Thread>(f).pitch = v; }},
     {"Длина резьбы, мм", [](const Feature& f) { return as<Thread>(f).length; },
      [](Feature& f, double v) { as<Thread>(f).length = v; },
      [](const Feature& f) { return !as<Thread>(f).all_length; }}});

}  // namespace
}  // namespace hostsim::model
