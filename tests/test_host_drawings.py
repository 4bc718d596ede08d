"""Drawings (.cdw) and fragments (.frw) in the simulated host: its own file format, the API7 surface
a drawing reader walks (layout sheet stamp, views, geometry, symbols, dimension texts), damaged files
refused with the host's last error, closing and saving."""
import math
import os

import pytest

from drawing_fixtures import dimension, drawing_text, sample_drawing, view, write_drawing
from hostjobs import control, job
from orvela import _automation as com

import _sheet_probe as probe  # noqa: E402

KINDS = {"linear": ("LineDimensions", "LineDimension", ("X1", "Y1", "X2", "Y2")),
         "diametral": ("DiametralDimensions", "DiametralDimension", ("Xc", "Yc", "Radius")),
         "radial": ("RadialDimensions", "RadialDimension", ("Xc", "Yc", "Radius")),
         "angle": ("AngleDimensions", "AngleDimension", ())}
WHERE = {"X1": "x1", "Y1": "y1", "X2": "x2", "Y2": "y2", "Xc": "xc", "Yc": "yc", "Radius": "radius"}


@pytest.fixture(autouse=True)
def _clean(clean_host):
    yield


def open_doc(s, path, visible=False):
    s.ensure_connected()
    return s.api7.Documents.Open(str(path), visible, True)


def read_dimension_text(s, dim):
    t = s.cast_to(dim, s.mod7.IDimensionText)
    return {"prefix": t.Prefix.Str, "suffix": t.Suffix.Str, "nominal_text": t.NominalText.Str,
            "nominal_value": t.NominalValue, "sign": t.Sign, "deviation_on": t.DeviationOn,
            "high_deviation": t.HighDeviationValue, "low_deviation": t.LowDeviationValue}


def read_view(s, v):
    """One view read back into the fixture's own shape (dimensions grouped by kind, in kind order)."""
    out = {"number": v.Number, "name": v.Name, "scale": v.Scale, "x": v.X, "y": v.Y}
    dc = s.cast_to(v, s.mod7.IDrawingContainer)
    sc = s.cast_to(v, s.mod7.ISymbols2DContainer)

    def items(coll, accessor):
        return [getattr(coll, accessor)(i) for i in range(coll.Count)]

    out["segments"] = [[g.Style, g.X1, g.Y1, g.X2, g.Y2] for g in items(dc.LineSegments, "LineSegment")]
    out["circles"] = [[g.Style, g.Xc, g.Yc, g.Radius] for g in items(dc.Circles, "Circle")]
    arcs = items(dc.Arcs, "Arc")
    out["arcs"] = [[g.Style, g.Xc, g.Yc, g.Radius, g.Angle1, g.Angle2] for g in arcs]
    out["arc_ends"] = [[g.X1, g.Y1, g.X2, g.Y2] for g in arcs]
    out["lengths"] = [g.Length for g in items(dc.LineSegments, "LineSegment")]
    out["rectangles"] = [[g.Style, g.X, g.Y, g.Width, g.Height] for g in items(dc.Rectangles, "Rectangle")]
    out["texts"] = [{"x": t.X, "y": t.Y, "text": s.cast_to(t, s.mod7.IText).Str}
                    for t in items(dc.DrawingTexts, "DrawingText")]
    out["axis_lines"] = [[a.X1, a.Y1, a.X2, a.Y2] for a in items(sc.AxisLines, "Item")]
    dims = []
    for kind, (coll, accessor, props) in KINDS.items():
        for d in items(getattr(sc, coll), accessor):
            dims.append({"kind": kind, **{WHERE[p]: getattr(d, p) for p in props}, **read_dimension_text(s, d)})
    out["dimensions"] = dims
    return out


def read_document(s, doc):
    sheets = doc.LayoutSheets
    stamp = sheets.Item(0).Stamp
    cells = {str(n): stamp.Text(n).Str for n in (1, 2, 3, 4, 5, 6, 9)}
    views = s.cast_to(doc, s.mod7.IKompasDocument2D).ViewsAndLayersManager.Views
    return {"type": doc.DocumentType, "path": doc.PathName, "name": doc.Name, "sheets": sheets.Count,
            "stamp": cells, "views": [read_view(s, views.Item(i)) for i in range(views.Count)],
            "past_end": views.Item(views.Count) is None}


def expected_views(content):
    """The fixture's views with dimensions in the order the host's kind collections give them."""
    out = []
    for v in content["views"]:
        v = dict(v)
        v["dimensions"] = [d for k in KINDS for d in v["dimensions"] if d["kind"] == k]
        out.append(v)
    return out


def strip_derived(v):
    return {k: x for k, x in v.items() if k not in ("arc_ends", "lengths")}


@pytest.mark.parametrize("ext, doc_type", [(".cdw", 1), (".frw", 2)])
def test_every_object_comes_back_exactly(tmp_path, ext, doc_type):
    content = sample_drawing(doc_type)
    path = write_drawing(tmp_path / f"вал{ext}", content)

    def fn(s):
        doc = open_doc(s, path)
        return read_document(s, doc), s.api7.ActiveDocument.PathName
    got, active = job(fn)
    assert (got["type"], got["path"], got["name"], got["sheets"], active) == (
        doc_type, path, f"вал{ext}", 1, path)
    assert got["stamp"] == {**content["stamp"], "4": ""}          # markup kept as written; a blank cell is ""
    assert [strip_derived(v) for v in got["views"]] == expected_views(content)
    assert got["past_end"]
    front = got["views"][1]
    for (x1, y1, x2, y2), (_, xc, yc, r, a1, a2) in zip(front["arc_ends"], content["views"][1]["arcs"]):
        assert (x1, y1, x2, y2) == pytest.approx((xc + r * math.cos(math.radians(a1)), yc + r * math.sin(math.radians(a1)),
                                                  xc + r * math.cos(math.radians(a2)), yc + r * math.sin(math.radians(a2))))
    assert front["lengths"] == pytest.approx([math.hypot(x2 - x1, y2 - y1)
                                              for _, x1, y1, x2, y2 in content["views"][1]["segments"]])


def test_saved_drawing_reopens_unchanged(tmp_path):
    content = sample_drawing()
    src = write_drawing(tmp_path / "a.cdw", content)
    copy = str(tmp_path / "b.cdw")

    def fn(s):
        doc = open_doc(s, src)
        before = read_document(s, doc)
        assert doc.SaveAs(copy)
        doc.Close(0)
        again = open_doc(s, copy)
        after = read_document(s, again)
        again.Close(0)
        return before, after
    before, after = job(fn)
    assert before["views"] == after["views"] and before["stamp"] == after["stamp"]
    assert (after["type"], after["path"]) == (1, copy)


DAMAGED = [
    pytest.param(lambda c: drawing_text(c)[:-40], id="truncated"),
    pytest.param(lambda c: drawing_text(c, version=2), id="newer-version"),
    pytest.param(lambda c: drawing_text(c).replace(" 1\n", " x\n", 1), id="bad-version"),
    pytest.param(lambda c: "orvela-kompas-2d 1\n", id="no-content"),
    pytest.param(lambda c: drawing_text({**c, "document_type": 4}), id="not-2d"),
    pytest.param(lambda c: drawing_text({**c, "document_type": "1"}), id="type-as-text"),
    pytest.param(lambda c: drawing_text({**c, "stamp": {"x": "a"}}), id="stamp-cell"),
    pytest.param(lambda c: drawing_text({**c, "stamp": {"1": 5}}), id="stamp-value"),
    pytest.param(lambda c: drawing_text({**c, "views": [view(1, "В", segments=[[1, 0, 0, 1]])]}), id="short-row"),
    pytest.param(lambda c: drawing_text({**c, "views": [view(1, "В", segments=[[1.5, 0, 0, 1, 1]])]}),
                 id="fractional-style"),
    pytest.param(lambda c: drawing_text({**c, "views": [view(1, "В", segments=[[1e300, 0, 0, 1, 1]])]}),
                 id="style-beyond-int"),
    pytest.param(lambda c: drawing_text({**c, "views": [view(1, "В", dimensions=[dimension("linear", sign=-3e9)])]}),
                 id="sign-beyond-int"),
    pytest.param(lambda c: drawing_text({**c, "views": [view(1, "В", circles=[[1, "0", 0, 1]])]}), id="text-number"),
    pytest.param(lambda c: drawing_text({**c, "views": [view(1, 5)]}), id="name-number"),
    pytest.param(lambda c: drawing_text({**c, "views": [view(1, "В", dimensions=[dimension("chord")])]}),
                 id="dimension-kind"),
    pytest.param(lambda c: drawing_text({**c, "views": {}}), id="views-object"),
]


@pytest.mark.parametrize("make", DAMAGED)
def test_damaged_file_is_refused_with_the_hosts_error(tmp_path, make):
    path = tmp_path / "broken.cdw"
    path.write_text(make(sample_drawing()), encoding="utf-8")

    def fn(s):
        doc = open_doc(s, path)
        return doc, s.check_last_error(), s.api7.Documents.Count
    doc, error, count = job(fn)
    assert doc is None and count == 0
    assert error.startswith("[КОМПАС-3D ошибка 1002] Файл не является документом КОМПАС-3D или повреждён. " + str(path))


def test_missing_file_is_refused(tmp_path):
    path = str(tmp_path / "нет.cdw")
    doc, error = job(lambda s: (open_doc(s, path), s.check_last_error()))
    assert doc is None and error == "[КОМПАС-3D ошибка 1001] Файл не найден. " + path


def test_close_drops_the_document_and_disconnects_its_objects(tmp_path):
    path = write_drawing(tmp_path / "c.cdw", sample_drawing())

    def fn(s):
        doc = open_doc(s, path)
        again = s.api7.Documents.Open(path, False, True)      # already open: the same document
        same = again.PathName == doc.PathName and s.api7.Documents.Count == 1
        views = s.cast_to(doc, s.mod7.IKompasDocument2D).ViewsAndLayersManager.Views
        segs = s.cast_to(views.Item(1), s.mod7.IDrawingContainer).LineSegments
        stamp = doc.LayoutSheets.Item(0).Stamp
        closed = doc.Close(0)
        errors = []
        for call in (lambda: views.Count, lambda: segs.LineSegment(0), lambda: stamp.Text(1)):
            try:
                call()
                errors.append(None)
            except com.com_error as e:
                errors.append(e.hresult)
        return same, closed, s.api7.Documents.Count, s.api7.ActiveDocument, errors
    same, closed, count, active, errors = job(fn)
    assert (same, closed, count, active) == (True, True, 0, None)
    assert errors == [-2147417848] * 3      # RPC_E_DISCONNECTED


def test_new_drawing_has_one_empty_system_view_and_blank_stamp(tmp_path):
    def fn(s):
        s.ensure_connected()
        doc = s.api7.Documents.Add(1, False)
        got = read_document(s, doc)
        part = s.api7.Documents.Add(4, False)
        return got, part.LayoutSheets
    got, sheets_of_part = job(fn)
    assert sheets_of_part is None
    assert set(got["stamp"].values()) == {""}
    assert [(v["number"], v["name"], v["segments"], v["dimensions"]) for v in got["views"]] == [
        (0, "Системный вид", [], [])]


@pytest.mark.parametrize("member, iface, read", [
    ("Length", "ILineSegment", lambda s, v: s.cast_to(v, s.mod7.IDrawingContainer).LineSegments.LineSegment(0)),
    ("Number", "IView", lambda s, v: v),
    ("DeviationOn", "IDimensionText",
     lambda s, v: s.cast_to(s.cast_to(v, s.mod7.ISymbols2DContainer).LineDimensions.LineDimension(0),
                            s.mod7.IDimensionText)),
])
def test_a_hidden_member_is_missing_while_the_rest_answer(tmp_path, member, iface, read):
    path = write_drawing(tmp_path / "h.cdw", sample_drawing())
    control(action="hide", member=member, iface=iface)

    def fn(s):
        doc = open_doc(s, path)
        v = s.cast_to(doc, s.mod7.IKompasDocument2D).ViewsAndLayersManager.Views.Item(1)
        obj = read(s, v)
        return hasattr(obj, member), v.Name
    assert job(fn) == (False, "Вид спереди")


from drawing_fixtures import dxf_entity as E, dxf_text  # noqa: E402


def dxf_sample():
    return dxf_text([
        E("LINE", g8="0", g10=0.0, g20=0.0, g11=100.0, g21=0.0),                        # plain: main
        E("LINE", g8="0", g6="CENTER", g10=-5.0, g20=10.0, g11=105.0, g21=10.0),         # own linetype
        E("LINE", g8="AXES", g10=1.0, g20=1.0, g11=2.0, g21=2.0),                        # layer's CENTER2
        E("LINE", g8="0", g6="HIDDEN2", g10=0.0, g20=20.0, g11=5.0, g21=20.0),
        E("LINE", g8="0", g6="DASHED", g10=0.0, g20=21.0, g11=5.0, g21=21.0),
        E("LINE", g8="0", g6="PHANTOM", g10=0.0, g20=22.0, g11=5.0, g21=22.0),
        E("LINE", g8="0", g6="DIVIDE", g10=0.0, g20=23.0, g11=5.0, g21=23.0),
        E("LINE", g8="0", g370=25, g10=0.0, g20=24.0, g11=5.0, g21=24.0),                # thin weight
        E("LINE", g8="0", g370=35, g10=0.0, g20=25.0, g11=5.0, g21=25.0),                # 0.35 mm: main
        E("LINE", g8="THIN", g10=0.0, g20=26.0, g11=5.0, g21=26.0),                      # layer weight 0.18
        E("CIRCLE", g8="0", g10=10.0, g20=10.0, g40=5.0),
        E("ARC", g8="0", g10=50.0, g20=50.0, g40=10.0, g50=0.0, g51=90.0),
        E("LWPOLYLINE", g8="0", g90=3, g70=1, g10=[0.0, 10.0, 10.0], g20=[0.0, 0.0, 5.0]),
        E("TEXT", g8="0", g10=5.0, g20=45.0, g40=3.5, g1="Сталь 45"),
        E("MTEXT", g8="0", g10=5.0, g20=50.0, g3="{\\fArial|b0;Ra 3.2", g1="\\Pmax}"),
        E("DIMENSION", g8="0", g70=32, g10=0.0, g20=-10.0, g13=0.0, g23=0.0, g14=100.0, g24=0.0, g42=100.0),
        E("DIMENSION", g8="0", g70=35, g1="<>H7", g10=0.0, g20=10.0, g15=20.0, g25=10.0, g42=20.0),
        E("DIMENSION", g8="0", g70=36, g10=50.0, g20=50.0, g15=55.0, g25=50.0, g42=5.0),
        E("DIMENSION", g8="0", g70=34, g1="45%%d", g42=0.785398),
        E("DIMENSION", g8="0", g70=38, g10=0.0, g20=0.0),                                # ordinate: left out
    ], layers=[("AXES", "CENTER2", -3), ("THIN", "CONTINUOUS", 18)])


@pytest.mark.parametrize("newline", ["\n", "\r\n"])
def test_dxf_opens_as_a_fragment_with_styles_from_linetype_and_weight(tmp_path, newline):
    path = tmp_path / "план.DXF"
    path.write_bytes(dxf_sample().replace("\n", newline).encode("utf-8"))

    def fn(s):
        doc = open_doc(s, path)
        got = read_document(s, doc)
        saved = doc.Save()
        return got, saved, s.check_last_error()
    got, saved, error = job(fn)
    assert (got["type"], got["path"], got["name"]) == (2, str(path), "план.DXF")
    assert not saved and "[КОМПАС-3D ошибка" in error           # the DXF is never overwritten
    assert path.read_bytes() == dxf_sample().replace("\n", newline).encode("utf-8")
    (v,) = got["views"]
    assert [row[0] for row in v["segments"]] == [1, 3, 3, 4, 4, 6, 6, 2, 1, 2, 1, 1, 1]
    assert v["segments"][-3:] == [[1, 0.0, 0.0, 10.0, 0.0], [1, 10.0, 0.0, 10.0, 5.0], [1, 10.0, 5.0, 0.0, 0.0]]
    assert v["circles"] == [[1, 10.0, 10.0, 5.0]] and v["arcs"] == [[1, 50.0, 50.0, 10.0, 0.0, 90.0]]
    assert v["texts"] == [{"x": 5.0, "y": 45.0, "text": "Сталь 45"}, {"x": 5.0, "y": 50.0, "text": "Ra 3.2\nmax"}]
    dims = [(d["kind"], d["nominal_text"], d["nominal_value"], d["sign"], d["suffix"]) for d in v["dimensions"]]
    assert dims == [("linear", "", 100.0, 0, ""), ("diametral", "20H7", 20.0, 1, ""), ("radial", "", 5.0, 3, ""),
                    ("angle", "45°", 0.785398, 0, "")]
    assert [d.get("radius") for d in v["dimensions"]] == [None, 10.0, 5.0, None]


@pytest.mark.parametrize("name, text, code, reason", [
    ("a.dxf", "0\nSECTION\n2\nENTITIES\n", 1002, "обрывается до EOF"),
    ("b.dxf", "это не DXF\n", 1002, "не файл DXF"),
    ("c.dxf", dxf_text([E("LINE", g10="x", g20=0, g11=1, g21=1)]), 1002, "неверное число"),
    ("d.dwg", "AC1032\x00\x01", 1002, "DWG не поддерживается"),
    ("e.DWG", None, 1001, "Файл не найден"),
])
def test_unreadable_dxf_and_any_dwg_are_refused(tmp_path, name, text, code, reason):
    path = tmp_path / name
    if text is not None:
        path.write_text(text, encoding="utf-8")
    doc, error = job(lambda s: (open_doc(s, path), s.check_last_error()))
    assert doc is None
    assert error.startswith(f"[КОМПАС-3D ошибка {code}]") and reason in error


def png_pixels(path):
    """(width, height, rows of RGB bytes) of a PNG, decoded by libpng."""
    width, height, rgb = probe.pixels(str(path))
    return width, height, [rgb[y * width * 3:(y + 1) * width * 3] for y in range(height)]


@pytest.mark.parametrize("doc_type, framed", [(1, True), (2, False)])
def test_sheet_picture_shows_the_lines_where_they_lie(tmp_path, doc_type, framed):
    content = {"document_type": doc_type, "views": [view(1, "В", scale=2.0, x=50.0, y=100.0,
                                                         segments=[[1, 0.0, 25.0, 50.0, 25.0],   # sheet y 150
                                                                   [4, 0.0, 0.0, 50.0, 0.0]])]}  # sheet y 100
    path = write_drawing(tmp_path / ("p.cdw" if doc_type == 1 else "p.frw"), content)
    png = str(tmp_path / "p.png")

    def fn(s):
        open_doc(s, path)
        doc5 = s.api5.ActiveDocument2D()
        params = doc5.RasterFormatParam()
        params.Init()
        params.format, params.colorBPP, params.extResolution, params.extScale, params.onlyThinLine = 3, 24, 100, 1.0, False
        return doc5.SaveAsToRasterFormat(png, params)
    assert job(fn)
    width, height, rows = png_pixels(png)
    k = 100 / 25.4
    assert (width, height) == (round(210 * k), round(297 * k))

    def dark(x_mm, y_mm):
        return rows[int(height - y_mm * k)][int(x_mm * k) * 3] < 128
    assert all(dark(x, 150) for x in range(52, 149, 4))                 # main contour: solid
    dashed = [dark(x / 4, 100) for x in range(52 * 4, 148 * 4)]
    assert any(dashed) and not all(dashed)                              # hidden: dashed
    assert not any(dark(x, 125) for x in range(30, 200, 5))             # nothing between
    assert dark(100, 292) == framed and dark(20, 150) == framed         # a drawing's frame only


def sheet_picture(tmp_path, content, dpi, name):
    """The host's raster export of `content` at `dpi`: (width, height, RGB bytes, points per mm)."""
    ext = ".cdw" if content["document_type"] == 1 else ".frw"
    path = write_drawing(tmp_path / f"{name}{ext}", content)
    png = str(tmp_path / f"{name}_{dpi}.png")

    def fn(s):
        open_doc(s, path)
        doc5 = s.api5.ActiveDocument2D()
        params = doc5.RasterFormatParam()
        params.Init()
        params.format, params.colorBPP, params.extResolution, params.extScale, params.onlyThinLine = 3, 24, dpi, 1.0, False
        return doc5.SaveAsToRasterFormat(png, params)
    assert job(fn)
    return (*probe.pixels(png), dpi / 25.4)


def ink_box_mm(picture, x0, y0, x1, y1):
    """The box (mm from the sheet's lower left corner) of the dark pixels inside the sheet box given."""
    width, height, rgb, k = picture
    xs, ys = [], []
    for py in range(round(height - y1 * k), round(height - y0 * k)):
        for px in range(round(x0 * k), round(x1 * k)):
            if rgb[(py * width + px) * 3] < 128:
                xs.append(px), ys.append(py)
    assert xs, "no ink in the box"
    return (min(xs) / k, (height - max(ys) - 1) / k, (max(xs) + 1) / k, (height - min(ys)) / k)


@pytest.mark.parametrize("doc_type", [1, 2])
@pytest.mark.parametrize("dpi", [100, 300])
def test_sheet_picture_texts_keep_their_place_and_size_at_any_resolution(tmp_path, doc_type, dpi):
    content = {"document_type": doc_type, "stamp": {"1": "ВТУЛКА"},
               "views": [view(1, "В", scale=2.0, x=40.0, y=150.0,
                              texts=[{"x": 0.0, "y": 30.0, "text": "ГОСТ 1050"}],
                              dimensions=[dimension("linear", value=60.0, x1=0.0, y1=0.0, x2=30.0, y2=0.0),
                                          dimension("diametral", text="20H7", sign=1, xc=30.0, yc=-40.0,
                                                    radius=5.0)])]}
    pic = sheet_picture(tmp_path, content, dpi, f"texts{doc_type}")
    px = 1 / pic[3]
    # A view's text: its base point at the view's place, 3.5 mm capitals, whatever the view's scale.
    left, bottom, right, top = ink_box_mm(pic, 35, 205, 120, 220)
    assert 40 <= left <= 41 and abs(bottom - 210) <= 0.3 + px and abs(top - 213.5) <= 0.3 + px
    assert 20 < right - left < 30
    # The linear dimension's value centred over its line (sheet y 150 from x 40 to 100).
    left, bottom, right, top = ink_box_mm(pic, 40, 150.5, 100, 158)
    assert abs((left + right) / 2 - 70) <= 0.5 and abs(bottom - 151) <= 0.3 + px and abs(top - 154.5) <= 0.3 + px
    # The diametral one level beyond the outer end of its line (107.07, 77.07): ⌀20H7 1 mm off it.
    left, bottom, right, top = ink_box_mm(pic, 107.5, 77.5, 140, 85)
    assert 108 <= left < 109 and abs(bottom - 78.07) <= 0.3 + px and abs(top - 81.57) <= 0.3 + px
    assert right - left > 10
    # A drawing's stamp value in its name cell; a fragment has no stamp.
    width, height, rgb, k = pic
    if doc_type == 1:
        left, bottom, right, top = ink_box_mm(pic, 86, 21, 154, 44)
        assert abs((left + right) / 2 - 120) <= 0.5 and abs((bottom + top) / 2 - 32.5) <= 0.5
        assert abs(top - bottom - 7) <= 0.3 + px
    else:
        assert not any(rgb[(y * width + x) * 3] < 128
                       for y in range(round(height - 60 * k), height) for x in range(0, width, 3))


def test_sheet_picture_of_far_off_and_huge_objects_is_made_at_once(tmp_path):
    """Objects reaching far beyond the sheet, arcs of countless turns and texts of a million characters are
    drawn as far as the sheet shows them, without holding the host (an arc's angle of 1e300 degrees once
    looped for ever, a line 1e9 mm long was stepped along its whole length); coordinates of 1e300, whose
    place on the sheet a double cannot tell, are only drawn without harm."""
    long_text = "Ж" * 1_000_000
    content = {"document_type": 1, "stamp": {"1": long_text},
               "views": [view(1, "В", x=100.0, y=150.0,
                              segments=[[1, -1e9, 0.0, 1e9, 0.0], [1, 0.0, -1e9, 0.0, 1e9],
                                        [2, 1e300, -1e300, -1e300, 1e300]],
                              circles=[[1, 0.0, 0.0, 1e9], [1, 1e300, 0.0, 5.0]],
                              arcs=[[1, 0.0, 0.0, 20.0, 1e300, 0.0], [1, 0.0, 0.0, 30.0, -1e300, 1e300],
                                    [1, 0.0, 0.0, 40.0, 0.0, 90.0]],
                              texts=[{"x": 1e300, "y": 0.0, "text": "далеко"},
                                     {"x": -90.0, "y": 100.0, "text": long_text}]),
                         view(2, "Г", scale=1e300, x=0.0, y=0.0, segments=[[1, 0.0, 0.0, 1.0, 1.0]])]}
    width, height, rgb, k = sheet_picture(tmp_path, content, 100, "far")

    def ink(x_mm, y_mm):
        return rgb[(round(height - y_mm * k) * width + round(x_mm * k)) * 3] < 128
    # The two endless lines cross at the view's origin; the quarter arc of radius 40 is where it lies.
    assert all(ink(x, 150) for x in range(25, 200, 10)) and all(ink(100, y) for y in range(65, 285, 10))
    assert ink(100 + 40 * math.cos(math.radians(45)), 150 + 40 * math.sin(math.radians(45)))
    assert not ink(100 + 40 * math.cos(math.radians(225)), 150 + 40 * math.sin(math.radians(225)))
    # The long text runs from its start to the sheet's edge.
    assert any(ink(x / 4, 251) for x in range(50 * 4, 60 * 4))


@pytest.mark.parametrize("cell, shown", [
    pytest.param("  ^(#12~Ст3)F=2;~  ", "Ст3", id="markup"),
    pytest.param("^(#1~А)x~-^(#2~Б)y~", "А-Б", id="two"),
    pytest.param("^(#~Ст3)F~", "^(#~Ст3)F~", id="no-number"),
    pytest.param("^(#1~Ст3)~", "^(#1~Ст3)~", id="no-codes"),
    pytest.param("^(#1~" + "ж" * 100_000 + ")F~", "ж" * 100_000, id="long-value"),
])
def test_sheet_picture_shows_a_stamp_cell_as_its_value(tmp_path, cell, shown):
    pictures = []
    for i, value in enumerate((cell, shown)):
        content = {"document_type": 1, "stamp": {"3": value}, "views": []}
        width, height, rgb, k = sheet_picture(tmp_path, content, 100, f"cell{i}")
        pictures.append(rgb)
    assert pictures[0] == pictures[1]
