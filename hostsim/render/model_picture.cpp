// SPDX-License-Identifier: MIT
#include "render/model_picture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepTools.hxx>
#include <BRepMesh_Context.hxx>
#include <BRepMesh_DelaunayBaseMeshAlgo.hxx>
#include <BRepMesh_FaceDiscret.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepMesh_MeshAlgoFactory.hxx>

#include "common/shares.h"
#include "geometry/occ_guard.h"
#include "geometry/shape.h"
#include "render/face_mesh.h"

namespace hostsim::render {
namespace {

struct Rgb {
  uint8_t r, g, b;
};
constexpr Rgb kFace{168, 184, 204};
constexpr Rgb kEdge{30, 30, 36};
constexpr Rgb kPlane{230, 150, 40};
constexpr Rgb kAxis{210, 40, 40};
constexpr Rgb kSketch{40, 80, 220};

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

using Triangle = Facet;
using Polyline = std::vector<Vec3>;


std::atomic<bool> kernel_facets{false};

// The most threads a picture is drawn on, and the strips of rows its facets are sorted into (of about
// kStripRows rows each) for the threads' bands to be cut from.
constexpr int kMostBands = 8, kStripRows = 8, kMostStrips = 256;

// The facets of a copy of the shape triangulated by OpenCASCADE's mesher, as pictures once were.
std::vector<Triangle> kernel_triangles_of(const TopoDS_Shape& shape, double deflection) {
  TopoDS_Shape copy = BRepBuilderAPI_Copy(shape, true, false).Shape();
  BRepTools::Clean(copy);
  mesh_with_kernel(copy, deflection);
  std::vector<Triangle> out;
  append_triangulation_facets(copy, out);
  return out;
}

// OpenCASCADE's choice of algorithm for each kind of surface, except that a plane gets no nodes
// inside its boundary (the renderer's old mesher, which the meshing benchmark still measures).
class PictureMeshAlgoFactory : public BRepMesh_MeshAlgoFactory {
 public:
  Handle(IMeshTools_MeshAlgo) GetAlgo(const GeomAbs_SurfaceType type, const IMeshTools_Parameters& p) const override {
    if (type == GeomAbs_Plane) return new BRepMesh_DelaunayBaseMeshAlgo();
    return BRepMesh_MeshAlgoFactory::GetAlgo(type, p);
  }
};

class Canvas {
 public:
  // The background picture and the depths are made apart (make_picture, clear_depths): the picture
  // while the facets are made ready, the depths by each band for its rows.
  Canvas(const PictureRequest& r, double scale, double mx, double my, double depth_bias)
      : r_(r), scale_(scale), mx_(mx), my_(my), bias_(depth_bias),
        z_(new float[static_cast<size_t>(r.width) * static_cast<size_t>(r.height)]) {
    const ViewBasis& v = r.view;
    Vec3 l{v.toward[0] + 0.5 * v.up[0] - 0.3 * v.right[0], v.toward[1] + 0.5 * v.up[1] - 0.3 * v.right[1],
           v.toward[2] + 0.5 * v.up[2] - 0.3 * v.right[2]};
    double ln = std::sqrt(dot(l, l));
    light_ = {l[0] / ln, l[1] / ln, l[2] / ln};
  }

  struct Screen {
    double x, y, z;
  };
  Screen project(const Vec3& p) const {
    return {r_.width / 2.0 + (dot(p, r_.view.right) - mx_) * scale_, r_.height / 2.0 - (dot(p, r_.view.up) - my_) * scale_,
            dot(p, r_.view.toward)};
  }

  // A facet made ready to fill: its colour, its pixel box (columns clipped to the picture, rows not yet
  // to a band) and its weights. Each weight is linear over the picture: w_i = kx_i x + ky_i y + k0_i at a
  // pixel's centre.
  struct Setup {
    double kx[3], ky[3], k0[3], dz, z[3];
    int x0, x1, y0, y1;
    Rgb c;
  };

  // The facet made ready, false when it draws nothing: with `cull`, a facet turned away from the viewer
  // (its vertices running clockwise as seen) is left out, since on a closed body a nearer facet covers
  // it anyway; so is one seen edge-on.
  bool prepare(const Triangle& t, bool cull, Setup& s) const {
    Vec3 n = cross(sub(t.p[1], t.p[0]), sub(t.p[2], t.p[0]));
    double len = std::sqrt(dot(n, n));
    if (!(len > 0)) return false;
    if (cull && dot(n, r_.view.toward) < 0) return false;
    // Two-sided Lambert light from above the viewer's left shoulder, so that the three faces of a box
    // corner in the isometric differ, with an ambient floor so faces seen edge-on stay visible.
    double shade = 0.35 + 0.65 * std::fabs(dot(n, light_)) / len;
    s.c = {static_cast<uint8_t>(kFace.r * shade), static_cast<uint8_t>(kFace.g * shade), static_cast<uint8_t>(kFace.b * shade)};
    Screen a = project(t.p[0]), b = project(t.p[1]), d = project(t.p[2]);
    double area = (b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x);
    if (!(std::fabs(area) >= 1e-12) || !std::isfinite(area)) return false;
    s.x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, d.x}))));
    s.x1 = std::min(r_.width - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, d.x}))));
    s.y0 = static_cast<int>(std::floor(std::min({a.y, b.y, d.y})));
    s.y1 = static_cast<int>(std::ceil(std::max({a.y, b.y, d.y})));
    if (s.y1 < 0 || s.y0 > r_.height - 1) return false;
    s.kx[0] = (b.y - d.y) / area, s.kx[1] = (d.y - a.y) / area, s.kx[2] = (a.y - b.y) / area;
    s.ky[0] = (d.x - b.x) / area, s.ky[1] = (a.x - d.x) / area, s.ky[2] = (b.x - a.x) / area;
    s.k0[0] = (b.x * d.y - b.y * d.x) / area, s.k0[1] = (d.x * a.y - d.y * a.x) / area;
    s.k0[2] = (a.x * b.y - a.y * b.x) / area;
    s.dz = s.kx[0] * a.z + s.kx[1] * b.z + s.kx[2] * d.z;
    s.z[0] = a.z, s.z[1] = b.z, s.z[2] = d.z;
    return true;
  }

  // Draws the prepared facet's pixels in rows [row0, row1]. Along a row only the span where all three
  // weights can be non-negative is tested (widened by a pixel against rounding), and its ends move
  // linearly from row to row, so a long thin facet costs its own pixels, not its whole bounding box, and
  // a row costs no division.
  void fill(const Setup& s, int row0, int row1) {
    const int y0 = std::max(row0, s.y0), y1 = std::min(row1, s.y1);
    const double* kx = s.kx;
    const double* ky = s.ky;
    const double* k0 = s.k0;
    for (int y = y0; y <= y1; ++y) {
      const double py = y + 0.5;
      double lo = s.x0, hi = s.x1;
      bool empty = false;
      for (int i = 0; i < 3; ++i) {
        const double c = ky[i] * py + k0[i];
        if (kx[i] > 0) {
          lo = std::max(lo, std::floor(-c / kx[i] - 0.5) - 1);
        } else if (kx[i] < 0) {
          hi = std::min(hi, std::ceil(-c / kx[i] - 0.5) + 1);
        } else if (c < -1e-9) {
          empty = true;
        }
      }
      if (empty || !(lo <= hi)) continue;
      const int xs = static_cast<int>(lo), xe = static_cast<int>(hi);
      double w0 = kx[0] * (xs + 0.5) + ky[0] * py + k0[0], w1 = kx[1] * (xs + 0.5) + ky[1] * py + k0[1];
      double z = w0 * s.z[0] + w1 * s.z[1] + (1.0 - w0 - w1) * s.z[2];
      for (int x = xs; x <= xe; ++x, w0 += kx[0], w1 += kx[1], z += s.dz) {
        if (w0 < 0 || w1 < 0 || 1.0 - w0 - w1 < 0) continue;
        plot(x, y, z, s.c);
      }
    }
  }

  // Draws the segment's pixels in rows [row0, row1]: the steps along it are those of the whole segment,
  // so a band draws exactly its rows of what one pass draws.
  void line(const Vec3& p, const Vec3& q, Rgb c, int row0, int row1) {
    Screen a = project(p), b = project(q);
    // Only the part inside the picture is stepped along: a guide far from a small model lies millions
    // of pixels across at the model's zoom, and stepping all of it would hold the host for minutes.
    if (!clip_to_picture(a, b)) return;
    int half = r_.line_width / 2;
    if (std::max(a.y, b.y) + 1 < row0 - (r_.line_width - half) || std::min(a.y, b.y) - 1 > row1 + half) return;
    int steps = std::max(1, static_cast<int>(std::ceil(std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y)))));
    // The steps whose row can reach the band, found from the line's slope and widened by two steps each way
    // against rounding; each step is still tested on its own below.
    int k0 = 0, k1 = steps;
    if (std::fabs(b.y - a.y) > 1e-9) {
      const double lo = (row0 - (r_.line_width - half) - a.y) / (b.y - a.y) * steps;
      const double hi = (row1 + half + 1 - a.y) / (b.y - a.y) * steps;
      k0 = static_cast<int>(std::clamp(std::floor(std::min(lo, hi)) - 2, 0.0, static_cast<double>(steps)));
      k1 = static_cast<int>(std::clamp(std::ceil(std::max(lo, hi)) + 2, -1.0, static_cast<double>(steps)));
    }
    for (int k = k0; k <= k1; ++k) {
      double t = static_cast<double>(k) / steps;
      int y = static_cast<int>(std::floor(a.y + (b.y - a.y) * t));
      if (y + (r_.line_width - half) <= row0 || y - half > row1) continue;
      int x = static_cast<int>(std::floor(a.x + (b.x - a.x) * t));
      double z = a.z + (b.z - a.z) * t + bias_;
      for (int dy = std::max(-half, row0 - y); dy < r_.line_width - half && y + dy <= row1; ++dy)
        for (int dx = -half; dx < r_.line_width - half; ++dx) plot(x + dx, y + dy, z, c);
    }
  }

  Picture take() { return std::move(pic_); }

  // The background picture, before anything is drawn.
  void make_picture() { pic_ = blank_picture(r_.width, r_.height); }
  // Rows [row0, row1] at the farthest depth, as nothing drawn yet: each band clears its own rows first.
  void clear_depths(int row0, int row1) {
    const size_t w = static_cast<size_t>(r_.width);
    std::fill(z_.get() + static_cast<size_t>(row0) * w, z_.get() + static_cast<size_t>(row1 + 1) * w,
              -std::numeric_limits<float>::infinity());
  }

 private:
  // Cuts the segment a-b down to the picture widened by the line width (Liang-Barsky), depth
  // following along; false when nothing of it is there, or it is not a finite segment.
  bool clip_to_picture(Screen& a, Screen& b) const {
    for (double v : {a.x, a.y, a.z, b.x, b.y, b.z})
      if (!std::isfinite(v)) return false;
    const double m = r_.line_width + 1.0;
    const double dx = b.x - a.x, dy = b.y - a.y;
    double t0 = 0.0, t1 = 1.0;
    // Each side of the rectangle keeps the part of the segment where p * t <= q.
    const double sides[4][2] = {{-dx, a.x + m}, {dx, r_.width + m - a.x}, {-dy, a.y + m}, {dy, r_.height + m - a.y}};
    for (const auto& [p, q] : sides) {
      if (p == 0) {
        if (q < 0) return false;
      } else if (p < 0) {
        t0 = std::max(t0, q / p);
      } else {
        t1 = std::min(t1, q / p);
      }
      if (t0 > t1) return false;
    }
    const Screen from = a, d{dx, dy, b.z - a.z};
    if (t0 > 0) a = {from.x + d.x * t0, from.y + d.y * t0, from.z + d.z * t0};
    if (t1 < 1) b = {from.x + d.x * t1, from.y + d.y * t1, from.z + d.z * t1};
    return true;
  }

  void plot(int x, int y, double z, Rgb c) {
    if (x < 0 || y < 0 || x >= r_.width || y >= r_.height) return;
    size_t i = static_cast<size_t>(y) * static_cast<size_t>(r_.width) + static_cast<size_t>(x);
    if (z < z_[i]) return;
    z_[i] = static_cast<float>(z);
    pic_.rgb[i * 3] = c.r, pic_.rgb[i * 3 + 1] = c.g, pic_.rgb[i * 3 + 2] = c.b;
  }

  const PictureRequest& r_;
  double scale_, mx_, my_, bias_;
  Vec3 light_{};
  std::unique_ptr<float[]> z_;
  Picture pic_;
};

}  // namespace

double picture_deflection(const Bnd_Box& box) {
  if (box.IsVoid()) return kMinDeflection;
  double x0, y0, z0, x1, y1, z1;
  box.Get(x0, y0, z0, x1, y1, z1);
  const double diag = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0) + (z1 - z0) * (z1 - z0));
  return std::max(kMinDeflection, diag * 1e-3);
}

void draw_with_kernel_facets(bool on) { kernel_facets = on; }

void mesh_with_kernel(const TopoDS_Shape& shape, double deflection) {
  if (shape.IsNull()) return;
  Handle(BRepMesh_Context) context = new BRepMesh_Context();
  context->SetFaceDiscret(new BRepMesh_FaceDiscret(new PictureMeshAlgoFactory()));
  BRepMesh_IncrementalMesh mesher;
  mesher.SetShape(shape);
  mesher.ChangeParameters().Deflection = deflection;
  mesher.ChangeParameters().Angle = kAngularDeflection;
  mesher.Perform(context, geometry::kernel_progress());
}

Picture blank_picture(int width, int height) {
  // A grey background (the same three bytes) is one fill of the whole buffer.
  Picture p{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, kBackground[0])};
  if (kBackground[1] != kBackground[0] || kBackground[2] != kBackground[0])
    for (size_t i = 0; i < p.rgb.size(); i += 3) p.rgb[i + 1] = kBackground[1], p.rgb[i + 2] = kBackground[2];
  return p;
}

Picture render_model(const geometry::Body& body, const PictureRequest& r) {
  bool solid = !body.empty() && body.shape();
  // The size of the base planes and axes follows the model, as the host's display does.
  double size = 50.0;
  static const std::vector<Triangle> no_triangles;
  static const std::vector<Polyline> no_edges;
  std::shared_ptr<const BodyDrawing> drawing;
  std::vector<Triangle> kernel_tris;
  const std::vector<Triangle>* tris = &no_triangles;
  const std::vector<Polyline>* edges = &no_edges;
  if (solid) {
    const TopoDS_Shape& s = body.shape()->shape;
    // The body's box, facets and edges (render/face_mesh.h), shared with earlier pictures of it.
    drawing = body_drawing(s);
    size = 0.6 * 1e-3;
    for (double v : drawing->box) size = std::max(size, 0.6 * std::fabs(v));
    tris = &drawing->facets;
    edges = &drawing->edges;
    if (kernel_facets) {
      kernel_tris = kernel_triangles_of(s, drawing->deflection);
      tris = &kernel_tris;
    }
  }
  std::vector<std::pair<Polyline, Rgb>> extras;
  if (r.show_planes) {
    double q = size;
    extras.push_back({{{-q, -q, 0}, {q, -q, 0}, {q, q, 0}, {-q, q, 0}, {-q, -q, 0}}, kPlane});
    extras.push_back({{{-q, 0, -q}, {q, 0, -q}, {q, 0, q}, {-q, 0, q}, {-q, 0, -q}}, kPlane});
    extras.push_back({{{0, -q, -q}, {0, q, -q}, {0, q, q}, {0, -q, q}, {0, -q, -q}}, kPlane});
  }
  if (r.show_axes)
    for (int k = 0; k < 3; ++k) {
      Vec3 end{0, 0, 0};
      end[k] = size * 1.2;
      extras.push_back({{{0, 0, 0}, end}, kAxis});
    }
  for (const auto& g : r.guides.planes) {
    auto at = [&](double a, double b) {
      return Vec3{g.origin[0] + a * g.u[0] + b * g.v[0], g.origin[1] + a * g.u[1] + b * g.v[1], g.origin[2] + a * g.u[2] + b * g.v[2]};
    };
    double q = size;
    extras.push_back({{at(-q, -q), at(q, -q), at(q, q), at(-q, q), at(-q, -q)}, kPlane});
  }
  for (const auto& g : r.guides.axes) {
    double q = size * 1.2;
    extras.push_back({{{g.point[0] - q * g.dir[0], g.point[1] - q * g.dir[1], g.point[2] - q * g.dir[2]},
                       {g.point[0] + q * g.dir[0], g.point[1] + q * g.dir[1], g.point[2] + q * g.dir[2]}},
                      kAxis});
  }
  for (const auto& line : r.guides.sketch_lines) extras.push_back({line, kSketch});

  // Zoom to the whole model: the body when there is one, else what is shown of the origin.
  double lo[2] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  double hi[2] = {-lo[0], -lo[1]};
  double depth_lo = std::numeric_limits<double>::infinity(), depth_hi = -depth_lo;
  auto take = [&](const Vec3& p) {
    double u = dot(p, r.view.right), v = dot(p, r.view.up), w = dot(p, r.view.toward);
    lo[0] = std::min(lo[0], u), hi[0] = std::max(hi[0], u), lo[1] = std::min(lo[1], v), hi[1] = std::max(hi[1], v);
    depth_lo = std::min(depth_lo, w), depth_hi = std::max(depth_hi, w);
  };
  for (const auto& t : *tris)
    for (const auto& p : t.p) take(p);
  if (tris->empty()) {
    for (const auto& [line, c] : extras)
      for (const auto& p : line) take(p);
    if (extras.empty()) take({-size, -size, -size}), take({size, size, size});
  }
  double span_u = std::max(hi[0] - lo[0], 1e-6), span_v = std::max(hi[1] - lo[1], 1e-6);
  double scale = 0.9 * std::min(r.width / span_u, r.height / span_v);
  double bias = 2e-3 * std::max({span_u, span_v, depth_hi - depth_lo});
  Canvas canvas(r, scale, (lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, bias);
  const bool cull = drawing && drawing->closed && tris == &drawing->facets;
  // The facets are made ready in runs of their order, a thread to each run, and sorted into strips of rows
  // by the rows they reach. The strips are then drawn in bands, a thread to each band: a band draws each of
  // its strips' facets, run after run, in that strip's rows alone, then its rows of the edges and guides,
  // so every pixel still meets the facets and lines in their order and the picture is the one a single
  // pass draws. The bands are cut where the facets' pixels divide evenly, not into equal rows: a side view
  // of a plate holds all of its facets in a few middle rows, which would keep one thread busy while the
  // others had nothing to draw.
  const int threads = tris->size() < 2000 ? 1 : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMostBands);
  const int strips = threads == 1 ? 1 : std::clamp(r.height / kStripRows, 1, kMostStrips);
  auto strip_rows = [&](int k) { return std::pair<int, int>{r.height * k / strips, r.height * (k + 1) / strips - 1}; };
  struct Run {
    std::vector<Canvas::Setup> setups;
    std::vector<std::vector<uint32_t>> in_strip;  // per strip, the setups that reach its rows
    std::vector<double> cost;                     // per strip, the pixels of their boxes in its rows
  };
  std::vector<Run> runs(static_cast<size_t>(threads));
  auto prepare_run = [&](int k) {
    Run& run = runs[static_cast<size_t>(k)];
    const size_t from = tris->size() * k / threads, to = tris->size() * (k + 1) / threads;
    run.setups.reserve(to - from);
    run.in_strip.resize(static_cast<size_t>(strips));
    run.cost.assign(static_cast<size_t>(strips), 0.0);
    Canvas::Setup setup;
    for (size_t i = from; i < to; ++i) {
      if (!canvas.prepare((*tris)[i], cull, setup)) continue;
      const auto index = static_cast<uint32_t>(run.setups.size());
      run.setups.push_back(setup);
      const int y0 = std::max(setup.y0, 0), y1 = std::min(setup.y1, r.height - 1);
      // The strip holding row y0, the last whose first row (height * k / strips) is at most y0: the
      // largest k with height * k < (y0 + 1) * strips.
      const int first = static_cast<int>((static_cast<int64_t>(y0 + 1) * strips - 1) / r.height);
      for (int b = first; b < strips; ++b) {
        const auto [row0, row1] = strip_rows(b);
        if (row0 > y1) break;
        run.in_strip[static_cast<size_t>(b)].push_back(index);
        run.cost[static_cast<size_t>(b)] += static_cast<double>(setup.x1 - setup.x0 + 1) * (std::min(row1, y1) - std::max(row0, y0) + 1);
      }
    }
  };
  // One more share makes the background picture meanwhile.
  orvela::run_shares(threads + 1, [&](int k) { k < threads ? prepare_run(k) : canvas.make_picture(); });

  // Each band's first strip: the bands share the strips' cost, each row also counting for a few pixels
  // (its background, and the edges and guides every band steps through).
  std::vector<double> cost(static_cast<size_t>(strips), 0.0);
  double total = 0;
  for (int b = 0; b < strips; ++b) {
    const auto [row0, row1] = strip_rows(b);
    cost[static_cast<size_t>(b)] = static_cast<double>(row1 - row0 + 1) * r.width / 8.0;
    for (const Run& run : runs) cost[static_cast<size_t>(b)] += run.cost[static_cast<size_t>(b)];
    total += cost[static_cast<size_t>(b)];
  }
  std::vector<int> band_start(static_cast<size_t>(threads) + 1, strips);
  band_start[0] = 0;
  {
    double sum = 0;
    int band = 1;
    for (int b = 0; b < strips && band < threads; ++b) {
      sum += cost[static_cast<size_t>(b)];
      while (band < threads && sum >= total * band / threads) band_start[static_cast<size_t>(band++)] = b + 1;
    }
  }
  auto draw_band = [&](int k) {
    const int first = band_start[static_cast<size_t>(k)], last = band_start[static_cast<size_t>(k) + 1];
    if (first >= last) return;
    canvas.clear_depths(strip_rows(first).first, strip_rows(last - 1).second);
    for (int b = first; b < last; ++b) {
      const auto [row0, row1] = strip_rows(b);
      for (const Run& run : runs)
        for (uint32_t i : run.in_strip[static_cast<size_t>(b)]) canvas.fill(run.setups[i], row0, row1);
    }
    const int row0 = strip_rows(first).first, row1 = strip_rows(last - 1).second;
    for (const auto& e : *edges)
      for (size_t i = 1; i < e.size(); ++i) canvas.line(e[i - 1], e[i], kEdge, row0, row1);
    for (const auto& [line, c] : extras)
      for (size_t i = 1; i < line.size(); ++i) canvas.line(line[i - 1], line[i], c, row0, row1);
  };
  orvela::run_shares(threads, draw_band);
  return canvas.take();
}

}  // namespace hostsim::render
