// SPDX-License-Identifier: MIT
// Body and volume probes: whether the part has a solid yet (it has exactly when it has a face), how
// many separate bodies it has, and the solid's volume. The building tools decide base or added features
// by the first and compare the part before and after a feature by the other two, which therefore do not
// fail on a host's refusal: such an error counts as no body and no volume. A lost host is different: a
// connection that broke or stopped answering passes through, since "no body" computed without a host
// would turn into a false result (a volume change of minus the whole part, a successful build).
#include <cmath>

#include "automation/wire/wire.h"
#include "tooling/pytool.h"
#include "partwright/host_access.h"
#include "partwright/tools.h"
#include "tooling/py_errors.h"

namespace orvela::partwright {
namespace {

// Whether `e` is a call that found the host gone or not answering (not a refusal of the host).
bool connection_lost(const py::error_already_set& e) {
  py::object v = e.value();
  py::object hr = attr_or(v, "hresult", py::none());
  if (!PyLong_Check(hr.ptr())) return false;
  const auto code = static_cast<int32_t>(hr.cast<int64_t>());
  return code == wire::RPC_S_SERVER_UNAVAILABLE_ || code == wire::RPC_E_DISCONNECTED_ || code == wire::RPC_E_TIMEOUT_;
}

}  // namespace

const ToolDecl kHasSolidBodyDecl{"_has_solid_body",
                                 {{"session", "KompasSession"}, {"part5", "Any"}},
                                 "bool",
                                 "Проверяет, есть ли уже базовое твёрдое тело в детали."};

bool has_solid_body(py::handle session, py::handle part5) {
  py::object faces = part5.attr("EntityCollection")(c3d(session, "o3d_face"));
  if (faces.is_none()) return false;
  return above_zero(faces.attr("GetCount")());
}

const ToolDecl kGetBodiesCountDecl{
    "_get_bodies_count",
    {{"session", "KompasSession"}, {"doc7", "Any"}},
    "int",
    "Безопасно возвращает количество отдельных твёрдых тел в детали (1 = цельное тело, >1 = есть оторванные "
    "куски)."};

int64_t get_bodies_count(py::handle session, py::handle doc7) {
  try {
    py::object top = doc7.attr("TopPart");
    py::object feature = session.attr("cast_to")(top, session.attr("mod7").attr("IFeature7"));
    if (feature.is_none()) return 0;
    py::object bodies = feature.attr("ResultBodies");
    if (bodies.is_none()) return 0;
    if (PyTuple_Check(bodies.ptr()) || PyList_Check(bodies.ptr())) return static_cast<int64_t>(py::len(bodies));
    return 1;
  } catch (py::error_already_set& e) {
    if (!pytool::ordinary_error(e) || connection_lost(e)) throw;
  } catch (const std::exception&) {
    // A failure inside the session's C++ (a cast it cannot make) counts like a host error.
  }
  return 0;
}

const ToolDecl kGetSolidVolumeMm3Decl{"_get_solid_volume_mm3",
                                      {{"part5", "Any"}},
                                      "float",
                                      "Быстро вычисляет объём твёрдого тела детали в мм³ (0.0 если тело пустое)."};

double get_solid_volume_mm3(py::handle part5) {
  try {
    py::object properties = part5.attr("CalcMassInertiaProperties")(17);
    if (properties.is_none()) return 0.0;
    py::object v = attr_or(properties, "v", py::none());
    if (v.is_none() || !pytool::py_truth(v)) return 0.0;
    const double volume = pytool::py_float(v);
    return std::isfinite(volume) && std::fabs(volume) < 1e20 ? volume : 0.0;
  } catch (py::error_already_set& e) {
    if (!pytool::ordinary_error(e) || connection_lost(e)) throw;
  } catch (const std::exception&) {
  }
  return 0.0;
}

}  // namespace orvela::partwright
