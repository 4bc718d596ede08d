// SPDX-License-Identifier: MIT
#include "geometry/loft.h"

#include "geometry/exact_box.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRepTools.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Pln.hxx>

#include "core/error_codes.h"
#include "geometry/occ_guard.h"
#include "geometry/shape.h"

namespace hostsim::geometry {
namespace {

// The host's loft flags: a solid, smooth (not ruled) skin. ThruSections is told to check that the
// sections are compatible, so a section drawn the other way round is turned to match.
std::optional<TopoDS_Shape> thru(const std::vector<TopoDS_Wire>& wires, bool closed) {
  BRepOffsetAPI_ThruSections loft(Standard_True, Standard_False);
  loft.CheckCompatibility(Standard_True);
  for (const auto& w : wires) loft.AddWire(w);
  if (closed) loft.AddWire(wires.front());
  loft.Build(kernel_progress());
  if (!loft.IsDone()) return std::nullopt;
  return loft.Shape();
}

struct Loops {
  std::vector<TopoDS_Wire> outer, inner;
};

Loops loops_of(const Region& r) {
  Loops l;
  for (TopExp_Explorer f(r.data()->faces, TopAbs_FACE); f.More(); f.Next()) {
    const TopoDS_Face face = TopoDS::Face(f.Current());
    const TopoDS_Wire outer = BRepTools::OuterWire(face);
    l.outer.push_back(outer);
    for (TopExp_Explorer w(face, TopAbs_WIRE); w.More(); w.Next())
      if (!w.Current().IsSame(outer)) l.inner.push_back(TopoDS::Wire(w.Current()));
  }
  return l;
}

// The plane a section lies in (its first face's; a sketch's region is flat), nullopt when it has none.
std::optional<gp_Pln> plane_of(const Region& r) {
  TopExp_Explorer f(r.data()->faces, TopAbs_FACE);
  if (!f.More()) return std::nullopt;
  BRepAdaptor_Surface s(TopoDS::Face(f.Current()), false);
  if (s.GetType() != GeomAbs_Plane) return std::nullopt;
  return s.Plane();
}

// Whether two sections lie in one plane: a skin between them would have no length.
bool one_plane(const Region& a, const Region& b) {
  const auto pa = plane_of(a), pb = plane_of(b);
  if (!pa || !pb) return false;
  return pa->Axis().Direction().IsParallel(pb->Axis().Direction(), 1e-9) && pa->Distance(pb->Location()) <= 1e-6;
}

}  // namespace

Outcome<Body> loft_regions(const std::vector<Region>& sections, bool closed) {
  if (sections.size() < 2) return Outcome<Body>::refused(errc::kBadNumber);
  try {
    OCC_CATCH_SIGNALS
    // Neighbouring sections in one plane (one sketch given twice among them) make a flat solid, and the
    // kernel may search a long time for it: refused before it is asked.
    for (size_t i = 0; i + 1 < sections.size() + (closed ? 1 : 0); ++i)
      if (one_plane(sections[i], sections[(i + 1) % sections.size()])) return Outcome<Body>::refused(errc::kNotASolid);
    std::vector<Loops> loops;
    for (const auto& s : sections) loops.push_back(loops_of(s));
    for (const auto& l : loops) {
      if (l.outer.size() != loops[0].outer.size() || l.inner.size() != loops[0].inner.size())
        return Outcome<Body>::refused(errc::kBadContour);
    }
    // Loop k of every section makes one skin; the outer skins are the material, the inner ones holes.
    auto skin = [&](bool outer, size_t k) {
      std::vector<TopoDS_Wire> wires;
      for (const auto& l : loops) wires.push_back(outer ? l.outer[k] : l.inner[k]);
      return thru(wires, closed);
    };
    std::optional<TopoDS_Shape> result;
    for (size_t k = 0; k < loops[0].outer.size(); ++k) {
      auto s = skin(true, k);
      if (!s) return Outcome<Body>::refused(errc::kBooleanFailed);
      if (!result) {
        result = s;
      } else {
        BRepAlgoAPI_Fuse fuse(*result, *s, kernel_progress());
        if (!fuse.IsDone()) return Outcome<Body>::refused(errc::kBooleanFailed);
        result = fuse.Shape();
      }
    }
    for (size_t k = 0; k < loops[0].inner.size(); ++k) {
      auto s = skin(false, k);
      if (!s) return Outcome<Body>::refused(errc::kBooleanFailed);
      BRepAlgoAPI_Cut cut(*result, *s, kernel_progress());
      if (!cut.IsDone()) return Outcome<Body>::refused(errc::kBooleanFailed);
      result = cut.Shape();
    }
    if (!result || !BRepCheck_Analyzer(*result).IsValid()) return Outcome<Body>::refused(errc::kBooleanFailed);
    if (!encloses_volume(*result)) return Outcome<Body>::refused(errc::kNotASolid);
    return unnumbered_body(*result);
  } catch (const Standard_Failure&) {
    return Outcome<Body>::refused(errc::kBooleanFailed);
  }
}

std::optional<LoftMeasure> loft_polygons_measured(const std::vector<std::vector<Vec3>>& polygons) {
  try {
    OCC_CATCH_SIGNALS
    std::vector<TopoDS_Wire> wires;
    for (const auto& poly : polygons) {
      BRepBuilderAPI_MakePolygon p;
      for (const auto& q : poly) p.Add(gp_Pnt(q.x, q.y, q.z));
      p.Close();
      if (!p.IsDone()) return std::nullopt;
      wires.push_back(p.Wire());
    }
    auto s = thru(wires, false);
    if (!s) return std::nullopt;
    GProp_GProps props;
    BRepGProp::VolumeProperties(*s, props);
    Bnd_Box box;
    add_exact_box(*s, box);
    LoftMeasure m;
    m.volume = props.Mass();
    box.Get(m.box[0], m.box[1], m.box[2], m.box[3], m.box[4], m.box[5]);
    return m;
  } catch (const Standard_Failure&) {
    return std::nullopt;
  }
}

}  // namespace hostsim::geometry
