// SPDX-License-Identifier: MIT
#include "geometry/fillet_groups.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>

#include "geometry/occ_guard.h"

namespace hostsim::geometry {
namespace {

// A face of more wires than this is crowded: its rebuild is what grows with the square of its holes.
constexpr size_t kCrowdedWires = 16;
// Holes filleted in one build. Small enough that a crowded face of one group stays cheap, large enough
// that the copies of the rest of the body per group cost little.
constexpr size_t kHolesPerGroup = 8;

// The wires (or other children) of a face as its own shape holds them.
std::vector<TopoDS_Shape> wires_of(const TopoDS_Shape& face) {
  std::vector<TopoDS_Shape> out;
  for (TopoDS_Iterator it(face.Located(TopLoc_Location()).Oriented(TopAbs_FORWARD), false, false); it.More(); it.Next())
    out.push_back(it.Value());
  return out;
}

// A face on `face`'s surface, placed and oriented as it is, bounded by `wires` (as `face` holds them).
TopoDS_Face face_bounded_by(const TopoDS_Face& face, const std::vector<TopoDS_Shape>& wires) {
  BRep_Builder b;
  TopoDS_Face p = TopoDS::Face(face.EmptyCopied());
  p.Orientation(TopAbs_FORWARD);
  p.Location(TopLoc_Location());
  for (const auto& w : wires) b.Add(p, w);
  p.Location(face.Location());
  p.Orientation(face.Orientation());
  return p;
}

// The one solid of one shell `shape` holds, all in place and forward (the shell may be reversed when
// `reversed_shell`: the faces are taken with their orientation in the solid, as the builder gives them);
// nullopt otherwise.
std::optional<std::pair<TopoDS_Solid, TopoDS_Shell>> lone_solid(const TopoDS_Shape& shape, bool reversed_shell) {
  if (shape.ShapeType() != TopAbs_COMPOUND) return std::nullopt;
  TopoDS_Iterator top(shape);
  if (!top.More() || top.Value().ShapeType() != TopAbs_SOLID) return std::nullopt;
  const TopoDS_Shape solid = top.Value();
  top.Next();
  if (top.More()) return std::nullopt;
  TopoDS_Iterator in(solid);
  if (!in.More() || in.Value().ShapeType() != TopAbs_SHELL) return std::nullopt;
  const TopoDS_Shape shell = in.Value();
  in.Next();
  if (in.More()) return std::nullopt;
  for (const TopoDS_Shape* s : {&shape, &solid, &shell}) {
    const bool turned = s->Orientation() != TopAbs_FORWARD && !(s == &shell && reversed_shell && s->Orientation() == TopAbs_REVERSED);
    if (turned || !s->Location().IsIdentity()) return std::nullopt;
  }
  return std::make_pair(TopoDS::Solid(solid), TopoDS::Shell(shell));
}

// The faces of `faces` other than `skip`, in `shape`'s face order, split into the sets they form when
// faces meeting at an edge (or at a vertex, with `by_vertex`) belong together: the set of each face
// (0 for a skipped one) and the number of sets.
std::pair<std::vector<int>, int> sets_of(const TopoDS_Shape& shape, const TopTools_IndexedMapOfShape& faces,
                                         const std::vector<bool>& skip, TopAbs_ShapeEnum through) {
  TopTools_IndexedDataMapOfShapeListOfShape meets;
  TopExp::MapShapesAndAncestors(shape, through, TopAbs_FACE, meets);
  std::vector<int> set(static_cast<size_t>(faces.Extent()) + 1, 0);
  int sets = 0;
  for (int i = 1; i <= faces.Extent(); ++i) {
    if (skip[static_cast<size_t>(i)] || set[static_cast<size_t>(i)] != 0) continue;
    set[static_cast<size_t>(i)] = ++sets;
    std::deque<int> todo{i};
    while (!todo.empty()) {
      const int k = todo.front();
      todo.pop_front();
      for (TopExp_Explorer e(faces(k), through); e.More(); e.Next())
        for (const auto& f : meets.FindFromKey(e.Current())) {
          const int j = faces.FindIndex(f);
          if (j <= 0 || skip[static_cast<size_t>(j)] || set[static_cast<size_t>(j)] != 0) continue;
          set[static_cast<size_t>(j)] = sets;
          todo.push_back(j);
        }
    }
  }
  return {set, sets};
}

}  // namespace

std::optional<GroupedFillet> fillet_in_groups(const TopoDS_Shape& shape, const std::vector<TopoDS_Edge>& edges,
                                              double radius) {
  return edges_in_groups(shape, edges, [&](const TopoDS_Shape& body, const std::vector<size_t>& group,
                                           const std::function<TopoDS_Face(const TopoDS_Face&)>&) {
    auto mf = std::make_unique<BRepFilletAPI_MakeFillet>(body);
    for (size_t k : group) mf->Add(radius, edges[k]);
    return std::unique_ptr<BRepFilletAPI_LocalOperation>(std::move(mf));
  });
}

std::optional<GroupedFillet> edges_in_groups(const TopoDS_Shape& shape, const std::vector<TopoDS_Edge>& edges,
                                             const GroupBuild& build) {
  const auto solid = lone_solid(shape, true);
  if (!solid || edges.size() <= kHolesPerGroup) return std::nullopt;
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(shape, TopAbs_FACE, faces);
  const int nf = faces.Extent();
  auto at = [](auto& v, int i) -> decltype(auto) { return v[static_cast<size_t>(i)]; };
  std::vector<bool> crowded(static_cast<size_t>(nf) + 1, false);
  bool any_crowded = false;
  for (int i = 1; i <= nf; ++i) {
    const auto wires = wires_of(faces(i));
    at(crowded, i) = wires.size() > kCrowdedWires &&
                     std::all_of(wires.begin(), wires.end(), [](const TopoDS_Shape& w) { return w.ShapeType() == TopAbs_WIRE; });
    any_crowded = any_crowded || at(crowded, i);
  }
  if (!any_crowded) return std::nullopt;
  // The rest of the body falls apart into the holes and what lies around the crowded faces' outlines;
  // sets touching at a vertex are one, so that no tangent chain of one hole runs on into another.
  const auto [part, parts] = sets_of(shape, faces, crowded, TopAbs_VERTEX);
  TopTools_IndexedDataMapOfShapeListOfShape faces_of_edge;
  TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, faces_of_edge);
  // The part beside each edge to round (never a crowded face on both sides), each edge once.
  TopTools_IndexedMapOfShape rounded;
  std::vector<int> part_of_edge;
  for (const auto& e : edges) {
    if (!faces_of_edge.Contains(e) || rounded.Contains(e)) return std::nullopt;
    rounded.Add(e);
    int p = 0;
    for (const auto& f : faces_of_edge.FindFromKey(e)) {
      const int j = faces.FindIndex(f);
      if (j > 0 && !at(crowded, j)) p = at(part, j);
    }
    if (p == 0) return std::nullopt;
    part_of_edge.push_back(p);
  }
  // Holes in the order of their first edge; the one part with no edge to round is what lies around.
  std::vector<int> holes;
  std::vector<bool> is_hole(static_cast<size_t>(parts) + 1, false);
  for (int p : part_of_edge)
    if (!at(is_hole, p)) {
      at(is_hole, p) = true;
      holes.push_back(p);
    }
  if (static_cast<int>(holes.size()) != parts - 1 || holes.size() <= kHolesPerGroup) return std::nullopt;
  int around = 0;
  for (int p = 1; p <= parts; ++p)
    if (!at(is_hole, p)) around = p;
  // Each crowded face: one wire on what lies around (its outline), every other wire on one hole and
  // rounded all along; the holes met on it in the order of their first edge on it.
  struct Crowded {
    int index = 0;
    std::vector<TopoDS_Shape> wires;
    std::vector<int> part_of_wire;
    int outline = -1;
    std::vector<int> holes;  // in the order the builder meets them
  };
  std::vector<Crowded> crowded_faces;
  std::map<int, size_t> crowded_at;
  for (int i = 1; i <= nf; ++i) {
    if (!at(crowded, i)) continue;
    Crowded c;
    c.index = i;
    c.wires = wires_of(faces(i));
    for (size_t w = 0; w < c.wires.size(); ++w) {
      int p = 0;
      bool all_rounded = true;
      for (TopExp_Explorer e(c.wires[w], TopAbs_EDGE); e.More(); e.Next()) {
        all_rounded = all_rounded && rounded.Contains(e.Current());
        for (const auto& f : faces_of_edge.FindFromKey(e.Current())) {
          const int j = faces.FindIndex(f);
          if (j <= 0 || j == i) continue;
          if (at(crowded, j) || (p != 0 && p != at(part, j))) return std::nullopt;
          p = at(part, j);
        }
      }
      if (p == 0) return std::nullopt;
      if (p == around) {
        if (c.outline >= 0) return std::nullopt;
        c.outline = static_cast<int>(w);
      } else if (!all_rounded) {
        return std::nullopt;
      }
      c.part_of_wire.push_back(p);
    }
    // What lies around must meet the face at its outer boundary, not at a hole left unrounded.
    if (c.outline < 0 || !BRepTools::OuterWire(TopoDS::Face(faces(i))).IsSame(c.wires[static_cast<size_t>(c.outline)]))
      return std::nullopt;
    crowded_at[i] = crowded_faces.size();
    crowded_faces.push_back(std::move(c));
  }
  std::set<std::pair<size_t, int>> met;  // (crowded face, hole) already met
  for (size_t k = 0; k < edges.size(); ++k)
    for (const auto& f : faces_of_edge.FindFromKey(edges[k])) {
      const auto c = crowded_at.find(faces.FindIndex(f));
      if (c != crowded_at.end() && met.emplace(c->second, part_of_edge[k]).second)
        crowded_faces[c->second].holes.push_back(part_of_edge[k]);
    }
  for (const auto& c : crowded_faces)
    if (c.holes.size() + 1 != c.wires.size()) return std::nullopt;
  // The builder's walk starts at the first face it changes: a hole's, or a crowded face where the holes
  // were cut into the body after its faces.
  int first_changed = 0;
  for (int i = 1; i <= nf && first_changed == 0; ++i)
    if (at(crowded, i) || at(is_hole, at(part, i))) first_changed = i;

  std::vector<int> group_of(static_cast<size_t>(parts) + 1, -1);
  for (size_t k = 0; k < holes.size(); ++k) at(group_of, holes[k]) = static_cast<int>(k / kHolesPerGroup);
  const int groups = static_cast<int>((holes.size() + kHolesPerGroup - 1) / kHolesPerGroup);
  // What each group's copy holds, in the body's order, gathered once: its faces (the crowded ones, what
  // lies around and its own holes' faces), its own holes' faces, the edges it rounds and the wires it
  // keeps of each crowded face; so that a group's work is its own, not a walk over the whole body.
  struct Group {
    std::vector<int> faces, own_faces;
    std::vector<size_t> edges;
    std::vector<std::vector<TopoDS_Shape>> kept;  // per crowded face
  };
  std::vector<Group> group(static_cast<size_t>(groups));
  for (auto& gr : group) gr.kept.resize(crowded_faces.size());
  for (int i = 1; i <= nf; ++i) {
    if (at(crowded, i) || at(part, i) == around) {
      for (auto& gr : group) gr.faces.push_back(i);
    } else {
      Group& gr = at(group, at(group_of, at(part, i)));
      gr.faces.push_back(i);
      gr.own_faces.push_back(i);
    }
  }
  for (size_t k = 0; k < edges.size(); ++k) at(group, at(group_of, part_of_edge[k])).edges.push_back(k);
  for (size_t c = 0; c < crowded_faces.size(); ++c) {
    const Crowded& cf = crowded_faces[c];
    for (size_t w = 0; w < cf.wires.size(); ++w) {
      if (static_cast<int>(w) == cf.outline) {
        for (auto& gr : group) gr.kept[c].push_back(cf.wires[w]);
      } else {
        at(group, at(group_of, cf.part_of_wire[w])).kept[c].push_back(cf.wires[w]);
      }
    }
  }

  Handle(BRepTools_History) history = new BRepTools_History;
  std::map<std::pair<size_t, int>, TopoDS_Shape> new_wire;  // (crowded face, hole) -> its new outline
  std::vector<TopoDS_Shape> hole_faces;                     // the faces the groups made of the holes
  bool shell_closed = false;
  BRep_Builder b;
  for (int g = 0; g < groups; ++g) {
    const Group& gr = at(group, g);
    // The body with only this group's holes: the crowded faces bounded by their outline and these holes.
    TopoDS_Shell shell;
    b.MakeShell(shell);
    std::vector<TopoDS_Shape> copies(crowded_faces.size());
    for (int i : gr.faces) {
      if (at(crowded, i)) {
        const size_t c = crowded_at[i];
        copies[c] = face_bounded_by(TopoDS::Face(faces(i)), gr.kept[c]);
        b.Add(shell, copies[c]);
      } else {
        b.Add(shell, faces(i));
      }
    }
    TopoDS_Solid body;
    b.MakeSolid(body);
    b.Add(body, shell);
    const auto in_body = [&](const TopoDS_Face& f) {
      const int i = faces.FindIndex(f);
      return i > 0 && at(crowded, i) ? TopoDS::Face(copies[crowded_at[i]]) : f;
    };
    std::unique_ptr<BRepFilletAPI_LocalOperation> builder;
    try {
      OCC_CATCH_SIGNALS
      builder = build(body, gr.edges, in_body);
      if (!builder) return std::nullopt;
      builder->Build(kernel_progress());
    } catch (const Standard_Failure&) {
      return std::nullopt;
    }
    BRepFilletAPI_LocalOperation& mf = *builder;
    if (!mf.IsDone()) return std::nullopt;
    const TopoDS_Shape made = mf.Shape();
    const auto made_solid = lone_solid(made, false);
    if (!made_solid) return std::nullopt;
    shell_closed = made_solid->second.Closed();
    // The history of the holes' own faces and edges, as the one build records it.
    for (int i : gr.own_faces) {
      TopTools_IndexedMapOfShape own;
      own.Add(faces(i));
      TopExp::MapShapes(faces(i), TopAbs_EDGE, own);
      TopExp::MapShapes(faces(i), TopAbs_VERTEX, own);
      for (int k = 1; k <= own.Extent(); ++k) {
        const TopoDS_Shape& s = own(k);
        if (history->IsRemoved(s) || !history->Modified(s).IsEmpty() || !history->Generated(s).IsEmpty()) continue;
        if (mf.IsDeleted(s)) history->Remove(s);
        for (const auto& m : mf.Modified(s)) history->AddModified(s, m);
        for (const auto& m : mf.Generated(s)) history->AddGenerated(s, m);
      }
    }
    // Which hole each face the group made belongs to: the faces apart from the crowded faces' images
    // and what lies around, in sets meeting at edges, each named by a hole face it holds or replaced.
    TopTools_IndexedMapOfShape made_faces;
    TopExp::MapShapes(made, TopAbs_FACE, made_faces);
    std::vector<bool> apart(static_cast<size_t>(made_faces.Extent()) + 1, false);
    std::vector<TopoDS_Shape> images(crowded_faces.size());
    for (size_t c = 0; c < crowded_faces.size(); ++c) {
      const TopTools_ListOfShape& m = mf.Modified(copies[c]);
      if (m.Extent() != 1) return std::nullopt;
      images[c] = m.First();
      const int j = made_faces.FindIndex(images[c]);
      if (j <= 0) return std::nullopt;
      at(apart, j) = true;
    }
    std::map<int, int> hole_of_made;  // made face -> hole
    for (int j = 1; j <= made_faces.Extent(); ++j) {
      const int i = faces.FindIndex(made_faces(j));
      if (i > 0 && at(part, i) == around) at(apart, j) = true;
      if (i > 0 && !at(crowded, i) && at(part, i) != around) hole_of_made[j] = at(part, i);
    }
    for (int i : gr.own_faces) {
      for (const auto& m : mf.Modified(faces(i)))
        if (const int j = made_faces.FindIndex(m); j > 0) hole_of_made[j] = at(part, i);
    }
    const auto [made_set, made_sets] = sets_of(made, made_faces, apart, TopAbs_EDGE);
    std::vector<int> hole_of_set(static_cast<size_t>(made_sets) + 1, 0);
    for (const auto& [j, hole] : hole_of_made) {
      if (at(apart, j)) continue;
      int& h = at(hole_of_set, at(made_set, j));
      if (h != 0 && h != hole) return std::nullopt;
      h = hole;
    }
    for (int j = 1; j <= made_faces.Extent(); ++j) {
      if (at(apart, j)) continue;
      if (at(hole_of_set, at(made_set, j)) == 0) return std::nullopt;
      hole_faces.push_back(made_faces(j));
    }
    // The new outlines on the crowded faces: every wire of an image but the outline, named by the hole
    // across its first edge.
    TopTools_IndexedDataMapOfShapeListOfShape made_faces_of_edge;
    TopExp::MapShapesAndAncestors(made, TopAbs_EDGE, TopAbs_FACE, made_faces_of_edge);
    for (size_t c = 0; c < crowded_faces.size(); ++c) {
      const TopoDS_Shape& outline = crowded_faces[c].wires[static_cast<size_t>(crowded_faces[c].outline)];
      bool outline_kept = false;
      for (const auto& w : wires_of(images[c])) {
        if (w.IsSame(outline)) {
          outline_kept = true;
          continue;
        }
        TopExp_Explorer e(w, TopAbs_EDGE);
        if (!e.More()) return std::nullopt;
        int hole = 0;
        for (const auto& f : made_faces_of_edge.FindFromKey(e.Current())) {
          const int j = made_faces.FindIndex(f);
          if (j > 0 && !at(apart, j)) hole = at(hole_of_set, at(made_set, j));
        }
        if (hole == 0 || at(group_of, hole) != g || !new_wire.emplace(std::make_pair(c, hole), w).second)
          return std::nullopt;
      }
      if (!outline_kept) return std::nullopt;
    }
  }
  // The crowded faces as the one build makes them: the first hole's new outline, the outline, then the
  // other holes' outlines in the order the builder met them.
  std::vector<TopoDS_Shape> all;
  std::vector<TopoDS_Shape> rebuilt(crowded_faces.size());
  for (size_t c = 0; c < crowded_faces.size(); ++c) {
    const Crowded& cf = crowded_faces[c];
    std::vector<TopoDS_Shape> wires;
    for (size_t k = 0; k < cf.holes.size(); ++k) {
      const auto w = new_wire.find({c, cf.holes[k]});
      if (w == new_wire.end()) return std::nullopt;
      wires.push_back(w->second);
      if (k == 0) wires.push_back(cf.wires[static_cast<size_t>(cf.outline)]);
    }
    rebuilt[c] = face_bounded_by(TopoDS::Face(faces(cf.index)), wires);
    history->AddModified(faces(cf.index), rebuilt[c]);
    all.push_back(rebuilt[c]);
  }
  for (int i = 1; i <= nf; ++i)
    if (!at(crowded, i) && at(part, i) == around) all.push_back(faces(i));
  all.insert(all.end(), hole_faces.begin(), hole_faces.end());
  // The faces in the builder's order: a walk across shared edges, breadth first, from the image of the
  // first face it changed, each face's neighbours in the order of its edges.
  TopoDS_Compound loose;
  b.MakeCompound(loose);
  TopTools_IndexedMapOfShape pool;
  for (const auto& f : all) {
    pool.Add(f);
    b.Add(loose, f);
  }
  TopoDS_Shape start = faces(first_changed);
  if (history->IsRemoved(start)) return std::nullopt;
  if (!history->Modified(start).IsEmpty()) start = history->Modified(start).First();
  const int first = pool.FindIndex(start);
  if (first <= 0) return std::nullopt;
  TopTools_IndexedDataMapOfShapeListOfShape pool_faces_of_edge;
  TopExp::MapShapesAndAncestors(loose, TopAbs_EDGE, TopAbs_FACE, pool_faces_of_edge);
  std::vector<bool> reached(static_cast<size_t>(pool.Extent()) + 1, false);
  std::deque<int> todo{first};
  at(reached, first) = true;
  TopoDS_Shell shell;
  b.MakeShell(shell);
  int placed = 0;
  while (!todo.empty()) {
    const int k = todo.front();
    todo.pop_front();
    b.Add(shell, pool(k));
    ++placed;
    for (TopExp_Explorer e(pool(k), TopAbs_EDGE); e.More(); e.Next())
      for (const auto& f : pool_faces_of_edge.FindFromKey(e.Current())) {
        const int j = pool.FindIndex(f);
        if (j > 0 && !at(reached, j)) {
          at(reached, j) = true;
          todo.push_back(j);
        }
      }
  }
  if (placed != pool.Extent()) return std::nullopt;
  shell.Closed(shell_closed);
  TopoDS_Solid body;
  b.MakeSolid(body);
  b.Add(body, shell);
  TopoDS_Compound result;
  b.MakeCompound(result);
  b.Add(result, body);
  return GroupedFillet{result, history};
}

}  // namespace hostsim::geometry
