"""Circular and linear patterns and the mirror against the real simulated host, through the COM worker:
results and default names, what the tools hand the host, the solids built (closed-form volumes and boxes),
counts checked after they are made whole, and the failures of arguments, lookups and the host."""
import contextlib
import math
import re

import pytest

import orvela.hostlink as hl
import orvela.partwright as pw
from hostjobs import control, job, tool, volume

pytestmark = pytest.mark.usefixtures("clean_host")

PLATE = 100.0 * 100.0 * 10.0
YOZ = "YOZ (профильная YZ, X=0)"
XOZ = "XOZ (фронтальная XZ, Y=0)"
FEW = "Укажите хотя бы 2 экземпляра вдоль первой или второй оси массива."


def rect(w, h, x=0.0, y=0.0):
    return {"type": "rectangle", "x": x, "y": y, "width": w, "height": h, "centered": True}


def circle(r, x=0.0, y=0.0):
    return {"type": "circle", "xc": x, "yc": y, "radius": r}


def hole_volume(r, count):
    return count * math.pi * r * r * 10.0


def feature_names(kind):
    """The names of the part's features of one host type, in creation order."""
    def fn(s):
        c = s.get_top_part()[2].EntityCollection(getattr(s.c3d, kind))
        return [c.GetByIndex(i).name for i in range(c.GetCount())]
    return job(fn)


def copy_params(kind, *args):
    """What the host keeps of the last pattern's copy parameters."""
    def fn(s):
        c = s.get_top_part()[2].EntityCollection(getattr(s.c3d, kind))
        d = c.GetByIndex(c.GetCount() - 1).GetDefinition()
        if kind == "o3d_circularCopy":
            return list(d.GetCopyParamAlongDir())
        return [list(d.GetCopyParamAlongAxis(True)), list(d.GetCopyParamAlongAxis(False)), d.inverce1, d.inverce2]
    return job(fn)


def assert_volume(expected):
    assert volume() == pytest.approx(expected, rel=1e-6)


@pytest.fixture
def plate():
    """A 100 x 100 x 10 plate centred on the origin with one through hole of radius 5 at (30, 0)."""
    tool("create_part", name="Фланец")
    tool("create_sketch", shapes=[rect(100, 100)])
    tool("extrude_sketch", depth=10)
    tool("create_sketch", shapes=[circle(5, 30)])
    tool("cut_extrude_sketch", through_all=True, operation_name="Отверстие")


def test_six_hole_circular_pattern(plate):
    r = tool("circular_pattern", count=6, operation_names=["отверстие "])
    assert r == {"status": "ok", "pattern_name": "CircularPattern_x6", "axis": "Ось OZ", "count": 6,
                 "copied_operations": ["Отверстие"]}
    assert copy_params("o3d_circularCopy") == [True, 6, 360.0, True, False]
    assert_volume(PLATE - hole_volume(5, 6))
    assert feature_names("o3d_circularCopy") == ["CircularPattern_x6"]


@pytest.mark.parametrize("kwargs, name, count, params", [
    ({"count": 2}, "CircularPattern_x2", 2, [True, 2, 360.0, True, False]),
    ({"count": 6.7}, "CircularPattern_x6.7", 6, [True, 6, 360.0, True, False]),
    ({"count": 6, "total_angle_deg": 360.0005}, "CircularPattern_x6", 6, [True, 6, 360.0, True, False]),
    ({"count": 3, "total_angle_deg": 180}, "CircularPattern_x3", 3, [True, 3, 90.0, False, False]),
    ({"count": 4, "total_angle_deg": 90, "axis": " oz ", "pattern_name": ""}, "CircularPattern_x4", 4,
     [True, 4, 30.0, False, False]),
    ({"count": 5, "pattern_name": "Болты"}, "Болты", 5, [True, 5, 360.0, True, False]),
])
def test_circular_pattern_counts_spans_and_names(plate, kwargs, name, count, params):
    r = tool("circular_pattern", operation_names=["Отверстие"], **kwargs)
    assert (r["pattern_name"], r["count"], r["axis"]) == (name, count, "Ось OZ")
    assert type(r["count"]) is int
    assert copy_params("o3d_circularCopy") == params
    assert_volume(PLATE - hole_volume(5, count))


@pytest.mark.parametrize("names", [None, []])
def test_without_names_the_last_base_feature_is_copied(plate, names):
    r = tool("circular_pattern", count=4, operation_names=names)
    assert r["copied_operations"] == ["BaseExtrude_10"]
    # The plate turned by 90 degrees is the plate again, and covers the hole.
    assert_volume(PLATE)


@pytest.mark.parametrize("name, kwargs, kind", [
    ("circular_pattern", {"count": 3, "operation_names": "Отверстие"}, "o3d_circularCopy"),
    ("linear_pattern", {"count1": 3, "step1": -20, "operation_names": "Отверстие"}, "o3d_meshCopy"),
])
def test_a_plain_text_names_the_one_feature_to_copy(plate, name, kwargs, kind):
    r = tool(name, **kwargs)
    assert r["copied_operations"] == ["Отверстие"] and len(feature_names(kind)) == 1
    assert_volume(PLATE - hole_volume(5, 3))


def test_three_by_two_linear_pattern(plate):
    # From the corner at (-40, 40) a second step of -40 runs towards -Y, onto the plate's middle row.
    tool("create_sketch", shapes=[circle(4, -40, 40)])
    tool("cut_extrude_sketch", through_all=True, operation_name="Угол")
    r = tool("linear_pattern", count1=3, step1=25, count2=2, step2=-40, operation_names=["Угол"])
    assert r == {"status": "ok", "pattern_name": "LinearPattern_3x2", "axis1": "Ось OX", "count1": 3, "step1": 25.0,
                 "count2": 2, "step2": -40.0, "copied_operations": ["Угол"]}
    assert copy_params("o3d_meshCopy") == [[True, 0.0, 3, 25.0, False], [True, 90.0, 2, 40.0, False], False, True]
    assert_volume(PLATE - hole_volume(5, 1) - hole_volume(4, 6))


@pytest.mark.parametrize("kwargs, name, result, params, holes", [
    ({"count1": 1, "step1": 10, "count2": 3, "step2": 15}, "LinearPattern_1x3",
     (1, 10.0, 3, 15.0), [[True, 0.0, 1, 10.0, False], [True, 90.0, 3, 15.0, False], False, False], 3),
    ({"count1": 3, "step1": 12, "axis1": "OY", "count2": 0}, "LinearPattern_3x0",
     (3, 12.0, 0, None), [[True, 0.0, 3, 12.0, False], [True, 0.0, 1, 0.0, False], False, False], 3),
    ({"count1": 3, "step1": -10}, "LinearPattern_3x1",
     (3, -10.0, 1, None), [[True, 0.0, 3, 10.0, False], [True, 0.0, 1, 0.0, False], True, False], 3),
    ({"count1": 4, "step1": 12, "axis1": "y", "axis2": "нет такой оси", "pattern_name": None}, "LinearPattern_4x1",
     (4, 12.0, 1, None), [[True, 0.0, 4, 12.0, False], [True, 0.0, 1, 0.0, False], False, False], 4),
    ({"count1": 2.9, "step1": 11, "axis1": "OY", "count2": 1.5}, "LinearPattern_2.9x1.5",
     (2, 11.0, 1, None), [[True, 0.0, 2, 11.0, False], [True, 0.0, 1, 0.0, False], False, False], 2),
])
def test_linear_pattern_rows_reversal_and_names(plate, kwargs, name, result, params, holes):
    r = tool("linear_pattern", operation_names=["Отверстие"], **kwargs)
    assert r["pattern_name"] == name
    assert (r["count1"], r["step1"], r["count2"], r["step2"]) == result
    assert copy_params("o3d_meshCopy") == params
    assert_volume(PLATE - hole_volume(5, holes))


@pytest.mark.parametrize("name, kwargs, message", [
    ("circular_pattern", {"count": 1}, "Количество экземпляров кругового массива count должно быть >= 2."),
    ("circular_pattern", {"count": 1.9}, "Количество экземпляров кругового массива count должно быть >= 2."),
    ("linear_pattern", {"count1": 1, "step1": 10}, FEW),
    ("linear_pattern", {"count1": 0, "step1": 10, "count2": 5}, FEW),
    # A count is a whole number of instances: 1.5 along the first axis is one, so the grid is too small.
    ("linear_pattern", {"count1": 1.5, "step1": 10, "count2": 1}, FEW),
    ("linear_pattern", {"count1": 1, "step1": 10, "count2": 1.9}, FEW),
])
def test_too_few_instances_fail_before_the_host(name, kwargs, message):
    # No part at all: the check comes before the host is asked for one.
    with pytest.raises(ValueError) as e:
        tool(name, **kwargs)
    assert str(e.value) == message


@pytest.fixture
def bracket():
    """A 50 x 20 x 10 block on the +X side of YOZ with a boss of radius 5, 8 high, on its top at (30, 10)."""
    tool("create_part", name="Кронштейн")
    tool("create_sketch", shapes=[rect(50, 20, 25, 10)])
    tool("extrude_sketch", depth=10, operation_name="Брусок")
    tool("create_offset_plane", offset=10, name="Верх")
    tool("create_sketch", shapes=[circle(5, 30, 10)], plane="Верх")
    tool("extrude_sketch", depth=8, operation_name="Бобышка")


BLOCK, BOSS = 50.0 * 20.0 * 10.0, math.pi * 25.0 * 8.0


@pytest.mark.parametrize("kwargs, name, plane, mirrored, volume_, box", [
    ({}, "Mirror_YOZ", YOZ, ["<all_body>"], 2 * (BLOCK + BOSS), ([-50.0, 0.0, 0.0], [50.0, 20.0, 18.0])),
    ({"plane": "xz", "mirror_all": True, "operation_names": ["Бобышка"]}, "Mirror_xz", XOZ, ["Бобышка"],
     BLOCK + 2 * BOSS, ([0.0, -15.0, 0.0], [50.0, 20.0, 18.0])),
    # Without names the one default feature is mirrored (the base comes last), never the whole body.
    ({"plane": "xz", "mirror_all": False, "operation_name": ""}, "Mirror_xz", XOZ, ["Брусок"],
     2 * BLOCK + BOSS, ([0.0, -20.0, 0.0], [50.0, 20.0, 18.0])),
    # A plain text is the one name it spells, not a list of its letters.
    ({"plane": "XOZ", "operation_names": "Бобышка"}, "Mirror_XOZ", XOZ, ["Бобышка"],
     BLOCK + 2 * BOSS, ([0.0, -15.0, 0.0], [50.0, 20.0, 18.0])),
    ({"plane": "XOZ", "mirror_all": False, "operation_names": " бобышка "}, "Mirror_XOZ", XOZ, ["Бобышка"],
     BLOCK + 2 * BOSS, ([0.0, -15.0, 0.0], [50.0, 20.0, 18.0])),
])
def test_mirror_of_the_body_or_of_features(bracket, kwargs, name, plane, mirrored, volume_, box):
    r = tool("mirror_operations", **kwargs)
    assert list(r) == ["status", "operation_name", "plane", "mirrored", "bounding_box"]
    assert (r["status"], r["operation_name"], r["plane"], r["mirrored"]) == ("ok", name, plane, mirrored)
    assert (r["bounding_box"]["min"], r["bounding_box"]["max"]) == box
    assert_volume(volume_)


@pytest.mark.parametrize("name, kwargs, message", [
    ("circular_pattern", {"count": 3, "operation_names": ["Паз"]},
     "Операции ['Паз'] не найдены. Доступные операции: ['Отверстие', 'BaseExtrude_10']"),
    ("linear_pattern", {"count1": 2, "step1": 5, "axis1": "OQ"},
     "Ось 'OQ' не найдена. Используйте OX, OY, OZ или укажите cylinder_face_id."),
    # The second axis is resolved before its step is read.
    ("linear_pattern", {"count1": 2, "step1": 5, "count2": 2, "step2": "шаг", "axis2": "OQ"},
     "Ось 'OQ' не найдена. Используйте OX, OY, OZ или укажите cylinder_face_id."),
    ("mirror_operations", {"plane": "Нигде"},
     "Плоскость 'Нигде' не найдена. Используйте XOY (XY), XOZ (XZ), YOZ (YZ), имя ранее созданной "
     "конструктивной плоскости или параметры face_id / face_selector."),
    ("mirror_operations", {"operation_names": ["Паз"]},
     "Операции ['Паз'] не найдены. Доступные операции: ['Отверстие', 'BaseExtrude_10']"),
    ("mirror_operations", {"operation_names": "Паз"},
     "Операции ['Паз'] не найдены. Доступные операции: ['Отверстие', 'BaseExtrude_10']"),
    ("linear_pattern", {"count1": 2, "step1": 5, "operation_names": "Отв"},
     "Операции ['Отв'] не найдены. Доступные операции: ['Отверстие', 'BaseExtrude_10']"),
])
def test_lookups_fail_before_anything_is_made(plate, name, kwargs, message):
    with pytest.raises(ValueError) as e:
        tool(name, **kwargs)
    assert str(e.value) == message
    for kind in ("o3d_circularCopy", "o3d_meshCopy", "o3d_mirrorOperation", "o3d_mirrorAllOperation"):
        assert feature_names(kind) == []


def test_a_part_without_operations_has_nothing_to_copy():
    tool("create_part", name="Пусто")
    tool("create_sketch", shapes=[circle(5)])
    with pytest.raises(ValueError) as e:
        tool("linear_pattern", count1=2, step1=5)
    assert str(e.value) == "В детали не найдено операций для копирования массивом."


@pytest.mark.parametrize("name, kwargs, failure", [
    ("circular_pattern", {"count": 6}, "Не удалось создать круговой массив 'CircularPattern_x6'. "),
    ("linear_pattern", {"count1": 2, "step1": 5, "pattern_name": "Ряд"}, "Не удалось создать линейный массив 'Ряд'. "),
    ("mirror_operations", {}, "Не удалось выполнить зеркальное отражение 'Mirror_YOZ'. "),
])
@pytest.mark.parametrize("code, description, text", [
    (5, "Нет копируемых объектов", "[КОМПАС-3D ошибка 5] Нет копируемых объектов"),
    (0, None, ""),
])
def test_host_refusals_are_runtime_errors(plate, name, kwargs, failure, code, description, text):
    control(action="refuse", member="Create", code=code, description=description)
    before = volume()
    with pytest.raises(RuntimeError) as e:
        tool(name, **kwargs)
    assert str(e.value) == failure + text
    assert volume() == before


@pytest.mark.parametrize("name, kwargs, failure", [
    # Copies turned by no angle, or shifted by no step, would all stand on the hole itself.
    ("circular_pattern", {"count": 3, "total_angle_deg": 0}, "Не удалось создать круговой массив 'CircularPattern_x3'. "),
    ("linear_pattern", {"count1": 3, "step1": 0}, "Не удалось создать линейный массив 'LinearPattern_3x1'. "),
])
def test_copies_the_host_cannot_make_are_refused_with_its_reason(plate, name, kwargs, failure):
    with pytest.raises(RuntimeError) as e:
        tool(name, operation_names=["Отверстие"], **kwargs)
    assert str(e.value).startswith(failure + "[КОМПАС-3D ошибка 28]")
    assert_volume(PLATE - hole_volume(5, 1))


@pytest.mark.parametrize("kwargs, message", [
    # A step of 1e300 held the host for good: the tools refuse it before the host is asked.
    ({"count1": 6, "step1": 1e300},
     "Параметр step1 вне пространства модели: допускается не более 100000000.0 мм по модулю (получено 1e+300)."),
    ({"count1": 2, "step1": 5, "count2": 2, "step2": float("nan")},
     "Параметр step2 должен быть конечным числом (получено nan)."),
])
def test_steps_beyond_the_model_space_fail_before_the_host(plate, kwargs, message):
    with pytest.raises(ValueError) as e:
        tool("linear_pattern", operation_names=["Отверстие"], **kwargs)
    assert str(e.value) == message
    assert feature_names("o3d_meshCopy") == []


def test_the_host_refuses_a_row_of_copies_reaching_beyond_the_model_space(plate):
    """Each step within the limit, the farthest copy beyond it: the host refuses, the part stays."""
    before = volume()
    with pytest.raises(RuntimeError) as e:
        tool("linear_pattern", operation_names=["Отверстие"], count1=6, step1=1e8)
    assert "[КОМПАС-3D ошибка 1009]" in str(e.value)
    assert volume() == before


CAP = 1000


@pytest.mark.parametrize("name, kwargs, message", [
    ("circular_pattern", {"count": 1001},
     "Количество экземпляров кругового массива count должно быть <= 1000 (получено 1001)."),
    # A count beyond 64 bits is refused by the tools' common check of integer arguments, which runs first.
    ("circular_pattern", {"count": 10 ** 30},
     f"Параметр count должен быть целым числом от -9223372036854775808 до 9223372036854775807 "
     f"(получено {10 ** 30})."),
    ("circular_pattern", {"count": 2 ** 63 - 1},
     f"Количество экземпляров кругового массива count должно быть <= 1000 (получено {2 ** 63 - 1})."),
    ("linear_pattern", {"count1": 40, "step1": 5, "count2": 30},
     "Число экземпляров линейного массива count1 × count2 должно быть <= 1000 (получено 40 × 30 = 1200)."),
    # One over the cap by the second row alone.
    ("linear_pattern", {"count1": 1000, "step1": 5, "count2": 2},
     "Число экземпляров линейного массива count1 × count2 должно быть <= 1000 (получено 1000 × 2 = 2000)."),
    ("linear_pattern", {"count1": 1001, "step1": 5},
     "Число экземпляров линейного массива count1 × count2 должно быть <= 1000 (получено 1001)."),
    ("linear_pattern", {"count1": 1001, "step1": 5, "count2": 0},
     "Число экземпляров линейного массива count1 × count2 должно быть <= 1000 (получено 1001)."),
    ("linear_pattern", {"count1": 1, "step1": 5, "count2": 1001.5},
     "Число экземпляров линейного массива count1 × count2 должно быть <= 1000 (получено 1 × 1001 = 1001)."),
])
def test_more_instances_than_the_cap_fail_before_the_host(name, kwargs, message):
    # No part at all: the check comes before the host is asked for one.
    with pytest.raises(ValueError) as e:
        tool(name, **kwargs)
    assert str(e.value) == message


@pytest.mark.parametrize("kind, counts, made", [
    ("o3d_circularCopy", (1001,), False),
    ("o3d_meshCopy", (1001, 1), False),
    ("o3d_meshCopy", (500, 3), False),
    ("o3d_meshCopy", (1, 1001), False),
    # At the cap the host builds it: holes 0.1 apart in a row along OY fit the plate.
    ("o3d_meshCopy", (1, CAP), True),
])
def test_the_host_refuses_more_instances_than_the_cap(plate, kind, counts, made):
    """Through the automation calls alone, past the tool's check: the host keeps its own cap."""
    tool("create_sketch", shapes=[circle(0.04, -30, -49.95)])
    tool("cut_extrude_sketch", through_all=True, operation_name="Точка")

    def fn(s):
        s.clear_errors()
        part = s.get_top_part()[2]
        entity = part.NewEntity(getattr(s.c3d, kind))
        d = entity.GetDefinition()
        if kind == "o3d_circularCopy":
            d.SetAxis(part.GetDefaultEntity(s.c3d.o3d_axisOZ))
            d.SetCopyParamAlongDir(counts[0], 360.0, True, False)
            d.GetOperationArray().Add(part.EntityCollection(s.c3d.o3d_cutExtrusion).GetByIndex(1))
        else:
            d.SetAxis1(part.GetDefaultEntity(s.c3d.o3d_axisOX))
            d.SetAxis2(part.GetDefaultEntity(s.c3d.o3d_axisOY))
            d.SetCopyParamAlongAxis(True, 0.0, counts[0], 0.1, False)
            d.SetCopyParamAlongAxis(False, 90.0, counts[1], 0.1, False)
            d.OperationArray().Add(part.EntityCollection(s.c3d.o3d_cutExtrusion).GetByIndex(1))
        return bool(entity.Create()), s.check_last_error()
    created, error = job(fn, 300.0)
    assert created is made
    if made:
        assert error is None
        assert_volume(PLATE - hole_volume(5, 1) - hole_volume(0.04, CAP))
    else:
        assert error.startswith("[КОМПАС-3D ошибка 28]")
        assert_volume(PLATE - hole_volume(5, 1) - hole_volume(0.04, 1))


@pytest.fixture
def corner(plate):
    """The plate with a second hole, of radius 4, near its corner at (40, 40)."""
    tool("create_sketch", shapes=[circle(4, 40, 40)])
    tool("cut_extrude_sketch", through_all=True, operation_name="Угол")


@pytest.mark.parametrize("kwargs, flags, holes", [
    # From (40, 40) only steps towards -X and -Y stay on the plate: a direction that ignored its sign
    # would put every copy past the edge.
    ({"count1": 3, "step1": -40}, (True, False), 3),
    ({"count1": 1, "step1": 5, "count2": 3, "step2": -40}, (False, True), 3),
    ({"count1": 2, "step1": -80, "count2": 2, "step2": -80}, (True, True), 4),
    ({"count1": 2, "step1": 80, "count2": 2, "step2": -80}, (False, True), 2),
    ({"count1": 3, "step1": -40, "axis1": "OY", "count2": 3, "step2": -40, "axis2": "OX"}, (True, True), 9),
])
def test_each_direction_follows_the_sign_of_its_step(corner, kwargs, flags, holes):
    r = tool("linear_pattern", operation_names=["Угол"], **kwargs)
    assert (r["step1"], r["step2"]) == (float(kwargs["step1"]), float(kwargs["step2"]) if "step2" in kwargs else None)
    assert tuple(copy_params("o3d_meshCopy")[2:]) == flags
    assert_volume(PLATE - hole_volume(5, 1) - hole_volume(4, holes))


R, H, F = 5.0, 8.0, 2.0  # the boss on the plate: radius, height; the fillet's radius
SPANDREL = (1 - math.pi / 4) * F * F  # the section a fillet of a right-angled edge adds or removes
SPANDREL_C = F * (10 - 3 * math.pi) / (12 - 3 * math.pi)  # its centroid's distance from the corner's sides


def ring(centroid_radius, area):
    return 2 * math.pi * centroid_radius * area


def bossed_plate():
    """The 100 x 100 x 10 plate with the boss of radius 5, 8 high, on its top at (30, 0)."""
    tool("create_part", name="Плита")
    tool("create_sketch", shapes=[rect(100, 100)])
    tool("extrude_sketch", depth=10)
    tool("create_offset_plane", offset=10, name="Верх")
    tool("create_sketch", shapes=[circle(R, 30)], plane="Верх")
    tool("extrude_sketch", depth=H, operation_name="Бобышка")


BOSS_ = math.pi * R * R * H
# The boss's top edge is convex (its fillet cuts material away), its foot concave (its fillet adds some).
TOP_RING = -ring(R - SPANDREL_C, SPANDREL)
FOOT_RING = ring(R + SPANDREL_C, SPANDREL)


@pytest.mark.parametrize("edge, ring_", [([30 + R, 0, 10 + H], TOP_RING), ([30 + R, 0, 10], FOOT_RING)])
@pytest.mark.parametrize("copy, copies", [
    ({"name": "circular_pattern", "count": 4}, 4),
    ({"name": "linear_pattern", "count1": 2, "step1": -60, "count2": 2, "step2": 40}, 4),
    ({"name": "mirror_operations", "plane": "YOZ"}, 2),
])
def test_copies_of_a_filleted_boss_are_filleted(edge, ring_, copy, copies):
    bossed_plate()
    tool("apply_fillet", radius=F, nearest_to=edge, operation_name="Скругление")
    filleted = volume()
    assert filleted == pytest.approx(PLATE + BOSS_ + ring_, rel=1e-4)
    kwargs = dict(copy)
    tool(kwargs.pop("name"), operation_names=["Бобышка", "Скругление"], **kwargs)
    assert volume() == pytest.approx(filleted + (copies - 1) * (BOSS_ + ring_), rel=1e-4)


D = 1.5  # the chamfer's leg on the hole's top edge
CHAMFER_RING = math.pi * D * D * (5 + D / 3)  # the triangle of legs D, D turned about the hole's axis


@pytest.mark.parametrize("name, kwargs, copies", [
    ("mirror_operations", {"plane": "YOZ"}, 2),
    ("mirror_operations", {"plane": "XOZ"}, 1),  # the image of a hole on XOZ is the hole itself
    ("circular_pattern", {"count": 3}, 3),
    ("linear_pattern", {"count1": 1, "step1": 5, "count2": 2, "step2": -35}, 2),
])
def test_copies_of_a_chamfered_hole_are_chamfered(plate, name, kwargs, copies):
    tool("apply_chamfer", distance1=D, nearest_to=[35, 0, 10], operation_name="Фаска")
    chamfered = volume()
    assert chamfered == pytest.approx(PLATE - hole_volume(5, 1) - CHAMFER_RING, rel=1e-6)
    tool(name, operation_names=["Отверстие", "Фаска"], **kwargs)
    assert volume() == pytest.approx(PLATE - copies * (hole_volume(5, 1) + CHAMFER_RING), rel=1e-6)


def test_copies_of_a_fillet_follow_a_change_of_its_radius():
    bossed_plate()
    tool("apply_fillet", radius=F, nearest_to=[30 + R, 0, 10 + H], operation_name="Скругление")
    tool("circular_pattern", count=3, operation_names=["Бобышка", "Скругление"])

    def smaller(s):
        part = s.get_top_part()[2]
        d = part.EntityCollection(s.c3d.o3d_fillet).GetByIndex(0).GetDefinition()
        d.radius = 1.0
        part.EntityCollection(s.c3d.o3d_fillet).GetByIndex(0).Update()
        part.RebuildModel()
    job(smaller)
    one = (1 - math.pi / 4) * 1.0
    ring_ = -ring(R - (10 - 3 * math.pi) / (12 - 3 * math.pi), one)
    assert volume() == pytest.approx(PLATE + 3 * (BOSS_ + ring_), rel=1e-4)


def test_copied_feature_is_kept_while_the_pattern_uses_it(plate):
    tool("circular_pattern", count=4, operation_names=["Отверстие"])

    def delete(s):
        doc5, _, part = s.get_top_part()
        hole = part.EntityCollection(s.c3d.o3d_cutExtrusion).GetByIndex(0)
        return bool(doc5.DeleteObject(hole))
    assert job(delete) is False
    assert_volume(PLATE - hole_volume(5, 4))


@pytest.mark.parametrize("name, signature, doc", [
    ("circular_pattern",
     "(session: orvela.hostlink.KompasSession, count: int, axis: str = 'OZ', total_angle_deg: float = 360.0, "
     "operation_names: Optional[list[str]] = None, cylinder_face_id: Optional[int] = None, "
     "pattern_name: Optional[str] = None) -> dict[str, typing.Any]",
     "Создаёт круговой массив операций вокруг выбранной оси (OX, OY, OZ или оси цилиндра)."),
    ("linear_pattern",
     "(session: orvela.hostlink.KompasSession, count1: int, step1: float, axis1: str = 'OX', count2: int = 1, "
     "step2: float = 10.0, axis2: str = 'OY', operation_names: Optional[list[str]] = None, "
     "pattern_name: Optional[str] = None) -> dict[str, typing.Any]",
     "Создаёт линейный (по сетке вдоль 1 или 2 осей) массив операций."),
    ("mirror_operations",
     "(session: orvela.hostlink.KompasSession, plane: str = 'YOZ', mirror_all: bool = True, "
     "operation_names: Optional[list[str]] = None, operation_name: Optional[str] = None) -> dict[str, typing.Any]",
     "Зеркально отражает всё тело (mirror_all=True) или выбранные операции относительно плоскости."),
])
def test_signatures_and_descriptions(name, signature, doc):
    import inspect
    fn = getattr(pw, name)
    assert str(inspect.signature(fn)) == signature
    assert fn.__doc__ == doc


@pytest.mark.parametrize("name, kwargs", [
    ("circular_pattern", {"count": 3}),
    ("linear_pattern", {"count1": 2, "step1": 20}),
    ("mirror_operations", {"plane": "XOZ", "mirror_all": False}),
])
def test_a_copied_feature_without_a_name_is_listed_as_empty_text(plate, name, kwargs):
    def unname(s):
        s.get_top_part()[2].EntityCollection(s.c3d.o3d_cutExtrusion).GetByIndex(0).name = ""
    job(unname)
    r = tool(name, operation_names=[""], **kwargs)
    assert r.get("copied_operations", r.get("mirrored")) == [""]


def test_circular_pattern_about_the_axis_of_a_cylindrical_face():
    # A plate from x = -10 to 50 with a boss of radius 10 at (20, 0) and a hole of radius 2 at (35, 0): half
    # a turn about the boss puts the copy at (5, 0), in the plate; about OZ it would miss the plate.
    tool("create_part", name="Ступица")
    tool("create_sketch", shapes=[rect(60, 100, 20, 0)])
    tool("extrude_sketch", depth=10)
    tool("create_offset_plane", offset=10, name="Верх")
    tool("create_sketch", shapes=[circle(10, 20, 0)], plane="Верх")
    tool("extrude_sketch", depth=5, operation_name="Бобышка")
    tool("create_sketch", shapes=[circle(2, 35, 0)])
    tool("cut_extrude_sketch", through_all=True, operation_name="Отверстие")

    def boss_face(s):
        from orvela import topology
        return [f["face_id"] for _, f in topology.collect_faces(s)
                if f["surface_type"] == "cylindrical" and f["center"][2] > 10]
    (face_id,) = job(boss_face)
    r = tool("circular_pattern", count=2, total_angle_deg=180, axis="OX", cylinder_face_id=face_id,
             operation_names=["Отверстие"])
    assert (r["axis"], r["count"]) == (f"axis_of_face#{face_id}", 2)
    assert_volume(60 * 100 * 10 + math.pi * 100 * 5 - hole_volume(2, 2))


def test_mirror_in_the_top_face_of_the_body(bracket):
    r = tool("mirror_operations", plane="FACE_TOP")
    assert r["operation_name"] == "Mirror_FACE_TOP"
    assert re.fullmatch(r"face#\d+\(top\)", r["plane"]), r["plane"]
    # The boss's top at z = 18 is the mirror plane: the image stands on it, joined to the body.
    assert (r["bounding_box"]["min"], r["bounding_box"]["max"]) == ([0.0, 0.0, 0.0], [50.0, 20.0, 36.0])
    assert_volume(2 * (BLOCK + BOSS))



def restart_host():
    """Ends this process's host in order and starts the next one: the kernel's shapes then lie elsewhere
    in memory."""
    job(lambda s: (s.ensure_connected(), s.api7.Quit()))
    with contextlib.suppress(hl.HostConnectionLost):
        job(lambda s: s.ensure_connected())


def test_pieces_of_overlapping_copies_keep_their_ids_in_another_host(plate, tmp_path):
    # Thirty holes of radius 5 on a circle of radius 30 overlap their neighbours: each cuts the edges and
    # faces of the one before it into pieces, and the pieces on one surface are merged after the cut.
    # Which piece keeps the id of the edge or face it came from must not depend on where the kernel's
    # shapes lie in memory: the part rebuilt by another host, from its file, answers the same.
    def model():
        """The tree with the faces and edges, without the document's name and path."""
        return {k: v for k, v in tool("inspect_model_tree").items() if k not in ("path", "document_name")}

    tool("circular_pattern", count=30, operation_names=["Отверстие"])
    tool("save_document", str(tmp_path / "flange.m3d"))
    first = model()
    assert first["features"][-1]["name"] == "CircularPattern_x30"
    for _ in range(2):
        restart_host()
        tool("open_document", str(tmp_path / "flange.m3d"))
        assert model() == first
