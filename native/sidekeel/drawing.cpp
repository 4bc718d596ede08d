// SPDX-License-Identifier: MIT
// Drawing inputs and the active-document badge. A drawing reaches the agent in one of two ways: a file the
// user picks, attached to the next prompt, or the 2D drawing active in the host, read at once through the
// drawing reader and handed to a new turn as JSON with its picture. The badge shows the document name the
// host writes into its main window's title; it reads only that title, never the host's automation
// interface, so refreshing it every two seconds costs one window-title read.
//
// The host window the sync tick keeps (`kompas_hwnd`) can outlive the host: after the host exits its
// handle names no window, or by then another one. The badge trusts that handle only while it still names a
// window that passes the host search's test, and otherwise searches for this refresh alone, never storing
// what it finds (the sync tick is the handle's one writer).
#include <pybind11/pybind11.h>

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "common/pycompat.h"
#include "sidekeel/hostwin_handles.h"
#include "sidekeel/panel.h"
#include "tooling/py_errors.h"
#include "winlayer/text_utf16.h"
#include "winlayer/winlayer.h"

namespace orvela::sidekeel {

using namespace pybind11::literals;
namespace wl = orvela::winlayer;

namespace {

constexpr const char* kPickTitle = "Выберите чертёж для построения 3D-модели в КОМПАС-3D";
constexpr const char* kNoDrawingTitle = "Нет открытого 2D-чертежа";
constexpr const char* kNoDrawingText =
    "Откройте в КОМПАС-3D 2D-чертёж (.cdw/.frw) или прикрепите файл кнопкой «📎 Чертёж».\n\n";
constexpr const char* kActivePrompt =
    "Построй точную 3D-деталь по данным открытого в КОМПАС-3D 2D-чертежа, используя операции в мировых "
    "координатах и обязательную проверку через render_quad_view_preview:";
constexpr const char* kActiveLabel = "📐 Построить 3D по открытому 2D-чертежу";

constexpr const char* kBadgeNoHost = "📄 КОМПАС-3D не запущен";
constexpr const char* kBadgeOpen = "📄 Открыт: ";
constexpr const char* kBadgeNoDocument = "📄 КОМПАС-3D открыт (нет активной детали)";

// The title is read into a buffer of this many UTF-16 units, NUL included.
constexpr int kTitleBufferUnits = 512;
constexpr int kBadgePeriodMs = 2000;

py::list drawing_file_types() {
  py::list types;
  types.append(py::make_tuple("Все чертежи", "*.cdw *.frw *.dxf *.dwg *.pdf *.png *.jpg *.jpeg *.webp *.bmp"));
  types.append(py::make_tuple("Чертежи КОМПАС-3D / DXF", "*.cdw *.frw *.dxf *.dwg"));
  types.append(py::make_tuple("PDF и изображения чертежей", "*.pdf *.png *.jpg *.jpeg *.webp *.bmp"));
  return types;
}

// The window's title as GetWindowTextW copies it into the badge's buffer; empty when nothing comes back.
std::string window_title(wl::HWND hwnd) {
  char16_t buffer[kTitleBufferUnits] = {};
  int n = 0;
  {
    py::gil_scoped_release release;  // one round trip to the X server
    n = wl::GetWindowTextW(hwnd, buffer, kTitleBufferUnits);
  }
  if (n <= 0) return {};
  return wl::utf8_from_utf16(std::u16string_view(buffer, static_cast<size_t>(n)));
}

// The first match of \[([^\]]+)\] in the title: the text between an opening bracket and the next
// closing one, at least one character long; none when no bracket pair holds anything.
std::optional<std::string> first_bracketed(std::string_view title) {
  for (size_t open = title.find('['); open != std::string_view::npos; open = title.find('[', open + 1)) {
    const size_t close = title.find(']', open + 1);
    if (close == std::string_view::npos) return std::nullopt;  // no later opening bracket can close either
    if (close > open + 1) return std::string(title.substr(open + 1, close - open - 1));
  }
  return std::nullopt;
}

// The host window for one refresh: the sync tick's handle while it still names the host's window, else
// what a search finds now (not stored).
wl::HWND badge_host_window(py::handle self) {
  const wl::HWND known = handle_of(self.attr("kompas_hwnd"));
  if (known != 0 && is_host_window(known)) return known;
  return handle_of(module_attr("_find_kompas_hwnd_fast")());
}

}  // namespace

py::object app::_refresh_active_doc_badge_loop(py::object self) {
  // The next refresh is armed in every case, so an error of this one (a replaced refresh that raises)
  // does not end the badge's updates; the error still reaches the toolkit's report.
  std::exception_ptr failure;
  try {
    if (py::bool_(self.attr("chat_open")) && !py::bool_(self.attr("_busy")))
      self.attr("_refresh_active_doc_from_title")();
  } catch (...) {
    failure = std::current_exception();
  }
  self.attr("root").attr("after")(kBadgePeriodMs, self.attr("_refresh_active_doc_badge_loop"));
  if (failure) std::rethrow_exception(failure);
  return py::none();
}

py::object app::_refresh_active_doc_from_title(py::object self) {
  // A failed refresh leaves the badge as it was: an ordinary Python error and a conversion the binding
  // refuses (a title text it cannot encode) alike; an interrupt passes through.
  try {
    pytool::best_effort([&] {
      py::object badge = self.attr("active_doc_lbl");
      const wl::HWND hwnd = badge_host_window(self);
      if (hwnd == 0) {
        badge.attr("config")("text"_a = kBadgeNoHost);
        return;
      }
      const std::optional<std::string> name = first_bracketed(window_title(hwnd));
      const std::string text = name ? kBadgeOpen + py_strip(*name) : std::string(kBadgeNoDocument);
      badge.attr("config")("text"_a = text);
    });
  } catch (py::error_already_set&) {
    throw;
  } catch (const std::exception&) {
  }
  return py::none();
}

py::object app::pick_drawing_file(py::object self) {
  py::object path = module_attr("filedialog").attr("askopenfilename")(
      "parent"_a = self.attr("dock_win"), "title"_a = kPickTitle, "filetypes"_a = drawing_file_types());
  if (!py::bool_(path)) return py::none();  // cancelled: an earlier attachment stays
  py::setattr(self, "attached_drawing_path", path);
  py::object name = module_attr("os").attr("path").attr("basename")(path);
  py::object label = self.attr("attach_lbl");
  label.attr("config")("text"_a = py::str("  📎 Прикреплён чертёж: {}  (нажмите ▶ для построения 3D)").format(name));
  label.attr("pack")("fill"_a = "x", "before"_a = self.attr("prompt_text").attr("master"));
  return py::none();
}

py::object app::build_from_active_kompas_drawing(py::object self) {
  if (py::bool_(self.attr("_busy"))) return py::none();
  py::object analysis;
  try {
    // Blocks the GUI thread while the COM thread reads the drawing; the worker releases the GIL.
    analysis = module_attr("analyze_drawing_file")("file_path"_a = py::none());
  } catch (py::error_already_set& e) {
    if (!pytool::ordinary_error(e)) throw;
    py::object message = py::str(kNoDrawingText).attr("__add__")(py::str(e.value()));
    module_attr("messagebox").attr("showwarning")(kNoDrawingTitle, message, "parent"_a = self.attr("dock_win"));
    return py::none();
  }

  // The analysis without its pictures, in its own key order; the first picture, when there is one, becomes
  // the conversation's drawing picture.
  py::dict compact;
  py::object picture = py::none();
  for (auto item : analysis.attr("items")()) {
    py::object key = item[py::int_(0)], value = item[py::int_(1)];
    if (!key.equal(py::str("rendered_images"))) {
      compact[key] = value;
    } else if ((py::isinstance<py::list>(value) || py::isinstance<py::tuple>(value)) && py::len(value) > 0) {
      picture = value[py::int_(0)];
    }
  }
  py::object json = module_attr("json").attr("dumps")(compact, "indent"_a = 2, "ensure_ascii"_a = false);
  py::object prompt = py::str("{}\n```json\n{}\n```").format(kActivePrompt, json);
  self.attr("_execute_agent_turn")("prompt"_a = prompt, "drawing_path"_a = py::none(),
                                   "user_label"_a = kActiveLabel, "override_drawing_img"_a = picture);
  return py::none();
}

}  // namespace orvela::sidekeel
