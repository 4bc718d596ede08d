// SPDX-License-Identifier: MIT
#include "sheetlens/host_readout.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "common/platform.h"
#include "common/pycompat.h"
#include "common/replace_file.h"
#include "partwright/host_access.h"
#include "sheetlens/drawing_files.h"
#include "sheetlens/read_support.h"
#include "sheetlens/tokens.h"
#include "tooling/py_attrs.h"
#include "tooling/py_errors.h"
#include "tooling/pytool.h"

namespace orvela::sheetlens {

using partwright::last_error_text;
using pytool::attr_or;
using pytool::raise_python;

namespace {

// A host property, or nothing when the object lacks it. Only a missing member counts as missing: a host
// error while reading the property reaches the caller, so a failing collection ends the read rather than
// being taken for an absent one.
std::optional<py::object> optional_attr(py::handle obj, const char* name) {
  if (obj.is_none()) return std::nullopt;
  try {
    return py::object(obj.attr(name));
  } catch (py::error_already_set& e) {
    if (e.matches(PyExc_AttributeError)) return std::nullopt;
    throw;
  }
}

// A host value that may be missing or empty (null, "", 0) read as a number or an integer.
bool blank(py::handle v) { return v.is_none() || (PyUnicode_Check(v.ptr()) && PyUnicode_GetLength(v.ptr()) == 0); }

// Missing, None and "" give the fallback. A stored 0 is not blank and stays 0, even where the
// fallback is 1.0, as for a view's scale.
double num_or(py::handle obj, const char* name, double fallback) {
  py::object v = attr_or(obj, name, py::none());
  return blank(v) ? fallback : orvela::pytool::py_float(v);
}

// Converts as Python's int() does, so a float such as 2.7 becomes 2.
long long int_or(py::handle obj, const char* name, long long fallback) {
  py::object v = attr_or(obj, name, py::none());
  return blank(v) ? fallback : py::int_(v).cast<long long>();
}

// The `Str` of a host text object, "" when the object or the property is missing or empty.
py::str str_of(py::handle text_obj) {
  py::object s = attr_or(text_obj, "Str", py::none());
  if (blank(s)) return empty_str();
  return py::str(s);
}

// Needs a str: on another type PyUnicode_GetLength sets a Python error and returns -1, which would
// read as not empty.
bool py_empty(py::handle s) { return PyUnicode_GetLength(s.ptr()) == 0; }

}  // namespace

// Builds the shown text of a dimension from its parts. Errors while reading end the work quietly,
// and the record keeps the keys set up to then. The first two keys are set before the try, so
// callers may index display_text without a check.
py::dict read_dim_text(py::object session, py::object dim_obj) {
  py::dict rec;
  rec["nominal_value"] = py::none();
  rec["display_text"] = empty_str();
  try {
    py::object t = session.attr("cast_to")(dim_obj, session.attr("mod7").attr("IDimensionText"));
    if (t.is_none()) return rec;  // nothing to view as a dimension text
    py::str prefix = str_of(attr_or(t, "Prefix", py::none()));
    py::str suffix = str_of(attr_or(t, "Suffix", py::none()));
    py::str nominal = str_of(attr_or(t, "NominalText", py::none()));
    const double value = num_or(t, "NominalValue", 0.0);
    const long long code = int_or(t, "Sign", 0);
    py::object sign = empty_str();
    // The table is fetched from the Python module on each call. A code without an entry leaves the
    // sign empty.
    py::dict signs = py::module_::import("orvela.sheetlens").attr("DIM_SIGN_MAP");
    if (signs.contains(py::int_(code))) sign = signs[py::int_(code)];
    rec["nominal_value"] = orvela::py_round(value, 4);
    if (!py_empty(sign)) rec["sign"] = sign;
    if (!py_empty(prefix)) rec["prefix"] = prefix;
    if (!py_empty(suffix)) rec["suffix"] = suffix;
    // Text typed for the nominal wins over the number. Without it a non-zero value is formatted to
    // six significant digits, and 0 gives nothing, which lets round_dim fall back on the measured
    // radius when prefix, sign and suffix are empty too.
    py::str part = !py_empty(nominal) ? nominal : value != 0.0 ? py::str(orvela::py_format_g6(value)) : empty_str();
    // Prefix, sign and nominal are joined without blanks, the suffix after one blank: "2x", "⌀",
    // "12.5" and "H7" show "2x⌀12.5 H7". The strip below removes that blank when the suffix stands
    // alone.
    py::str shown = py::str(py::str("").attr("join")(py::make_tuple(prefix, sign, part)));
    if (!py_empty(suffix)) shown = py::str(shown + py::str(" ") + suffix);
    rec["display_text"] = shown.attr("strip")();
    if (orvela::pytool::py_truth(attr_or(t, "DeviationOn", py::bool_(false)))) {
      const double high = num_or(t, "HighDeviationValue", 0.0);
      const double low = num_or(t, "LowDeviationValue", 0.0);
      py::list dev;
      // The lower deviation goes first: low -0.021 and high 0 give [-0.021, 0.0]. The key exists
      // only when DeviationOn is true.
      dev.append(orvela::py_round(low, 4));
      dev.append(orvela::py_round(high, 4));
      rec["deviations"] = dev;
    }
  } catch (const py::error_already_set&) {
  } catch (const std::exception&) {
  }
  return rec;
}

namespace {

const char* const kKompasHint =
    "Используй точные размеры из views[*].dimensions, контуры из circles/rectangles/lines (role='main_contour' и "
    "'centerline_axis' для тел вращения) и материал из stamp.material для пошагового построения 3D-детали в "
    "КОМПАС-3D.";

// Cell numbers of the stamp and their record keys. Cells not listed are not asked for, so a new
// stamp field is added here.
const std::pair<int, const char*> kStampCells[] = {{1, "part_title"}, {2, "designation"}, {3, "material"},
                                                   {5, "mass"},       {6, "scale"},       {9, "organization"}};

// Reads the stamp of the first sheet. A document without sheets or stamp gives an empty dict, and
// a host error partway keeps the cells read before it, so a bad stamp does not stop the rest of
// the read-out.
py::dict read_stamp(py::object doc) {
  py::dict stamp;
  try {
    py::object sheets = attr_or(doc, "LayoutSheets", py::none());
    if (sheets.is_none() || py::int_(sheets.attr("Count")).cast<long long>() <= 0) return stamp;
    py::object st = attr_or(sheets.attr("Item")(0), "Stamp", py::none());
    if (st.is_none()) return stamp;
    for (const auto& [cell, key] : kStampCells) {
      py::object t = st.attr("Text")(cell);
      if (t.is_none()) continue;
      // Each match of the markup pattern is replaced by its first group, so the pattern must keep
      // at least one group. A cell that is empty afterwards gets no key.
      py::object s = stamp_markup().attr("sub")(py::str("\\1"), str_of(t).attr("strip")());
      if (!py_empty(s)) stamp[key] = s;
    }
  } catch (const py::error_already_set&) {
  }
  return stamp;
}

// Style 1 gives "main_contour" from the module's table; a style it lacks, say 12, gives
// "style_12".
py::str line_role(long long style) {
  py::dict roles = py::module_::import("orvela.sheetlens").attr("LINE_STYLE_ROLES");
  if (roles.contains(py::int_(style))) return roles[py::int_(style)];
  return py::str("style_" + std::to_string(style));
}

py::list pair(double a, double b) {
  py::list l;
  l.append(a);
  l.append(b);
  return l;
}

// Walks one collection of a container: the first `cap` items (all when cap is 0), null items skipped.
template <class F>
void walk(py::handle container, const char* coll_name, const char* accessor, long long cap, bool skip_bad, F&& read) {
  py::object coll = attr_or(container, coll_name, py::none());
  if (coll.is_none()) return;
  long long count = py::int_(coll.attr("Count")).cast<long long>();
  // The cap limits the positions visited, not the items kept: with a cap of 400, 1000 segments
  // stop at index 399, and null items among them count too.
  if (cap > 0) count = std::min(count, cap);
  for (long long i = 0; i < count; ++i) {
    // The item is fetched outside the try, so an error of the accessor ends the walk even with
    // skip_bad, which covers the read of a single item.
    py::object item = coll.attr(accessor)(i);
    if (item.is_none()) continue;
    if (!skip_bad) {
      read(item);
      continue;
    }
    try {
      read(item);
    } catch (const py::error_already_set&) {
    }
  }
}

struct ViewRead {
  py::dict entry;
  bool empty = true;
};

// Reads one view into its entry and also appends the shown dimensions and texts to the caller's
// two lists, which thus run over all views. Errors in geometry and dimensions end the read, while
// a bad axis line or text is skipped.
ViewRead read_view(py::object session, py::object v, long long index, py::list& dims_summary,
                   py::list& texts_summary) {
  py::object mod7 = session.attr("mod7");
  // The same view is seen through two interfaces: contours and texts come from the drawing
  // container, axis lines and dimensions from the symbols container.
  py::object dc = session.attr("cast_to")(v, mod7.attr("IDrawingContainer"));
  py::object sc = session.attr("cast_to")(v, mod7.attr("ISymbols2DContainer"));
  py::list lines, circles, arcs, rects, dims, texts;
  // Coordinates for the contour box. Lines, circles and rectangles of style 1 add to them, so
  // dashed and centre lines do not widen the box; arcs are not counted in it.
  std::vector<double> xs, ys;
  auto r3 = [](double x) { return orvela::py_round(x, 3); };
  auto r2 = [](double x) { return orvela::py_round(x, 2); };

  walk(dc, "LineSegments", "LineSegment", 400, false, [&](py::object g) {
    long long style = int_or(g, "Style", 1);
    double x1 = r3(num_or(g, "X1", 0)), y1 = r3(num_or(g, "Y1", 0)), x2 = r3(num_or(g, "X2", 0)),
           y2 = r3(num_or(g, "Y2", 0));
    py::object len = attr_or(g, "Length", py::none());
    // The host's own length is preferred. Without it the distance of the rounded ends is used: (0,
    // 0) to (30, 40) gives 50.
    double length = blank(len) ? std::hypot(x2 - x1, y2 - y1) : orvela::pytool::py_float(len);
    py::dict d;
    d["x1"] = x1, d["y1"] = y1, d["x2"] = x2, d["y2"] = y2, d["length"] = r3(length), d["role"] = line_role(style);
    lines.append(d);
    if (style == 1) xs.insert(xs.end(), {x1, x2}), ys.insert(ys.end(), {y1, y2});
  });
  walk(dc, "Circles", "Circle", 200, false, [&](py::object g) {
    long long style = int_or(g, "Style", 1);
    double xc = r3(num_or(g, "Xc", 0)), yc = r3(num_or(g, "Yc", 0)), r = r3(num_or(g, "Radius", 0));
    py::dict d;
    d["xc"] = xc, d["yc"] = yc, d["radius"] = r, d["diameter"] = r3(2 * r), d["role"] = line_role(style);
    circles.append(d);
    // A circle adds its extremes and not its centre: centre x 10 with radius 4 adds 6 and 14.
    if (style == 1) xs.insert(xs.end(), {xc - r, xc + r}), ys.insert(ys.end(), {yc - r, yc + r});
  });
  walk(dc, "Arcs", "Arc", 200, false, [&](py::object g) {
    long long style = int_or(g, "Style", 1);
    py::dict d;
    d["xc"] = r3(num_or(g, "Xc", 0)), d["yc"] = r3(num_or(g, "Yc", 0)), d["radius"] = r3(num_or(g, "Radius", 0));
    d["angle1"] = r2(num_or(g, "Angle1", 0)), d["angle2"] = r2(num_or(g, "Angle2", 0));
    d["x1"] = r3(num_or(g, "X1", 0)), d["y1"] = r3(num_or(g, "Y1", 0));
    d["x2"] = r3(num_or(g, "X2", 0)), d["y2"] = r3(num_or(g, "Y2", 0));
    d["role"] = line_role(style);
    arcs.append(d);
  });
  walk(dc, "Rectangles", "Rectangle", 100, false, [&](py::object g) {
    long long style = int_or(g, "Style", 1);
    double x = r3(num_or(g, "X", 0)), y = r3(num_or(g, "Y", 0)), w = r3(num_or(g, "Width", 0)),
           h = r3(num_or(g, "Height", 0));
    py::dict d;
    d["x"] = x, d["y"] = y, d["width"] = w, d["height"] = h, d["role"] = line_role(style);
    rects.append(d);
    // Both opposite corners are added, so the order does not matter: x 10 with width -4 adds 10
    // and 6, and the box still runs from 6 to 10.
    if (style == 1) xs.insert(xs.end(), {x, x + w}), ys.insert(ys.end(), {y, y + h});
  });
  // Axis lines join the ordinary lines with a fixed role but without a length key, so readers of
  // the lines list must not count on that key.
  walk(sc, "AxisLines", "Item", 100, true, [&](py::object g) {
    py::dict d;
    d["x1"] = r3(num_or(g, "X1", 0)), d["y1"] = r3(num_or(g, "Y1", 0));
    d["x2"] = r3(num_or(g, "X2", 0)), d["y2"] = r3(num_or(g, "Y2", 0));
    d["role"] = "centerline_axis";
    lines.append(d);
  });
  // Copies the text keys into the entry, and an equal key would be overwritten. It copies at the
  // moment of the call, so changes to the text record have to be made before it.
  auto merge = [](py::dict& entry, const py::dict& text) {
    for (auto kv : text) entry[kv.first] = kv.second;
  };
  // A cap of 0 reads every dimension. read_dim_text keeps its own errors to itself, so a dimension
  // with unreadable text still gives its geometry.
  walk(sc, "LineDimensions", "LineDimension", 0, false, [&](py::object g) {
    py::dict t = read_dim_text(session, g);
    double x1 = r3(num_or(g, "X1", 0)), y1 = r3(num_or(g, "Y1", 0)), x2 = r3(num_or(g, "X2", 0)),
           y2 = r3(num_or(g, "Y2", 0));
    py::dict d;
    d["kind"] = "linear", d["p1"] = pair(x1, y1), d["p2"] = pair(x2, y2);
    // Distances along the axes, without sign: (50, 5) to (10, 5) gives dx 40 and dy 0.
    d["dx"] = r3(std::fabs(x2 - x1)), d["dy"] = r3(std::fabs(y2 - y1));
    merge(d, t);
    dims.append(d);
    // A dimension without text stays in the view's list but adds no blank entry to the summary.
    if (!py_empty(t["display_text"])) dims_summary.append(t["display_text"]);
  });
  // Shared by diameters and radii, which differ in kind, key, factor and mark. Both start from the
  // host's Radius: 12.5 with factor 2 gives a diameter of 25.
  auto round_dim = [&](py::object g, const char* kind, const char* geom_key, double factor, const char* mark) {
    py::dict t = read_dim_text(session, g);
    double geom = r3(factor * num_or(g, "Radius", 0.0));
    // Without text of its own the dimension shows its geometry, "⌀25" or "R12.5". This must
    // precede the merge so that the entry gets it too, and it is why the summary below needs no
    // empty check. nominal_value is left as read.
    if (py_empty(t["display_text"])) t["display_text"] = py::str(std::string(mark) + orvela::py_format_g6(geom));
    py::dict d;
    d["kind"] = kind, d["center"] = pair(r3(num_or(g, "Xc", 0)), r3(num_or(g, "Yc", 0))), d[geom_key] = geom;
    merge(d, t);
    dims.append(d);
    dims_summary.append(t["display_text"]);
  };
  walk(sc, "DiametralDimensions", "DiametralDimension", 0, false,
       [&](py::object g) { round_dim(g, "diameter", "diameter_geom", 2.0, "⌀"); });
  walk(sc, "RadialDimensions", "RadialDimension", 0, false,
       [&](py::object g) { round_dim(g, "radius", "radius_geom", 1.0, "R"); });
  walk(sc, "AngleDimensions", "AngleDimension", 0, false, [&](py::object g) {
    py::dict t = read_dim_text(session, g);
    py::dict d;
    d["kind"] = "angle";
    merge(d, t);
    dims.append(d);
    // The degree sign is added for the summary alone: "45" stays "45" in the entry and becomes
    // "45°" there.
    if (!py_empty(t["display_text"])) dims_summary.append(py::str(t["display_text"]) + py::str("°"));
  });
  walk(dc, "DrawingTexts", "DrawingText", 100, true, [&](py::object g) {
    // The string comes from the IText view of the object, while its position is read from the
    // object itself.
    py::object it = session.attr("cast_to")(g, mod7.attr("IText"));
    py::str s = py::str(str_of(it).attr("strip")());
    if (py_empty(s)) return;
    py::dict d;
    d["text"] = s, d["x"] = r2(num_or(g, "X", 0)), d["y"] = r2(num_or(g, "Y", 0));
    texts.append(d);
    texts_summary.append(s);
  });

  ViewRead out;
  // Judged by all six lists; read_document uses it to drop an empty first view.
  out.empty = lines.empty() && circles.empty() && arcs.empty() && rects.empty() && dims.empty() && texts.empty();
  py::dict& e = out.entry;
  // A view without Number or Name gets its position instead, so index 2 is named "Вид 2". Other
  // host errors on these two properties end the read.
  auto number = optional_attr(v, "Number");
  auto name = optional_attr(v, "Name");
  e["view_number"] = number ? py::object(py::int_(*number)) : py::object(py::int_(index));
  e["view_name"] = name ? *name : py::object(py::str("Вид " + std::to_string(index)));
  e["scale"] = orvela::py_round(num_or(v, "Scale", 1.0), 4);
  e["origin"] = pair(r2(num_or(v, "X", 0.0)), r2(num_or(v, "Y", 0.0)));
  // minmax_element gives end iterators on empty input, which must not be dereferenced, so a view
  // without counted contours gets None instead of a box.
  if (!xs.empty() && !ys.empty()) {
    auto [x0, x1] = std::minmax_element(xs.begin(), xs.end());
    auto [y0, y1] = std::minmax_element(ys.begin(), ys.end());
    py::dict box;
    box["min"] = pair(r3(*x0), r3(*y0));
    box["max"] = pair(r3(*x1), r3(*y1));
    // The difference is rounded again because subtracting rounded values can leave a binary
    // remainder. A box from -20 to 60 spans 80.
    box["span_mm"] = pair(r3(*x1 - *x0), r3(*y1 - *y0));
    e["contour_bounding_box"] = box;
  } else {
    e["contour_bounding_box"] = py::none();
  }
  py::dict counts;
  counts["lines"] = lines.size(), counts["circles"] = circles.size(), counts["arcs"] = arcs.size();
  counts["rectangles"] = rects.size(), counts["dimensions"] = dims.size(), counts["texts"] = texts.size();
  e["counts"] = counts;
  e["dimensions"] = dims, e["circles"] = circles, e["rectangles"] = rects, e["arcs"] = arcs;
  e["lines"] = lines, e["texts"] = texts;
  return out;
}

// Two paths name the same document when their resolved forms agree (case matters on this system).
std::string resolved(const std::string& path) {
  // realpath makes the path absolute and follows links, so a document opened through a link
  // matches its target. It is a Python call and needs the GIL.
  return utf8(py::module_::import("os.path").attr("realpath")(py::str(path)));
}

// The host's picture of the sheet. It is made only when the API5 active 2D document is the one read
// (`require_path` set: its PathName must resolve to the read file), and counts only when the host wrote a
// fresh, non-empty file: the picture goes to a new file reserved beside the target (the host writes it)
// and is put in place then, so an older picture of the same name is never taken for this one and stays
// when the export fails; the reserved file is removed whatever fails.
std::optional<std::string> render_sheet(py::object session, const std::string& path, bool require_path, long long dpi) {
  // Whatever fails in here, the answer is no picture: the record is still made, with an empty
  // picture list.
  try {
    py::tuple apps = session.attr("ensure_connected")();
    py::object doc5 = apps[0].attr("ActiveDocument2D")();
    if (doc5.is_none()) return std::nullopt;
    if (require_path) {
      // An active document without a path cannot be matched to the read file, so it gives no
      // picture either.
      py::object active = attr_or(apps[1].attr("ActiveDocument"), "PathName", py::str(""));
      if (blank(active) || resolved(utf8(py::str(active))) != resolved(path)) return std::nullopt;
    }
    const std::string dir = without_gil([] { return drawings_dir(); });
    // A document with neither path nor name gives "drawing_2d_render.png"; "/d/plate.cdw" gives
    // "plate_2d_render.png".
    const std::string base = path.empty() ? std::string("drawing") : base_name(path);
    const std::string target = dir + "/" + base + "_2d_render.png";
    namespace pf = orvela::platform;
    pf::FileReplacement picture(target, pf::kPrivateFileMode, pf::FlushKind::file_and_folder);
    picture.hand_over();
    const std::string& tmp = picture.path();
    py::object params = doc5.attr("RasterFormatParam")();
    params.attr("Init")();
    params.attr("format") = attr_or(session.attr("c2d"), "ksRasterFormatPNG", py::int_(3));
    params.attr("colorBPP") = 24;
    // Keeps the resolution within 120 to 400: 72 becomes 120, 200 stays, 600 becomes 400.
    params.attr("extResolution") = std::max(120LL, std::min(400LL, dpi));
    params.attr("extScale") = 1.0;
    params.attr("onlyThinLine") = false;
    bool saved = orvela::pytool::py_truth(doc5.attr("SaveAsToRasterFormat")(py::str(tmp), params));
    struct stat st {};
    // The host's answer alone is not enough: the file must exist with content. lstat does not
    // follow links, so a link under this name fails the regular-file test.
    if (saved && ::lstat(tmp.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      picture.commit();
      return target;
    }
  } catch (const py::error_already_set&) {
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// Closes a document the read opened; the host's errors here change nothing in the answer.
void close_document(py::object& doc) {
  try {
    doc.attr("Close")(0);
  } catch (const py::error_already_set&) {
  }
  // The reference is dropped even when closing failed, so the caller's object is empty from here
  // on.
  doc = py::object();
}

// Turns an open document into the record: kind check, stamp, views, picture, then the joined text.
// It neither opens nor closes the document; that is its caller's part.
py::dict read_document(py::object session, py::object doc, const std::string& path, bool by_file, bool render_png,
                       long long dpi) {
  py::object c2d = session.attr("c2d");
  long long type = int_or(doc, "DocumentType", 0);
  long long drawing = py::int_(attr_or(c2d, "ksDocumentDrawing", py::int_(1))).cast<long long>();
  long long fragment = py::int_(attr_or(c2d, "ksDocumentFragment", py::int_(2))).cast<long long>();
  // Checked before the cast to the 2D interface, so another kind of document gets a clear
  // ValueError naming its type number.
  if (type != drawing && type != fragment)
    raise_python(PyExc_ValueError, "Документ '" + path + "' имеет тип " + std::to_string(type) +
                                   " (не 2D-чертёж .cdw и не фрагмент .frw/.dxf).");
  py::object doc2d = session.attr("cast_to")(doc, session.attr("mod7").attr("IKompasDocument2D"));
  py::dict stamp = read_stamp(doc);

  py::list views, dims_summary, texts_summary;
  {
    py::object mgr = attr_or(doc2d, "ViewsAndLayersManager", py::none());
    py::object coll = mgr.is_none() ? py::object(py::none()) : mgr.attr("Views");
    // Without a views manager or collection the count is 0, and the record is made with no views
    // instead of failing.
    long long count = coll.is_none() ? 0 : py::int_(coll.attr("Count")).cast<long long>();
    for (long long i = 0; i < count; ++i) {
      py::object v = coll.attr("Item")(i);
      if (v.is_none()) continue;
      ViewRead r = read_view(session, v, i, dims_summary, texts_summary);
      // An empty first view is dropped only when the collection holds others: three views with an
      // empty first give two entries, while a lone empty view stays. Later empty views stay as
      // well.
      if (r.empty && i == 0 && count > 1) continue;
      views.append(r.entry);
    }
  }
  py::list rendered;
  // The path is compared only for a read by file; otherwise the active document is the one being
  // read.
  if (render_png)
    if (auto png = render_sheet(session, path, by_file, dpi)) rendered.append(py::str(*png));

  // Joined one per line for finish_record: drawing texts first, then dimensions, then stamp
  // values. Python's join needs every item to be a str.
  py::list all_text;
  for (auto t : texts_summary) all_text.append(t);
  for (auto t : dims_summary) all_text.append(t);
  for (auto kv : stamp) all_text.append(kv.second);

  py::dict out = frame("kompas_vector_2d", path);
  out["stamp"] = stamp;
  out["views_count"] = views.size();
  out["views"] = views;
  out["all_dimensions"] = dims_summary;
  return finish_record(out, py::str("\n").attr("join")(all_text), rendered, kKompasHint);
}

}  // namespace

// The host read-out: connection, the document (found among the open ones by its resolved path, opened,
// or the active one), its kind, then the sheet. A document this read opened is closed at the end when
// `close_after_read` asks for it, whether the read succeeded or raised.
py::dict analyze_kompas_2d_in_session(py::object session, py::object file_path, py::object close_after_read,
                                      py::object render_png, py::object dpi) {
  py::tuple apps = session.attr("ensure_connected")();
  py::object app7 = apps[1];
  py::object doc;
  std::string path;
  bool opened_by_us = false;
  // An empty path counts as none given, so it leads to the active document.
  const bool by_file = !file_path.is_none() && orvela::pytool::py_truth(file_path);
  if (by_file) {
    path = absolute_path(file_path);
    require_drawing_file(path);
    py::object docs = app7.attr("Documents");
    const std::string wanted = resolved(path);
    long count = py::int_(docs.attr("Count")).cast<long>();
    for (long i = 0; i < count; ++i) {
      py::object d = docs.attr("Item")(i);
      if (d.is_none()) continue;
      py::object p = attr_or(d, "PathName", py::str(""));
      if (!blank(p) && resolved(utf8(py::str(p))) == wanted) {
        // render_sheet exports whatever document is active, so a document found open has to be
        // brought to the front or its picture would be refused.
        d.attr("Active") = true;
        doc = d;
        break;
      }
    }
    // Tests for an unset object, not for None: doc is still null when no open document matched.
    if (!doc) {
      doc = docs.attr("Open")(py::str(path), orvela::pytool::py_truth(attr_or(app7, "Visible", py::bool_(false))), true);
      if (doc.is_none())
        raise_python(PyExc_RuntimeError,
                 "КОМПАС-3D не смог открыть чертёж '" + path + "'. " + last_error_text(session));
      // Set only after a successful Open, so a document found already open is never closed by this
      // read.
      opened_by_us = true;
    }
  } else {
    doc = app7.attr("ActiveDocument");
    if (doc.is_none()) raise_python(PyExc_ValueError, "Нет активного документа чертежа в КОМПАС-3D и не передан file_path.");
    // An unsaved document has no path, so its name stands in; with neither, the path stays "".
    py::object p = attr_or(doc, "PathName", py::str(""));
    if (blank(p)) p = attr_or(doc, "Name", py::str(""));
    path = blank(p) ? std::string() : utf8(py::str(p));
  }
  const bool close = opened_by_us && orvela::pytool::py_truth(close_after_read);
  py::dict out;
  try {
    // render_png and dpi are converted inside the try, so a bad dpi also closes a document opened
    // here when closing was asked for.
    out = read_document(session, doc, path, by_file, orvela::pytool::py_truth(render_png), index_value(dpi));
  } catch (...) {
    // Closing comes before the rethrow and keeps host errors to itself, so the caller sees the
    // error of the read and not one of closing.
    if (close) close_document(doc);
    throw;
  }
  if (close) close_document(doc);
  return out;
}

// Hands the read to the host worker, which supplies the session to the job. The job holds its own
// references to both arguments, so they last as long as it does. It asks for a picture at 200 dpi
// each time.
py::object run_host_job(py::object file_path, py::object close_after_read) {
  py::object worker = py::module_::import("orvela.hostlink").attr("kompas_worker");
  py::cpp_function job([file_path, close_after_read](py::object session) {
    return analyze_kompas_2d_in_session(session, file_path, close_after_read, py::bool_(true), py::int_(200));
  });
  return worker.attr("execute")(job);
}

}  // namespace orvela::sheetlens
