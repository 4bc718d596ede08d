# SPDX-License-Identifier: MIT
# OCR reading back what a drawing shows, and the drawing reader without one of its outside facilities
# (MuPDF, the contrast step, the crop's pixel arrays, OCR) or with a stuck OCR, through the reader's test
# switches on this machine where all of them are installed.
import asyncio
import time

import pytest

from drawing_fixtures import drawing_files, png_pixel, write_pdf, write_png, write_sheet
from orvela import sheetlens as sl

STEEL, FIT, RADIUS = "Сталь 45 ГОСТ 1050-2013", "20H7", "R5"


@pytest.fixture
def switches(monkeypatch):
    monkeypatch.setenv("ORVELA_SHEETLENS_TEST_CONTROL", "1")
    sl._test_control("reset")
    yield sl._test_control
    sl._test_control("reset")
    # A recognition left running past its deadline ends alone once its delay is gone; the next test
    # must not find it still there.
    for _ in range(600):
        if sl._test_control("ocr_workers") == 0:
            break
        time.sleep(0.1)
    assert sl._test_control("ocr_workers") == 0


def marked_sheet(tmp_path, name="marks.png"):
    return write_sheet(tmp_path / name, 1600, 1000, (200, 150, 1400, 700), "|".join([STEEL, FIT, RADIUS]))


def test_picture_reader_ocr_reads_back_a_freetype_sheet(tmp_path):
    rec = sl._analyze_image_drawing(str(marked_sheet(tmp_path)))
    assert rec["views_crop_path"] is not None
    for mark in (STEEL, FIT, RADIUS):
        assert mark in rec["ocr_text"]
    tokens = rec["extracted_tokens"]
    assert tokens["materials_gost"] == [STEEL] and tokens["radii"] == [RADIUS]


def test_diameter_sign_reaches_the_text_through_a_pdf_text_layer(tmp_path):
    # The host's GOST fonts store the diameter sign under Ç; the text layer gives it back as ⌀.
    rec = sl._analyze_pdf_drawing(str(write_pdf(tmp_path / "fit.pdf", [f"Ç{FIT}|{STEEL}|{RADIUS}"])))
    text = rec["pages"][0]["text"]
    assert "⌀" + FIT in text and STEEL in text and RADIUS in text
    assert rec["extracted_tokens"]["diameters"] == ["⌀" + FIT]


def test_test_control_is_refused_without_its_environment(monkeypatch):
    monkeypatch.delenv("ORVELA_SHEETLENS_TEST_CONTROL", raising=False)
    with pytest.raises(PermissionError):
        sl._test_control("off", "ocr")


@pytest.mark.parametrize("args", [("off", "gpu"), ("dance",)])
def test_unknown_switches_are_refused(switches, args):
    with pytest.raises(ValueError):
        switches(*args)


# ---- a stuck recognition -------------------------------------------------------------------------------------

def test_slowed_ocr_under_a_running_loop_gives_empty_text_and_one_worker_at_most(tmp_path, switches):
    sheet = str(marked_sheet(tmp_path))
    switches("slow_ocr", ms=600_000)

    async def turn():
        # The first call gives up after its limit while its recognition still runs; a second one, with
        # that worker still there, starts none of its own.
        first = sl._try_windows_ocr(sheet)
        left = switches("ocr_workers")
        second = sl._try_windows_ocr(sheet)
        return first, left, second, switches("ocr_workers")
    assert asyncio.run(turn()) == ("", 1, "", 1)
    switches("slow_ocr", ms=0)
    for _ in range(600):
        if switches("ocr_workers") == 0:
            break
        time.sleep(0.1)
    assert switches("ocr_workers") == 0

    async def again():
        return sl._try_windows_ocr(sheet)
    assert FIT in asyncio.run(again())


def test_slowed_ocr_without_a_loop_waits_for_its_text(tmp_path, switches):
    switches("slow_ocr", ms=300)
    assert FIT in sl._try_windows_ocr(str(marked_sheet(tmp_path)))
    assert switches("ocr_workers") == 0


# ---- facilities switched off -----------------------------------------------------------------------------------

def test_without_mupdf_pdfs_fail_and_pictures_still_work(tmp_path, switches):
    pdf = write_pdf(tmp_path / "nomupdf.pdf", ["Ç10"])
    switches("off", "mupdf")
    before = drawing_files()
    for call in (lambda: sl.analyze_drawing_file(str(pdf)), lambda: sl._analyze_pdf_drawing(str(pdf)),
                 lambda: sl.zoom_drawing_region(str(pdf), 0, 0, 50, 50)):
        with pytest.raises(ImportError, match="^Не удалось загрузить библиотеку MuPDF.$"):
            call()
    assert drawing_files() == before
    rec = sl.analyze_drawing_file(str(write_png(tmp_path / "still.png", 600, 400)))
    assert rec["source_type"] == "raster_image_blueprint"
    switches("on", "mupdf")
    assert sl.analyze_drawing_file(str(pdf))["total_pages"] == 1


def two_greys(tmp_path, name):
    """1200 × 800 (kept at its size by the clean-up), grey 100 left of x = 600 and 160 from it."""
    row = b"\x64" * 600 + b"\xa0" * 600
    return write_png(tmp_path / name, 1200, 800, "L", rows=[row] * 800)


@pytest.mark.parametrize("facility", ["contrast", "crop_arrays"])
def test_without_the_contrast_step_the_picture_keeps_its_levels(tmp_path, switches, facility):
    src = two_greys(tmp_path, f"greys_{facility}.png")
    sharpened, _ = sl._normalize_blueprint_image(str(src))
    edge = [png_pixel(sharpened, x, 400)[0] for x in (598, 599, 600, 601)]
    assert edge != [100, 100, 160, 160]
    switches("off", facility)
    plain, size = sl._normalize_blueprint_image(str(src))
    assert size == {"width": 1200, "height": 800}
    assert [png_pixel(plain, x, 400) for x in (0, 599, 600, 1199)] == [(100,) * 3, (100,) * 3, (160,) * 3, (160,) * 3]


def test_without_pixel_arrays_no_views_crop_is_made(tmp_path, switches):
    sheet = marked_sheet(tmp_path, "nocrop.png")
    switches("off", "crop_arrays")
    rec = sl._analyze_image_drawing(str(sheet))
    assert rec["views_crop_path"] is None and rec["rendered_images"] == [rec["normalized_image_path"]]
    assert sl._crop_blueprint_views_area(rec["normalized_image_path"]) is None
    assert FIT in rec["ocr_text"]  # read from the whole cleaned picture instead


def test_without_ocr_the_text_is_empty(tmp_path, switches):
    sheet = marked_sheet(tmp_path, "noocr.png")
    switches("off", "ocr")
    rec = sl._analyze_image_drawing(str(sheet))
    assert rec["ocr_text"] == "" and rec["extracted_tokens"] == {}
    assert rec["views_crop_path"] is not None
    page = sl._analyze_pdf_drawing(str(write_pdf(tmp_path / "scan_noocr.pdf", ["-"])))["pages"][0]
    assert page["text"] == ""
