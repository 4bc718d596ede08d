// SPDX-License-Identifier: MIT
// SetThinParam(thin, thinType, normalThickness, reverseThickness) of the definitions whose feature keeps
// a thin wall (`def().thin`, model/extrusion.h): extrusions, sweeps and lofts. Missing or empty
// thicknesses read 0; the type defaults to dtNormal.
#pragma once

#include "core/constants.h"
#include "dispatch/interface_registry.h"

namespace hostsim::api5 {

template <class D>
void thin_wall_method(server::InterfaceBuilder<D>& b, const char* doc) {
  b.method("SetThinParam", {"thin", "thinType", "normalThickness", "reverseThickness"}, doc,
           [](D& o, server::Call& c) {
             auto& t = o.def().thin;
             t.on = c.bool_arg(0);
             t.type = static_cast<int>(c.int_arg(1, k3d::dtNormal));
             t.normal = c.args().size() > 2 && !c.args()[2].is_empty() ? c.double_arg(2) : 0.0;
             t.reverse = c.args().size() > 3 && !c.args()[3].is_empty() ? c.double_arg(3) : 0.0;
             o.changed();
             return server::Value(true);
           });
}

}  // namespace hostsim::api5
