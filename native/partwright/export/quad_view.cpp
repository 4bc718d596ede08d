// SPDX-License-Identifier: MIT
// render_quad_view_preview: the host renders the active part from the right, the front, the top and
// in isometric through render_model_preview, and the four pictures are composed into the verification
// sheet (quad_sheet.h) with the part's exact box, body count, volume and recorded feature layout. The
// box and the body count are read before any picture, so a missing part leaves no file behind; the
// volume, the one costly reading (the host integrates the body), while the sheet is written.
#include "partwright/export/quad_view.h"

#include <array>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <system_error>

#include "tooling/pytool.h"
#include "partwright/document_paths.h"
#include "partwright/export/previews.h"
#include "partwright/export/quad_sheet.h"
#include "partwright/export/raster_image.h"
#include "partwright/export/sheet_text.h"
#include "partwright/file_arguments.h"
#include "partwright/host_access.h"
#include "partwright/part_box.h"
#include "partwright/tools.h"
#include "tooling/py_errors.h"

namespace orvela::partwright {

namespace {

using pytool::py_real;
using pytool::py_truth;
using pytool::ToolResult;

constexpr int kDrawnAlongsideThreads = 4, kLastViewThreads = 8;

// The header's numbers from the BoundingBox dictionary: its size, min and max lists.
SheetBox sheet_box(const py::dict& box) {
  SheetBox out;
  std::array<double, 3>* fields[3] = {&out.size, &out.min, &out.max};
  const char* keys[3] = {"size", "min", "max"};
  for (int f = 0; f < 3; ++f) {
    py::object values = box[keys[f]];
    for (int k = 0; k < 3; ++k) (*fields[f])[k] = py_real(values[py::int_(k)]);
  }
  return out;
}

SheetFont load_font(int pixel_size) {
  try {
    return SheetFont::load(pixel_size);
  } catch (const FontMissingError& e) {
    pytool::raise_python(PyExc_RuntimeError, e.what());
  }
}

// The cell picture (cell_picture) of the host's picture of view `index` at `path`, none when no file is
// there. Throws PictureReadError when the file does not decode.
std::optional<RgbImage> view_cell(size_t index, const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return std::nullopt;
  // The views before the last are shrunk while the host draws the next, on a few threads that leave it
  // the machine's other cores; the last is waited for with the host idle, so it takes more.
  const int threads = index + 1 < sheet_views().size() ? kDrawnAlongsideThreads : kLastViewThreads;
  return cell_picture(index, read_png(path), threads);
}

}  // namespace

const ToolDecl kRenderQuadViewPreviewDecl{
    "render_quad_view_preview",
    {{"session", "KompasSession"}, {"output_path", "Optional[str]", nullptr}, {"dpi", "int", 140}},
    "dict[str, Any]",
    "Рендерит проверочный лист из 4 проекций активной 3D-модели в схеме Z-вверх:\n"
    "1) Вид профиля XZ (длина X, высота Z↑),\n"
    "2) Вид с торца YZ (ширина Y, высота Z↑),\n"
    "3) Вид сверху XY (план),\n"
    "4) 3D Изометрия (Z↑)\n"
    "с заголовком (точные габариты + число твёрдых тел) и картой координат всех элементов!"};

py::object render_quad_view_preview(py::handle session, py::handle output_path, py::handle dpi) {
  py::tuple top = session.attr("get_top_part")();
  py::object doc7 = top[1], part5 = top[2];
  py::dict box = get_bounding_box(session, part5);
  // The body count is the layout's own reading (list_feature_layout).
  const int64_t bodies = get_bodies_count(session, doc7);
  const SheetBox header_box = sheet_box(box);

  // The path and the resolution are whole before anything is written or the host's view changed.
  const std::string asked_path = py_truth(output_path) ? absolute_argument_path(output_path, "output_path") : "";
  check_resolution(dpi);
  const std::string folder = previews_folder();
  std::string sheet_path;
  if (!asked_path.empty()) {
    sheet_path = asked_path;
    make_folders(py_dirname(sheet_path));
  } else {
    sheet_path = folder + "/quad_view_verification.png";
  }
  const SheetFont header_font = load_font(kSheetHeaderFontSize);
  const SheetFont title_font = load_font(kSheetTitleFontSize);

  // Each view's picture is read, turned and shrunk on a thread of its own while the host draws the next
  // one, so that only the last view's waits for the host. A picture that does not decode raises OSError
  // once the views are drawn, and no sheet is written. The isometric view comes last, so the host's
  // window is left showing it.
  const std::string header = sheet_header_text(header_box, bodies);
  // The sheet's frame is drawn meanwhile.
  std::future<RgbImage> frame =
      std::async(std::launch::async, [&] { return sheet_frame(header, bodies, header_font, title_font); });
  std::array<std::future<std::optional<RgbImage>>, 4> cells;
  py::list views_included;
  for (size_t i = 0; i < sheet_views().size(); ++i) {
    const std::string key = sheet_views()[i].key;
    const std::string path = folder + "/_quad_" + key + ".png";
    render_scratch_preview(session, path, py::str(key), dpi);
    cells[i] = std::async(std::launch::async, view_cell, i, path);
    views_included.append(py::str(key));
  }
  // The sheet is put together and written on a thread of its own once the last view is shrunk, while the
  // host integrates the body for the volume here: the sheet does not show the volume, so the two overlap.
  std::future<void> written = std::async(std::launch::async, [&] {
    std::array<std::optional<RgbImage>, 4> shown;
    for (size_t i = 0; i < cells.size(); ++i) shown[i] = cells[i].get();
    RgbImage sheet = frame.get();
    paste_views(sheet, shown);
    write_png_replacing(sheet, sheet_path);
  });
  const double volume = get_solid_volume_mm3(part5);
  py::list features = recorded_feature_layout(doc7);
  {
    py::gil_scoped_release unlocked;
    written.wait();
  }
  try {
    written.get();
  } catch (const PictureReadError& e) {
    pytool::raise_python(PyExc_OSError, e.what());
  } catch (const std::system_error& e) {
    raise_file_error("Не удалось записать проверочный лист", sheet_path, e.code().value());
  }

  ToolResult result("ok");
  result.set("image_path", sheet_path)
      .set("bounding_box_mm", box)
      .set("bodies_count", bodies)
      .set("volume_mm3", round_for_result(volume, 2))
      .set("feature_layout", features)
      .set("views_included", views_included)
      .set("size_bytes", std::filesystem::file_size(sheet_path));
  if (bodies > 1) {
    result.set("warning", several_bodies_warning(bodies));
  }
  return result.dict();
}

}  // namespace orvela::partwright
