// SPDX-License-Identifier: MIT
#include "geometry/shape_check.h"

#include <algorithm>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <BRepCheck_Analyzer.hxx>
#include <BRepCheck_ListOfStatus.hxx>
#include <BRepCheck_Shell.hxx>
#include <BRepCheck_Solid.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <BndLib_Add2dCurve.hxx>
#include <Bnd_Box2d.hxx>
#include <Geom2dAdaptor_Curve.hxx>
#include <Geom2d_Curve.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Wire.hxx>

#include "common/shares.h"
#include "geometry/kernel_guard.h"
#include "geometry/occ_guard.h"

namespace hostsim::geometry {
namespace {

// Faces with up to this many wires are checked whole: their pairs cost little.
constexpr int kFewWires = 4;
// Inner wires checked with the outer wire in one piece. Each piece holds the outer wire once more, and
// the kernel looks up a shape's check in a face by walking every face it was checked in: pieces of one
// inner wire each would make that walk, and the outer wire's own checks, grow with the square of the
// holes. Within a piece the kernel tests every pair, which stays cheap for a few.
constexpr size_t kWiresPerPiece = 16;
// The faces and pieces are checked side by side in up to this many shares, each of at least kPerShare:
// the kernel checks a face, its wires, edges and vertices in that face alone, so the shares' verdicts
// together are the whole one; a small shape stays on the calling thread.
constexpr int kMostShares = 4;
constexpr int kPerShare = 128;
// Two wires' bounds closer than this count as overlapping: a pair checked needlessly costs a little, a
// pair skipped would let a crossing through.
constexpr double kMargin = 1e-6;

bool clean(const BRepCheck_ListOfStatus& statuses) {
  for (BRepCheck_ListOfStatus::Iterator it(statuses); it.More(); it.Next())
    if (it.Value() != BRepCheck_NoError) return false;
  return true;
}

// The wire's bounds in the face's parameters, as the kernel's face check bounds them; void when an edge
// has no curve on the face or the kernel cannot bound one (the whole face is then left to the kernel's
// check, which reports what is wrong, if anything).
Bnd_Box2d wire_bounds(const TopoDS_Wire& wire, const TopoDS_Face& face) {
  try {
    OCC_CATCH_SIGNALS
    Bnd_Box2d box;
    for (TopExp_Explorer e(wire, TopAbs_EDGE); e.More(); e.Next()) {
      double first = 0.0, last = 0.0;
      Handle(Geom2d_Curve) c = BRep_Tool::CurveOnSurface(TopoDS::Edge(e.Current()), face, first, last);
      if (c.IsNull()) return Bnd_Box2d();
      Geom2dAdaptor_Curve a(c);
      first = std::max(first, a.FirstParameter());
      last = std::min(last, a.LastParameter());
      Bnd_Box2d edge_box;
      BndLib_Add2dCurve::Add(a, first, last, 0.0, edge_box);
      if (edge_box.IsVoid()) return Bnd_Box2d();
      box.Add(edge_box);
    }
    return box;
  } catch (const Standard_Failure&) {
    return Bnd_Box2d();
  }
}

// Whether the bounds `outer` hold the bounds `inner`, within the margin.
bool holds(const Bnd_Box2d& outer, const Bnd_Box2d& inner) {
  double ox0, oy0, ox1, oy1, ix0, iy0, ix1, iy1;
  outer.Get(ox0, oy0, ox1, oy1);
  inner.Get(ix0, iy0, ix1, iy1);
  return ox0 <= ix0 + kMargin && oy0 <= iy0 + kMargin && ix1 <= ox1 + kMargin && iy1 <= oy1 + kMargin;
}

// A face on `face`'s surface, placed and oriented as it is, bounded by `wires` (as `face` holds them).
TopoDS_Face piece(const TopoDS_Face& face, const std::vector<const TopoDS_Shape*>& wires) {
  BRep_Builder b;
  TopoDS_Face p = TopoDS::Face(face.EmptyCopied());
  p.Orientation(TopAbs_FORWARD);
  p.Location(TopLoc_Location());
  for (const TopoDS_Shape* w : wires) b.Add(p, *w);
  p.Location(face.Location());
  p.Orientation(face.Orientation());
  return p;
}

// Adds `face` to `out`, or the pieces it is checked as: its outer wire with a run of inner wires (in the
// order of their bounds' lower end in u), and with each pair of inner wires in different runs whose
// bounds overlap. Crossing and nesting are pairwise, and a pair of wires apart in their bounds can
// neither cross nor nest, so the pieces hold every test the whole face's check makes that could fail,
// and make no test it does not. A face whose outer wire its bounds do not tell is added whole.
void add_checked_face(const TopoDS_Face& face, BRep_Builder& b, TopoDS_Compound& out) {
  std::vector<TopoDS_Shape> wires;  // as the face's own shape holds them
  bool only_wires = true;
  for (TopoDS_Iterator it(face.Located(TopLoc_Location()).Oriented(TopAbs_FORWARD), false, false); it.More(); it.Next()) {
    wires.push_back(it.Value());
    only_wires = only_wires && it.Value().ShapeType() == TopAbs_WIRE;
  }
  const int n = static_cast<int>(wires.size());
  if (n <= kFewWires || face.Infinite() || !only_wires) {
    b.Add(out, face);
    return;
  }
  std::vector<Bnd_Box2d> bounds;
  for (TopExp_Explorer w(face, TopAbs_WIRE); w.More(); w.Next()) {
    bounds.push_back(wire_bounds(TopoDS::Wire(w.Current()), face));
    if (bounds.back().IsVoid()) {
      b.Add(out, face);
      return;
    }
  }
  if (static_cast<int>(bounds.size()) != n) {  // a wire met twice: the kernel's check names it
    b.Add(out, face);
    return;
  }
  // The outer wire is the one whose bounds are widest; its bounds must hold every other wire's, and no
  // other wire's may hold its own (two wires bounded alike tell no outer one apart).
  auto span = [&](int i) {
    double x0, y0, x1, y1;
    bounds[static_cast<size_t>(i)].Get(x0, y0, x1, y1);
    return (x1 - x0) + (y1 - y0);
  };
  int outer = 0;
  for (int i = 1; i < n; ++i)
    if (span(i) > span(outer)) outer = i;
  for (int i = 0; i < n; ++i) {
    if (i == outer) continue;
    const Bnd_Box2d& w = bounds[static_cast<size_t>(i)];
    if (!holds(bounds[static_cast<size_t>(outer)], w) || holds(w, bounds[static_cast<size_t>(outer)])) {
      b.Add(out, face);
      return;
    }
  }
  // Inner wires by the lower end of their bounds in u: a sweep finds the overlapping pairs.
  std::vector<int> inner;
  for (int i = 0; i < n; ++i)
    if (i != outer) {
      bounds[static_cast<size_t>(i)].Enlarge(kMargin);
      inner.push_back(i);
    }
  auto low_u = [&](int i) {
    double x0, y0, x1, y1;
    bounds[static_cast<size_t>(i)].Get(x0, y0, x1, y1);
    return x0;
  };
  auto high_u = [&](int i) {
    double x0, y0, x1, y1;
    bounds[static_cast<size_t>(i)].Get(x0, y0, x1, y1);
    return x1;
  };
  std::sort(inner.begin(), inner.end(), [&](int a, int c) { return low_u(a) < low_u(c); });
  std::vector<size_t> run(static_cast<size_t>(n), 0);
  for (size_t k = 0; k < inner.size(); ++k) run[static_cast<size_t>(inner[k])] = k / kWiresPerPiece;
  const TopoDS_Shape* o = &wires[static_cast<size_t>(outer)];
  for (size_t k = 0; k < inner.size(); ++k) {
    const int i = inner[k];
    for (size_t m = k + 1; m < inner.size() && low_u(inner[m]) <= high_u(i); ++m) {
      const int j = inner[m];
      if (run[static_cast<size_t>(i)] == run[static_cast<size_t>(j)] ||
          bounds[static_cast<size_t>(i)].IsOut(bounds[static_cast<size_t>(j)]))
        continue;
      b.Add(out, piece(face, {o, &wires[static_cast<size_t>(i)], &wires[static_cast<size_t>(j)]}));
    }
  }
  for (size_t first = 0; first < inner.size(); first += kWiresPerPiece) {
    std::vector<const TopoDS_Shape*> kept{o};
    for (size_t k = first; k < std::min(inner.size(), first + kWiresPerPiece); ++k)
      kept.push_back(&wires[static_cast<size_t>(inner[k])]);
    b.Add(out, piece(face, kept));
  }
}

// The kernel's check of `items` (faces, pieces, loose edges and vertices), in shares on threads of their
// own, each under the kernel's guard; throws when the kernel failed in one.
bool items_valid(const std::vector<TopoDS_Shape>& items) {
  const int hardware = static_cast<int>(std::thread::hardware_concurrency());
  const int shares = std::clamp(std::min(hardware, static_cast<int>(items.size()) / kPerShare), 1, kMostShares);
  std::vector<char> valid(static_cast<size_t>(shares), 0), checked(static_cast<size_t>(shares), 0);
  orvela::run_shares(shares, [&](int k) {
    checked[static_cast<size_t>(k)] = run_guarded([&] {
      BRep_Builder b;
      TopoDS_Compound part;
      b.MakeCompound(part);
      for (size_t i = static_cast<size_t>(k); i < items.size(); i += static_cast<size_t>(shares)) b.Add(part, items[i]);
      valid[static_cast<size_t>(k)] = BRepCheck_Analyzer(part).IsValid();
    });
  });
  if (std::find(checked.begin(), checked.end(), 0) != checked.end()) throw Standard_Failure("the shape could not be checked");
  return std::find(valid.begin(), valid.end(), 0) == valid.end();
}

bool oriented(const TopoDS_Shape& s) { return s.Orientation() == TopAbs_FORWARD || s.Orientation() == TopAbs_REVERSED; }

// The kernel's verdict on a connected shell closed and oriented in its solid, without its search of a
// face's edges for each of them, which grows with the square of a face's edges: for a plain shell (every
// face and edge in it forward or reversed, no face twice, no degenerate edge, every edge used twice),
// valid exactly when each edge shared by two faces runs in opposite directions in them (an edge used
// twice by one face, a seam, is not compared). nullopt for any other shell, which the kernel checks.
std::optional<bool> plain_shell_oriented(const TopoDS_Shape& shell) {
  TopTools_IndexedMapOfShape faces, edges;
  std::vector<std::vector<std::pair<int, TopAbs_Orientation>>> uses;  // per edge: (face, direction in it)
  for (TopExp_Explorer f(shell, TopAbs_FACE); f.More(); f.Next()) {
    const int before = faces.Extent();
    const int face = faces.Add(f.Current());
    if (!oriented(f.Current()) || face == before) return std::nullopt;
    for (TopExp_Explorer e(f.Current(), TopAbs_EDGE); e.More(); e.Next()) {
      if (!oriented(e.Current()) || BRep_Tool::Degenerated(TopoDS::Edge(e.Current()))) return std::nullopt;
      const int k = edges.Add(e.Current());
      if (static_cast<size_t>(k) > uses.size()) uses.emplace_back();
      uses[static_cast<size_t>(k) - 1].emplace_back(face, e.Current().Orientation());
    }
  }
  if (faces.Extent() < 2) return std::nullopt;
  bool valid = true;
  for (const auto& u : uses) {
    if (u.size() != 2) return std::nullopt;
    if (u[0].first != u[1].first && u[0].second == u[1].second) valid = false;
  }
  return valid;
}

}  // namespace

bool is_valid_shape(const TopoDS_Shape& shape) {
  // Vertices, edges, wires and faces: the kernel's check on the faces (or their pieces) side by side.
  BRep_Builder b;
  TopoDS_Compound faces;
  b.MakeCompound(faces);
  TopTools_IndexedMapOfShape seen;
  for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next())
    if (seen.Add(f.Current())) add_checked_face(TopoDS::Face(f.Current()), b, faces);
  // Edges and vertices outside every face are checked by the kernel as they are.
  for (TopExp_Explorer e(shape, TopAbs_EDGE, TopAbs_FACE); e.More(); e.Next()) b.Add(faces, e.Current());
  for (TopExp_Explorer v(shape, TopAbs_VERTEX, TopAbs_EDGE); v.More(); v.Next()) b.Add(faces, v.Current());
  std::vector<TopoDS_Shape> items;
  for (TopoDS_Iterator it(faces); it.More(); it.Next()) items.push_back(it.Value());
  if (!items_valid(items)) return false;
  // Shells and solids: each shell closed and oriented in its solid, as the kernel's check asks.
  TopTools_IndexedMapOfShape shells;
  for (TopExp_Explorer s(shape, TopAbs_SOLID); s.More(); s.Next()) {
    Handle(BRepCheck_Solid) solid = new BRepCheck_Solid(TopoDS::Solid(s.Current()));
    if (!clean(solid->Status())) return false;
    for (TopoDS_Iterator it(s.Current()); it.More(); it.Next()) {
      if (it.Value().ShapeType() != TopAbs_SHELL) continue;
      shells.Add(it.Value());
      Handle(BRepCheck_Shell) shell = new BRepCheck_Shell(TopoDS::Shell(it.Value()));
      if (!clean(shell->Status())) return false;  // connected, among other things
      if (const auto plain = plain_shell_oriented(it.Value())) {
        if (!*plain) return false;
        continue;
      }
      shell->InContext(s.Current());
      if (!clean(shell->StatusOnShape(s.Current()))) return false;
    }
  }
  for (TopExp_Explorer s(shape, TopAbs_SHELL, TopAbs_SOLID); s.More(); s.Next()) {
    Handle(BRepCheck_Shell) shell = new BRepCheck_Shell(TopoDS::Shell(s.Current()));
    if (!clean(shell->Status())) return false;
  }
  return true;
}

}  // namespace hostsim::geometry
