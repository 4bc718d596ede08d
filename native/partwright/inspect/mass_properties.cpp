// SPDX-License-Identifier: MIT
// get_mass_properties and set_material. The host measures the body after a rebuild (mass in kg and
// lengths in mm under unit selector 17) with the part's own density; the tools round what it answers
// and keep each of mass, volume and area under two keys. set_material reports a SetMaterial the host
// refused as "updated" and says so in a warning, since the material and density may not have changed;
// the host's error state is left as it is (neither read nor cleared).
#include "common/pycompat.h"
#include "tooling/pytool.h"
#include "partwright/argument_checks.h"
#include "partwright/host_access.h"
#include "partwright/inspect/inspect_host.h"
#include "partwright/part_box.h"
#include "partwright/tools.h"
#include "tooling/py_errors.h"

namespace orvela::partwright {

namespace {

using pytool::py_float;
using pytool::py_truth;

py::float_ rounded(double v, int places) { return py::float_(round_for_result(v, places)); }

// A property of the host's answer as a number, 0.0 when the object lacks it.
double measured(py::handle properties, const char* name) {
  return py_float(attr_or(properties, name, py::float_(0.0)));
}

}  // namespace

const ToolDecl kGetMassPropertiesDecl{
    "get_mass_properties",
    {{"session", "KompasSession"}},
    "dict[str, Any]",
    "Вычисляет массо-центровочные характеристики (масса в кг и г, объём в мм³, площадь в мм², центр масс в мм)."};

py::object get_mass_properties(py::handle session) {
  py::tuple top = session.attr("get_top_part")();
  py::object part5 = top[2];
  part5.attr("RebuildModel")();
  py::object properties = part5.attr("CalcMassInertiaProperties")(17);
  py::dict box = get_bounding_box(session, part5);

  if (properties.is_none()) {
    pytool::ToolResult reduced = pytool::ToolResult::query();
    reduced.set("part_name", py::object(part5.attr("name")));
    reduced.set("material", py::object(part5.attr("material")));
    reduced.set("density_g_cm3", rounded(py_float(part5.attr("density")), 4));
    reduced.set("bounding_box_mm", box);
    return reduced.dict();
  }

  const double volume = measured(properties, "v");
  const double mass = measured(properties, "m");
  const double area = measured(properties, "F");
  py::object density_value = attr_or(part5, "density", py::float_(0.0));
  const double density = py_truth(density_value) ? py_float(density_value) : 0.0;

  // Read in the order of the result's keys, so a failing read is the one the result would reach first.
  pytool::ToolResult r = pytool::ToolResult::query();
  r.set("part_name", py::object(part5.attr("name")));
  r.set("marking", py::object(part5.attr("marking")));
  py::object material = part5.attr("material");
  if (material.is_none() || !py_truth(material)) material = py::str("По умолчанию");
  r.set("material", material);
  r.set("density_g_cm3", rounded(density, 4));
  r.set("mass", rounded(mass, 5));
  r.set("mass_kg", rounded(mass, 5));
  r.set("mass_g", rounded(mass * 1000.0, 2));
  r.set("volume", rounded(volume, 2));
  r.set("volume_mm3", rounded(volume, 2));
  r.set("surface_area", rounded(area, 2));
  r.set("surface_area_mm2", rounded(area, 2));
  py::list centre;
  for (const char* axis : {"xc", "yc", "zc"}) centre.append(rounded(measured(properties, axis), 3));
  r.set("center_of_mass", centre);
  r.set("bounding_box_mm", box);
  return r.dict();
}

const ToolDecl kSetMaterialDecl{"set_material",
                                {{"session", "KompasSession"},
                                 {"material_name", "str"},
                                 {"density_g_cm3", "float"},
                                 {"part_name", "Optional[str]", nullptr},
                                 {"marking", "Optional[str]", nullptr}},
                                "dict[str, Any]",
                                "Задаёт материал, плотность (г/см³), наименование и обозначение детали."};

py::object set_material(py::handle session, py::handle material_name, py::handle density_g_cm3,
                        py::handle part_name, py::handle marking) {
  const int not_positive = PyObject_RichCompareBool(density_g_cm3.ptr(), py::int_(0).ptr(), Py_LE);
  if (not_positive < 0) throw py::error_already_set();
  if (not_positive == 1) {
    pytool::raise_python(PyExc_ValueError,
                 "Плотность материала density_g_cm3 должна быть > 0 (например, Сталь = 7.85, Алюминий = 2.7).");
  }
  // NaN passes the comparison above; it, an infinity and a density no material has would be taken by
  // the host, or kept out while the part's old density stays, without a word.
  refuse_unusable_density(density_g_cm3, "density_g_cm3");
  py::tuple top = session.attr("get_top_part")();
  py::object part5 = top[2];
  const bool accepted = py_truth(part5.attr("SetMaterial")(material_name, py::float_(py_float(density_g_cm3))));
  if (PyUnicode_Check(part_name.ptr()) && py::len(part_name) > 0) part5.attr("name") = part_name;
  if (!marking.is_none()) part5.attr("marking") = marking;
  part5.attr("Update")();
  part5.attr("RebuildModel")();
  py::object properties = get_mass_properties(session);

  pytool::ToolResult r(accepted ? "ok" : "updated");
  r.set("Properties", properties);
  if (!accepted) {
    r.set("warning",
          "КОМПАС-3D не подтвердил изменение материала (SetMaterial вернул False): материал и плотность детали "
          "могли остаться прежними, проверьте их в Properties.");
  }
  return r.dict();
}

}  // namespace orvela::partwright
