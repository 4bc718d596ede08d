// SPDX-License-Identifier: MIT
// ksSplineDefinition and ksPolyLineDefinition: the vertices and closure of a 3D curve
// (model/curve3d.h). Each AddVertex appends one world point with its corner radius.
#include "api5/entity.h"
#include "core/constants.h"
#include "core/error_codes.h"
#include "app/host.h"
#include "model/curve3d.h"
#include "dispatch/interface_registry.h"
#include "dispatch/facade_cache.h"

namespace hostsim::api5 {
namespace {

using server::Call;
using server::Value;

// Publishes the vertex list and closed flag of a 3D curve as one API5 definition that serves both
// splines and polylines. The type code picks only the interface name and the help texts; the calls
// behind them are the same and work directly on the model's curve. This declaration comes first
// because Interfaces takes the function as a template argument, while its body needs
// CurveDefinition, which is built on Interfaces.
InterfaceDef make_interface(int type_code);
using Interfaces = TypedInterfaces<make_interface, k3d::o3d_spline, k3d::o3d_polyline>;
using CurveDefinition = TypedDefinition<model::Curve3D, &Interfaces::of>;

InterfaceDef make_interface(int type_code) {
  const bool spline = type_code == k3d::o3d_spline;
  InterfaceDef d(server::Api::Api5, spline ? "ksSplineDefinition" : "ksPolyLineDefinition",
                 spline ? "Параметры пространственного сплайна." : "Параметры пространственной ломаной.");
  server::InterfaceBuilder<CurveDefinition> b(d);
  b.method("AddVertex", {"x", "y", "z", "value"},
           spline ? "Добавляет вершину (мировые координаты, мм); value не используется."
                  : "Добавляет вершину (мировые координаты, мм) с радиусом скругления угла value, мм.",
           [](CurveDefinition& o, Call& c) {
             auto& v = o.def().vertices;
             // Tested before anything is appended, so a refused call leaves the curve as it was
             // and the count never passes kMaxVertices through this method.
             if (v.size() >= model::Curve3D::kMaxVertices) {
               c.host().errors().refuse(errc::kBadNumber);
               return Value(false);
             }
             // A missing or empty fourth argument means radius 0: AddVertex(1, 2, 3) stores the
             // point (1, 2, 3) with r = 0.
             const double r = c.args().size() > 3 && !c.args()[3].is_empty() ? c.double_arg(3) : 0.0;
             v.push_back({{c.double_arg(0), c.double_arg(1), c.double_arg(2)}, r});
             o.changed();
             return Value(true);
           });
  b.property(
      "closed", "Замкнутая кривая.", [](CurveDefinition& o, Call&) { return Value(o.def().closed); },
      [](CurveDefinition& o, Call&, const Value& v) {
        // Writes straight into the model, so changed() has to follow, as after a new vertex.
        o.def().closed = server::to_bool(v);
        o.changed();
      });
  b.method("GetCount", {}, "Число вершин.",
           [](CurveDefinition& o, Call&) { return Value(static_cast<int64_t>(o.def().vertices.size())); });
  return d;
}

const DefinitionRegistration definition(model::FeatureKind::Curve3D, &cached_definition<CurveDefinition>);
const Interfaces::Registration interfaces;

}  // namespace
}  // namespace hostsim::api5
