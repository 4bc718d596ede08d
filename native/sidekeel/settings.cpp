// SPDX-License-Identifier: MIT
// The panel's settings file: one JSON object at SETTINGS_PATH (read from the module at each call, so a
// test or a caller may point it elsewhere), the API key in it protected for this user alone.
//
// Two facts shaped the writer:
//   1. A truncating write that dies midway destroys the user's settings, so the file is replaced
//      atomically (platform::replace_file: a new file in the same folder, flushed, renamed over the
//      old one, mode 0600).
//   2. A protected key that cannot be unprotected here (a file copied from another account, a key file
//      lost) loads as the empty key; writing that empty key back would erase the only copy of the
//      user's key. So the blob read from the file is remembered and written back unchanged for as long as
//      the record's key is still that empty text; the first save of a key of the user's own replaces it.
// The file names the endpoint our key is sent to, so only a file of ours that nobody else could have
// written is read; a refused file, and a key that cannot be protected because the key file is not to be
// trusted, are told to the user (show_settings_notices) and cost nothing else: the defaults load, the
// other settings are saved with the earlier protected key.
#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <vector>

#include "automation/wire/file_trust.h"
#include "keyguard/keyguard.h"
#include "common/replace_file.h"
#include "sidekeel/panel.h"
#include "tooling/py_errors.h"

namespace orvela::sidekeel {

using namespace pybind11::literals;

namespace {

// The protected key of the last file loaded whose key could not be unprotected, with the file's path;
// read and written with the GIL held. The object is never freed: it may outlive the interpreter.
struct KeptBlob {
  std::string path;
  py::object* blob = nullptr;
};
KeptBlob& kept_blob() {
  static KeptBlob* kept = new KeptBlob();
  return *kept;
}

void forget_blob() {
  KeptBlob& k = kept_blob();
  k.path.clear();
  delete k.blob;
  k.blob = nullptr;
}

void keep_blob(const std::string& path, py::object blob) {
  forget_blob();
  kept_blob().path = path;
  kept_blob().blob = new py::object(std::move(blob));
}

// What the last load and the last save have to tell the user, until it is shown; each load starts
// afresh (so an app shows what its own load found, never an older story) and each save replaces the
// notice of the one before. Read and written with the GIL held. The app whose chat shows them is the
// one of the latest show_settings_notices.
struct Notices {
  std::optional<std::string> load;
  std::optional<std::string> save;
  py::object* app = nullptr;
};
Notices& notices() {
  static Notices* n = new Notices();
  return *n;
}

// SETTINGS_PATH as the bytes the file system takes (os.fsencode of os.fspath).
std::string settings_path_bytes() {
  py::module_ os = py::module_::import("os");
  py::object p = os.attr("fsencode")(os.attr("fspath")(module_attr("SETTINGS_PATH")));
  return p.cast<std::string>();
}

// The twelve defaults, in the record's order; the endpoint and model of the "openrouter" preset are read
// now, each time the record is built.
py::dict default_settings() {
  py::object preset = module_attr("PROVIDER_PRESETS")["openrouter"];
  py::dict d;
  d["provider"] = "openrouter";
  d["base_url"] = preset["base_url"];
  d["model"] = preset["default_model"];
  d["api_key"] = "";
  d["vision_enabled"] = true;
  d["max_steps"] = 80;
  d["execution_mode"] = "turbo";
  d["rail_preset"] = "left_rail";
  d["rail_dx"] = 0;
  d["rail_dy"] = 130;
  d["dock_width"] = 316;
  d["dock_height"] = 760;
  return d;
}

std::string display_path(const std::string& path) {
  return py::str(py::module_::import("os").attr("fsdecode")(py::bytes(path))).cast<std::string>();
}

// The file at `path` read without following a link and checked as opened: ours, a regular file, not
// writable by group or others. Nothing for no file or one that cannot be read; a file refused is told.
std::optional<std::string> read_own_file(const std::string& path, bool tell) {
  privfile::ReadResult read;
  {
    py::gil_scoped_release unlocked;
    read = privfile::read_private(path);
  }
  if (read.kind == privfile::ReadKind::Read) return std::move(read.text);
  if (read.kind == privfile::ReadKind::Untrusted && tell) {
    const std::string why = privfile::distrust_reason(path, false).value_or("его нельзя проверить");
    notices().load = "Файл настроек " + display_path(path) + " не загружен: " + why +
                     ". Используются настройки по умолчанию.";
  }
  return std::nullopt;
}

// The parsed file when it is a trusted regular file holding a JSON object; nothing for no file, a file
// refused (told when `tell`), one that cannot be read or decoded, malformed JSON or another JSON value.
std::optional<py::dict> read_settings_object(const std::string& path, bool tell) {
  std::optional<std::string> content = read_own_file(path, tell);
  if (!content) return std::nullopt;
  py::object text = py::bytes(*content).attr("decode")("utf-8");
  py::object parsed = module_attr("json").attr("loads")(text);
  if (!py::isinstance<py::dict>(parsed)) return std::nullopt;
  return py::reinterpret_borrow<py::dict>(parsed);
}

// The clear key of a protected value read from the file; nothing when it cannot be unprotected here.
std::optional<py::object> unprotect_value(const py::object& blob) {
  if (!py::isinstance<py::str>(blob)) return std::nullopt;
  const std::string text = blob.cast<std::string>();
  if (text.empty()) return py::object(py::str(""));
  std::optional<std::string> clear = keyguard::unprotect(text);
  if (!clear) return std::nullopt;
  PyObject* decoded = PyUnicode_DecodeUTF8(clear->data(), static_cast<Py_ssize_t>(clear->size()), "strict");
  if (decoded == nullptr) {
    PyErr_Clear();
    return std::nullopt;
  }
  return py::reinterpret_steal<py::object>(decoded);
}

bool is_key(const py::handle& k, const char* name) {
  return py::isinstance<py::str>(k) && k.cast<std::string>() == name;
}

// The protected form of the record's key for the file at `path`: a key that is not text counts as the
// empty key (the record keeps it); the empty key is the empty text, or the blob kept from the load.
// `own_key` tells whether it is a key of the user's own, which replaces a kept blob.
// The protected key the file at `path` holds now: the blob kept from its load, else its own
// "api_key_protected" when it is a trusted file holding text there, else the empty text.
py::object earlier_protected_key(const std::string& path) {
  const KeptBlob& k = kept_blob();
  if (k.blob != nullptr && k.path == path) return *k.blob;
  try {
    if (std::optional<py::dict> file = read_settings_object(path, false)) {
      if (file->contains("api_key_protected")) {
        py::object blob = (*file)["api_key_protected"];
        if (py::isinstance<py::str>(blob)) return blob;
      }
    }
  } catch (py::error_already_set& e) {
    if (!pytool::ordinary_error(e)) throw;
  }
  return py::str("");
}

// A key that cannot be protected (the key file or its folder is not to be trusted) is not saved: the
// file keeps the protected key it has, never the clear one, and the user is told.
py::object protected_key(const py::object& key, const std::string& path, bool& own_key) {
  std::string clear;
  if (py::isinstance<py::str>(key)) {
    PyObject* utf8 = PyUnicode_AsUTF8String(key.ptr());
    if (utf8 == nullptr) throw py::error_already_set();
    clear = py::reinterpret_steal<py::bytes>(utf8).cast<std::string>();
  }
  own_key = !clear.empty();
  if (own_key) {
    try {
      std::string blob;
      {
        py::gil_scoped_release unlocked;
        blob = keyguard::protect(clear);
      }
      return py::str(blob);
    } catch (const std::runtime_error& e) {
      own_key = false;
      notices().save = std::string("Ключ API не сохранён: ") + e.what() + ". Остальные настройки сохранены.";
      return earlier_protected_key(path);
    }
  }
  const KeptBlob& k = kept_blob();
  if (k.blob != nullptr && k.path == path) return *k.blob;
  return py::str("");
}

void write_settings(const py::object& data) {
  const std::string path = settings_path_bytes();
  // The caller's record is not touched: the file gets a copy in its order, the clear key replaced by its
  // protected form in its place (at the end when the record has no key).
  py::dict record = py::dict(data);
  py::dict payload;
  bool has_key = false, own_key = false;
  for (auto item : record) {
    if (is_key(item.first, "api_key_protected")) continue;
    if (is_key(item.first, "api_key")) {
      payload["api_key_protected"] =
          protected_key(py::reinterpret_borrow<py::object>(item.second), path, own_key);
      has_key = true;
    } else {
      payload[item.first] = item.second;
    }
  }
  if (!has_key) payload["api_key_protected"] = protected_key(py::str(""), path, own_key);
  py::object text = module_attr("json").attr("dumps")(payload, "ensure_ascii"_a = false, "indent"_a = 2);
  const std::string content = text.attr("encode")("utf-8").cast<std::string>();
  py::module_ os = py::module_::import("os");
  py::object folder = os.attr("path").attr("dirname")(py::bytes(path));
  if (py::len(folder) > 0) os.attr("makedirs")(folder, "exist_ok"_a = true);
  {
    py::gil_scoped_release unlocked;
    platform::replace_file(path, content, platform::kPrivateFileMode, platform::FlushKind::file_and_folder);
  }
  if (own_key) forget_blob();
}

}  // namespace

py::object _load_settings() {
  notices().load.reset();
  notices().save.reset();
  py::dict record = default_settings();
  std::string path;
  // No file, one that cannot be read or decoded, malformed JSON or another value: the defaults.
  try {
    path = settings_path_bytes();
    if (std::optional<py::dict> file = read_settings_object(path, true)) {
      for (auto item : *file) record[item.first] = item.second;
    }
  } catch (py::error_already_set& e) {
    if (!pytool::ordinary_error(e)) throw;
  } catch (const std::exception&) {
  }
  if (record.contains("api_key_protected")) {
    py::object blob = record.attr("pop")("api_key_protected");
    std::optional<py::object> clear = unprotect_value(blob);
    record["api_key"] = clear ? *clear : py::str("");
    if (clear)
      forget_blob();
    else
      keep_blob(path, blob);
  } else {
    forget_blob();
  }
  return record;
}

py::object _save_settings(py::object data) {
  // Every failure is swallowed (a folder or disk that refuses, a value JSON cannot take, a key that
  // cannot be protected): the record in memory keeps the change; an interrupt still passes.
  notices().save.reset();
  try {
    write_settings(data);
  } catch (py::error_already_set& e) {
    if (!pytool::ordinary_error(e)) throw;
  } catch (const std::exception&) {
  }
  // A notice of this save reaches the chat once the caller is done: a caller that shows it itself (the
  // settings dialog) takes it first.
  if (notices().save && notices().app != nullptr) {
    pytool::best_effort([] {
      py::object app = *notices().app;
      app.attr("root").attr("after_idle")(py::cpp_function([app] { show_settings_notices(app, py::none()); }));
    });
  }
  return py::none();
}

void show_settings_notices(py::object app, py::object dialog) {
  delete notices().app;
  notices().app = new py::object(app);
  std::vector<std::string> texts;
  for (std::optional<std::string>* n : {&notices().load, &notices().save}) {
    if (*n) texts.push_back(std::move(**n));
    n->reset();
  }
  for (const std::string& text : texts) {
    if (!dialog.is_none())
      module_attr("messagebox").attr("showwarning")("Настройки", text, "parent"_a = dialog);
    else
      app.attr("_add_chat_card")("Настройки", text, "accent"_a = module_attr("K_WARN"));
  }
}

}  // namespace orvela::sidekeel
