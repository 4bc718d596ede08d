# SPDX-License-Identifier: MIT
# The drawing reader on the project's drawing set (tests/drawing_set.py: a plate, a shaft and a flange,
# each as vector PDF, clean raster at 150 and 300 dpi, photo, scanned PDF and DXF in UTF-8 and cp1251):
# the share of drawn texts found whole in what the reader gives, and no token that was not drawn.
import pytest

import drawing_set as ds
from orvela import sheetlens as sl

SHEETS = [make() for make in ds.SHEETS.values()]


@pytest.fixture(scope="module")
def folder(tmp_path_factory):
    return tmp_path_factory.mktemp("drawing_set")


def picture(path):
    rec = sl._analyze_image_drawing(str(path))
    return rec, rec["ocr_text"], rec["views_crop_path"] is not None


def pdf(path):
    rec = sl._analyze_pdf_drawing(str(path), 1, 220)
    page = rec["pages"][0]
    return rec, page["text"], page["views_crop_path"] is not None


# form: (how it is made and read, the least share of drawn texts found)
FORMS = {
    "vector PDF": (lambda s, d: pdf(ds.vector_pdf(s, d)), 1.0),
    "raster 150 dpi": (lambda s, d: picture(ds.raster(s, d, 150)), 0.95),
    "raster 300 dpi": (lambda s, d: picture(ds.raster(s, d, 300)), 0.95),
    "photo": (lambda s, d: picture(ds.photo(s, d)), 0.8),
    "scanned PDF": (lambda s, d: pdf(ds.scanned_pdf(s, d)), 0.8),
}


@pytest.mark.parametrize("form", FORMS)
def test_drawn_texts_are_read_and_every_token_was_drawn(folder, form):
    read, least = FORMS[form]
    asked, missed, wrong = 0, {}, {}
    for sheet in SHEETS:
        rec, text, cropped = read(sheet, folder)
        wanted, missed[sheet.name] = ds.recall(sheet, [text], cropped)
        asked += len(wanted)
        wrong[sheet.name] = ds.wrong_tokens(sheet, rec["extracted_tokens"])
        # A dimension's diameter reaches the tokens with its sign.
        assert rec["extracted_tokens"].get("diameters"), (sheet.name, text)
    assert 1 - sum(map(len, missed.values())) / asked >= least, missed
    assert not any(wrong.values()), wrong


@pytest.mark.parametrize("encoding", ["utf-8", "cp1251"])
def test_dxf_gives_every_drawn_text_in_either_code_page(clean_host, folder, encoding):
    for sheet in SHEETS:
        # The origin at the part's corner, as CAD users draw: the title block lies at negative coordinates.
        path = ds.dxf_file(sheet, folder, encoding, shift=(-40.0, -120.0))
        rec = sl.analyze_drawing_file(str(path))
        texts = [t["text"] for v in rec["views"] for t in v["texts"]] + rec["all_dimensions"]
        assert ds.recall(sheet, texts)[1] == [], texts
        assert ds.wrong_tokens(sheet, rec["extracted_tokens"]) == [], rec["extracted_tokens"]
        assert all("\ufffd" not in t and "%%" not in t and "\\U+" not in t for t in texts), texts


def test_dxf_picture_shows_the_whole_drawing_with_dimensions_in_place(clean_host, folder):
    sheet = SHEETS[0]
    path = ds.dxf_file(sheet, folder, "utf-8", shift=(-40.0, -120.0))
    (png,) = sl.analyze_drawing_file(str(path))["rendered_images"]
    # Read back from the picture: the title block and the vertical dimensions lie at negative
    # coordinates, and each dimension's text stands on its line, off the outline it measures.
    wanted, missed = ds.recall(sheet, [picture(png)[1]])
    assert [t for t in ["100", "80", "60", "4 отв. Ø8"] + sheet.title_texts if t in missed] == [], missed


@pytest.mark.parametrize("form", ["raster 150 dpi", "photo"])
def test_zoom_reads_the_dimensions_of_the_region(folder, form):
    sheet = SHEETS[0]
    path = ds.raster(sheet, folder, 150) if form == "raster 150 dpi" else ds.photo(sheet, folder)
    # The upper left of the plate: its length, the holes' spacing and the vertical dimensions.
    rec = sl.zoom_drawing_region(str(path), 0, 5, 60, 40)
    wanted, missed = ds.recall(sheet, [rec["region_text"]])
    assert [t for t in ("100", "80", "60", "40") if t in missed] == [], rec["region_text"]
