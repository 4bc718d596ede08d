// SPDX-License-Identifier: MIT
// Model names and lookup: the normal form of a name, the sketch a name designates (or the last sketch),
// and the operations a pattern or a mirror copies. Every call asks the host again, so a sketch or
// feature added, deleted or renamed since is seen at once.
#include <algorithm>
#include <vector>

#include "common/pycompat.h"
#include "tooling/pytool.h"
#include "partwright/cad_names.h"
#include "partwright/host_access.h"
#include "partwright/tools.h"

namespace orvela::partwright {

namespace {

using pytool::py_truth;

// The operation kinds a pattern or a mirror may copy, in the order they are gathered. Base extrusions
// and rotations come last, so without names the last base feature is the one copied.
constexpr const char* kCopyableOperationKinds[] = {
    "o3d_bossExtrusion", "o3d_cutExtrusion", "o3d_bossRotated",   "o3d_cutRotated",   "o3d_chamfer",
    "o3d_fillet",        "o3d_holeOperation", "o3d_baseExtrusion", "o3d_baseRotated"};

// `raw or ""` then the text itself: a text argument false as a value reads as empty; anything else that
// is not text fails as calling strip() on it fails, and a text without a UTF-8 form names `argument`.
std::string text_argument(py::handle raw, const char* argument) {
  if (!py_truth(raw)) return std::string();
  if (!PyUnicode_Check(raw.ptr())) {
    throw py::attribute_error("'" + pytool::py_type_name(raw) + "' object has no attribute 'strip'");
  }
  return utf8_argument(raw, argument);
}

std::string entity_name(py::handle entity) {
  py::object name = attr_or(entity, "name", py::none());
  return name.is_none() || !py_truth(name) ? std::string() : pytool::py_str(name);
}

py::ssize_t collection_count(py::handle collection) {
  return collection.is_none() ? 0 : py::int_(collection.attr("GetCount")()).cast<py::ssize_t>();
}

std::string plain_key(const std::string& name) { return py_lower(py_strip(name)); }

}  // namespace

const ToolDecl kNormalizeCadNameDecl{
    "_normalize_cad_name",
    {{"raw", "str"}},
    "str",
    "Нормализует имена элементов дерева (например 'Sketch_3', 'Эскиз:3', 'Эскиз 3' -> 'sketch:3')."};

py::str normalize_cad_name_py(py::handle raw) { return py::str(normalize_cad_name(text_argument(raw, "name"))); }

const ToolDecl kFindSketchEntityDecl{
    "_find_sketch_entity",
    {{"session", "KompasSession"}, {"part5", "Any"}, {"sketch_name", "Optional[str]", nullptr}},
    "Any",
    "Находит эскиз по имени (включая 'Sketch_N' <-> 'Эскиз:N') или возвращает последний созданный эскиз."};

py::object find_sketch_entity(py::handle session, py::handle part5, py::handle sketch_name) {
  py::object sketches = part5.attr("EntityCollection")(c3d(session, "o3d_sketch"));
  const py::ssize_t count = collection_count(sketches);
  if (count == 0) {
    throw py::value_error("В детали нет ни одного эскиза. Сначала создайте эскиз через create_sketch.");
  }
  if (!py_truth(sketch_name)) return sketches.attr("GetByIndex")(count - 1);

  const std::string given = text_argument(sketch_name, "sketch_name");
  const std::string key = plain_key(given);
  const std::string normal = normalize_cad_name(given);
  for (py::ssize_t i = count - 1; i >= 0; --i) {
    py::object entity = sketches.attr("GetByIndex")(i);
    if (entity.is_none()) continue;
    const std::string name = entity_name(entity);
    if (plain_key(name) == key || normalize_cad_name(name) == normal) return entity;
  }
  // A sketch asked for by the host's numbered name ("Эскиз:3") that was renamed since is the n-th sketch.
  if (auto n = sketch_number(normal); n && *n >= 1 && *n <= count) return sketches.attr("GetByIndex")(*n - 1);

  py::list names;
  for (py::ssize_t i = 0; i < count; ++i) {
    py::object entity = sketches.attr("GetByIndex")(i);
    py::object name = entity.is_none() ? py::object(py::none()) : attr_or(entity, "name", py::none());
    if (name.is_none() || !py_truth(name)) name = py::str("#" + std::to_string(i));
    names.append(name);
  }
  throw py::value_error("Эскиз '" + message_value(given) + "' не найден. Доступные эскизы: " + py::repr(names).cast<std::string>());
}

const ToolDecl kFindOperationsByNamesDecl{
    "_find_operations_by_names",
    {{"session", "KompasSession"}, {"part5", "Any"}, {"operation_names", "Optional[list[str]]", nullptr}},
    "list[Any]",
    "Находит операции для массивов/зеркала (по списку имён или последнюю выполненную операцию)."};

py::list find_operations_by_names(py::handle session, py::handle part5, py::handle operation_names) {
  std::vector<py::object> kinds;
  for (const char* kind : kCopyableOperationKinds) kinds.push_back(c3d(session, kind));
  py::list gathered;
  for (const py::object& kind : kinds) {
    py::object operations = part5.attr("EntityCollection")(kind);
    if (operations.is_none()) continue;
    const py::ssize_t count = collection_count(operations);
    for (py::ssize_t i = 0; i < count; ++i) {
      py::object entity = operations.attr("GetByIndex")(i);
      if (!entity.is_none() && py_truth(entity.attr("IsCreated")())) gathered.append(entity);
    }
  }
  if (gathered.empty()) throw py::value_error("В детали не найдено операций для копирования массивом.");

  py::list out;
  if (operation_names.is_none() || !py_truth(operation_names)) {
    out.append(gathered[gathered.size() - 1]);
    return out;
  }
  std::vector<std::string> wanted;
  for (py::handle n : operation_names) wanted.push_back(plain_key(text_argument(n, "operation_names")));
  py::list available;
  for (py::handle entity : gathered) {
    const std::string name = entity_name(entity);
    available.append(py::str(name));
    if (std::find(wanted.begin(), wanted.end(), plain_key(name)) != wanted.end()) out.append(entity);
  }
  if (!out.empty()) return out;
  throw py::value_error("Операции " + pytool::py_str(operation_names) + " не найдены. Доступные операции: " +
                        py::repr(available).cast<std::string>());
}

}  // namespace orvela::partwright
