// SPDX-License-Identifier: MIT
// reset_part: empties the active part so the model can be built again in the same document. Every
// feature under the part's top feature except the origin is deleted, newest first; a feature whose
// deletion fails (one that others still depend on) is tried again on a fresh listing, for at most four
// passes, as long as the pass before deleted something. The document, its file and the part's name,
// marking and material stay as they were.
#include "common/pycompat.h"
#include "tooling/pytool.h"
#include "partwright/host_access.h"
#include "partwright/tools.h"
#include "tooling/py_errors.h"

namespace orvela::partwright {

namespace {

constexpr int kMaxPasses = 4;

bool is_origin(const std::string& name) {
  const std::string folded = py_lower(py_strip(name));
  return folded == "начало координат" || folded == "origin";
}

// Deletes one sub-feature if it offers Delete and the host agrees; any failure skips it.
bool delete_feature_quietly(py::handle session, py::handle feature7_class, py::handle element) {
  try {
    py::object feature = session.attr("cast_to")(element, feature7_class);
    if (feature.is_none() || !has_attr(feature, "Delete")) return false;
    return pytool::py_truth(feature.attr("Delete")());
  } catch (py::error_already_set& e) {
    if (!pytool::ordinary_error(e)) throw;
  } catch (const std::exception&) {
  }
  return false;
}

}  // namespace

const ToolDecl kResetPartDecl{
    "reset_part",
    {{"session", "KompasSession"}},
    "dict[str, Any]",
    "Чисто очищает текущую открытую 3D-деталь (удаляет все операции, эскизы и смещённые плоскости\n"
    "и сбрасывает реестр координат), сохраняя имя и материал детали, чтобы перестроить модель с нуля без "
    "мусора в дереве!"};

py::object reset_part(py::handle session) {
  py::tuple top = session.attr("get_top_part")();
  py::object doc7 = top[1], part5 = top[2];
  py::object part_name = part5.attr("name");
  py::object marking = part5.attr("marking");
  py::object material = part5.attr("material");
  py::object density_value = attr_or(part5, "density", py::none());
  const double density =
      !density_value.is_none() && pytool::py_truth(density_value) ? pytool::py_float(density_value) : 7.85;
  const std::string path = py_strip(text_attr(doc7, "PathName"));

  forget_document_state(doc7);

  py::object feature7_class = session.attr("mod7").attr("IFeature7");
  py::object top_feature = session.attr("cast_to")(doc7.attr("TopPart"), feature7_class);
  int64_t deleted = 0;
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    py::list features = top_feature.is_none() ? py::list()
                                              : as_item_list(top_feature.attr("SubFeatures")(0, true, false));
    int64_t deleted_in_pass = 0;
    for (py::ssize_t i = static_cast<py::ssize_t>(features.size()) - 1; i >= 0; --i) {
      py::object element = features[static_cast<size_t>(i)];
      if (is_origin(text_attr(element, "Name"))) continue;
      if (delete_feature_quietly(session, feature7_class, element)) ++deleted_in_pass;
    }
    deleted += deleted_in_pass;
    if (deleted_in_pass == 0) break;
  }

  doc7.attr("RebuildDocument")();
  part5.attr("RebuildModel")();
  collect_garbage();

  pytool::ToolResult r("ok");
  r.set("part_name", part_name);
  r.set("marking", marking);
  r.set("material", material);
  r.set("density_g_cm3", py_round(density, 4));
  r.set("path", path);
  r.set("deleted_items", deleted);
  r.set("bodies_count", get_bodies_count(session, doc7));
  return r.dict();
}

}  // namespace orvela::partwright
