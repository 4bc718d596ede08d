// SPDX-License-Identifier: MIT
// export_model and render_model_preview: the host writes the file itself (its exchange export, its
// raster writer); the tools choose the host's format and view settings, create the target folder, and
// take only a file this very save wrote at the path asked as proof of success (previews.h).
#include "partwright/export/export_tools.h"

#include <cmath>
#include <string>

#include "common/pycompat.h"
#include "tooling/pytool.h"
#include "partwright/document_paths.h"
#include "partwright/export/export_rules.h"
#include "partwright/export/previews.h"
#include "partwright/export/quad_view.h"
#include "partwright/file_arguments.h"
#include "partwright/host_access.h"
#include "tooling/py_errors.h"

namespace orvela::partwright {

using pytool::py_str;
using pytool::py_truth;
using pytool::ToolResult;

namespace {

py::object constant_or(py::handle set, const HostConstant& c) { return attr_or(set, c.name, py::int_(c.fallback)); }

// ---- export ------------------------------------------------------------------------------------------------

// The format key: the given name trimmed and upper-cased, else the file's extension without its dots.
std::string export_key(py::handle export_format, const std::string& path) {
  // A given format wins over the file name: "stl" with "a.step" exports STL and leaves the path as
  // it is. None and "" fall through to the extension; a format of blanks is still true in Python,
  // so it does not.
  if (py_truth(export_format)) return py_upper(stripped_text_or(export_format, "", "export_format"));
  std::string ext = path_extension(path);
  // ".stp" becomes "stp". A lone "." has nothing but dots, so all of it is erased and the empty
  // key is refused by the format lookup.
  ext.erase(0, ext.find_first_not_of('.') == std::string::npos ? ext.size() : ext.find_first_not_of('.'));
  return py_upper(py_strip(ext));
}

}  // namespace

const ToolDecl kExportModelDecl{
    "export_model",
    {{"session", "KompasSession"}, {"output_path", "str"}, {"export_format", "Optional[str]", nullptr}},
    "dict[str, Any]",
    "Экспортирует активную 3D-модель в обменный формат: STEP (.stp/.step), STL (.stl), IGES (.igs), C3D (.c3d), "
    "XT (.x_t)."};

py::object export_model(py::handle session, py::handle output_path, py::handle export_format) {
  py::tuple top = session.attr("get_top_part")();
  // The middle item, skipped here, is the document that edit_sketch takes as doc7.
  py::object doc5 = top[0], part5 = top[2];
  // A path the host would read only up to a NUL is refused before the model is rebuilt.
  const std::string path = absolute_argument_path(output_path, "output_path");
  part5.attr("RebuildModel")();
  make_folders(py_dirname(path));

  const std::string key = export_key(export_format, path);
  const auto format = find_export_format(key);
  if (!format) pytool::raise_python(PyExc_ValueError, unsupported_format_message(key));
  py::object code = constant_or(session.attr("c3d"), format->code);

  py::object params = doc5.attr("AdditionFormatParam")();
  // Init gives the structure its starting values, so it has to come before the fields are set.
  params.attr("Init")();
  params.attr("format") = code;
  params.attr("formatBinary") = true;
  // The host must be given `written`, not `path`: it is normally a name reserved beside the target
  // and moved into place only once the host reports success and the file is not empty. A host
  // writing to `path` directly would leave the reserved file empty, which counts as a failure.
  const auto size = save_fresh_file(
      path, [&](const std::string& written) { return py_truth(doc5.attr("SaveAsToAdditionFormat")(written, params)); });
  if (!size) pytool::raise_python(PyExc_RuntimeError, export_failed_message(path, key, last_error_text(session)));

  // The format is reported under the key used, so a ".stp" file gives "STP", not "STEP".
  return ToolResult("ok").set("format", key).set("output_path", path).set("size_bytes", *size).dict();
}

namespace {

// ---- preview -----------------------------------------------------------------------------------------------

// The view settings are a courtesy (pytool::best_effort): the picture is written with whatever view the
// host shows.
using pytool::best_effort;

// The three settings share one attempt, so a failure at one leaves those after it unset.
void hide_auxiliary_objects(py::handle doc5) {
  best_effort([&] {
    doc5.attr("hideAllPlanes") = true;
    doc5.attr("hideAllAxis") = true;
    doc5.attr("hideAllSketches") = true;
  });
}

void show_projection(py::handle session, py::handle doc5, py::handle doc7, py::handle code) {
  best_effort([&] {
    py::object projections = doc5.attr("GetViewProjectionCollection")();
    if (!projections.is_none()) {
      // This attempt is nested so that a host refusing the scheme can still be given the
      // projection below.
      best_effort([&] {
        projections.attr("viewProjectionScheme") = constant_or(session.attr("c3d"), {"ksVPSZAxonometric", 1});
        projections.attr("refresh")();
      });
      py::object projection = projections.attr("GetByIndex")(code);
      if (!projection.is_none()) projection.attr("SetCurrent")();
    }
    py::object frames = doc7.attr("DocumentFrames");
    // Item(0) needs at least one frame. The comparison is made by Python, so a Count it cannot
    // compare raises inside the attempt.
    if (!frames.is_none() && py::object(frames.attr("Count")) > py::object(py::int_(0))) {
      py::object frame = frames.attr("Item")(0);
      // A frame without the zoom method is still refreshed.
      if (has_attr(frame, "ZoomPrevNextOrAll")) frame.attr("ZoomPrevNextOrAll")(2);
      frame.attr("RefreshWindow")();
    }
  });
}

}  // namespace

// Refuses NaN and both infinities with the errors Python's int() gives for them. clamp_resolution
// relies on this for NaN, and would otherwise quietly turn an infinity into one of its limits. A
// fraction is kept here and dropped by the clamp.
double check_resolution(py::handle dpi) {
  const double v = pytool::py_real(dpi);
  if (std::isnan(v)) pytool::raise_python(PyExc_ValueError, "cannot convert float NaN to integer");
  if (std::isinf(v)) pytool::raise_python(PyExc_OverflowError, "cannot convert float infinity to integer");
  return v;
}

const ToolDecl kRenderModelPreviewDecl{
    "render_model_preview",
    {{"session", "KompasSession"},
     {"output_path", "Optional[str]", nullptr},
     {"projection", "str", "isometric"},
     {"dpi", "int", 150},
     {"hide_auxiliary", "bool", true}},
    "dict[str, Any]",
    "Устанавливает проекцию камеры (isometric, dimetric, front, top, right, left, back, bottom)\n"
    "и рендерит активную 3D-модель или 2D-чертёж в PNG-изображение для визуальной проверки ИИ."};

namespace {

// Both preview entry points end here and differ in `flushed`, which decides whether the new file
// and its folder are flushed to disk when it is put in place. The document type picks the branch
// that fills `doc` and `params`; the save after the branches uses whichever pair was set.
// Projection and hide_auxiliary affect the picture of a part or assembly only.
py::object render_preview(py::handle session, py::handle output_path, py::handle projection, py::handle dpi,
                          py::handle hide_auxiliary, bool flushed) {
  py::tuple apps = session.attr("ensure_connected")();
  py::object api5 = apps[0], api7 = apps[1];
  py::object doc7 = api7.attr("ActiveDocument");
  if (doc7.is_none()) pytool::raise_python(PyExc_ValueError, "Нет активного документа в КОМПАС-3D для рендеринга превью.");

  // The path and the resolution are whole before the host's view is changed or a folder made.
  std::string path = py_truth(output_path) ? absolute_argument_path(output_path, "output_path") : "";
  const double wanted_dpi = check_resolution(dpi);
  if (!path.empty()) {
    make_folders(py_dirname(path));
  } else {
    // The name is fixed, so each preview without a path replaces the one before it.
    path = previews_folder() + "/active_model_preview.png";
  }

  // A document without a type counts as 0, which with the fallback codes 4 and 5 is neither part
  // nor assembly and takes the 2D branch.
  const long type = py::int_(attr_or(doc7, "DocumentType", py::int_(0))).cast<long>();
  const long part_type = c2d_or(session, "ksDocumentPart", 4).cast<long>();
  const long assembly_type = c2d_or(session, "ksDocumentAssembly", 5).cast<long>();
  py::object png = c2d_or(session, "ksRasterFormatPNG", 3);

  py::object doc, params;
  if (type == part_type || type == assembly_type) {
    doc = api5.attr("ActiveDocument3D")();
    if (py_truth(hide_auxiliary)) hide_auxiliary_objects(doc);
    // " Front " becomes "front" and selects ksVPFront; a misspelt word renders the isometric view
    // instead of failing.
    const HostConstant c = projection_constant(py_lower(stripped_text_or(projection, "", "projection")));
    show_projection(session, doc, doc7, constant_or(session.attr("c3d"), c));
    params = doc.attr("RasterFormatParam")();
    params.attr("Init")();
    params.attr("format") = png;
    params.attr("colorBPP") = 24;
    params.attr("colorType") = 3;
    // The lower limit differs by branch: a dpi of 50 is raised to 72 here and to 96 for a drawing.
    params.attr("extResolution") = clamp_resolution(wanted_dpi, 72);
  } else {
    doc = api5.attr("ActiveDocument2D")();
    // Every type other than part and assembly comes this way, so one with no 2D interface is
    // refused here.
    if (doc.is_none()) {
      pytool::raise_python(PyExc_ValueError, "Не удалось получить интерфейс рендеринга для активного документа.");
    }
    params = doc.attr("RasterFormatParam")();
    params.attr("Init")();
    params.attr("format") = png;
    params.attr("colorBPP") = 24;
    params.attr("extResolution") = clamp_resolution(wanted_dpi, 96);
  }
  params.attr("extScale") = 1.0;
  params.attr("onlyThinLine") = false;

  const auto size = save_fresh_file(
      path, [&](const std::string& written) { return py_truth(doc.attr("SaveAsToRasterFormat")(written, params)); },
      flushed);
  if (!size) pytool::raise_python(PyExc_RuntimeError, preview_failed_message(path, last_error_text(session)));

  // Projection and dpi are returned as the caller gave them, not as used: a dpi of 1000 is
  // reported as 1000 though the host was given 600.
  return ToolResult("ok")
      .set("image_path", path)
      .set("projection", projection)
      .set("dpi", dpi)
      .set("size_bytes", *size)
      .dict();
}

}  // namespace

// This file is meant to be kept, so it is flushed to disk.
py::object render_model_preview(py::handle session, py::handle output_path, py::handle projection, py::handle dpi,
                                py::handle hide_auxiliary) {
  return render_preview(session, output_path, projection, dpi, hide_auxiliary, true);
}

// The caller's picture is a passing one: it skips the flush and asks for auxiliary objects to be
// hidden. `path` must not be empty, since an empty one counts as not given and the picture would
// go to the shared default name.
py::object render_scratch_preview(py::handle session, const std::string& path, py::handle projection, py::handle dpi) {
  return render_preview(session, py::str(path), projection, dpi, py::bool_(true), false);
}


}  // namespace orvela::partwright
