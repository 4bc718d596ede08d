# SPDX-License-Identifier: MIT
# The host drawing read-out on the real simulated host: fixture drawings, fragments and a DXF read into the
# record with their objects exactly, the dimension texts, the sheet picture, and no document left open.
import math
import os

import pytest

from drawing_fixtures import dimension, dxf_entity, dxf_text, sample_drawing, view, write_drawing
from hostjobs import control, job
from orvela import sheetlens as sl

import _sheet_probe as probe  # noqa: E402


@pytest.fixture(autouse=True)
def _clean(clean_host):
    yield


def open_count():
    return job(lambda s: (s.ensure_connected(), s.api7.Documents.Count)[1])


def read(path=None, close=False, **kw):
    return job(lambda s: sl._analyze_kompas_2d_in_session(s, path, close, **kw))


def test_sample_drawing_read_out(tmp_path):
    path = write_drawing(tmp_path / "shaft.cdw", sample_drawing())
    r = read(path, True)
    assert list(r) == ["source_type", "file_path", "stamp", "views_count", "views", "all_dimensions",
                       "extracted_tokens", "rendered_images", "reconstruction_hint"]
    assert r["source_type"] == "kompas_vector_2d" and r["file_path"] == path
    assert r["stamp"] == {"part_title": "Вал ступенчатый", "designation": "ОРВ.001.002", "material": "Ст3",
                          "mass": "1.25", "scale": "1:2", "organization": "ООО «Орвела»"}
    assert r["views_count"] == 1 and len(r["views"]) == 1
    v = r["views"][0]
    assert list(v) == ["view_number", "view_name", "scale", "origin", "contour_bounding_box", "counts",
                       "dimensions", "circles", "rectangles", "arcs", "lines", "texts"]
    assert (v["view_number"], v["view_name"], v["scale"], v["origin"]) == (1, "Вид спереди", 0.5, [120.25, 148.5])
    roles = [ln["role"] for ln in v["lines"]]
    assert roles == ["main_contour", "thin_auxiliary", "centerline_axis", "hidden_dashed", " thin_wall",
                     "break_line", "style_7", "centerline_axis"]
    assert v["lines"][1] == {"x1": 0.1, "y1": 0.2, "x2": 0.3, "y2": 7.5, "length": 7.303, "role": "thin_auxiliary"}
    assert v["lines"][-1] == {"x1": -5.0, "y1": 20.0, "x2": 105.0, "y2": 20.0, "role": "centerline_axis"}
    assert v["circles"] == [{"xc": 10.0, "yc": 10.0, "radius": 5.0, "diameter": 10.0, "role": "main_contour"},
                            {"xc": -3.5, "yc": 4.25, "radius": 0.001, "diameter": 0.002, "role": "thin_auxiliary"}]
    assert v["arcs"][0] == {"xc": 50.0, "yc": 50.0, "radius": 10.0, "angle1": 0.0, "angle2": 90.0,
                            "x1": 60.0, "y1": 50.0, "x2": 50.0, "y2": 60.0, "role": "main_contour"}
    assert v["rectangles"] == [{"x": 0.0, "y": 0.0, "width": 100.0, "height": 40.0, "role": "main_contour"}]
    assert v["texts"] == [{"text": "Неуказанные радиусы R1", "x": 5.0, "y": 45.0},
                          {"text": "HRC 45…50", "x": 5.0, "y": 50.0}]
    # Main contour: the style-1 segment, circle and rectangle; the arc never counts.
    assert v["contour_bounding_box"] == {"min": [0.0, 0.0], "max": [100.0, 40.0], "span_mm": [100.0, 40.0]}
    assert v["counts"] == {"lines": 8, "circles": 2, "arcs": 2, "rectangles": 1, "dimensions": 6, "texts": 2}
    assert v["dimensions"] == [
        {"kind": "linear", "p1": [0.0, 0.0], "p2": [100.0, 0.0], "dx": 100.0, "dy": 0.0,
         "nominal_value": 100.0, "display_text": "100"},
        {"kind": "linear", "p1": [1.5, 2.5], "p2": [13.846, 2.5], "dx": 12.346, "dy": 0.0,
         "nominal_value": 12.3457, "display_text": "2 отв.12.3457", "prefix": "2 отв.", "deviations": [-0.05, 0.1]},
        {"kind": "diameter", "center": [10.0, 10.0], "diameter_geom": 20.0,
         "nominal_value": 20.0, "display_text": "⌀20H7", "sign": "⌀"},
        {"kind": "diameter", "center": [0.0, 0.0], "diameter_geom": 8.0, "nominal_value": 8.0, "display_text": "8"},
        {"kind": "radius", "center": [50.0, 50.0], "radius_geom": 5.0,
         "nominal_value": 5.0, "display_text": "R5 max", "sign": "R", "suffix": "max"},
        {"kind": "angle", "nominal_value": 45.0, "display_text": "45"},
    ]
    assert list(v["dimensions"][4]) == ["kind", "center", "radius_geom", "nominal_value", "display_text", "sign",
                                        "suffix"]
    assert r["all_dimensions"] == ["100", "2 отв.12.3457", "⌀20H7", "8", "R5 max", "45°"]
    assert r["extracted_tokens"]["diameters"] == ["⌀20H7"]
    assert "Ст3" in r["extracted_tokens"]["materials_gost"][0]
    assert r["rendered_images"] == [os.path.join(sl_dir(), "shaft_2d_render.png")]
    assert open_count() == 0


def sl_dir():
    return os.path.join(os.environ.get("TMPDIR", "/tmp"), f"orvela-{os.geteuid()}", "orvela_drawings")


@pytest.mark.parametrize("views, kept", [
    ([view(0, "Системный вид")], 1),
    ([view(0, "Системный вид"), view(1, "Вид 1")], 1),
    ([view(0, "Системный вид"), view(1, "А", segments=[[2, 0, 0, 1, 1]]), view(2, "Б")], 2),
])
def test_empty_view_zero(tmp_path, views, kept):
    path = write_drawing(tmp_path / "v.frw", {"document_type": 2, "stamp": {}, "views": views})
    r = read(path, True, render_png=False)
    assert r["views_count"] == kept == len(r["views"])
    assert r["stamp"] == {} and r["rendered_images"] == []


@pytest.mark.parametrize("content, box", [
    ({"segments": [[2, 0, 0, 10, 0]], "axis_lines": [[0, 0, 5, 5]]}, None),
    ({"circles": [[1, 10.0, 10.0, 5.0]]}, {"min": [5.0, 5.0], "max": [15.0, 15.0], "span_mm": [10.0, 10.0]}),
])
def test_contour_box(tmp_path, content, box):
    path = write_drawing(tmp_path / "b.cdw", {"document_type": 1, "stamp": {}, "views": [view(1, "В", **content)]})
    assert read(path, True, render_png=False)["views"][0]["contour_bounding_box"] == box


def test_caps(tmp_path):
    segs = [[1, i, 0, i, 1] for i in range(450)]
    dims = [dimension("linear", value=1.0, x1=i, y1=0, x2=i + 1, y2=0) for i in range(300)]
    path = write_drawing(tmp_path / "c.cdw", {"document_type": 1, "stamp": {},
                                              "views": [view(1, "В", segments=segs, dimensions=dims)]})
    v = read(path, True, render_png=False)["views"][0]
    assert len([ln for ln in v["lines"]]) == 400 and v["lines"][-1]["x1"] == 399.0
    assert v["counts"]["dimensions"] == 300


@pytest.mark.parametrize("dim, text, summary", [
    (dimension("diametral", xc=0, yc=0, radius=10.0), "⌀20", "⌀20"),
    (dimension("radial", xc=0, yc=0, radius=2.5), "R2.5", "R2.5"),
    (dimension("linear", x1=0, y1=0, x2=1, y2=0), "", None),
    (dimension("diametral", value=20.0, sign=1, xc=0, yc=0, radius=10.0), "⌀20", "⌀20"),
    (dimension("angle", text="45"), "45", "45°"),
])
def test_dimension_summaries(tmp_path, dim, text, summary):
    path = write_drawing(tmp_path / "d.cdw", {"document_type": 1, "stamp": {}, "views": [view(1, "В", dimensions=[dim])]})
    r = read(path, True, render_png=False)
    assert r["views"][0]["dimensions"][0]["display_text"] == text
    assert r["all_dimensions"] == ([summary] if summary else [])


@pytest.mark.parametrize("dpi", [50, 200, 1000])
def test_picture_of_the_read_file(tmp_path, dpi):
    path = write_drawing(tmp_path / f"pic{dpi}.cdw", sample_drawing())
    target = os.path.join(sl_dir(), f"pic{dpi}_2d_render.png")
    r = read(path, True, dpi=dpi)
    assert r["rendered_images"] == [target]
    with open(target, "rb") as f:
        assert f.read(8) == b"\x89PNG\r\n\x1a\n"
    assert not [n for n in os.listdir(sl_dir()) if n.startswith(f".pic{dpi}_2d_render.tmp")]


@pytest.mark.parametrize("request_", [{"action": "refuse", "member": "SaveAsToRasterFormat"},
                                      {"action": "fail", "member": "SaveAsToRasterFormat"},
                                      {"action": "fail", "member": "RasterFormatParam"}])
def test_failed_picture_keeps_the_older_one(tmp_path, request_):
    """A host that writes no picture gives none, and an older picture of the same name is not taken for it."""
    path = write_drawing(tmp_path / "older.cdw", sample_drawing())
    target = os.path.join(sl_dir(), "older_2d_render.png")
    os.makedirs(sl_dir(), exist_ok=True)
    with open(target, "wb") as f:
        f.write(b"older")
    control(**request_)
    r = read(path, True)
    assert r["rendered_images"] == [] and r["views_count"] == 1
    with open(target, "rb") as f:
        assert f.read() == b"older"
    assert open_count() == 0


def test_active_drawing_is_read_and_pictured(tmp_path):
    path = write_drawing(tmp_path / "act.cdw", sample_drawing())

    def fn(s):
        s.ensure_connected()
        s.api7.Documents.Open(path, False, True)
        return sl._analyze_kompas_2d_in_session(s), s.api7.Documents.Count
    r, count = job(fn)
    assert r["file_path"] == path and count == 1
    assert r["rendered_images"] == [os.path.join(sl_dir(), "act_2d_render.png")]


@pytest.mark.parametrize("member", ["Views", "LineSegments", "Circle"])
def test_host_error_mid_read_closes_what_it_opened(tmp_path, member):
    path = write_drawing(tmp_path / "err.cdw", sample_drawing())
    control(action="fail", member=member)
    with pytest.raises(Exception):
        read(path, True)
    assert open_count() == 0


def test_open_document_is_read_and_kept(tmp_path):
    path = write_drawing(tmp_path / "kept.cdw", sample_drawing())
    alias = str(tmp_path / "." / "kept.cdw")

    def fn(s):
        s.ensure_connected()
        s.api7.Documents.Open(path, False, True)
        r = sl._analyze_kompas_2d_in_session(s, alias, True, render_png=False)
        return r, s.api7.Documents.Count
    r, count = job(fn)
    assert count == 1 and r["views_count"] == 1


@pytest.mark.parametrize("close, left", [(True, 0), (False, 1)])
def test_close_after_read(tmp_path, close, left):
    path = write_drawing(tmp_path / "x.cdw", sample_drawing())
    read(path, close, render_png=False)
    assert open_count() == left


def test_dxf_read_out(tmp_path):
    E = dxf_entity
    p = tmp_path / "План.DXF"
    p.write_text(dxf_text([
        E("LINE", g8="0", g10=0.0, g20=0.0, g11=30.0, g21=40.0),
        E("LINE", g8="0", g6="CENTER", g10=-5.0, g20=10.0, g11=105.0, g21=10.0),
        E("LINE", g8="0", g6="HIDDEN2", g10=0.0, g20=20.0, g11=5.0, g21=20.0),
        E("CIRCLE", g8="0", g10=10.0, g20=10.0, g40=5.0),
        E("ARC", g8="0", g10=50.0, g20=50.0, g40=10.0, g50=0.0, g51=90.0),
        E("TEXT", g8="0", g10=5.0, g20=45.0, g40=3.5, g1="Сталь 45"),
        E("DIMENSION", g8="0", g70=32, g10=0.0, g20=-10.0, g13=0.0, g23=0.0, g14=100.0, g24=0.0, g42=100.0),
        E("DIMENSION", g8="0", g70=35, g1="<>H7", g10=0.0, g20=10.0, g15=20.0, g25=10.0, g42=20.0),
        E("DIMENSION", g8="0", g70=36, g10=50.0, g20=50.0, g15=55.0, g25=50.0, g42=5.0),
    ]), encoding="utf-8")
    r = read(str(p), True)
    assert r["file_path"] == str(p) and r["stamp"] == {} and r["views_count"] == 1
    (v,) = r["views"]
    assert v["lines"] == [
        {"x1": 0.0, "y1": 0.0, "x2": 30.0, "y2": 40.0, "length": 50.0, "role": "main_contour"},
        {"x1": -5.0, "y1": 10.0, "x2": 105.0, "y2": 10.0, "length": 110.0, "role": "centerline_axis"},
        {"x1": 0.0, "y1": 20.0, "x2": 5.0, "y2": 20.0, "length": 5.0, "role": "hidden_dashed"}]
    assert v["circles"] == [{"xc": 10.0, "yc": 10.0, "radius": 5.0, "diameter": 10.0, "role": "main_contour"}]
    assert v["arcs"] == [{"xc": 50.0, "yc": 50.0, "radius": 10.0, "angle1": 0.0, "angle2": 90.0,
                          "x1": 60.0, "y1": 50.0, "x2": 50.0, "y2": 60.0, "role": "main_contour"}]
    assert v["texts"] == [{"text": "Сталь 45", "x": 5.0, "y": 45.0}]
    assert v["contour_bounding_box"] == {"min": [0.0, 0.0], "max": [30.0, 40.0], "span_mm": [30.0, 40.0]}
    assert [(d["kind"], d["display_text"]) for d in v["dimensions"]] == [
        ("linear", "100"), ("diameter", "⌀20H7"), ("radius", "R5")]
    assert r["all_dimensions"] == ["100", "⌀20H7", "R5"]
    assert r["extracted_tokens"]["materials_gost"] == ["Сталь 45"]
    assert r["rendered_images"] == [os.path.join(sl_dir(), "План_2d_render.png")]
    assert open_count() == 0


@pytest.mark.parametrize("document_type", [3, 5, 0])
def test_bad_file_type_leaves_nothing_open(tmp_path, document_type):
    path = write_drawing(tmp_path / "p.cdw", sample_drawing(document_type=document_type))
    try:
        read(path, True)
    except (ValueError, RuntimeError):
        pass
    assert open_count() == 0


@pytest.mark.parametrize("dim, record", [
    (dimension("diametral", value=20.0, sign=1, xc=0, yc=0, radius=10),
     {"nominal_value": 20.0, "display_text": "⌀20", "sign": "⌀"}),
    (dimension("diametral", text="20H7", value=20.0, sign=1, xc=0, yc=0, radius=10),
     {"nominal_value": 20.0, "display_text": "⌀20H7", "sign": "⌀"}),
    (dimension("radial", value=5.0, sign=3, suffix="max", xc=0, yc=0, radius=5),
     {"nominal_value": 5.0, "display_text": "R5 max", "sign": "R", "suffix": "max"}),
    (dimension("linear", value=12.3456789, x1=0, y1=0, x2=1, y2=0),
     {"nominal_value": 12.3457, "display_text": "12.3457"}),
    (dimension("linear", value=0.0, x1=0, y1=0, x2=1, y2=0), {"nominal_value": 0.0, "display_text": ""}),
    (dimension("linear", value=3.0, sign=7, x1=0, y1=0, x2=1, y2=0), {"nominal_value": 3.0, "display_text": "3"}),
    (dimension("linear", value=3.0, sign=2, prefix="  ", x1=0, y1=0, x2=1, y2=0),
     {"nominal_value": 3.0, "display_text": "□3", "sign": "□", "prefix": "  "}),
    (dimension("linear", value=10.0, deviations=(-0.05, 0.1), x1=0, y1=0, x2=1, y2=0),
     {"nominal_value": 10.0, "display_text": "10", "deviations": [-0.05, 0.1]}),
    (dimension("angle", value=1234567.0, sign=4), {"nominal_value": 1234567.0, "display_text": "M1.23457e+06",
                                                  "sign": "M"}),
])
def test_read_dim_text(tmp_path, dim, record):
    path = write_drawing(tmp_path / "t.cdw", {"document_type": 1, "stamp": {}, "views": [view(1, "В", dimensions=[dim])]})
    coll, accessor = {"linear": ("LineDimensions", "LineDimension"), "diametral": ("DiametralDimensions", "DiametralDimension"),
                      "radial": ("RadialDimensions", "RadialDimension"), "angle": ("AngleDimensions", "AngleDimension")}[dim["kind"]]

    def fn(s):
        s.ensure_connected()
        doc = s.api7.Documents.Open(path, False, True)
        v = s.cast_to(doc, s.mod7.IKompasDocument2D).ViewsAndLayersManager.Views.Item(0)
        d = getattr(getattr(s.cast_to(v, s.mod7.ISymbols2DContainer), coll), accessor)(0)
        out = sl._read_dim_text(s, d), sl._read_dim_text(s, None)
        doc.Close(0)
        return out
    got, not_a_dimension = job(fn)
    assert got == record and list(got) == list(record)
    assert not_a_dimension == {"nominal_value": None, "display_text": ""}


@pytest.mark.parametrize("cell, key, value", [
    ("3", "material", "  ^(#12~Ст3)F=2;~  "),
    ("1", "part_title", "   "),
    ("2", "designation", "^(#1~А)b~-^(#2~Б)c_1~"),
])
def test_stamp_cells(tmp_path, cell, key, value):
    content = {"document_type": 1, "stamp": {cell: value}, "views": [view(1, "В")]}
    stamp = read(write_drawing(tmp_path / "s.cdw", content), True, render_png=False)["stamp"]
    expected = {"material": "Ст3", "part_title": None, "designation": "А-Б"}[key]
    assert stamp == ({key: expected} if expected else {})


def test_open_document_found_through_a_link(tmp_path):
    real = write_drawing(tmp_path / "real.cdw", sample_drawing())
    link = tmp_path / "link.cdw"
    link.symlink_to(real)
    upper = tmp_path / "REAL.cdw"

    def fn(s):
        s.ensure_connected()
        s.api7.Documents.Open(real, False, True)
        sl._analyze_kompas_2d_in_session(s, str(link), True, render_png=False)
        kept = s.api7.Documents.Count
        # Another letter case is another file here: it is refused as missing, not matched.
        try:
            sl._analyze_kompas_2d_in_session(s, str(upper), True, render_png=False)
        except FileNotFoundError as e:
            return kept, str(e)
    kept, missing = job(fn)
    assert kept == 1 and missing == f"Файл чертежа не найден: {upper}"


@pytest.mark.parametrize("doc_type", [1, 2])
def test_unsaved_active_document(doc_type):
    """A new document with no path is read under its name, and its picture is named after it."""
    def fn(s):
        s.ensure_connected()
        d = s.api7.Documents.Add(doc_type, False)
        return d.Name, sl._analyze_kompas_2d_in_session(s)
    name, r = job(fn)
    assert r["file_path"] == name
    base = os.path.splitext(name)[0] if name else "drawing"
    assert r["rendered_images"] == [os.path.join(sl_dir(), f"{base}_2d_render.png")]
    assert r["views_count"] == 1 and r["views"][0]["view_number"] == 0


def test_the_sheet_picture_as_a_person_sees_it(tmp_path):
    """The picture of the read drawing shows its frame where the sheet has it, a known circle at its place
    and size, the stamp values in their cells, and OCR reads those values back."""
    content = {"document_type": 1,
               "stamp": {"1": "Корпус", "2": "ОРВ.100.200", "3": "Сталь 45 ГОСТ 1050-2013"},
               "views": [view(0, "Системный вид"),
                         view(1, "Главный вид", scale=2.0, x=105.0, y=180.0, circles=[[1, 0.0, 0.0, 15.0]])]}
    path = write_drawing(tmp_path / "look.cdw", content)
    r = read(path, True)
    width, height, rgb = probe.pixels(r["rendered_images"][0])
    k = 200 / 25.4
    assert (width, height) == (round(210 * k), round(297 * k))

    def ink(x_mm, y_mm, reach=1):
        """Dark within `reach` pixels of the sheet point (mm from the lower left corner)."""
        cx, cy = round(x_mm * k), round(height - y_mm * k)
        return any(rgb[((cy + dy) * width + cx + dx) * 3] < 128
                   for dy in range(-reach, reach + 1) for dx in range(-reach, reach + 1))
    # The frame: 20 mm from the left edge, 5 mm from the others, and nothing outside it.
    assert all(ink(20, y) and ink(205, y) for y in range(10, 290, 7))
    assert all(ink(x, 5) and ink(x, 292) for x in range(25, 200, 7))
    assert not any(ink(x, y) for x in (3, 10, 16) for y in range(10, 290, 7))
    # The circle of radius 15 at scale 2: 30 mm about (105, 180), hollow, nothing just off its line.
    for a in range(0, 360, 10):
        c, s = math.cos(math.radians(a)), math.sin(math.radians(a))
        assert ink(105 + 30 * c, 180 + 30 * s)
        assert not ink(105 + 27 * c, 180 + 27 * s) and not ink(105 + 33 * c, 180 + 33 * s)
    assert not ink(105, 180, 20)
    # The values stand inside the name, designation and material cells; the cells of the stamp's left
    # columns stay empty.
    assert any(ink(x, 32.5, 0) for x in range(100, 140))
    assert any(ink(x, 52.5, 0) for x in range(110, 180))
    assert any(ink(x, 12.5, 0) for x in range(95, 145))
    assert not any(ink(x, y, 0) for x in range(25, 84, 3) for y in range(8, 58, 3))
    text = sl._try_windows_ocr(r["rendered_images"][0])
    for value in ("Корпус", "ОРВ.100.200", "Сталь 45 ГОСТ 1050-2013"):
        assert value in text
