// SPDX-License-Identifier: MIT
// list_feature_layout: the spatial map of the active part for the agent: its overall box, its number of
// bodies and solid volume, and the recorded world box of every feature the world-space builders put
// into the registry, in the order they were recorded. More than one body means that some element hangs
// in the air, which the result warns of.
#include "common/pycompat.h"
#include "tooling/pytool.h"
#include "partwright/host_access.h"
#include "partwright/module_state.h"
#include "partwright/part_box.h"
#include "partwright/tools.h"

namespace orvela::partwright {

namespace {

py::list pick(py::handle record, std::initializer_list<const char*> keys) {
  py::list out;
  for (const char* k : keys) out.append(record[py::str(k)]);
  return out;
}

}  // namespace

std::string several_bodies_warning(int64_t bodies) {
  if (bodies <= 1) return "";
  return "В детали " + std::to_string(bodies) +
         " несвязных твёрдых тел! Какие-то элементы висят в воздухе и не касаются друг друга.";
}

const ToolDecl kListFeatureLayoutDecl{"list_feature_layout",
                                      {{"session", "KompasSession"}},
                                      "dict[str, Any]",
                                      "Возвращает пространственную карту всех построенных элементов активной детали:\n"
                                      "точные мировые интервалы `X=[x0..x1]`, `Y=[y0..y1]`, `Z=[z0..z1]`, центры,\n"
                                      "общее количество твёрдых тел (`bodies_count`) и габариты модели."};

py::list recorded_feature_layout(py::handle doc7) {
  py::object entries = feature_layout_registry().attr("get")(doc_key(doc7), py::dict());
  py::list features;
  for (py::handle name : entries) {
    py::object record = entries[name];
    py::dict f;
    f["name"] = record[py::str("name")];
    f["kind"] = record[py::str("kind")];
    f["cut"] = record[py::str("cut")];
    f["X"] = pick(record, {"x0", "x1"});
    f["Y"] = pick(record, {"y0", "y1"});
    f["Z"] = pick(record, {"z0", "z1"});
    f["size"] = pick(record, {"dx", "dy", "dz"});
    f["center"] = pick(record, {"cx", "cy", "cz"});
    features.append(f);
  }
  return features;
}

py::object list_feature_layout(py::handle session) {
  py::tuple top = session.attr("get_top_part")();
  py::object doc7 = top[1], part5 = top[2];
  py::dict box = get_bounding_box(session, part5);
  const int64_t bodies = get_bodies_count(session, doc7);
  const double volume = get_solid_volume_mm3(part5);
  py::list features = recorded_feature_layout(doc7);

  pytool::ToolResult r = pytool::ToolResult::query();
  r.set("document_name", attr_or(doc7, "Name", py::str("")));
  r.set("model_bounding_box_mm", box);
  r.set("bodies_count", bodies);
  r.set("volume_mm3", round_for_result(volume, 2));
  r.set("features_count", py::int_(py::len(features)));
  r.set("features", features);
  r.set_text_if_any("warning", several_bodies_warning(bodies));
  return r.dict();
}

}  // namespace orvela::partwright
