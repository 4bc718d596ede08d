// SPDX-License-Identifier: MIT
// The one general placement the geometry tests move shapes to: turned about a slanted axis and shifted,
// so that no axis or plane of the shape stays parallel to the world's.
#pragma once

#include <BRepBuilderAPI_Transform.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Ax1.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>
#include <gp_Trsf.hxx>
#include <gp_Vec.hxx>

inline gp_Trsf general_placement() {
  gp_Trsf r, t;
  r.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(1, 2, 3)), 0.7);
  t.SetTranslation(gp_Vec(12.5, -3, 40));
  return t * r;
}

inline TopoDS_Shape turned(const TopoDS_Shape& s) { return BRepBuilderAPI_Transform(s, general_placement(), true).Shape(); }
