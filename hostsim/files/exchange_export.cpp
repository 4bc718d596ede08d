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
#include <StepBasic_Product.hxx>
#include <StepData_StepModel.hxx>
#include <StlAPI_Writer.hxx>
#include <TCollection_HAsciiString.hxx>
#include <VrmlAPI_Writer.hxx>

#include "core/constants.h"
#include "core/error_codes.h"
#include "core/replace_file.h"
#include "geometry/kernel_guard.h"
#include "geometry/occ_guard.h"
#include "geometry/shape.h"

namespace hostsim::files {
namespace {

// The chord deviation of the facets written to STL and VRML, mm: fine enough for a preview or a
// print of a part of a few hundred millimetres.
constexpr double kLinearDeflection = 0.05;
constexpr double kAngularDeflection = 0.3;

// The part's product as the file names it: its marking as the id and its name as the name (each
// standing in for the other when empty), not the writer's default.
void name_products(STEPControl_Writer& w, const ProductNames& names) {
  const std::string& name = names.name.empty() ? names.marking : names.name;
  const std::string& id = names.marking.empty() ? names.name : names.marking;
  if (name.empty()) return;
  Handle(StepData_StepModel) model = w.Model();
  for (int i = 1; i <= model->NbEntities(); ++i) {
    Handle(StepBasic_Product) product = Handle(StepBasic_Product)::DownCast(model->Value(i));
    if (product.IsNull()) continue;
    product->SetName(new TCollection_HAsciiString(name.c_str()));
    product->SetId(new TCollection_HAsciiString(id.c_str()));
  }
}

bool write_step(const TopoDS_Shape& s, const char* schema, const ProductNames& names, const std::string& path) {
  STEPControl_Controller::Init();
  // The schema is a global of the translator: set it for every file so one export does not leak
  // into the next.
  Interface_Static::SetCVal("write.step.schema", schema);
  Interface_Static::SetCVal("write.step.unit", "MM");
  STEPControl_Writer w;
  if (w.Transfer(s, STEPControl_AsIs, Standard_True, geometry::kernel_progress()) != IFSelect_RetDone) return false;
  name_products(w, names);
  return w.Write(path.c_str()) == IFSelect_RetDone;
}

bool write_iges(const TopoDS_Shape& s, const std::string& path) {
  IGESControl_Controller::Init();
  IGESControl_Writer w("MM", 1);  // BRep mode: solids stay solids
  if (!w.AddShape(s, geometry::kernel_progress())) return false;
  w.ComputeModel();
  return w.Write(path.c_str());
}

void mesh(const TopoDS_Shape& s) {
  IMeshTools_Parameters p;
  p.Deflection = kLinearDeflection;
  p.Angle = kAngularDeflection;
  BRepMesh_IncrementalMesh(s, p, geometry::kernel_progress());
}

bool write_stl(const TopoDS_Shape& s, bool binary, const std::string& path) {
  mesh(s);
  StlAPI_Writer w;
  w.ASCIIMode() = !binary;
  return w.Write(s, path.c_str(), geometry::kernel_progress());
}

bool write_vrml(const TopoDS_Shape& s, const std::string& path) {
  mesh(s);
  VrmlAPI_Writer w;
  return w.Write(s, path.c_str(), 2);
}

ExportResult refused(int code, std::string text = {}) { return {false, code, std::move(text)}; }

}  // namespace

ExportResult export_body(const geometry::Body& body, int format, bool binary, const std::string& path,
                         const ProductNames& names) {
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
  std::error_code ec;
  // Only a plain file (or nothing yet) is replaced: a named pipe or a device at the path is no export
  // file (and a folder fails the rename).
  const auto present = std::filesystem::status(path, ec);
  if (std::filesystem::exists(present) && !std::filesystem::is_regular_file(present) &&
      !std::filesystem::is_directory(present))
    return refused(errc::kExportFailed);
  // The writers open the temporary file by its name; the guard sits inside, so a fault of the kernel
  // while it writes still lets the temporary file be removed. A write past the kernel's budget is
  // stopped and fails like any other.
  geometry::KernelBudget budget;
  bool ok = replace_file(path, [&](int, const std::string& file) {
    try {
      OCC_CATCH_SIGNALS
      if (format == k3d::format_STEP) return write_step(s, "AP214CD", names, file);
      if (format == k3d::format_STEP_AP203) return write_step(s, "AP203", names, file);
      if (format == k3d::format_STEP_AP214) return write_step(s, "AP214IS", names, file);
      if (format == k3d::format_IGES) return write_iges(s, file);
      if (format == k3d::format_STL) return write_stl(s, binary, file);
      return write_vrml(s, file);
    } catch (const Standard_Failure&) {
      return false;
    }
  });
  const bool overran = budget.exceeded();
  if (!ok || overran) {
    // A failed write must not leave an old file looking like the new one (but a folder is no file).
    if (std::filesystem::is_regular_file(path, ec)) std::filesystem::remove(path, ec);
    return refused(overran ? errc::kKernelBudget : errc::kExportFailed);
  }
  return {true, 0, {}};
}

}  // namespace hostsim::files
