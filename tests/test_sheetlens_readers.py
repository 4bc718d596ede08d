# SPDX-License-Identifier: MIT
# The drawing reader on real files written in the run: PNG pictures of every colour type written here byte
# by byte, PDFs by MuPDF's own writer, framed sheets drawn with OpenCV and FreeType and EXIF JPEGs by the
# native fixture writer. Pictures land in the per-user drawings folder, which the checks read back.
import asyncio
import math
import pathlib
import struct

import pytest

from drawing_fixtures import (drawing_files, drawings_dir, png_chunk, png_pixel, png_size, write_jpeg,
                              write_pageless_pdf, write_pdf, write_png, write_sheet)
from orvela import sheetlens as sl

import _sheet_probe as probe  # noqa: E402


SUPPORTED = "['.bmp', '.cdw', '.dwg', '.dxf', '.frw', '.jpeg', '.jpg', '.pdf', '.png', '.tif', '.tiff', '.webp']"
PDF_KEYS = ["source_type", "file_path", "total_pages", "pages", "extracted_tokens", "rendered_images",
            "reconstruction_hint"]
IMAGE_KEYS = ["source_type", "file_path", "normalized_image_path", "views_crop_path", "image_size_px", "ocr_text",
              "extracted_tokens", "rendered_images", "reconstruction_hint"]
PAGE_KEYS = ["page_number", "image_path", "views_crop_path", "image_size_px", "text", "text_blocks"]


# ---- picture clean-up ------------------------------------------------------------------------------------------

@pytest.mark.parametrize("size, max_side, expected", [
    ((500, 300), 2400, (1300, 780)),
    ((538, 300), 2400, (1398, 780)),
    ((539, 300), 2400, (1400, 779)),
    ((1000, 700), 2400, (1400, 979)),
    ((1099, 800), 2400, (1400, 1019)),
    ((1100, 500), 2400, (1100, 500)),
    ((2400, 1000), 2400, (2400, 1000)),
    ((3000, 2000), 2400, (2400, 1600)),
    ((2401, 1000), 2400, (2400, 999)),
    ((1050, 700), 1000, (1400, 933)),
])
def test_cleaned_picture_size_arithmetic(tmp_path, size, max_side, expected):
    src = write_png(tmp_path / f"pic{size[0]}x{size[1]}.png", *size)
    path, rec = sl._normalize_blueprint_image(str(src), max_side)
    assert rec == {"width": expected[0], "height": expected[1]}
    assert list(rec) == ["width", "height"]
    assert png_size(path) == expected
    assert pathlib.Path(path) == drawings_dir() / f"pic{size[0]}x{size[1]}_vision.png"


@pytest.mark.parametrize("mode", ["RGBA", "LA", "P"])
def test_transparent_areas_become_white(tmp_path, mode):
    path, _ = sl._normalize_blueprint_image(str(write_png(tmp_path / f"t_{mode}.png", 300, 200, mode)))
    assert png_pixel(path, 10, 10) == (255, 255, 255)


@pytest.mark.parametrize("mode, pixel, dark", [
    ("L", b"\x00", True), ("L16", b"\x00\x00", True), ("L16", b"\xff\xff", False), ("RGB", b"\x00\x00\x00", True),
])
def test_grey_and_deep_pictures_become_8_bit_rgb(tmp_path, mode, pixel, dark):
    path, rec = sl._normalize_blueprint_image(str(write_png(tmp_path / f"g_{mode}.png", 400, 300, mode, pixel)))
    assert rec == {"width": 1040, "height": 780}
    r, g, b = png_pixel(path, 500, 400)
    assert r == g == b and (r < 30 if dark else r > 225)


def test_exif_orientation_turns_a_photo_upright(tmp_path):
    # Orientation 6: the stored 400 × 200 picture is shown turned a quarter clockwise, 200 wide and 400 high.
    path, rec = sl._normalize_blueprint_image(str(write_jpeg(tmp_path / "photo.jpg", 400, 200, 6)))
    assert rec == {"width": 520, "height": 1040}
    assert png_size(path) == (520, 1040)
    # The dark left half of the stored picture is the top half of the upright one.
    assert sum(png_pixel(path, 260, 100)) < 90 and sum(png_pixel(path, 260, 900)) > 700


def _text_file(p):
    p.write_text("не картинка")


def _huge_header(p):
    p.write_bytes(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 20000, 10000, 8, 2, 0, 0, 0)))


def _truncated(p):
    write_png(p, 40, 30, "RGB")
    p.write_bytes(p.read_bytes()[:60])


@pytest.mark.parametrize("make, kind, text", [
    (_text_file, OSError, "Не удалось распознать изображение"),
    (_huge_header, ValueError, "20000×10000"),
    (_truncated, OSError, "повреждён"),
])
def test_bad_pictures_raise_clear_errors_and_write_nothing(tmp_path, make, kind, text):
    src = tmp_path / "bad.png"
    make(src)
    before = drawing_files()
    with pytest.raises(kind, match=text):
        sl._normalize_blueprint_image(str(src))
    assert drawing_files() == before


@pytest.mark.parametrize("ext", [".bmp", ".tif", ".webp", ".jpg", ".png"])
def test_every_picture_format_is_read_at_its_header_size(tmp_path, ext):
    src = write_sheet(tmp_path / f"fmt{ext}", 1230, 1700, (300, 300, 900, 1100))
    path, rec = sl._normalize_blueprint_image(str(src))
    assert rec == {"width": 1230, "height": 1700} and png_size(path) == (1230, 1700)


@pytest.mark.parametrize("value", ["3", 2.5, None])
def test_pdf_page_limit_must_be_an_integer(tmp_path, value):
    pdf = write_pdf(tmp_path / "int.pdf", ["x"], framed=False)
    with pytest.raises(TypeError):
        sl._analyze_pdf_drawing(str(pdf), value)


def test_missing_picture_is_file_not_found(tmp_path):
    with pytest.raises(FileNotFoundError):
        sl._normalize_blueprint_image(str(tmp_path / "none.png"))


# ---- views-area crop ------------------------------------------------------------------------------------------

def test_framed_sheet_crop_box_and_enlargement(tmp_path):
    sheet = write_sheet(tmp_path / "sheet.png", 990, 1400, (200, 250, 800, 900))
    crop = sl._crop_blueprint_views_area(str(sheet))
    assert crop == str(tmp_path / "sheet_views_crop.png")
    assert png_size(crop) == (1469, 1579)
    # The crop box is 166, 216, 834, 934: the ink box's edges (columns 200 and 800, rows 250 and 900) lie
    # (edge - box corner) × 2.2 into the crop.
    width, _, rgb = probe.pixels(crop)

    def darkest(line):
        return min(line, key=lambda p: (sum(rgb[(p[1] * width + p[0]) * 3:(p[1] * width + p[0]) * 3 + 3]), p))
    assert abs(darkest([(x, 790) for x in range(40, 110)])[0] - 74.8) <= 1
    assert abs(darkest([(x, 790) for x in range(1360, 1430)])[0] - 1394.8) <= 1
    assert abs(darkest([(735, y) for y in range(40, 110)])[1] - 74.8) <= 1
    assert abs(darkest([(735, y) for y in range(1470, 1540)])[1] - 1504.8) <= 1


@pytest.mark.parametrize("make", [
    lambda d: write_sheet(d / "small.png", 399, 800, (60, 100, 300, 500)),
    lambda d: write_png(d / "white.png", 990, 1400, "RGB"),
    lambda d: write_sheet(d / "tiny_ink.png", 990, 1400, (400, 400, 405, 405)),
    lambda d: d / "missing.png",
    lambda d: (d / "text.png").write_text("x") and d / "text.png",
])
def test_no_crop_cases(tmp_path, make):
    assert sl._crop_blueprint_views_area(str(make(tmp_path))) is None


# ---- PDF analysis -------------------------------------------------------------------------------------------

def test_pdf_record_pages_text_and_pictures(tmp_path):
    pdf = write_pdf(tmp_path / "shaft.pdf", ["Вал Ç25|Сталь 45 ГОСТ 1050-2013|R5", "M10x1.25"])
    rec = sl._analyze_pdf_drawing(str(pdf))
    assert list(rec) == PDF_KEYS
    assert rec["source_type"] == "pdf_blueprint" and rec["file_path"] == str(pdf)
    assert rec["total_pages"] == 2
    p1 = rec["pages"][0]
    assert list(p1) == PAGE_KEYS
    assert p1["page_number"] == 1
    assert p1["image_path"] == str(drawings_dir() / "shaft_page1_vision.png")
    assert p1["views_crop_path"] == str(drawings_dir() / "shaft_page1_vision_views_crop.png")
    assert "⌀25" in p1["text"] and "Ç" not in p1["text"]
    assert [b["text"] for b in p1["text_blocks"]] == ["Вал ⌀25", "Сталь 45 ГОСТ 1050-2013", "R5"]
    for b in p1["text_blocks"]:
        assert list(b) == ["bbox", "text"] and all(isinstance(v, float) and round(v, 1) == v for v in b["bbox"])
    assert p1["image_size_px"] == dict(zip(("width", "height"), png_size(p1["image_path"])))
    assert (drawings_dir() / "shaft_page1.png").exists()
    assert rec["rendered_images"] == [p1["views_crop_path"], p1["image_path"],
                                      rec["pages"][1]["views_crop_path"], rec["pages"][1]["image_path"]]
    assert rec["extracted_tokens"] == {"diameters": ["⌀25"], "radii": ["R5"], "threads": ["M10x1.25"],
                                       "materials_gost": ["Сталь 45 ГОСТ 1050-2013"]}


@pytest.mark.parametrize("x, written", [(12.345, 12.3), (80.06, 80.1), (33.333, 33.3), (100.0, 100.0),
                                        (12.25, 12.2), (12.75, 12.8)])
def test_block_boxes_are_rounded_half_even_to_one_decimal(tmp_path, x, written):
    # The line's origin is the left edge of its block's rectangle; 12.25 and 12.75 are exact halves.
    pdf = write_pdf(tmp_path / "blocks.pdf", [f"@{x},80@R5 Вал"], framed=False)
    (block,) = sl._analyze_pdf_drawing(str(pdf))["pages"][0]["text_blocks"]
    assert block["bbox"][0] == written and block["text"] == "R5 Вал"


@pytest.mark.parametrize("pages, max_pages, expected", [(5, 3, 3), (2, 10, 2), (3, 0, 1), (3, -2, 1), (1, 50, 1)])
def test_pdf_page_count_analysed(tmp_path, pages, max_pages, expected):
    pdf = write_pdf(tmp_path / "many.pdf", [f"Лист {i}" for i in range(pages)], framed=False)
    rec = sl._analyze_pdf_drawing(str(pdf), max_pages)
    assert rec["total_pages"] == expected and len(rec["pages"]) == expected


def test_pdf_page_limit_above_fifty_is_refused(tmp_path):
    pdf = write_pdf(tmp_path / "one.pdf", ["x"], framed=False)
    with pytest.raises(ValueError, match="max_pdf_pages не может быть больше 50 \\(получено 51\\)"):
        sl.analyze_drawing_file(str(pdf), 51)


def test_pageless_pdf_gives_the_empty_record(tmp_path):
    rec = sl._analyze_pdf_drawing(str(write_pageless_pdf(tmp_path / "empty.pdf")))
    assert rec["total_pages"] == 0 and rec["pages"] == [] and rec["rendered_images"] == []
    assert rec["extracted_tokens"] == {}


def test_damaged_pdf_raises_and_writes_nothing(tmp_path):
    bad = tmp_path / "broken.pdf"
    bad.write_bytes(b"%PDF-1.4\n garbage \x00\x01 no objects")
    before = drawing_files()
    with pytest.raises(RuntimeError, match="Не удалось открыть PDF-файл"):
        sl.analyze_drawing_file(str(bad))
    assert drawing_files() == before


def test_huge_page_is_rendered_within_the_pixel_limit(tmp_path):
    pdf = write_pdf(tmp_path / "poster.pdf", ["Ç10"], size=(4000, 4000), framed=False)
    rec = sl._analyze_pdf_drawing(str(pdf))
    w, h = png_size(drawings_dir() / "poster_page1.png")
    assert w * h <= 40_000_000 and w > 5000
    assert rec["pages"][0]["image_size_px"] == {"width": 2400, "height": 2400}


def test_page_without_text_layer_falls_back_to_ocr(tmp_path):
    rec = sl._analyze_pdf_drawing(str(write_pdf(tmp_path / "scan.pdf", ["-"])))
    page = rec["pages"][0]
    assert page["text_blocks"] == [] and isinstance(page["text"], str)


# ---- picture analysis ------------------------------------------------------------------------------------------

def test_picture_record_with_crop(tmp_path):
    sheet = write_sheet(tmp_path / "card.png", 990, 1400, (200, 250, 800, 900), "Сталь 45")
    rec = sl._analyze_image_drawing(str(sheet))
    assert list(rec) == IMAGE_KEYS
    assert rec["source_type"] == "raster_image_blueprint"
    assert rec["normalized_image_path"] == str(drawings_dir() / "card_vision.png")
    assert rec["views_crop_path"] == str(drawings_dir() / "card_vision_views_crop.png")
    assert rec["rendered_images"] == [rec["views_crop_path"], rec["normalized_image_path"]]
    assert rec["image_size_px"] == {"width": 990, "height": 1400}
    assert rec["reconstruction_hint"].count("\n") == 8 and rec["reconstruction_hint"].startswith("СТРОГИЙ")
    assert rec["extracted_tokens"] == sl._extract_engineering_tokens(rec["ocr_text"])


def test_picture_without_frame_has_one_picture(tmp_path):
    rec = sl._analyze_image_drawing(str(write_png(tmp_path / "plain.png", 600, 400)))
    assert rec["views_crop_path"] is None and rec["rendered_images"] == [rec["normalized_image_path"]]
    assert rec["ocr_text"] == "" and rec["extracted_tokens"] == {}


# ---- OCR ----------------------------------------------------------------------------------------------------

def test_ocr_reads_large_print(tmp_path):
    sheet = write_sheet(tmp_path / "ocr.png", 1600, 1000, (200, 150, 1400, 700), "ГОСТ 1050")
    assert "1050" in sl._try_windows_ocr(str(sheet))


@pytest.mark.parametrize("name", ["missing.png", "text.png"])
def test_ocr_never_raises(tmp_path, name):
    (tmp_path / "text.png").write_text("x")
    assert sl._try_windows_ocr(str(tmp_path / name)) == ""


def test_ocr_inside_a_running_event_loop(tmp_path):
    sheet = write_sheet(tmp_path / "loop.png", 1600, 1000, (200, 150, 1400, 700), "ГОСТ 1050")

    async def main():
        return sl._try_windows_ocr(str(sheet)), sl._try_windows_ocr(str(tmp_path / "none.png"))
    text, missing = asyncio.run(main())
    assert "1050" in text and missing == ""


# ---- the entry ----------------------------------------------------------------------------------------------

@pytest.mark.parametrize("name, body, message", [
    ("model.step", b"x", "Неподдерживаемый формат файла чертежа '.step'. Поддерживаются: " + SUPPORTED),
    ("noext", b"x", "Неподдерживаемый формат файла чертежа ''. Поддерживаются: " + SUPPORTED),
    (".bashrc", b"x", "Неподдерживаемый формат файла чертежа ''. Поддерживаются: " + SUPPORTED),
    ("a.GIF", b"x", "Неподдерживаемый формат файла чертежа '.gif'. Поддерживаются: " + SUPPORTED),
    ("a.jfif", b"x", "Неподдерживаемый формат файла чертежа '.jfif'. Поддерживаются: " + SUPPORTED),
])
def test_entry_refuses_unknown_extensions(tmp_path, name, body, message):
    (tmp_path / name).write_bytes(body)
    before = drawing_files()
    with pytest.raises(ValueError) as e:
        sl.analyze_drawing_file(str(tmp_path / name))
    assert str(e.value) == message
    assert drawing_files() == before


@pytest.mark.parametrize("name", ["part.cdw", "folder", "missing.pdf"])
def test_entry_missing_file_or_folder(tmp_path, name):
    (tmp_path / "folder").mkdir()
    with pytest.raises(FileNotFoundError) as e:
        sl.analyze_drawing_file(str(tmp_path / name))
    assert str(e.value) == "Файл чертежа не найден: " + str(tmp_path / name)


def test_entry_routes_by_case_blind_extension_and_reports_absolute_path(tmp_path, monkeypatch):
    write_pdf(tmp_path / "Plan.PDF", ["Ç12"], framed=False)
    write_png(tmp_path / "scan.JPEG", 300, 200)  # a PNG under a picture name still decodes
    monkeypatch.chdir(tmp_path)
    pdf = sl.analyze_drawing_file("Plan.PDF")
    assert pdf["source_type"] == "pdf_blueprint" and pdf["file_path"] == str(tmp_path / "Plan.PDF")
    pic = sl.analyze_drawing_file("./sub/../scan.JPEG")
    assert pic["source_type"] == "raster_image_blueprint" and pic["file_path"] == str(tmp_path / "scan.JPEG")


def test_entry_text_named_png_fails_with_the_decoder_error(tmp_path):
    (tmp_path / "drawing.png").write_text("hello")
    before = drawing_files()
    with pytest.raises(OSError, match="Не удалось распознать изображение"):
        sl.analyze_drawing_file(str(tmp_path / "drawing.png"))
    assert drawing_files() == before


def test_tools_are_declared_once_in_the_registry():
    import inspect
    assert str(inspect.signature(sl.analyze_drawing_file)) == (
        "(file_path: Optional[str] = None, max_pdf_pages: int = 3, close_cad_after_read: bool = False)"
        " -> dict[str, typing.Any]")
    assert str(inspect.signature(sl.zoom_drawing_region)).startswith(
        "(file_path: str, x1_pct: float, y1_pct: float, x2_pct: float, y2_pct: float, page: int = 1, zoom: float = 2.5)")
    assert sl.zoom_drawing_region.__doc__.startswith("Увеличивает выбранный прямоугольный участок чертежа")
    assert sl.analyze_drawing_file.__doc__.splitlines()[0] == "Универсальная точка входа чтения чертежа любого формата:"


# ---- region zoom ----------------------------------------------------------------------------------------------

REGION_ERROR = "Некорректные границы региона: требуется x2_pct > x1_pct и y2_pct > y1_pct."


@pytest.fixture
def three_pages(tmp_path):
    return write_pdf(tmp_path / "sheet3.pdf", ["Ç20 слева|R7", "второй", "третий"])


@pytest.mark.parametrize("region", [(-10, 0, 0.5, 50), (10, 0, 11, 50), (0, 50, 50, 40), (0, 0, 100, 1)])
def test_zoom_region_errors(three_pages, region):
    with pytest.raises(ValueError) as e:
        sl.zoom_drawing_region(str(three_pages), *region)
    assert str(e.value) == REGION_ERROR


@pytest.mark.parametrize("args", [(math.nan, 0, 50, 50), (0, 0, 50, 50, 1, math.nan), (0, "nan", 50, 50)])
def test_zoom_nan_is_refused_before_any_write(three_pages, args):
    before = drawing_files()
    with pytest.raises(ValueError):
        sl.zoom_drawing_region(str(three_pages), *args)
    assert drawing_files() == before


@pytest.mark.parametrize("call", [lambda: sl.zoom_drawing_region(b"\xff.png", 1, 1, 40, 40),
                                  lambda: sl.analyze_drawing_file(b"\xff.pdf")], ids=["zoom", "analyze"])
def test_a_path_given_as_bytes_is_refused_as_no_text(call):
    # A path that is no UTF-8 failed with the codec's UnicodeDecodeError.
    with pytest.raises(TypeError) as e:
        call()
    assert str(e.value) == "file_path must be text, not bytes"


def test_zoom_missing_file_is_reported_before_the_region(tmp_path):
    with pytest.raises(FileNotFoundError, match="Файл чертежа не найден: "):
        sl.zoom_drawing_region(str(tmp_path / "none.pdf"), 50, 50, 10, 10)


@pytest.mark.parametrize("page, used", [(0, 1), (-3, 1), (2, 2), (99, 3), (2.7, 2)])
def test_zoom_pdf_page_choice(three_pages, page, used):
    r = sl.zoom_drawing_region(str(three_pages), 0, 0, 50, 20, page)
    assert r["image_path"] == str(drawings_dir() / f"sheet3_p{used}_zoom_0_0_50_20.png")


def test_zoom_pdf_result_text_and_resolution(three_pages):
    r = sl.zoom_drawing_region(str(three_pages), 10.2, 0, 150, 30, 1, 1.0)
    assert list(r) == ["status", "image_path", "region_pct", "image_size_px", "region_text"]
    assert r["status"] == "ok" and r["region_pct"] == [10.2, 0.0, 100.0, 30.0]
    assert r["image_path"].endswith("sheet3_p1_zoom_10_0_100_30.png")
    w, h = png_size(r["image_path"])
    assert r["image_size_px"] == {"width": w, "height": h}
    assert abs(w - 595 * 0.898 * 220 / 72) <= 2 and abs(h - 842 * 0.3 * 220 / 72) <= 2
    assert "⌀20" in r["region_text"] and "R7" in r["region_text"]
    again = sl.zoom_drawing_region(str(three_pages), 10.7, 0, 150, 30, 1, math.inf)
    assert again["image_path"] == r["image_path"]
    assert abs(png_size(again["image_path"])[0] - 595 * 0.893 * 520 / 72) <= 2
    empty = sl.zoom_drawing_region(str(three_pages), 50, 80, 90, 95)
    assert empty["region_text"] == ""


@pytest.mark.parametrize("zoom, expected", [(2.5, (900, 600)), (2.4, (2160, 1440)), (1.0, (900, 600)),
                                            (5, (900, 600)), (-math.inf, (900, 600))])
def test_zoom_picture_scale(tmp_path, zoom, expected):
    src = write_png(tmp_path / "big.png", 1800, 1200)
    r = sl.zoom_drawing_region(str(src), 0, 0, 50, 50, 1, zoom)
    assert r["image_size_px"] == dict(zip(("width", "height"), expected))
    assert png_size(r["image_path"]) == expected
    assert r["image_path"] == str(drawings_dir() / "big_zoom_0_0_50_50.png")


def test_zoom_picture_alpha_onto_white(tmp_path):
    src = write_png(tmp_path / "clear.png", 400, 400, "RGBA")
    r = sl.zoom_drawing_region(str(src), 0, 0, 50, 50, 1, 5)
    assert r["image_size_px"] == {"width": 600, "height": 600}
    assert png_pixel(r["image_path"], 5, 5) == (255, 255, 255)


def test_pictures_are_written_private_and_replace_links(tmp_path):
    d = drawings_dir()
    src = write_png(tmp_path / "linked.png", 500, 300)
    d.mkdir(parents=True, exist_ok=True)
    victim = tmp_path / "victim.txt"
    victim.write_text("keep")
    target = d / "linked_vision.png"
    if target.exists() or target.is_symlink():
        target.unlink()
    target.symlink_to(victim)
    sl._normalize_blueprint_image(str(src))
    assert victim.read_text() == "keep" and not target.is_symlink()
    assert (d.stat().st_mode & 0o777) == 0o700
    assert not [p for p in d.iterdir() if ".tmp-" in p.name]


@pytest.mark.parametrize("installed, lang_env, reads", [
    (["rus", "eng"], "C", True),
    (["eng"], "ru_RU.UTF-8", True),
    ([], "ru_RU.UTF-8", False),
])
def test_ocr_language_data(tmp_path, monkeypatch, installed, lang_env, reads):
    system = pathlib.Path("/usr/share/tesseract-ocr/5/tessdata")
    data = tmp_path / "tessdata"
    data.mkdir()
    for lang in installed:
        if (system / f"{lang}.traineddata").exists():
            (data / f"{lang}.traineddata").symlink_to(system / f"{lang}.traineddata")
    monkeypatch.setenv("TESSDATA_PREFIX", str(data))
    monkeypatch.setenv("LANG", lang_env)
    sheet = write_sheet(tmp_path / "lang.png", 1600, 1000, (200, 150, 1400, 700), "ГОСТ 1050")
    text = sl._try_windows_ocr(str(sheet))
    assert ("1050" in text) if reads else (text == "")
