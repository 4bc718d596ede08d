"""Sketches, extrusions, cuts and revolutions against the real simulated host, through the COM worker:
results and default names, refusals of the host and of bad arguments, what a failed primitive leaves in
the sketch, the contour warnings of each part, and the solids built, checked against closed-form volumes
and boxes."""
import math

import pytest

import orvela.hostlink as hl
import orvela.partwright as pw
from orvela import _automation as com

XOY = "XOY (горизонтальная XY, Z=0)"
XOZ = "XOZ (фронтальная XZ, Y=0)"
GAP = "РАЗРЫВ КОНТУРА (выдавливание даст ошибку 19!): не соединены вершины: "


from hostjobs import circle, close_all, control, job, line, rect, sketch_codes, tool, volume  # noqa: E402

pytestmark = pytest.mark.usefixtures("clean_host")


def count(kind):
    def fn(s):
        collection = s.get_top_part()[2].EntityCollection(getattr(s.c3d, kind))
        return 0 if collection is None else collection.GetCount()
    return job(fn)


def box(r):
    return r["bounding_box"]["min"], r["bounding_box"]["max"]


# --- sketches ----------------------------------------------------------------------------------------------

def test_create_sketch_result_and_default_names(part):
    r = tool("create_sketch", shapes=[rect(40, 30), circle(5)])
    assert r == {"status": "ok", "sketch_name": "Sketch_1", "plane": XOY, "shapes_drawn": 2,
                 "shapes": [{"type": "rectangle", "x0": -20.0, "y0": -15.0, "x1": 20.0, "y1": 15.0,
                             "corner_radius": 0.0},
                            {"type": "circle", "xc": 0.0, "yc": 0.0, "radius": 5.0, "diameter": 10.0}]}
    assert tool("create_sketch", shapes=[circle(3)], plane="xz", name="")["sketch_name"] == "Sketch_2"
    r = tool("create_sketch", shapes=[circle(3)], plane=" front ")
    assert (r["sketch_name"], r["plane"]) == ("Sketch_3", XOZ)
    assert count("o3d_sketch") == 3 and sketch_codes() == [2]
    # Without the part's sketch collection the count starts again: names are not checked to be unique.
    control(action="refuse", member="EntityCollection")
    assert tool("create_sketch", shapes=[circle(3)])["sketch_name"] == "Sketch_1"


def test_drawer_on_a_sketch_opened_by_its_caller(part):
    tool("create_sketch", shapes=[circle(1)])

    def draw(s):
        definition = s.get_top_part()[2].EntityCollection(s.c3d.o3d_sketch).GetByIndex(0).GetDefinition()
        doc2d = definition.BeginEdit()
        try:
            return (pw._draw_shape_in_sketch(doc2d, {"type": "ellipse", "xc": 10, "a": 3, "b": 2}),
                    pw._draw_shape_in_sketch(doc2d, {"type": "ellipse", "xc": -10, "a": 3, "b": 2}, session=s))
        finally:
            definition.EndEdit()
    plain, native = job(draw)
    # Without a session the ellipse is segments, with one the host's own curve; the summary is the same.
    assert plain == {**native, "xc": 10.0} == {"type": "ellipse", "xc": 10.0, "yc": 0.0, "a": 3.0, "b": 2.0,
                                               "angle_deg": 0.0}
    assert len(sketch_codes()) == 1 + 64 + 1


def test_sketch_on_a_construction_plane_and_on_a_face(part):
    tool("create_offset_plane", offset=15, name="Верх")
    r = tool("create_sketch", shapes=[rect(10, 10)], plane="верх", name="Крышка")
    assert (r["sketch_name"], r["plane"]) == ("Крышка", "plane:Верх")
    r = tool("extrude_sketch", depth=5, sketch_name="Крышка")
    assert box(r) == ([-5.0, -5.0, 15.0], [5.0, 5.0, 20.0])
    # On the body's top face the sketch's normal points out of the body; the plane argument is ignored.
    r = tool("create_sketch", shapes=[circle(2)], plane="Нет такой", face_selector="top")
    assert r["plane"].startswith("face#") and r["plane"].endswith(")")
    r = tool("extrude_sketch", depth=3)
    assert r["bounding_box"]["min"][2] == 15.0 and r["bounding_box"]["max"][2] == 23.0


def test_welded_gap_is_counted_and_the_welded_contour_extrudes(part):
    triangle = [line(0, 0, 10, 0), line(10, 0, 0, 10), line(0, 10, 0, 0.1)]
    r = tool("create_sketch", shapes=triangle)
    assert r["auto_snapped_micro_gaps"] == 1 and "warning" not in r
    assert list(r) == ["status", "sketch_name", "plane", "shapes_drawn", "shapes", "auto_snapped_micro_gaps"]
    assert r["shapes"][0]["y1"] == 0.05 and triangle[0]["y1"] == 0
    tool("extrude_sketch", depth=2)
    # The triangle's corner moved to (0, 0.05): the area of the welded triangle.
    assert volume() == pytest.approx(0.5 * 10 * 9.95 * 2, rel=1e-6)


def test_open_contour_warning_is_kept_and_explains_the_refused_extrusion(part):
    r = tool("create_sketch", shapes=[line(0, 0, 10, 0)], name="Профиль")
    assert r["warning"].startswith(GAP) and "auto_snapped_micro_gaps" not in r
    assert pw._SKETCH_CONTOUR_WARNINGS == {"Профиль": r["warning"]}
    with pytest.raises(RuntimeError) as e:
        tool("extrude_sketch", depth=10)
    text = str(e.value)
    assert text.startswith("Операция выдавливания 'BaseExtrude_10' не выполнена. [КОМПАС-3D ошибка 19] ")
    assert text.endswith(" | ДИАГНОСТИКА ЭСКИЗА 'Профиль': " + r["warning"])
    # Drawn again without a finding under the same name, the sketch loses its warning.
    r = tool("create_sketch", shapes=[rect(5, 5), circle(1)], name="Профиль")
    assert "warning" not in r and pw._SKETCH_CONTOUR_WARNINGS == {}


def test_each_part_drops_the_warnings_of_its_own_sketches():
    tool("create_part", name="Первая")
    first = tool("create_sketch", shapes=[line(0, 0, 1, 0)], name="Общий")["warning"]
    tool("create_sketch", shapes=[line(0, 0, 2, 0)], name="Первый")
    tool("create_part", name="Вторая")
    tool("create_sketch", shapes=[line(0, 0, 3, 0)], name="Второй")
    assert set(pw._SKETCH_CONTOUR_WARNINGS) == {"Общий", "Первый", "Второй"}
    assert pw._SKETCH_CONTOUR_WARNINGS["Общий"] == first
    tool("close_document")
    assert set(pw._SKETCH_CONTOUR_WARNINGS) == {"Общий", "Первый"}
    tool("reset_part")
    assert pw._SKETCH_CONTOUR_WARNINGS == {}


def test_failed_primitive_keeps_what_was_drawn_and_closes_the_sketch(part):
    shapes = [line(0, 0, 10, 0, style=2), rect(4, 4), circle(0, x=1)]
    with pytest.raises(ValueError) as e:
        tool("create_sketch", shapes=shapes, name="Неудачный")
    assert str(e.value) == ("Ошибка в примитиве #2 ({'type': 'circle', 'xc': 1, 'yc': 0, 'radius': 0}): "
                            "Радиус окружности должен быть > 0 (получено 0.0).")
    assert isinstance(e.value.__cause__, ValueError)
    assert sketch_codes() == [1] * 5 and pw._SKETCH_CONTOUR_WARNINGS == {}
    # The sketch was closed: the next one is drawn and extruded as usual.
    tool("create_sketch", shapes=[rect(4, 4)])
    assert tool("extrude_sketch", depth=1, sketch_name="Sketch_2")["operation_kind"] == "base_extrusion"


def test_host_error_while_drawing_becomes_the_primitive_error(part):
    control(action="fail", member="ksCircle", text="Сбой отрисовки")
    with pytest.raises(ValueError) as e:
        tool("create_sketch", shapes=[rect(4, 4), circle(1)])
    assert str(e.value).startswith("Ошибка в примитиве #1 ({'type': 'circle'")
    assert "Сбой отрисовки" in str(e.value) and isinstance(e.value.__cause__, com.com_error)
    assert sketch_codes() == [1] * 4


def test_refused_sketch_and_sketch_that_does_not_open(part):
    control(action="refuse", member="Create", code=5, description="Плоскость недоступна")
    with pytest.raises(RuntimeError) as e:
        tool("create_sketch", shapes=[circle(1)])
    assert str(e.value) == f"Не удалось создать эскиз 'Sketch_1' на {XOY}. [КОМПАС-3D ошибка 5] Плоскость недоступна"
    control(action="refuse", member="BeginEdit", code=5)
    with pytest.raises(RuntimeError) as e:
        tool("create_sketch", shapes=[line(0, 0, 1, 0)], name="Пустой")
    assert str(e.value) == "Не удалось открыть режим редактирования эскиза 'Пустой'."
    assert pw._SKETCH_CONTOUR_WARNINGS == {}
    control(action="refuse", member="Create", code=0)
    with pytest.raises(RuntimeError) as e:
        tool("create_sketch", shapes=[circle(1)], name="Без текста")
    assert str(e.value) == f"Не удалось создать эскиз 'Без текста' на {XOY}. "


@pytest.mark.parametrize("call, error, message", [
    (lambda s: pw.create_sketch(s, shapes=[]), ValueError,
     "Список shapes не может быть пустым — добавьте хотя бы один контур эскиза."),
    (lambda s: pw.create_sketch(s, shapes=[circle(1), line(0, 0, float("nan"), 1)]), ValueError,
     "Ошибка в примитиве #1 ({'type': 'line', 'x1': 0, 'y1': 0, 'x2': nan, 'y2': 1}): "
     "Значение 'x2' должно быть конечным числом (получено nan)."),
    (lambda s: pw.create_sketch(s, shapes=[circle(1), {"type": "polygon", "sides": 10 ** 6, "radius": 1}]), ValueError,
     "Ошибка в примитиве #1 ({'type': 'polygon', 'sides': 1000000, 'radius': 1}): "
     "Количество сторон многоугольника (sides) должно быть <= 1000."),
    (lambda s: pw.create_sketch(s, shapes=[line(0, 0, 1, "a")]), ValueError,
     "could not convert string to float: 'a'"),
    (lambda s: pw.extrude_sketch(s, depth=0), ValueError, "Глубина выдавливания depth должна быть > 0 (получено 0)."),
    (lambda s: pw.extrude_sketch(s, depth=-2.5), ValueError,
     "Глубина выдавливания depth должна быть > 0 (получено -2.5)."),
    (lambda s: pw.extrude_sketch(s, depth=float("nan")), ValueError,
     "Глубина выдавливания depth должна быть > 0 (получено nan)."),
    (lambda s: pw.extrude_sketch(s, depth=float("inf")), ValueError,
     "Параметр depth должен быть конечным числом (получено inf)."),
    (lambda s: pw.extrude_sketch(s, depth=5, draft_angle_deg="nan"), ValueError,
     "Параметр draft_angle_deg должен быть конечным числом (получено nan)."),
    (lambda s: pw.extrude_sketch(s, depth=5, thin_wall_thickness=float("inf")), ValueError,
     "Параметр thin_wall_thickness должен быть конечным числом (получено inf)."),
    (lambda s: pw.cut_extrude_sketch(s, depth=-float("inf")), ValueError,
     "Параметр depth должен быть конечным числом (получено -inf)."),
    (lambda s: pw.revolve_sketch(s, angle_deg=0), ValueError,
     "Угол вращения angle_deg должен быть в диапазоне (0, 360], получено 0."),
    (lambda s: pw.revolve_sketch(s, angle_deg=-10), ValueError,
     "Угол вращения angle_deg должен быть в диапазоне (0, 360], получено -10."),
    (lambda s: pw.revolve_sketch(s, angle_deg=360.5), ValueError,
     "Угол вращения angle_deg должен быть в диапазоне (0, 360], получено 360.5."),
    (lambda s: pw.revolve_sketch(s, angle_deg=float("nan")), ValueError,
     "Угол вращения angle_deg должен быть в диапазоне (0, 360], получено nan."),
])
def test_bad_arguments_are_refused_before_the_host(call, error, message):
    # No document is open: any host work would end in the session's own error instead.
    with pytest.raises(error) as e:
        job(call)
    assert str(e.value) == message


# --- extrusions ---------------------------------------------------------------------------------------------

def test_base_then_boss_extrusion(part):
    tool("create_sketch", shapes=[rect(40, 30)])
    r = tool("extrude_sketch", depth=10, direction=" Up ")
    assert list(r) == ["status", "operation_name", "operation_kind", "sketch_used", "depth", "direction",
                       "bounding_box"]
    assert (r["operation_name"], r["operation_kind"], r["sketch_used"], r["depth"], r["direction"]) == (
        "BaseExtrude_10", "base_extrusion", "Sketch_1", 10.0, " Up ")
    assert r["bounding_box"] == {"min": [-20.0, -15.0, 0.0], "max": [20.0, 15.0, 10.0], "size": [40.0, 30.0, 10.0]}
    r = tool("extrude_sketch", depth=12.5, sketch_name="sketch_1", operation_name="")
    assert (r["operation_name"], r["operation_kind"]) == ("BossExtrude_12.5", "boss_extrusion")
    r = tool("extrude_sketch", depth=1, direction="down", operation_name="Подошва")
    assert r["operation_name"] == "Подошва" and box(r) == ([-20.0, -15.0, -1.0], [20.0, 15.0, 12.5])
    assert (count("o3d_baseExtrusion"), count("o3d_bossExtrusion")) == (1, 2)


def test_extrusion_lookup_and_direction_errors(part):
    with pytest.raises(ValueError, match="^В детали нет ни одного эскиза"):
        tool("extrude_sketch", depth=5)
    tool("create_sketch", shapes=[rect(4, 4)])
    with pytest.raises(ValueError, match=r"^Эскиз 'Нет' не найден. Доступные эскизы: \['Sketch_1'\]"):
        tool("extrude_sketch", depth=5, sketch_name="Нет")
    with pytest.raises(ValueError, match="^Неизвестное направление 'Вверх'"):
        tool("extrude_sketch", depth=5, direction="Вверх")
    assert count("o3d_baseExtrusion") == 0


def test_refused_extrusion_without_host_text_gives_the_hint(part):
    tool("create_sketch", shapes=[rect(4, 4)])
    control(action="refuse", member="Create", code=0)
    with pytest.raises(RuntimeError) as e:
        tool("extrude_sketch", depth=5)
    assert str(e.value) == ("Операция выдавливания 'BaseExtrude_5' не выполнена. "
                            "Проверьте замкнутость и отсутствие самопересечений эскиза.")


# --- cuts -------------------------------------------------------------------------------------------------

@pytest.fixture
def plate(part):
    tool("create_sketch", shapes=[rect(40, 30)])
    tool("extrude_sketch", depth=10)


def test_cut_needs_a_body_first(part):
    with pytest.raises(ValueError) as e:
        tool("cut_extrude_sketch", sketch_name="Нет такого")
    assert str(e.value) == "Невозможно выполнить вырезание: в детали ещё нет базового твёрдого тела."


def test_cut_through_all_and_to_a_depth(plate):
    tool("create_sketch", shapes=[circle(5)])
    r = tool("cut_extrude_sketch", through_all=True, depth=-1)
    assert list(r) == ["status", "operation_name", "sketch_used", "through_all", "depth", "direction", "bounding_box"]
    assert (r["operation_name"], r["through_all"], r["depth"], r["direction"]) == ("CutThroughAll", True, None,
                                                                                  "reverse")
    assert volume() == pytest.approx((1200 - 25 * math.pi) * 10, rel=1e-6)
    tool("create_sketch", shapes=[circle(3, x=12)])
    r = tool("cut_extrude_sketch", depth=4, operation_name="")
    assert (r["operation_name"], r["depth"]) == ("CutExtrude_4", 4.0)
    assert volume() == pytest.approx((1200 - 25 * math.pi) * 10 - 9 * math.pi * 4, rel=1e-6)
    with pytest.raises(ValueError, match=r"^Укажите depth > 0 либо установите through_all=True\.$"):
        tool("cut_extrude_sketch", depth=0)


def test_refused_one_sided_cut_is_retried_on_the_other_side(plate):
    tool("create_sketch", shapes=[circle(5)])
    # From the sketch plane at the plate's bottom a "normal" cut goes away from the plate.
    r = tool("cut_extrude_sketch", depth=3, direction="normal")
    assert r["direction"] == "auto_flipped_to_reverse"
    assert volume() == pytest.approx(12000 - 75 * math.pi, rel=1e-6)
    with pytest.raises(RuntimeError, match=r"^Операция вырезания 'Отказ' не выполнена\. \[КОМПАС-3D ошибка "):
        tool("cut_extrude_sketch", depth=3, direction="normal", allow_auto_flip=False, operation_name="Отказ")
    # From a plane on the plate's top a "reverse" cut goes away from it and is turned the other way.
    tool("create_offset_plane", offset=10, name="Крышка")
    tool("create_sketch", shapes=[circle(2, x=10)], plane="Крышка")
    assert tool("cut_extrude_sketch", depth=3)["direction"] == "auto_flipped_to_normal"
    assert volume() == pytest.approx(12000 - 75 * math.pi - 12 * math.pi, rel=1e-6)


def test_refused_retry_reports_the_first_refusal(plate):
    tool("create_sketch", shapes=[circle(5)])
    control(action="refuse", member="Create", code=5, description="Первый отказ")
    control(action="refuse", member="Create", code=5, description="Второй отказ")
    with pytest.raises(RuntimeError) as e:
        tool("cut_extrude_sketch", depth=3)
    assert str(e.value) == "Операция вырезания 'CutExtrude_3' не выполнена. [КОМПАС-3D ошибка 5] Первый отказ"
    control(action="refuse", member="Create", code=5, description="Симметричный")
    with pytest.raises(RuntimeError, match="Симметричный$"):
        tool("cut_extrude_sketch", depth=3, direction="symmetric")
    assert tool("cut_extrude_sketch", depth=3)["direction"] == "reverse"


# --- revolutions --------------------------------------------------------------------------------------------

RING = [{"type": "polyline", "points": [[10, 0], [15, 0], [15, 20], [10, 20]]},
        {"type": "centerline", "x1": 0, "y1": -5, "x2": 0, "y2": 25}]


def test_revolution_results_and_names(part):
    with pytest.raises(ValueError) as e:
        tool("revolve_sketch", cut=True, sketch_name="Нет такого")
    assert str(e.value) == "Невозможно выполнить вырез вращением (cut=True): в детали ещё нет твёрдого тела."
    tool("create_sketch", shapes=RING)
    r = tool("revolve_sketch")
    assert list(r) == ["status", "operation_name", "cut", "angle_deg", "sketch_used", "bounding_box"]
    assert (r["operation_name"], r["cut"], r["angle_deg"], r["sketch_used"]) == ("Revolve_360", False, 360.0,
                                                                                "Sketch_1")
    tool("create_sketch", shapes=[rect(2, 6, xc=15, yc=10), {"type": "axis", "x1": 0, "y1": 0, "x2": 0, "y2": 1}])
    r = tool("revolve_sketch", angle_deg=90, cut=1)
    assert (r["operation_name"], r["cut"]) == ("CutRevolve_90", 1)
    assert volume() == pytest.approx(2500 * math.pi - 0.25 * math.pi * (15 ** 2 - 14 ** 2) * 6, rel=1e-6)
    tool("create_sketch", shapes=[rect(2, 2, xc=30, yc=10), {"type": "centerline", "x1": 0, "y1": 0, "x2": 0,
                                                                "y2": 1}])
    r = tool("revolve_sketch", toroid_shape=True)
    assert r["operation_name"] == "Revolve_360" and r["bounding_box"]["max"][0] == 31.0

    def toroid_flags(s):
        part = s.get_top_part()[2]
        return [part.EntityCollection(getattr(s.c3d, kind)).GetByIndex(0).GetDefinition().toroidShapeType
                for kind in ("o3d_baseRotated", "o3d_bossRotated")]
    assert job(toroid_flags) == [False, True]


@pytest.mark.parametrize("direction, fraction", [("normal", 0.25), ("reverse", 0.25), ("symmetric", 0.25),
                                                 ("both", 0.25)])
def test_partial_revolution_sweeps_its_angle(part, direction, fraction):
    tool("create_sketch", shapes=RING)
    tool("revolve_sketch", angle_deg=90, direction=direction)
    assert volume() == pytest.approx(fraction * 2500 * math.pi, rel=1e-6)


def test_revolution_without_an_axis_is_refused(part):
    tool("create_sketch", shapes=RING[:1])
    with pytest.raises(RuntimeError, match=r"^Операция вращения 'Revolve_360' не выполнена\. \[КОМПАС-3D"):
        tool("revolve_sketch")
    control(action="refuse", member="Create", code=0)
    with pytest.raises(RuntimeError) as e:
        tool("revolve_sketch", angle_deg=45.0)
    assert str(e.value) == ("Операция вращения 'Revolve_45' не выполнена. Убедитесь, что в эскизе есть ровно одна "
                            "осевая линия (type='centerline' / style=3) и замкнутый контур не пересекает ось.")


# --- curves -------------------------------------------------------------------------------------------------

def test_native_curves(part):
    r = tool("create_sketch", shapes=[{"type": "spline", "points": [[0, 0], [10, 5], [20, 0], [10, -5]]},
                                      {"type": "ellipse", "xc": 40, "a": 6, "b": 3}])
    assert r["shapes"][0]["native_bezier"] is True
    assert len(sketch_codes()) == 2


def test_interrupted_native_curve_leaves_only_its_segments(part):
    control(action="fail", member="ksBezierPoint")
    r = tool("create_sketch", shapes=[{"type": "spline", "points": [[0, 0], [10, 5], [20, 0]]}])
    assert r["shapes"][0]["native_bezier"] is False
    assert sketch_codes() == [1] * 24
    # A point that does not convert stops the native curve half-built: it is removed again, and the
    # segments that follow stop at the same point.
    with pytest.raises(ValueError, match=r"^Ошибка в примитиве #0 .*could not convert string to float: 'x'$"):
        tool("create_sketch", shapes=[{"type": "spline", "points": [[0, 0], [10, 5], ["x", 0], [5, 9]]}])
    assert sketch_codes() == []


# --- geometry against closed forms -----------------------------------------------------------------------------

def extruded(shapes, plane="XOY", **kw):
    def build(s):
        pw.create_sketch(s, shapes=shapes, plane=plane)
        return pw.extrude_sketch(s, **kw)
    return build


def then_cut(first, shapes, **kw):
    def build(s):
        first(s)
        pw.create_sketch(s, shapes=shapes)
        return pw.cut_extrude_sketch(s, **kw)
    return build


def revolved(shapes, **kw):
    def build(s):
        pw.create_sketch(s, shapes=shapes)
        return pw.revolve_sketch(s, **kw)
    return build


T5 = math.tan(math.radians(5))
HEX = 1.5 * math.sqrt(3) * 100

GEOMETRY = {
    "prism": (extruded([rect(40, 30)], depth=10), 12000, ([-20, -15, 0], [20, 15, 10])),
    "prism with a through hole": (then_cut(extruded([rect(40, 30)], depth=10), [circle(5)], through_all=True),
                                  (1200 - 25 * math.pi) * 10, ([-20, -15, 0], [20, 15, 10])),
    "hole in the same sketch": (extruded([rect(40, 30), circle(5, x=5)], depth=10), (1200 - 25 * math.pi) * 10,
                                ([-20, -15, 0], [20, 15, 10])),
    "two-sided extrusion": (extruded([rect(40, 30)], depth=5, direction="both", depth2=3), 1200 * 8,
                            ([-20, -15, -3], [20, 15, 5])),
    "two-sided, second side not given": (extruded([rect(40, 30)], depth=5, direction="two_sides"), 1200 * 10,
                                         ([-20, -15, -5], [20, 15, 5])),
    "symmetric extrusion": (extruded([rect(40, 30)], depth=10, direction="symmetric"), 12000,
                            ([-20, -15, -5], [20, 15, 5])),
    "draft": (extruded([rect(20, 30)], depth=10, draft_angle_deg=5),
              10 / 6 * (600 + 4 * (20 - 10 * T5) * (30 - 10 * T5) + (20 - 20 * T5) * (30 - 20 * T5)),
              ([-10, -15, 0], [10, 15, 10])),
    "thin wall": (extruded([rect(40, 30)], depth=10, thin_wall_thickness=2), (44 * 34 - 1200) * 10,
                  ([-22, -17, 0], [22, 17, 10])),
    "thin wall of no thickness": (extruded([rect(40, 30)], depth=10, thin_wall_thickness=0), 12000,
                                  ([-20, -15, 0], [20, 15, 10])),
    "ring of revolution": (revolved(RING), 2500 * math.pi, ([-15, 0, -15], [15, 20, 15])),
    "rounded rectangle": (extruded([rect(40, 30, corner_radius=5)], depth=10), (1200 - (4 - math.pi) * 25) * 10,
                          ([-20, -15, 0], [20, 15, 10])),
    "slot": (extruded([{"type": "slot", "x1": 0, "y1": 0, "x2": 20, "y2": 0, "width": 10}], depth=4),
             (200 + 25 * math.pi) * 4, ([-5, -5, 0], [25, 5, 4])),
    "hexagon": (extruded([{"type": "polygon", "radius": 10}], depth=5), HEX * 5,
                ([-10, -10 * math.sin(math.pi / 3), 0], [10, 10 * math.sin(math.pi / 3), 5])),
    "ellipse": (extruded([{"type": "ellipse", "a": 10, "b": 5}], depth=2), 100 * math.pi, ([-10, -5, 0], [10, 5, 2])),
    "whole-turn centre arc": (extruded([{"type": "arc", "xc": 1, "yc": 2, "radius": 6, "start_angle_deg": 30,
                                         "end_angle_deg": 30}], depth=3), 108 * math.pi, ([-5, -4, 0], [7, 8, 3])),
    "arcs and lines": (extruded([line(-10, 0, 10, 0),
                                 {"type": "arc", "xc": 0, "yc": 0, "radius": 10, "start_angle_deg": 0,
                                  "end_angle_deg": 180}], depth=2), 100 * math.pi, ([-10, 0, 0], [10, 10, 2])),
    "prism on XOZ": (extruded([{"type": "rectangle", "x": 0, "y": 0, "width": 20, "height": 10}], plane="XOZ",
                              depth=5), 1000, ([0, 0, -10], [20, 5, 0])),
}


@pytest.mark.parametrize("name", GEOMETRY)
def test_solids_match_their_closed_forms(part, name):
    build, expected_volume, (lo, hi) = GEOMETRY[name]
    r = job(build)
    assert volume() == pytest.approx(expected_volume, rel=1e-6)
    assert r["bounding_box"]["min"] == pytest.approx(lo, abs=1e-3)
    assert r["bounding_box"]["max"] == pytest.approx(hi, abs=1e-3)
    assert r["bounding_box"]["size"] == pytest.approx([b - a for a, b in zip(lo, hi)], abs=2e-3)
