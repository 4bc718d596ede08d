// SPDX-License-Identifier: MIT
// Part documents: create_part, open_document, save_document and close_document.
//
// open_document hands the host only a regular file: a missing path is "not found", a folder, pipe or
// device is no document (stat() only, so a pipe cannot hold the call), and a file the host cannot read
// as one of its documents is reported as damaged.
//
// Three rules keep a user's work safe here:
//   1. create_part names and rebuilds the document that the host's Add returned: it makes that document
//      active and checks that the session's active part is that very document before writing to it.
//   2. save_document never removes a file before the document is saved: a save over another file goes
//      to a temporary file beside it first (created exclusively under a random name, so nothing planted
//      there is written through), which replaces the old file only once the host has written it, and
//      the document is then saved under the target path itself.
//   3. close_document closes a document with save_changes only when its changes are saved: a document
//      without a file, or whose save the host refuses, stays open and the tool raises.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

#include "common/pycompat.h"
#include "tooling/pytool.h"
#include "partwright/argument_checks.h"
#include "partwright/document_paths.h"
#include "partwright/file_arguments.h"
#include "partwright/host_access.h"
#include "partwright/tools.h"
#include "tooling/py_errors.h"

namespace orvela::partwright {

namespace {

using pytool::py_truth;
using pytool::ToolResult;

bool is_regular_file(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// Why a path that exists cannot be a document file, "" when it is a regular file (a link is followed).
// stat() never opens the file, so a named pipe there cannot block the call.
std::string not_a_file_reason(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return "";
  if (S_ISDIR(st.st_mode)) return "это папка";
  if (S_ISFIFO(st.st_mode)) return "это именованный канал";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "это устройство";
  if (S_ISSOCK(st.st_mode)) return "это сокет";
  return "это не обычный файл";
}

// The host's error code of a file it does not read as one of its documents (not its format, or damaged).
constexpr long kFileUnreadableCode = 1002;

// The code of the host's last error, 0 when it cannot be read; read before check_last_error() clears it.
long last_error_code(py::handle api7) {
  return pytool::value_or_on_error(
      [&] {
        py::object code = attr_or(attr_or(api7, "KompasError", py::none()), "Code", py::int_(0));
        return PyLong_Check(code.ptr()) ? code.cast<long>() : 0L;
      },
      0L);
}

py::object documents_of(py::handle api7) { return api7.attr("Documents"); }

// The host's documents take `visible` as a flag: its truth is handed over, so a value the automation
// layer cannot carry (a text with a lone surrogate, a list) never reaches the host call.
py::bool_ shown_flag(py::handle visible) { return py::bool_(py_truth(visible)); }

py::object coordinate_planes() {
  py::dict planes;
  planes["XOY"] = "Горизонтальная плоскость (XY, нормаль +Z) — вид сверху/основание";
  planes["XOZ"] = "Фронтальная плоскость (XZ, нормаль -Y/+Y) — вид спереди";
  planes["YOZ"] = "Профильная плоскость (YZ, нормаль +X) — вид слева/справа";
  return planes;
}

std::string save_refused_message(const std::string& path, const std::string& host_text) {
  return "КОМПАС-3D вернул False при сохранении в '" + message_path(path) + "'. " +
         shorten_value_in(host_text, path);
}

// SaveAs of the active document to `path`; when the API7 document refuses, the API5 document of the
// active 3D model is asked as well.
bool save_as(py::handle session, py::handle doc, const std::string& path) {
  if (py_truth(doc.attr("SaveAs")(path))) return true;
  py::object doc5 = session.attr("api5").attr("ActiveDocument3D")();
  return !doc5.is_none() && py_truth(doc5.attr("SaveAs")(path));
}

// Saves `doc` as `target`, an absolute path whose folder exists, never losing a file already there:
// another file at the target is replaced only by a document the host has written completely.
bool save_as_keeping_target(py::handle session, py::handle doc, const std::string& target) {
  const std::string own = text_attr(doc, "PathName");
  if (!is_regular_file(target) || same_document_file(own, target)) return save_as(session, doc, target);

  // The reserved file goes whatever happens unless it is put in place: a host call that fails or
  // raises leaves nothing beside the target.
  std::optional<FileReplacement> temporary;
  try {
    temporary.emplace(target, kUsualFileMode, FlushKind::file_and_folder);
    temporary->hand_over();
  } catch (const std::system_error& e) {
    raise_file_error("Не удалось создать файл в папке", py_dirname(target), e.code().value());
  }
  if (!save_as(session, doc, temporary->path())) return false;
  try {
    temporary->commit();
  } catch (const std::system_error& e) {
    raise_file_error("Не удалось заменить файл", target, e.code().value());
  }
  // The document now lives in the temporary file's name; saving it under the target, which already
  // holds this very content, makes the target its file again.
  return save_as(session, doc, target);
}

// Sets the host's message mode and lets it process its messages; the close must go on whatever the
// host answers here.
void set_message_mode_quietly(py::handle session, py::handle api7, const char* mode, long fallback) {
  pytool::best_effort([&] {
    api7.attr("HideMessage") = c2d_or(session, mode, fallback);
    api7.attr("PumpWaitingMessages")();
  });
}

}  // namespace

const ToolDecl kCreatePartDecl{"create_part",
                               {{"session", "KompasSession"},
                                {"name", "str", "Деталь"},
                                {"marking", "str", ""},
                                {"material", "Optional[str]", nullptr},
                                {"density_g_cm3", "Optional[float]", nullptr},
                                {"visible", "bool", true}},
                               "dict[str, Any]",
                               "Создаёт новый 3D-документ детали (.m3d)."};

py::object create_part(py::handle session, py::handle name, py::handle marking, py::handle material,
                       py::handle density_g_cm3, py::handle visible) {
  // A density that is no finite number, or one no material has, would reach SetMaterial (which keeps
  // the default density for it without a word); refused before the host is started.
  refuse_unusable_density(density_g_cm3, "density_g_cm3");
  py::tuple apps = session.attr("ensure_connected")(py::arg("visible") = visible);
  py::object api7 = apps[1];
  session.attr("clear_errors")();
  py::object doc = documents_of(api7).attr("Add")(c2d_or(session, "ksDocumentPart", 4), shown_flag(visible));
  if (doc.is_none()) throw std::runtime_error("КОМПАС-3D не смог создать новый документ 3D-детали.");

  // Name, marking and material go to the new document only: it is made active and the session's
  // active part must be it.
  doc.attr("Active") = true;
  py::tuple top = session.attr("get_top_part")();
  py::object doc5 = top[0], doc7 = top[1], part5 = top[2];
  if (!doc7.equal(doc)) {
    throw std::runtime_error("КОМПАС-3D не сделал новый документ 3D-детали активным; имя, обозначение и материал "
                             "не заданы.");
  }

  if (py_truth(name)) part5.attr("name") = name;
  if (py_truth(marking)) part5.attr("marking") = marking;
  if (py_truth(material) && !density_g_cm3.is_none()) {
    if (above_zero(density_g_cm3)) part5.attr("SetMaterial")(material, pytool::py_float(density_g_cm3));
  }
  part5.attr("Update")();
  if (has_attr(doc5, "RebuildDocument")) {
    doc5.attr("RebuildDocument")();
  } else {
    part5.attr("RebuildModel")();
  }
  forget_document_state(doc7);

  py::object density = attr_or(part5, "density", py::none());
  ToolResult r("ok");
  r.set("document_type", "part_3d");
  r.set("document_name", attr_or(doc7, "Name", py::str("")));
  r.set("part_name", py::object(part5.attr("name")));
  r.set("marking", py::object(part5.attr("marking")));
  r.set("material", py::object(part5.attr("material")));
  if (!density.is_none() && py_truth(density)) {
    r.set("density_g_cm3", py_round(pytool::py_float(density), 4));
  } else {
    r.set("density_g_cm3", py::none());
  }
  r.set("coordinate_planes", coordinate_planes());
  return r.dict();
}

const ToolDecl kOpenDocumentDecl{"open_document",
                                 {{"session", "KompasSession"}, {"file_path", "str"}, {"visible", "bool", true}},
                                 "dict[str, Any]",
                                 "Открывает существующий файл КОМПАС-3D (.m3d, .a3d, .cdw, .frw, .dxf, .step, .stl)."};

py::object open_document(py::handle session, py::handle file_path, py::handle visible) {
  // A missing file never starts the host, nor does a folder, a pipe or a device.
  const std::string path = absolute_argument_path(file_path, "file_path");
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) raise_file_not_found("Файл не найден: " + message_path(path));
  if (const std::string why = not_a_file_reason(st); !why.empty()) {
    pytool::raise_python(PyExc_ValueError, "'" + message_path(path) + "' не является файлом документа: " + why + ".");
  }

  py::tuple apps = session.attr("ensure_connected")(py::arg("visible") = visible);
  py::object api7 = apps[1];
  session.attr("clear_errors")();
  py::object doc = documents_of(api7).attr("Open")(path, shown_flag(visible), false);
  if (doc.is_none()) {
    const bool unreadable = last_error_code(api7) == kFileUnreadableCode;
    std::string text = last_error_text(session);
    if (unreadable) {
      // Only the host's error code is quoted: its text says again what the message says, with the path,
      // and then the reader's own account of the fault (a JSON library's text), which tells a user nothing.
      const size_t tag_end = text.starts_with('[') ? text.find(']') : std::string::npos;
      const std::string code = tag_end != std::string::npos ? " " + text.substr(0, tag_end + 1) : "";
      throw std::runtime_error("Файл '" + message_path(path) + "' повреждён или не является документом КОМПАС-3D." + code);
    }
    if (text.empty()) text = "Неизвестная ошибка открытия файла.";
    throw std::runtime_error("Не удалось открыть документ '" + message_path(path) + "': " + text);
  }
  doc.attr("Active") = true;
  py::object type_code = attr_or(doc, "DocumentType", py::int_(0));
  PyObject* code = PyNumber_Long(type_code.ptr());
  if (!code) throw py::error_already_set();

  ToolResult r("ok");
  r.set("path", path);
  r.set("name", attr_or(doc, "Name", py::str("")));
  r.set("document_type_code", py::reinterpret_steal<py::object>(code));
  return r.dict();
}

const ToolDecl kSaveDocumentDecl{"save_document",
                                 {{"session", "KompasSession"}, {"file_path", "Optional[str]", nullptr}},
                                 "dict[str, Any]",
                                 "Сохраняет активный документ КОМПАС-3D."};

py::object save_document(py::handle session, py::handle file_path) {
  py::tuple apps = session.attr("ensure_connected")();
  py::object doc = py::object(apps[1]).attr("ActiveDocument");
  if (doc.is_none()) throw py::value_error("Нет активного открытого документа для сохранения.");

  std::string path;
  bool saved;
  if (py_truth(file_path)) {
    path = absolute_argument_path(file_path, "file_path");
    make_folders(py_dirname(path));
    saved = save_as_keeping_target(session, doc, path);
  } else {
    path = text_attr(doc, "PathName");
    if (path.empty()) throw py::value_error("Документ ещё не имел пути файла. Передайте file_path для сохранения.");
    saved = py_truth(doc.attr("Save")());
  }
  if (!saved) throw std::runtime_error(save_refused_message(path, last_error_text(session)));

  std::string saved_path = text_attr(doc, "PathName");
  if (saved_path.empty()) saved_path = path;
  ToolResult r("ok");
  r.set("saved_path", py_abspath(saved_path));
  return r.dict();
}

const ToolDecl kCloseDocumentDecl{
    "close_document",
    {{"session", "KompasSession"}, {"save_changes", "bool", false}},
    "dict[str, Any]",
    "Безопасно закрывает активный документ КОМПАС-3D с предварительной очисткой COM-ссылок."};

py::object close_document(py::handle session, py::handle save_changes) {
  py::tuple apps = session.attr("ensure_connected")();
  py::object api7 = apps[1];
  collect_garbage();
  py::object doc = api7.attr("ActiveDocument");
  if (doc.is_none()) return ToolResult("no_active_document").dict();

  const bool save = py_truth(save_changes);
  if (save) {
    // Closing with save_changes promises that the changes are kept: they are saved first, and a
    // document that cannot be saved stays open.
    const std::string path = text_attr(doc, "PathName");
    if (path.empty()) {
      throw py::value_error("Документ ещё не имел пути файла: изменения нельзя сохранить при закрытии. Сначала "
                            "сохраните его через save_document с file_path, затем закройте.");
    }
    if (!py_truth(doc.attr("Save")())) throw std::runtime_error(save_refused_message(path, last_error_text(session)));
  }

  forget_document_state(doc);
  py::object name = attr_or(doc, "Name", py::str(""));
  set_message_mode_quietly(session, api7, save ? "ksHideMessageYes" : "ksHideMessageNo", save ? 1 : 2);
  py::object closed = doc.attr("Close")(save ? 1 : 0);
  doc = py::object();
  collect_garbage();
  {
    py::gil_scoped_release nogil;
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
  }
  set_message_mode_quietly(session, api7, "ksHideMessageYes", 1);
  // A host that answers the close with False has kept the document open.
  if (PyBool_Check(closed.ptr()) && closed.ptr() == Py_False) {
    std::string text = last_error_text(session);
    throw std::runtime_error("КОМПАС-3D не закрыл документ '" + message_value(name) + "'. " + text);
  }

  ToolResult r("closed");
  r.set("closed_document", name);
  return r.dict();
}

}  // namespace orvela::partwright
