# SPDX-License-Identifier: MIT
# The drawing reader's text rules: the GOST-font repair of the diameter sign and the engineering-token
# classes, on the documented example texts, plus the module's tables as the readers and callers read them.
import pytest

from orvela import sheetlens as sl

NBSP = "\u00a0"


@pytest.mark.parametrize("raw, expected", [
    ("", ""),
    (None, ""),
    ("Ç20H7", "⌀20H7"),
    ("ç 12", "⌀ 12"),
    ("ç\n5", "⌀\n5"),
    ("Çx", "Çx"),
    ("ÇA 5", "ÇA 5"),
    (f"⌀ 25{NBSP}мм", "⌀ 25 мм"),
    (f"{NBSP}Ç{NBSP}3", " ⌀ 3"),
    ("  Ç7  ", "  ⌀7  "),  # no trimming here
])
def test_normalizer_repairs_diameter_sign_and_no_break_spaces(raw, expected):
    assert sl._normalize_gost_pdf_text(raw) == expected


@pytest.mark.parametrize("raw, expected", [
    ("", {}),
    (None, {}),
    (NBSP * 5, {}),
    ("⌀20H7, Ø12, ø12,5, Ф30, D=35, d 8, D = 35",
     {"diameters": ["⌀20H7", "Ø12", "ø12,5", "Ф30", "D=35", "d 8", "D = 35"]}),
    ("⌀20 ⌀20 ⌀ 20", {"diameters": ["⌀20", "⌀ 20"]}),
    ("R5, R 2.5, R5мм, GR5, R10", {"radii": ["R5", "R 2.5", "R10"]}),
    ("M10x1.25, М12×1,5, M8-6g, M6", {"threads": ["M10x1.25", "М12×1,5", "M8", "M6"]}),
    ("M6 М6", {"threads": ["M6", "М6"]}),
    ("1.5x45°, 2 X 45, 1х45°, C1x45°, 0,5×45", {"chamfers": ["1.5x45°", "2 X 45", "1х45°", "0,5×45"]}),
    ("C1x45°", {}),
    ("4 отв. ⌀10, 6 ОТВ М8-7Н, глубина 12; 2отв",
     {"diameters": ["⌀10"], "threads": ["М8"], "holes_notes": ["4 отв. ⌀10", "6 ОТВ М8-7Н", "2отв"]}),
    ("Сталь 45 ГОСТ 1050-2013", {"materials_gost": ["Сталь 45 ГОСТ 1050-2013"]}),
    ("АМг6; Д16Т; СЧ20", {"materials_gost": ["АМг6; Д16Т; СЧ20"]}),
    ("Ç25 и 3 отв.", {"diameters": ["⌀25"], "holes_notes": ["3 отв."]}),
    (f"Ç{NBSP}25", {"diameters": ["⌀ 25"]}),
])
def test_tokens_of_example_texts(raw, expected):
    got = sl._extract_engineering_tokens(raw)
    assert got == expected
    assert list(got) == [k for k in ("diameters", "radii", "threads", "chamfers", "holes_notes", "materials_gost")
                         if k in got]


def test_tokens_keep_the_class_order_of_the_record():
    got = sl._extract_engineering_tokens("Сталь 45\n2 отв\n1x45\nM8\nR3\n⌀4")
    assert list(got) == ["diameters", "radii", "threads", "chamfers", "holes_notes", "materials_gost"]


def test_material_item_ends_at_line_or_after_45_characters():
    line = "АМг6 " + "я" * 60
    got = sl._extract_engineering_tokens(line + "\nСталь 20")
    assert got["materials_gost"] == [line[:4 + 45], "Сталь 20"]


@pytest.mark.parametrize("text, expected", [
    ("R5 " * 40, ["R5"]),
    (" ".join(f"R{i}" for i in range(1, 36)), [f"R{i}" for i in range(1, 31)]),
])
def test_each_class_holds_at_most_thirty_unique_items(text, expected):
    assert sl._extract_engineering_tokens(text)["radii"] == expected


def test_yo_lies_outside_the_cyrillic_ranges():
    # А-Я and а-я are code-point ranges, so Ё/ё do not continue a bronze grade.
    assert sl._extract_engineering_tokens("Брё") == {}
    assert sl._extract_engineering_tokens("БрА9")["materials_gost"] == ["БрА9"]


@pytest.mark.parametrize("fn", [sl._normalize_gost_pdf_text, sl._extract_engineering_tokens])
def test_text_functions_take_exactly_one_argument(fn):
    with pytest.raises(TypeError):
        fn()
    with pytest.raises(TypeError):
        fn("a", "b")


def test_tables():
    assert sl.VECTOR_CAD_EXTS == {".cdw", ".frw", ".dxf", ".dwg"}
    assert sl.PDF_EXTS == {".pdf"}
    assert sl.IMAGE_EXTS == {".png", ".jpg", ".jpeg", ".webp", ".bmp", ".tif", ".tiff"}
    assert list(sl.LINE_STYLE_ROLES.items()) == [
        (1, "main_contour"), (2, "thin_auxiliary"), (3, "centerline_axis"), (4, "hidden_dashed"),
        (5, " thin_wall"), (6, "break_line")]
    assert list(sl.DIM_SIGN_MAP.items()) == [(0, ""), (1, "⌀"), (2, "□"), (3, "R"), (4, "M")]
