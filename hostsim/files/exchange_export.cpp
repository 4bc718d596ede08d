// SPDX-License-Identifier: MIT
#include "files/exchange_export.h"

#include <filesystem>

#include <BRepMesh_IncrementalMesh.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Writer.hxx>
#include <Interface_Static.hxx>
#include <STEPControl_Controller.hxx>
#include <STEPControl_Writer.hxx>
#include <Standard_Failure.hxx>
#include <StlAPI_Writer.hxx>
#include <VrmlAPI_Writer.hxx>

#include "core/constants.h"
#include "core/error_codes.h"
#include "geometry/shape.h"

namespace hostsim::files {
namespace {

// The chord deviation of the facets written to STL and VRML, mm: fine enough for a preview or a
// print of a part of a few hundred millimetres.
constexpr double kLinearDeflection = 0.05;
constexpr double kAngularDeflection = 0.3;

bool write_step(const TopoDS_Shape& s, const char* schema, const std::string& path) {
  STEPControl_Controller::Init();
  // The schema is a global of the translator: set it for every file so one export does not leak
  // into the next.
  Interface_Static::SetCVal("write.step.schema", schema);
  Interface_Static::SetCVal("write.step.unit", "MM");
  STEPControl_Writer w;
  if (w.Transfer(s, STEPControl_AsIs) != IFSelect_RetDone) return false;
  return w.Write(path.c_str()) == IFSelect_RetDone;
}

bool write_iges(const TopoDS_Shape& s, const std::string& path) {
  IGESControl_Controller::Init();
  IGESControl_Writer w("MM", 1);  // BRep mode: solids stay solids
  if (!w.AddShape(s)) return false;
  w.ComputeModel();
  return w.Write(path.c_str());
}

void mesh(const TopoDS_Shape& s) { BRepMesh_IncrementalMesh(s, kLinearDeflection, false, kAngularDeflection, false); }

bool write_stl(const TopoDS_Shape& s, bool binary, const std::string& path) {
  mesh(s);
  StlAPI_Writer w;
  w.ASCIIMode() = !binary;
  return w.Write(s, path.c_str());
}

bool write_vrml(const TopoDS_Shape& s, const std::string& path) {
  mesh(s);
  VrmlAPI_Writer w;
  return w.Write(s, path.c_str(), 2);
}

ExportResult refused(int code, std::string text = {}) { return {false, code, std::move(text)}; }

}  // namespace

ExportResult export_body(const geometry::Body& body, int format, bool binary, const std::string& path) {
  if (format == k3d::format_C3D || format == k3d::format_XT) {
    const char* name = format == k3d::format_C3D ? "C3D" : "Parasolid X_T";
    return refused(errc::kExportFormat, std::string("Экспорт в формат ") + name +
                                            " недоступен: в этой установке нет модуля записи формата.");
  }
  bool known = format == k3d::format_STEP || format == k3d::format_STEP_AP203 || format == k3d::format_STEP_AP214 ||
               format == k3d::format_IGES || format == k3d::format_STL || format == k3d::format_VRML;
  if (!known) return refused(errc::kExportFormat, "Неизвестный формат экспорта " + std::to_string(format) + ".");
  if (body.empty() || !body.shape()) return refused(errc::kExportFailed, "В модели нет тела для экспорта.");
  const TopoDS_Shape& s = body.shape()->shape;
  bool ok = false;
  try {
    // A failed write must not leave an old file looking like the new one (but a folder is no file).
    std::error_code ec;
    // The writers open the path as they find it: a named pipe there would hold the host until some
    // reader came, so anything but a plain file (or a folder, which they fail on) is refused first.
    const auto present = std::filesystem::status(path, ec);
    if (std::filesystem::exists(present) && !std::filesystem::is_regular_file(present) &&
        !std::filesystem::is_directory(present))
      return refused(errc::kExportFailed);
    if (std::filesystem::is_regular_file(present)) std::filesystem::remove(path, ec);
    if (format == k3d::format_STEP) ok = write_step(s, "AP214CD", path);
    else if (format == k3d::format_STEP_AP203) ok = write_step(s, "AP203", path);
    else if (format == k3d::format_STEP_AP214) ok = write_step(s, "AP214IS", path);
    else if (format == k3d::format_IGES) ok = write_iges(s, path);
    else if (format == k3d::format_STL) ok = write_stl(s, binary, path);
    else ok = write_vrml(s, path);
  } catch (const Standard_Failure&) {
    ok = false;
  }
  std::error_code ec;
  if (!ok || !std::filesystem::is_regular_file(path, ec)) {
    if (std::filesystem::is_regular_file(path, ec)) std::filesystem::remove(path, ec);
    return refused(errc::kExportFailed);
  }
  return {true, 0, {}};
}

}  // namespace hostsim::files
