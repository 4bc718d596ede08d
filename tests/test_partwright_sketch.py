"""The sketch tools' host-independent parts: the declarations of the sketch and solid-feature functions,
primitive records as the drawer reads and draws them (through a recording canvas of the test probe, never
the host), centre arcs, endpoint snapping with its contour diagnosis, and the direction words."""
import copy
import inspect
import math

import pytest

import orvela.hostlink as hl
import orvela.partwright as pw

import _sketch_probe as probe

K = 1 - 1 / math.sqrt(2)


def plan(shape, **kw):
    return probe.draw_plan(shape, **kw)


def kinds(calls):
    return [c[0] for c in calls]


def approx_calls(calls, expected):
    assert len(calls) == len(expected)
    for got, want in zip(calls, expected):
        assert got[0] == want[0]
        assert got[1:] == pytest.approx(want[1:], abs=1e-9)


# --- declarations ------------------------------------------------------------------------------------------

SIGNATURES = [
    ("_draw_shape_in_sketch",
     "(doc2d: Any, shape: dict[str, typing.Any], session: Optional[orvela.hostlink.KompasSession] = None) "
     "-> dict[str, typing.Any]",
     "Отрисовывает один 2D-примитив внутри открытого эскиза ksDocument2D.\nСтили линий КОМПАС-3D:\n"
     "- style = 1: Основная линия контура (для выдавливания/вращения)\n- style = 2: Тонкая/вспомогательная линия\n"
     "- style = 3: Осевая линия (ОБЯЗАТЕЛЬНА для оси операции вращения revolve!)"),
    ("_arc_center_to_3pts",
     "(xc: float, yc: float, r: float, a1_deg: float, a2_deg: float, ccw: bool = True) "
     "-> tuple[tuple[float, float], tuple[float, float], tuple[float, float], float]",
     "Преобразует дугу (центр, радиус, углы, направление) в 3 точные точки `(p1, pm, p2)` и угол охвата "
     "`sweep_deg`."),
    ("_snap_and_validate_sketch_shapes",
     "(shapes: list[dict[str, typing.Any]], snap_tol: float = 0.25) "
     "-> tuple[list[dict[str, typing.Any]], int, typing.Optional[str]]",
     "1) Автоматически сшивает микрозазоры (<= 0.25 мм) между концами `line` и `arc_center`/`arc_3points`,\n"
     "   возникающие при округлении `sqrt/cos/sin` (убирает классическую ошибку 19 КОМПАС-3D!).\n"
     "2) Проверяет замкнутость составного контура и при крупном разрыве (> 0.25 мм) возвращает\n"
     "   точную диагностику с координатами разомкнутых вершин и величиной зазора!"),
    ("create_sketch",
     "(session: orvela.hostlink.KompasSession, shapes: list[dict[str, typing.Any]], plane: str = 'XOY', "
     "name: Optional[str] = None, face_id: Optional[int] = None, face_selector: Optional[str] = None) "
     "-> dict[str, typing.Any]",
     "Создаёт 2D-эскиз на выбранной плоскости или плоской грани и отрисовывает в нём список примитивов.\n"
     "Автоматически сшивает микрозазоры (<= 0.25 мм) на стыках дуг и отрезков и предупреждает о крупных "
     "разрывах контура."),
    ("_parse_direction", "(c3d: Any, direction: str) -> int", None),
    ("extrude_sketch",
     "(session: orvela.hostlink.KompasSession, depth: float, sketch_name: Optional[str] = None, "
     "direction: str = 'normal', depth2: float = 0.0, draft_angle_deg: float = 0.0, draft_outward: bool = False, "
     "thin_wall_thickness: Optional[float] = None, operation_name: Optional[str] = None) -> dict[str, typing.Any]",
     "Выдавливает эскиз с добавлением материала (автоматически выбирает baseExtrusion для первого тела\n"
     "или bossExtrusion для приклеивания к существующему телу)."),
    ("cut_extrude_sketch",
     "(session: orvela.hostlink.KompasSession, depth: Optional[float] = None, through_all: bool = False, "
     "sketch_name: Optional[str] = None, direction: str = 'reverse', draft_angle_deg: float = 0.0, "
     "draft_outward: bool = False, operation_name: Optional[str] = None, allow_auto_flip: bool = True) "
     "-> dict[str, typing.Any]",
     "Вырезает материал выдавливанием эскиза (на глубину depth или насквозь through_all=True)."),
    ("revolve_sketch",
     "(session: orvela.hostlink.KompasSession, angle_deg: float = 360.0, cut: bool = False, "
     "sketch_name: Optional[str] = None, direction: str = 'normal', toroid_shape: bool = False, "
     "operation_name: Optional[str] = None) -> dict[str, typing.Any]",
     "Строит тело вращения (или вырез вращением при cut=True) вокруг осевой линии (style=3) в эскизе."),
]


def test_functions_in_module_order_with_signatures_and_texts():
    names = [n for n in vars(pw) if n in {s[0] for s in SIGNATURES}]
    assert names == [s[0] for s in SIGNATURES]
    for name, signature, doc in SIGNATURES:
        f = getattr(pw, name)
        assert str(inspect.signature(f)) == signature, name
        assert f.__doc__ == doc, name


def test_keywords_reach_the_tools_as_declared():
    with pytest.raises(TypeError, match=r"create_sketch\(\) missing 1 required positional argument: 'shapes'"):
        pw.create_sketch(None)
    with pytest.raises(TypeError, match="unexpected keyword argument 'sketch'"):
        pw.extrude_sketch(None, 10, sketch="Sketch_1")


# --- centre arcs --------------------------------------------------------------------------------------------

@pytest.mark.parametrize("args, start, mid, end, sweep", [
    ((0, 0, 10, 0, 90, True), (10, 0), (7.0710678, 7.0710678), (0, 10), 90.0),
    ((0, 0, 10, 0, 90, False), (10, 0), (-7.0710678, -7.0710678), (0, 10), 270.0),
    ((0, 0, 10, 30, 30, True), (8.660254, 5), (-8.660254, -5), (8.660254, 5), 360.0),
    ((0, 0, 10, 30, 30, False), (8.660254, 5), (-8.660254, -5), (8.660254, 5), 360.0),
    ((0, 0, 10, 0, 360, True), (10, 0), (-10, 0), (10, 0), 360.0),
    ((0, 0, 10, 0, 720, True), (10, 0), (-10, 0), (10, 0), 360.0),
    ((0, 0, 10, -90, 90, True), (0, -10), (10, 0), (0, 10), 180.0),
    ((1, 2, -10, 0, 90, True), (-9, 2), (1 - 7.0710678, 2 - 7.0710678), (1, -8), 90.0),
    ((5, 5, 0, 0, 90, True), (5, 5), (5, 5), (5, 5), 90.0),
])
def test_arc_points_and_sweep(args, start, mid, end, sweep):
    p1, pm, p2, sw = pw._arc_center_to_3pts(*args)
    assert p1 == pytest.approx(start, abs=1e-6)
    assert pm == pytest.approx(mid, abs=1e-6)
    assert p2 == pytest.approx(end, abs=1e-6)
    assert sw == pytest.approx(sweep, abs=1e-9)
    assert all(isinstance(v, float) for v in (*p1, *pm, *p2, sw))


def test_arc_across_zero_reaches_the_middle_through_a_whole_turn():
    p1, pm, p2, sweep = pw._arc_center_to_3pts(0.0, 0.0, 10.0, 350.0, 10.0, True)
    assert sweep == 19.99999999999998
    assert pm == pytest.approx((10.0, 0.0), abs=1e-12)


@pytest.mark.parametrize("bad", [float("nan"), float("inf"), -float("inf")])
@pytest.mark.parametrize("position", range(5))
def test_arc_refuses_values_that_are_not_finite(bad, position):
    args = [0.0, 0.0, 10.0, 0.0, 90.0]
    args[position] = bad
    with pytest.raises(ValueError, match="^Параметры дуги должны быть конечными числами"):
        pw._arc_center_to_3pts(*args)


@pytest.mark.parametrize("a1, a2", [(1e300, 0.0), (0.0, -1e300), (1e17, 1e17 + 90), (-5e15, 7e15)])
def test_arc_of_huge_angles_ends_with_a_sweep_within_one_turn(a1, a2):
    for ccw in (True, False):
        *_, sweep = pw._arc_center_to_3pts(0.0, 0.0, 1.0, a1, a2, ccw)
        assert 0.0 < sweep <= 360.0 + 1e-6


# --- snapping and contour diagnosis --------------------------------------------------------------------------

def line(x1, y1, x2, y2, **kw):
    return {"type": "line", "x1": x1, "y1": y1, "x2": x2, "y2": y2, **kw}


def arc(xc, yc, r, a1, a2, **kw):
    return {"type": "arc", "xc": xc, "yc": yc, "radius": r, "start_angle_deg": a1, "end_angle_deg": a2, **kw}


GAP = "РАЗРЫВ КОНТУРА (выдавливание даст ошибку 19!): не соединены вершины: "
FIX = ". Соедините их точными координатами через `edit_sketch`!"
ARC_270 = ("дуга #0 имеет угол охвата 270.0° (>180° — большая дуга через (-7.07, 7.07))! Если нужна короткая дуга, "
           "переверните `ccw` или используйте `arc_3points(x1, y1, xm, ym, x2, y2)`")

SNAP_CASES = {
    "one open line": (
        [line(0, 0, 10, 0)], 0,
        GAP + "(0.000, 0.000) [line#0] ↔ (10.000, 0.000) [line#0] (зазор 10.000 мм)" + FIX),
    "closed figures and a closed chain": (
        [{"type": "rectangle", "width": 5, "height": 5}, {"type": "circle", "radius": 3},
         {"type": "polyline", "points": [[0, 0], [1, 0], [1, 1]]}], 0, None),
    "thin, axial and centre lines": (
        [line(0, 0, 10, 0, style=2), line(0, 5, 10, 5, style=3), {"type": "centerline", "x1": 0, "y1": 0,
                                                                   "x2": 0, "y2": 9}], 0, None),
    "welded triangle": ([line(0, 0, 10, 0), line(10, 0, 0, 10), line(0, 10, 0, 0.1)], 1, None),
    "exact triangle": ([line(0, 0, 10, 0), line(10, 0, 0, 10), line(0, 10, 0, 0)], 0, None),
    "open polyline": (
        [{"type": "polyline", "closed": False, "points": [[0, 0], [10, 0], [10, 10]]}], 0,
        GAP + "(0.000, 0.000) [poly#0] ↔ (10.000, 10.000) [poly#0] (зазор 14.142 мм)" + FIX),
    "long arc": (
        [arc(0, 0, 10, 0, 270)], 0,
        GAP + "(10.000, 0.000) [arc#0] ↔ (-0.000, -10.000) [arc#0] (зазор 14.142 мм)" + FIX +
        " | ВНИМАНИЕ ПО ДУГЕ: " + ARC_270),
    "T-junction": ([line(0, 0, 10, 0), line(10, 0, 20, 0), line(10, 0, 10, 10)], 0,
                   GAP + "(0.000, 0.000) [line#0] ↔ (10.000, 10.000) [line#2] (зазор 14.142 мм); "
                   "(20.000, 0.000) [line#1]" + FIX),
}


@pytest.mark.parametrize("name", SNAP_CASES)
def test_snapping_welds_and_warns(name):
    shapes, welded, warning = SNAP_CASES[name]
    before = copy.deepcopy(shapes)
    prepared, count, text = pw._snap_and_validate_sketch_shapes(shapes)
    assert (count, text) == (welded, warning)
    assert shapes == before
    assert prepared is not shapes and all(p is not s for p, s in zip(prepared, shapes))


def test_snapping_welds_free_ends_at_their_midpoint_in_the_copy_only():
    shapes = [line(0, 0, 10, 0), line(10, 0, 0, 10), line(0, 10, 0, 0.1)]
    prepared, count, warning = pw._snap_and_validate_sketch_shapes(shapes)
    assert (prepared[0]["x1"], prepared[0]["y1"]) == (0.0, 0.05)
    assert (prepared[2]["x2"], prepared[2]["y2"]) == (0.0, 0.05)
    assert prepared[1] == shapes[1] and shapes[0]["y1"] == 0


def test_snapping_moves_a_line_end_onto_the_fixed_arc_end():
    a = arc(0, 0, 10, 90, 180)
    start, _, _, _ = pw._arc_center_to_3pts(0.0, 0.0, 10.0, 90.0, 180.0, True)
    shapes = [line(10, 0, start[0] + 0.2, start[1]), a]
    prepared, count, _ = pw._snap_and_validate_sketch_shapes(shapes)
    assert count == 1
    assert (prepared[0]["x2"], prepared[0]["y2"]) == start
    assert prepared[1] == a


def test_two_arc_ends_are_never_welded_but_reported():
    # One joint within 0.001 mm, the other 0.1 mm apart.
    shapes = [arc(0, 0, 10, 0, 180), arc(0.05, 0, 10.05, 180, 360)]
    prepared, count, warning = pw._snap_and_validate_sketch_shapes(shapes)
    assert count == 0 and prepared == shapes
    assert warning == GAP + "(10.000, 0.000) [arc#0] ↔ (10.100, -0.000) [arc#1] (зазор 0.100 мм)" + FIX


@pytest.mark.parametrize("gap, welded, warning", [
    (0.25, 1, None),
    (0.2501, 0, GAP + "(0.000, 0.000) [line#0] ↔ (0.000, 0.250) [line#2] (зазор 0.250 мм)" + FIX),
    (1e-6, 0, None),
])
def test_welding_tolerance(gap, welded, warning):
    shapes = [line(0, 0, 10, 0), line(10, 0, 0, 10), line(0, 10, 0, gap)]
    prepared, count, text = pw._snap_and_validate_sketch_shapes(shapes)
    assert (count, text) == (welded, warning)


def test_open_polyline_points_become_floats_and_welded_ends_drop_extra_coordinates():
    shapes = [{"type": "polyline", "closed": False, "points": [[0, 0, 7], [10, 0], [10, 10.125, 3]]},
              {"type": "polyline", "closed": False, "points": [(10, 10), (0, 0.0)]}]
    prepared, count, warning = pw._snap_and_validate_sketch_shapes(shapes)
    assert count == 1 and warning is None
    assert prepared[0]["points"] == [[0.0, 0.0, 7.0], [10.0, 0.0], [10.0, 10.0625]]
    assert prepared[1]["points"] == [[10.0, 10.0625], [0.0, 0.0]]
    assert shapes[0]["points"][2] == [10, 10.125, 3] and shapes[1]["points"][0] == (10, 10)


def test_only_six_gaps_are_listed():
    shapes = [line(100 * i, 0, 100 * i + 10, 0) for i in range(7)]
    _, _, warning = pw._snap_and_validate_sketch_shapes(shapes)
    assert warning.count("↔") == 6 and "[line#5]" in warning and "[line#6]" not in warning


@pytest.mark.parametrize("a2, noted", [(180.5, False), (180.6, True)])
def test_arc_note_above_half_a_turn(a2, noted):
    _, _, warning = pw._snap_and_validate_sketch_shapes([arc(0, 0, 10, 0, a2)])
    assert ("ВНИМАНИЕ ПО ДУГЕ" in warning) == noted


@pytest.mark.parametrize("shape, error", [
    ({"type": "line", "x1": 0, "y1": 0, "x2": 1}, KeyError),
    ({"type": "arc", "xc": 0, "yc": 0, "radius": 1, "start_angle_deg": 0}, KeyError),
    ({"type": "line", "x1": "a", "y1": 0, "x2": 1, "y2": 1}, ValueError),
    ({"type": "line", "x1": 0, "y1": 0, "x2": 1, "y2": 1, "style": "thin"}, ValueError),
    ({"type": "polyline", "closed": False, "points": [[0], [1, 1]]}, IndexError),
    ({"type": "arc", "xc": 0, "yc": 0, "radius": 1, "start_angle_deg": float("nan"), "end_angle_deg": 0},
     ValueError),
])
def test_snapping_lets_reading_errors_through(shape, error):
    with pytest.raises(error):
        pw._snap_and_validate_sketch_shapes([shape])


# --- primitive records and their drawing -------------------------------------------------------------------

def test_segment_types_keep_their_word_and_style():
    calls, summary = plan({"type": "axis", "x1": 0, "y1": 0, "x2": 0, "y2": 50})
    assert calls == [("ksLineSeg", 0.0, 0.0, 0.0, 50.0, 3)]
    assert summary == {"type": "axis", "x1": 0.0, "y1": 0.0, "x2": 0.0, "y2": 50.0, "style": 3}
    calls, summary = plan({"type": " CenterLine ", "x1": 1, "y1": 2, "x2": 3, "y2": "4", "style": 2.7})
    assert calls == [("ksLineSeg", 1.0, 2.0, 3.0, 4.0, 2)] and summary["type"] == "centerline"
    assert plan(line(0, 0, 1, 1))[1]["style"] == 1


@pytest.mark.parametrize("style", [0, 4, -3, 2 ** 63, 2 ** 70, 3.99 + 1])
def test_drawing_refuses_a_line_style_it_has_not(style):
    with pytest.raises(ValueError, match="^Стиль линии 'style' должен быть 1, 2 или 3 "):
        plan({**line(0, 0, 1, 1), "style": style})


@pytest.mark.parametrize("style, drawn", [(1, 1), (2, 2), (3, 3), (3.99, 3), ("2", 2), (True, 1)])
def test_drawing_keeps_the_three_line_styles(style, drawn):
    assert plan({**line(0, 0, 1, 1), "style": style})[0] == [("ksLineSeg", 0.0, 0.0, 1.0, 1.0, drawn)]


@pytest.mark.parametrize("shape, call, summary", [
    ({"type": "circle", "xc": 1, "y": 2, "diameter": None, "radius": 4},
     ("ksCircle", 1.0, 2.0, 4.0, 1), {"type": "circle", "xc": 1.0, "yc": 2.0, "radius": 4.0, "diameter": 8.0}),
    ({"type": " Circle ", "diameter": "10"},
     ("ksCircle", 0.0, 0.0, 5.0, 1), {"type": "circle", "xc": 0.0, "yc": 0.0, "radius": 5.0, "diameter": 10.0}),
    ({"type": "arc_3points", "x1": 0, "y1": 0, "xm": 1, "ym": 1, "x2": 2, "y2": 0, "style": True},
     ("ksArcBy3Points", 0.0, 0.0, 1.0, 1.0, 2.0, 0.0, 1),
     {"type": "arc_3points", "x1": 0.0, "y1": 0.0, "xm": 1.0, "ym": 1.0, "x2": 2.0, "y2": 0.0}),
])
def test_single_call_primitives(shape, call, summary):
    assert plan(shape) == ([call], summary)


def test_centred_rectangle_with_and_without_rounded_corners():
    rect = {"type": "rectangle", "width": 20, "height": 10, "centered": True}
    calls, summary = plan(rect)
    assert summary == {"type": "rectangle", "x0": -10.0, "y0": -5.0, "x1": 10.0, "y1": 5.0, "corner_radius": 0.0}
    assert calls == [("ksLineSeg", -10.0, -5.0, 10.0, -5.0, 1), ("ksLineSeg", 10.0, -5.0, 10.0, 5.0, 1),
                     ("ksLineSeg", 10.0, 5.0, -10.0, 5.0, 1), ("ksLineSeg", -10.0, 5.0, -10.0, -5.0, 1)]
    calls, summary = plan({**rect, "corner_radius": 2})
    assert kinds(calls) == ["ksLineSeg"] * 4 + ["ksArcBy3Points"] * 4
    approx_calls(calls[4:5], [("ksArcBy3Points", 8, -5, 10 - 2 * K, -5 + 2 * K, 10, -3, 1)])
    assert summary["corner_radius"] == 2.0


@pytest.mark.parametrize("extra, x0y0, corner", [
    ({"corner_radius": -2}, (0.0, 0.0), -2.0),
    ({"corner_radius": None}, (0.0, 0.0), 0.0),
    ({"corner_radius": 50}, (0.0, 0.0), 4.9999),
    ({"yc": 0, "x": 4}, (-6.0, -5.0), 0.0),
    ({"x": 3, "y": 4}, (3.0, 4.0), 0.0),
])
def test_rectangle_placement_and_corner_radius(extra, x0y0, corner):
    calls, summary = plan({"type": "rect", "width": 20, "height": 10, **extra})
    assert (summary["x0"], summary["y0"]) == x0y0
    assert summary["corner_radius"] == pytest.approx(corner, abs=1e-12)
    assert len(calls) == (8 if corner > 0 else 4)


@pytest.mark.parametrize("extra, radius", [
    ({"radius": 10}, 10.0),
    ({"radius": 10, "inscribed": True}, 11.547),
    ({"across_flats": 20, "inscribed": False, "radius": 3}, 11.547),
    ({"diameter": 20}, 10.0),
])
def test_hexagon_corners(extra, radius):
    calls, summary = plan({"type": "polygon", "xc": 5, "yc": -5, **extra})
    assert summary == {"type": "polygon", "sides": 6, "xc": 5.0, "yc": -5.0, "circumradius": radius}
    assert len(calls) == 6
    assert calls[0][1:3] == pytest.approx((5 + radius, -5), abs=1e-3)
    assert [c[3:5] for c in calls] == [c[1:3] for c in calls[1:] + calls[:1]]


def test_slot_is_two_segments_and_two_caps():
    calls, summary = plan({"type": "slot", "x1": 0, "y1": 0, "x2": 20, "y2": 0, "width": 10})
    approx_calls(calls, [("ksLineSeg", 0, 5, 20, 5, 1), ("ksArcBy3Points", 20, 5, 25, 0, 20, -5, 1),
                         ("ksLineSeg", 20, -5, 0, -5, 1), ("ksArcBy3Points", 0, -5, -5, 0, 0, 5, 1)])
    assert summary == {"type": "slot", "x1": 0.0, "y1": 0.0, "x2": 20.0, "y2": 0.0, "width": 10.0}
    calls, summary = plan({"type": "slot", "x1": 1, "y1": 1, "x2": 1, "y2": 1 + 5e-7, "width": 4})
    assert calls == [("ksCircle", 1.0, 1.0, 2.0, 1)]
    assert summary == {"type": "slot_degenerate_circle", "xc": 1.0, "yc": 1.0, "radius": 2.0}


def test_centre_arc_is_drawn_through_its_exact_points_and_reported_rounded():
    calls, summary = plan(arc(0, 0, 10, 0, 90))
    p1, pm, p2, _ = pw._arc_center_to_3pts(0.0, 0.0, 10.0, 0.0, 90.0, True)
    assert calls == [("ksArcBy3Points", *p1, *pm, *p2, 1)]
    assert summary == {"type": "arc_center", "xc": 0.0, "yc": 0.0, "radius": 10.0, "a1": 0.0, "a2": 90.0,
                       "ccw": True, "sweep_deg": 90.0, "start": [10.0, 0.0], "mid": [7.0711, 7.0711],
                       "end": [0.0, 10.0]}


@pytest.mark.parametrize("a1, a2, ccw", [(30, 30, True), (30, 30, False), (0, 360, True), (45, 405, None)])
def test_centre_arc_of_a_whole_turn_is_drawn_as_a_circle(a1, a2, ccw):
    shape = arc(3, 4, -10, a1, a2) if ccw is None else arc(3, 4, 10, a1, a2, ccw=ccw)
    calls, summary = plan(shape)
    assert calls == [("ksCircle", 3.0, 4.0, 10.0, 1)]
    assert summary["type"] == "arc_center" and summary["sweep_deg"] == 360.0


def test_ellipse_native_with_a_session_and_64_segments_without():
    shape = {"type": "ellipse", "x": 1, "yc": 2, "rx": 10, "b": 4, "angle": 30}
    summary = {"type": "ellipse", "xc": 1.0, "yc": 2.0, "a": 10.0, "b": 4.0, "angle_deg": 30.0}
    assert plan(shape, session=True) == ([("ksEllipse", 1.0, 2.0, 10.0, 4.0, 30.0, 1)], summary)
    calls, got = plan(shape)
    assert got == summary and len(calls) == 64
    phi = math.radians(30)
    assert calls[0][1:3] == pytest.approx((1 + 10 * math.cos(phi), 2 + 10 * math.sin(phi)))
    assert calls[-1][3:5] == calls[0][1:3]


def test_open_spline_of_two_points_runs_along_the_segment():
    calls, summary = plan({"type": "bezier", "points": [[0, 0], [8, 4]], "closed": False})
    assert summary == {"type": "spline", "points_count": 2, "closed": False, "native_bezier": False}
    assert len(calls) == 8
    pts = [c[1:3] for c in calls] + [calls[-1][3:5]]
    assert pts[0] == (0.0, 0.0) and pts[-1] == (8.0, 4.0)
    assert all(abs(y - x / 2) < 1e-12 for x, y in pts)
    assert [x for x, _ in pts] == sorted(x for x, _ in pts)


def test_closed_spline_loops_through_every_point():
    points = [[0, 0], [10, 0], [5, 8]]
    calls, summary = plan({"type": "spline", "points": points})
    assert summary["closed"] is True and len(calls) == 24
    starts = [c[1:3] for c in calls]
    assert [starts[0], starts[8], starts[16]] == [(0.0, 0.0), (10.0, 0.0), (5.0, 8.0)]
    assert all(a[3:5] == b[1:3] for a, b in zip(calls, calls[1:] + calls[:1]))


@pytest.mark.parametrize("native_ok", [True, False])
def test_spline_with_a_session_tries_the_native_curve_first(native_ok):
    calls, summary = plan({"type": "spline", "points": [[0, 0], ["1", 2], [3, 0]], "closed": 0},
                          session=True, native_ok=native_ok)
    assert summary["native_bezier"] is native_ok
    if native_ok:
        assert calls == [("ksBezier", 0, 1, [(0.0, 0.0), (1.0, 2.0), (3.0, 0.0)])]
    else:
        assert kinds(calls) == ["ksLineSeg"] * 16


def test_polyline_and_contour():
    calls, summary = plan({"type": "contour", "points": [[0, 0], [5, 5]]})
    assert calls == [("ksLineSeg", 0.0, 0.0, 5.0, 5.0, 1), ("ksLineSeg", 5.0, 5.0, 0.0, 0.0, 1)]
    assert summary == {"type": "polyline", "points_count": 2, "closed": True}
    calls, summary = plan({"type": "polyline", "points": [[0, 0], [5, 0], [5, 5]], "closed": None})
    assert len(calls) == 2 and summary["closed"] is False
    assert plan({"type": "polyline", "points": [[0, 0], [5, 0]], "closed": "false"})[1]["closed"] is True


def test_polyline_draws_up_to_a_point_that_does_not_convert():
    calls, error = probe.draw_until_failure({"type": "polyline", "points": [[0, 0], [1, 0], ["x", 1]]})
    assert calls == [("ksLineSeg", 0.0, 0.0, 1.0, 0.0, 1)]
    assert isinstance(error, ValueError)


UNKNOWN = ("Неподдерживаемый тип 2D-примитива '{}'. Поддерживаются: rectangle, circle, line, centerline, polygon, "
           "slot, arc_center, arc_3points, polyline.")


@pytest.mark.parametrize("shape, error, message", [
    ({}, ValueError, UNKNOWN.format("")),
    ({"type": None}, ValueError, UNKNOWN.format("none")),
    ({"type": "Hexagon"}, ValueError, UNKNOWN.format("hexagon")),
    ({"type": "zigzag", "style": "thin"}, ValueError, "invalid literal for int() with base 10: 'thin'"),
    ({"type": "circle", "diameter": 0}, ValueError, "Радиус окружности должен быть > 0 (получено 0.0)."),
    ({"type": "circle", "radius": -2.5}, ValueError, "Радиус окружности должен быть > 0 (получено -2.5)."),
    ({"type": "circle", "xc": None, "radius": 1}, TypeError, None),
    ({"type": "rectangle", "width": 0, "height": 1e-05}, ValueError,
     "Ширина и высота прямоугольника должны быть > 0 (0.0x1e-05)."),
    ({"type": "rectangle", "width": 1, "height": 1, "xc": "left"}, ValueError, None),
    ({"type": "polygon", "sides": 2.9, "radius": 5}, ValueError,
     "Количество сторон многоугольника (sides) должно быть >= 3."),
    ({"type": "polygon", "sides": "6.0", "radius": 5}, ValueError, None),
    ({"type": "polygon", "sides": 6}, KeyError, "'radius'"),
    ({"type": "ellipse", "a": 5}, ValueError, "Полуоси эллипса a, b должны быть > 0 (получено a=5.0, b=0.0)."),
    ({"type": "spline", "points": None}, ValueError, "Для spline/bezier необходимо минимум 2 точки [[x, y], ...]."),
    ({"type": "bezier", "points": [[1, 1]]}, ValueError, "Для spline/bezier необходимо минимум 2 точки [[x, y], ...]."),
    ({"type": "contour", "points": []}, ValueError, "Для polyline/contour необходимо минимум 2 точки [[x, y], ...]."),
    ({"type": "line", "x1": 0, "y1": 0, "x2": 1}, KeyError, "'y2'"),
    ({"type": "arc", "x": 0, "yc": 0, "radius": 1, "start_angle_deg": 0, "end_angle_deg": 1}, KeyError, "'xc'"),
])
def test_refused_records_send_nothing(shape, error, message):
    calls, raised = probe.draw_until_failure(shape)
    assert calls == [] and type(raised) is error
    if message is not None:
        assert str(raised) == message


NAN, INF = float("nan"), float("inf")


@pytest.mark.parametrize("shape, message", [
    (line(0, 0, NAN, 1), "Значение 'x2' должно быть конечным числом (получено nan)."),
    ({"type": "circle", "radius": INF}, "Значение 'radius' должно быть конечным числом (получено inf)."),
    ({"type": "circle", "x": "-inf", "radius": 1}, "Значение 'x' должно быть конечным числом (получено -inf)."),
    ({"type": "rectangle", "width": 1, "height": 1, "corner_radius": NAN},
     "Значение 'corner_radius' должно быть конечным числом (получено nan)."),
    ({"type": "polygon", "radius": 5, "start_angle_deg": INF},
     "Значение 'start_angle_deg' должно быть конечным числом (получено inf)."),
    ({"type": "slot", "x1": 0, "y1": 0, "x2": 1, "y2": 0, "width": "nan"},
     "Значение 'width' должно быть конечным числом (получено nan)."),
    (arc(0, 0, 1, 0, INF), "Значение 'end_angle_deg' должно быть конечным числом (получено inf)."),
    ({"type": "ellipse", "a": 1, "b": 1, "angle_deg": NAN},
     "Значение 'angle_deg' должно быть конечным числом (получено nan)."),
    ({"type": "polyline", "points": [[0, 0], [1, 0], ["x", 0], [1, INF]]},
     "Координаты точек 'points' должны быть конечными числами (точка #3: [1.0, inf])."),
    ({"type": "spline", "points": [[NAN, 0], [1, 0]]},
     "Координаты точек 'points' должны быть конечными числами (точка #0: [nan, 0.0])."),
])
def test_values_that_are_not_finite_are_refused_before_any_call(shape, message):
    calls, raised = probe.draw_until_failure(shape)
    assert calls == [] and type(raised) is ValueError and str(raised) == message


@pytest.mark.parametrize("shape, count", [
    ({"type": "polygon", "sides": 1000, "radius": 5}, 1000),
    ({"type": "polyline", "points": [[i, i % 2] for i in range(10000)], "closed": False}, 9999),
])
def test_largest_accepted_figures(shape, count):
    assert len(plan(shape)[0]) == count


@pytest.mark.parametrize("shape, message", [
    ({"type": "polygon", "sides": 1001, "radius": 5}, "Количество сторон многоугольника (sides) должно быть <= 1000."),
    ({"type": "polygon", "sides": 10 ** 30, "radius": 5},
     "Количество сторон многоугольника (sides) должно быть <= 1000."),
    ({"type": "spline", "points": [[0, 0]] * 10001},
     "Для spline/bezier допускается не более 10000 точек (получено 10001)."),
    ({"type": "polyline", "points": [[0, 0]] * 2_000_000},
     "Для polyline/contour допускается не более 10000 точек (получено 2000000)."),
])
def test_figures_beyond_the_bounds_are_refused_before_any_call(shape, message):
    calls, raised = probe.draw_until_failure(shape)
    assert calls == [] and type(raised) is ValueError and str(raised) == message


# --- direction words ----------------------------------------------------------------------------------------

C3D = hl.FallbackConstants3D


@pytest.mark.parametrize("word, constant", [
    (None, "dtNormal"), ("", "dtNormal"), ("  Forward ", "dtNormal"), ("UP", "dtNormal"), ("+", "dtNormal"),
    ("-", "dtReverse"), ("backward", "dtReverse"), ("Down", "dtReverse"), ("Middle_Plane", "dtMiddlePlane"),
    ("symmetric", "dtMiddlePlane"), ("midplane", "dtMiddlePlane"), ("middle", "dtMiddlePlane"),
    ("two_sides", "dtBoth"), (" BOTH", "dtBoth"),
])
def test_direction_words(word, constant):
    assert pw._parse_direction(C3D, word) == getattr(C3D, constant)


@pytest.mark.parametrize("word", ["   ", " Sideways ", "normal please"])
def test_unknown_direction_is_shown_as_written(word):
    with pytest.raises(ValueError) as e:
        pw._parse_direction(C3D, word)
    assert str(e.value) == f"Неизвестное направление '{word}'. Допустимые: normal, reverse, symmetric, both."
