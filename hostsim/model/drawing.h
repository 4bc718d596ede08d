// SPDX-License-Identifier: MIT
// The content of a 2D document (drawing or fragment): the layout sheet's stamp (cell number -> text,
// kept as written, markup included) and the views, each holding its own geometry and symbols in the
// order they were drawn. Coordinates are sheet millimetres, angles degrees. Line styles are the host's
// numbers (1 main contour, 2 thin, 3 axial, 4 hidden dashed, 5 thin wall, 6 break line; any other
// number is kept as it is).
//
// A 2D document's content is kept beside the document (drawing_of), so documents of other kinds carry
// nothing for it.
#pragma once

#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "model/document.h"

namespace hostsim::model {

struct DrawSegment { int style = 1; double x1 = 0, y1 = 0, x2 = 0, y2 = 0; };
struct DrawCircle { int style = 1; double xc = 0, yc = 0, radius = 0; };
// Anticlockwise from angle1 to angle2; the end points follow from the centre, radius and angles.
struct DrawArc { int style = 1; double xc = 0, yc = 0, radius = 0, angle1 = 0, angle2 = 0; };
struct DrawRectangle { int style = 1; double x = 0, y = 0, width = 0, height = 0; };
struct DrawText { double x = 0, y = 0; std::string text; };
struct AxisLine { double x1 = 0, y1 = 0, x2 = 0, y2 = 0; };

// What a dimension shows: prefix, sign (0 none, 1 diameter, 2 square, 3 radius, 4 thread; any other
// number kept), the nominal text (empty: the nominal value is shown), suffix and deviations.
struct DimensionText {
  std::string prefix, suffix, nominal_text;
  double nominal_value = 0;
  int sign = 0;
  bool deviation_on = false;
  double high_deviation = 0, low_deviation = 0;
};

enum class DimensionKind { Linear, Diametral, Radial, Angle };

// Where an imported linear dimension's line lies: through (x, y), along `angle_deg`, or along its two
// points when `aligned`.
struct DimensionLine {
  double x = 0, y = 0, angle_deg = 0;
  bool aligned = false;
};

struct Dimension {
  DimensionKind kind = DimensionKind::Linear;
  // Linear: the two measured points; diametral and radial: the centre and radius; angle: none.
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  double xc = 0, yc = 0, radius = 0;
  DimensionText text;
  std::optional<DimensionLine> line;  // linear, from an imported file; none: the line joins the points
};

struct DrawingView {
  int number = 0;
  std::string name;
  double scale = 1.0, x = 0, y = 0;
  std::vector<DrawSegment> segments;
  std::vector<DrawCircle> circles;
  std::vector<DrawArc> arcs;
  std::vector<DrawRectangle> rectangles;
  std::vector<DrawText> texts;
  std::vector<AxisLine> axis_lines;
  std::vector<Dimension> dimensions;  // every kind, in drawing order
};

struct Drawing {
  std::map<int, std::string> stamp;  // stamp cell number -> text
  std::vector<DrawingView> views;

  // The dimensions of view `v` of one kind, in drawing order.
  std::vector<const Dimension*> dimensions(size_t v, DimensionKind kind) const;
};

// The content of 2D document `doc`, made empty (one system view, number 0) on first use; nullptr for
// documents of other kinds.
std::shared_ptr<Drawing> drawing_of(const std::shared_ptr<Document>& doc);
// Gives `doc` the content `drawing` (a document just read from its file).
void attach_drawing(const std::shared_ptr<Document>& doc, std::shared_ptr<Drawing> drawing);
// Same, for a document known only by reference (the host's save path).
std::shared_ptr<Drawing> find_drawing(const Document& doc);

}  // namespace hostsim::model
