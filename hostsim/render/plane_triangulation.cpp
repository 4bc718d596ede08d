// SPDX-License-Identifier: MIT
#include "render/plane_triangulation.h"

#include <queue>
#include <unordered_map>
#include <utility>

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

namespace hostsim::render {
namespace {

// A nesting of -1 also marks a face the flood has not reached yet, so mark_nesting resets every
// face to it before starting.
struct FaceInfo {
  int nesting = -1;  // constrained boundaries crossed from outside; odd: inside the region
};
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Vb = CGAL::Triangulation_vertex_base_with_info_2<int, Kernel>;
using Fbi = CGAL::Triangulation_face_base_with_info_2<FaceInfo, Kernel>;
using Fb = CGAL::Constrained_triangulation_face_base_2<Kernel, Fbi>;
using Tds = CGAL::Triangulation_data_structure_2<Vb, Fb>;
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel, Tds, CGAL::Exact_predicates_tag>;

// Floods from the infinite face; a step across a constrained edge goes one level in.
void mark_nesting(Cdt& cdt) {
  for (auto f = cdt.all_faces_begin(); f != cdt.all_faces_end(); ++f) f->info().nesting = -1;
  // The starts are taken first in, first out, so all floods of one level finish before the next
  // level begins, and a face gets the fewest crossings that lead to it. For an outline with one
  // hole, outside gets 0, the material 1 and the hole 2.
  std::queue<std::pair<Cdt::Face_handle, int>> starts;
  starts.push({cdt.infinite_face(), 0});
  while (!starts.empty()) {
    auto [start, level] = starts.front();
    starts.pop();
    // A face is queued once for each constrained edge it is reached across; the first start to
    // label it wins and later ones are dropped here.
    if (start->info().nesting != -1) continue;
    std::queue<Cdt::Face_handle> flood;
    start->info().nesting = level;
    flood.push(start);
    while (!flood.empty()) {
      Cdt::Face_handle f = flood.front();
      flood.pop();
      for (int i = 0; i < 3; ++i) {
        Cdt::Face_handle n = f->neighbor(i);
        if (n->info().nesting != -1) continue;
        // Edge (f, i) is the one opposite vertex i, the same edge that neighbor(i) lies across.
        if (cdt.is_constrained(Cdt::Edge(f, i))) {
          starts.push({n, level + 1});
        } else {
          n->info().nesting = level;
          flood.push(n);
        }
      }
    }
  }
}

}  // namespace

PlaneTriangles triangulate_plane_region(const std::vector<std::vector<PlanePoint>>& chains) {
  Cdt cdt;
  for (const auto& chain : chains) {
    Cdt::Vertex_handle prev;
    for (size_t k = 0; k < chain.size(); ++k) {
      Cdt::Vertex_handle h = cdt.insert(Cdt::Point(chain[k].u, chain[k].v));
      // Inserting a point where a vertex already stands returns that vertex, so chains meet when
      // their end coordinates are equal, and a repeated point gives h == prev, which would be a
      // constraint of no length.
      if (k > 0 && h != prev) cdt.insert_constraint(prev, h);
      prev = h;
    }
  }
  mark_nesting(cdt);
  PlaneTriangles out;
  int next = 0;
  // Numbering must come before the triangles are collected, since they read these indices. The
  // vertices include those made where constraints cross, so points need not match the input in
  // count or order.
  for (auto v = cdt.finite_vertices_begin(); v != cdt.finite_vertices_end(); ++v) {
    v->info() = next++;
    out.points.push_back({v->point().x(), v->point().y()});
  }
  for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f)
    if (f->info().nesting % 2 == 1)
      out.triangles.push_back({f->vertex(0)->info(), f->vertex(1)->info(), f->vertex(2)->info()});
  return out;
}

}  // namespace hostsim::render
