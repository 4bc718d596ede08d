"""Advanced geometry tools on the host's own features: drafts, spirals and springs, thread grooves, 3D curves
and the path lookup, sweeps, lofts, pipes and the helical gear, checked against closed forms on the host's
unrounded volume, and their refusals (before any host call where the tool checks, with the host's text where
the host refuses)."""
import math
import re

import pytest

import orvela._automation as com
import orvela.hostlink as hl
import orvela.partwright as pw
import orvela.shapesmith as ss

from hostjobs import job, tool, volume  # noqa: E402

pytestmark = pytest.mark.usefixtures("clean_host")


def smith(name, /, *args, **kwargs):
    return job(lambda s: getattr(ss, name)(s, *args, **kwargs), timeout=240.0)


def count(type_name):
    return job(lambda s: s.get_top_part()[2].EntityCollection(getattr(s.c3d, type_name)).GetCount())


def names(type_name):
    def fn(s):
        coll = s.get_top_part()[2].EntityCollection(getattr(s.c3d, type_name))
        return [coll.GetByIndex(i).name for i in range(coll.GetCount())]
    return job(fn)


def raises_exactly(kind, message):
    return pytest.raises(kind, match="^" + re.escape(message) + "$")


def with_fallback_constants(fn):
    """Runs fn(session) with the session's built-in constant set in place of the host's module."""
    def run(s):
        own = s.c3d
        s.c3d = hl.FallbackConstants3D
        try:
            return fn(s)
        finally:
            s.c3d = own
    return job(run)


@pytest.fixture
def box(part):
    job(lambda s: pw.add_box_3d(s, x=0, y=0, z=0, dx=40, dy=30, dz=20))


def square(side, turn=0.0):
    r = side / math.sqrt(2)
    return {"type": "polyline", "closed": True,
            "points": [[r * math.cos(turn + math.pi / 4 + k * math.pi / 2), r * math.sin(turn + math.pi / 4 + k * math.pi / 2)]
                       for k in range(4)]}


# --- draft ------------------------------------------------------------------------------------------------------

@pytest.mark.parametrize("angle, direction, sign, name", [
    (5, True, -1, "Draft_5deg"),     # narrows going up the neutral plane's normal
    (-5, True, 1, "Draft_-5deg"),    # a negative angle turns the host's direction over
    (5, False, 1, "Draft_5deg"),
])
def test_draft_of_a_box_against_its_closed_form(box, angle, direction, sign, name):
    r = smith("apply_draft", angle, direction=direction)
    assert r == {"status": "ok", "operation_name": name, "angle_deg": float(angle),
                 "base_plane": "XOY (горизонтальная XY, Z=0)", "drafted_faces": r["drafted_faces"]}
    assert len(r["drafted_faces"]) == 4
    a, b, h, t = 40, 30, 20, math.tan(math.radians(5))
    assert volume() == pytest.approx(a * b * h + sign * (a + b) * h * h * t + 4 / 3 * h ** 3 * t * t, rel=1e-6)


def test_draft_by_face_ids_and_name(box):
    walls = smith("apply_draft", 3)["drafted_faces"]
    tool("create_part", name="Второй")
    job(lambda s: pw.add_box_3d(s, x=0, y=0, z=0, dx=40, dy=30, dz=20))
    r = smith("apply_draft", 2, face_ids=walls[:1], face_selector="top", operation_name="Уклон_1")
    assert r["operation_name"] == "Уклон_1" and r["drafted_faces"] == walls[:1]
    assert names("o3d_incline") == ["Уклон_1"]


@pytest.mark.parametrize("angle", [0, 0.00005, -0.00005, 85, -85, 90, float("nan")])
def test_draft_angle_out_of_range_is_refused_before_the_host(box, angle):
    with pytest.raises(ValueError):
        smith("apply_draft", angle)
    assert count("o3d_incline") == 0


def test_draft_passes_the_face_selection_error_through(box):
    with pytest.raises(ValueError, match="^Подходящие грани не найдены"):
        smith("apply_draft", 5, face_selector="smallest_cylinder")
    assert count("o3d_incline") == 0 and volume() == pytest.approx(24000.0)


def test_draft_with_the_fallback_constants_fails_on_the_missing_constant(box):
    with pytest.raises(AttributeError, match="o3d_incline"):
        with_fallback_constants(lambda s: ss.apply_draft(s, 5))


# --- spirals and springs -------------------------------------------------------------------------------------

@pytest.mark.parametrize("kwargs, expected", [
    ({"diameter": 20, "turns": 5, "pitch": 2, "height": 50},
     {"spiral_name": "Spiral_D20_P2", "kind": "cylindric", "top_diameter": 20.0, "pitch": 2.0, "height": 10.0}),
    ({"diameter": 20, "turns": 6, "pitch": 0, "height": 30},
     {"spiral_name": "Spiral_D20_P5", "kind": "cylindric", "top_diameter": 20.0, "pitch": 5.0, "height": 30.0}),
    ({"diameter": 10, "turns": 3, "height": 10},
     {"spiral_name": "Spiral_D10_P3.33333", "kind": "cylindric", "top_diameter": 10.0, "pitch": 3.3333, "height": 10.0}),
    ({"diameter": 20, "turns": 4, "pitch": 3, "top_diameter": 20.00005},
     {"spiral_name": "Spiral_D20_P3", "kind": "cylindric", "top_diameter": 20.0, "pitch": 3.0, "height": 12.0}),
    ({"diameter": 20, "turns": 4, "pitch": 3, "top_diameter": 10, "name": ""},
     {"spiral_name": "ConicSpiral_D20_10", "kind": "conic", "top_diameter": 10.0, "pitch": 3.0, "height": 12.0}),
])
def test_spiral_results(part, kwargs, expected):
    r = smith("create_spiral_3d", **kwargs)
    assert list(r) == ["status", "spiral_name", "kind", "plane", "diameter", "top_diameter", "turns", "pitch",
                       "height", "right_hand"]
    assert {k: r[k] for k in expected} == expected and r["plane"] == "XOY (горизонтальная XY, Z=0)"
    assert names("o3d_conicSpiral" if expected["kind"] == "conic" else "o3d_cylindricSpiral") == [expected["spiral_name"]]


@pytest.mark.parametrize("kwargs, message", [
    ({"diameter": 0, "pitch": 2}, "Диаметр спирали diameter должен быть > 0."),
    ({"diameter": 10, "turns": 0}, "Число витков turns должно быть > 0."),
    ({"diameter": 10, "turns": 3}, "Укажите положительный шаг pitch > 0 или высоту height > 0."),
    ({"diameter": 10, "turns": 3, "pitch": -1, "height": 0}, "Укажите положительный шаг pitch > 0 или высоту height > 0."),
    ({"diameter": 10, "turns": 1000.5, "pitch": 1}, "Число витков turns слишком велико: 1000.5 (допускается не более 1000)."),
])
def test_spiral_refusals_before_the_host(part, kwargs, message):
    with raises_exactly(ValueError, message):
        smith("create_spiral_3d", **kwargs)
    assert count("o3d_cylindricSpiral") == 0


def test_conic_spiral_with_the_fallback_constants_fails_on_the_missing_constant(part):
    with pytest.raises(AttributeError, match="o3d_conicSpiral"):
        with_fallback_constants(lambda s: ss.create_spiral_3d(s, 20, pitch=2, top_diameter=10))
    with_fallback_constants(lambda s: ss.create_spiral_3d(s, 20, pitch=2))  # the cylindrical one is in the set
    assert count("o3d_cylindricSpiral") == 1


def test_cylindrical_spring_volume_by_pappus(part):
    r = smith("create_spring_3d", 20, 2, turns=6, pitch=5)
    assert r["spring_params"] == {"mean_diameter_mm": 20.0, "top_diameter_mm": 20.0, "wire_diameter_mm": 2.0,
                                  "turns": 6.0, "pitch_mm": 5.0, "free_height_mm": 30.0}
    assert list(r)[-1] == "spring_params" and r["operation_name"] == "Spring_D20_d2_n6"
    assert volume() == pytest.approx(math.pi ** 2 * 2 ** 2 * 20 * 6 / 4, rel=1e-3)
    assert round(math.pi ** 2 * 4 * 20 * 6 / 4, 2) == 1184.35
    # The sweep hides its path; the section sketch stays visible.
    assert job(lambda s: s.get_top_part()[2].EntityCollection(s.c3d.o3d_cylindricSpiral).GetByIndex(0).hidden) is True


@pytest.mark.parametrize("right_hand, y_span", [(True, (4.0, 15.0)), (False, (-7.0, 4.0))])
def test_spring_starts_at_its_radius_and_climbs_right_handed(part, right_hand, y_span):
    # A quarter turn from a plane below XOY: it starts at (cx + D/2, cy, z_base) and turns towards +Y when right-handed.
    r = smith("create_spring_3d", 20, 2, turns=0.25, pitch=8, right_hand=right_hand, center_x=3, center_y=4,
              z_base=-7)
    box = r["bounding_box"]
    assert box["max"][0] == pytest.approx(14.0, abs=0.05) and box["min"][0] == pytest.approx(3.0, abs=0.05)
    assert (box["min"][1], box["max"][1]) == pytest.approx(y_span, abs=0.05)
    assert box["min"][2] == pytest.approx(-8.0, abs=0.05) and box["max"][2] == pytest.approx(-7 + 2 + 1, abs=0.05)
    assert names("o3d_planeOffset")[0] == "Plane_XOY_m7"


@pytest.mark.parametrize("args, kwargs, message", [
    ((10, 10), {"turns": 0}, "Средний диаметр пружины (10) должен быть больше диаметра проволоки (10)."),
    ((10.0, 12), {}, "Средний диаметр пружины (10.0) должен быть больше диаметра проволоки (12)."),
    ((20, 0.0), {}, "wire_diameter и turns должны быть > 0."),
    ((20, 2), {"pitch": 2.04}, "Шаг витков пружины (2.04 мм) должен быть больше диаметра проволоки (2 мм), "
                               "иначе витки самопересекаются в ядре C3D!"),
    ((20, 2), {"height": 20, "turns": 10}, "Шаг витков пружины (2.0 мм) должен быть больше диаметра проволоки "
                                           "(2 мм), иначе витки самопересекаются в ядре C3D!"),
    ((20, 2), {"top_diameter": -4}, "Верхний средний диаметр пружины top_diameter (-4) должен быть больше "
                                    "диаметра проволоки (2)."),
    ((20, 2), {"top_diameter": 2}, "Верхний средний диаметр пружины top_diameter (2) должен быть больше "
                                   "диаметра проволоки (2)."),
    ((20, 2), {"turns": 2000}, "Число витков пружины turns слишком велико: 2000 (допускается не более 1000)."),
])
def test_spring_refusals_before_its_first_plane(part, args, kwargs, message):
    with raises_exactly(ValueError, message):
        smith("create_spring_3d", *args, **kwargs, z_base=5)
    assert count("o3d_planeOffset") == 0 and count("o3d_cylindricSpiral") == 0


@pytest.mark.parametrize("top, kind_type, path_prefix", [
    (0, "o3d_cylindricSpiral", "Spiral_D20_P5"), (None, "o3d_cylindricSpiral", "Spiral_D20_P5"),
    (12, "o3d_conicSpiral", "ConicSpiral_D20_12"),
])
def test_spring_top_diameter(part, top, kind_type, path_prefix):
    r = smith("create_spring_3d", 20, 2, turns=3, pitch=5, top_diameter=top)
    assert r["path_used"] == path_prefix and count(kind_type) == 1
    assert r["spring_params"]["top_diameter_mm"] == (float(top) if top else 20.0)
    if not top:
        assert volume() == pytest.approx(math.pi ** 2 * 4 * 20 * 3 / 4, rel=1e-3)


def test_spring_pitch_just_above_the_clearance_builds(part):
    r = smith("create_spring_3d", 20, 2, turns=2, pitch=2.05)
    assert r["status"] == "ok" and r["bodies_count"] == 1


# --- physical thread ------------------------------------------------------------------------------------------------

def clipped_groove(R, a, b, h):
    """Area and centroid radius of the metric groove's section clipped to the shaft (x <= R)."""
    w = b + (a - b) * h / (h + 0.15)
    area = h * (b + w)
    rc = R - h + h * (b + 2 * w) / (3 * (b + w))
    return area, rc


def test_external_thread_groove_volume(part):
    job(lambda s: pw.add_cylinder_3d(s, x=0, y=0, z=-10, diameter=20, length=50))
    before = volume()
    r = smith("create_physical_thread_3d", 20, 2.5, 30)
    assert r["operation_name"] == "PhysicalThread_Ext_M20x2.5" and r["cut"] is True
    assert r["thread_params"] == {"diameter_mm": 20.0, "pitch_mm": 2.5, "length_mm": 30.0, "internal": False,
                                  "profile": "metric_60"}
    assert names("o3d_planeOffset")[-1] == "Plane_XOY_m1.25" and r["path_used"] == "Spiral_D20_P2.5"
    area, rc = clipped_groove(10, 1.1, 0.2, 0.6134 * 2.5)
    assert before - volume() == pytest.approx(area * 2 * math.pi * rc * 13, rel=1e-3)


@pytest.mark.parametrize("profile, reported", [(" Trap ", "trap"), ("WHITWORTH", "whitworth"), ("rect", "rect")])
def test_thread_profiles(part, profile, reported):
    job(lambda s: pw.add_cylinder_3d(s, x=0, y=0, z=-5, diameter=30, length=30))
    r = smith("create_physical_thread_3d", 30, 4, 12, profile=profile, z_start=2)
    assert r["thread_params"]["profile"] == reported and r["volume_delta_mm3"] < 0


@pytest.mark.parametrize("args, message", [
    ((0, 2, 10), "diameter, pitch и length должны быть > 0."),
    ((20, 0.01, 20), "Число витков резьбы (length / pitch + 1) слишком велико: 2001 (допускается не более 1000)."),
])
def test_thread_refusals_before_the_host(part, args, message):
    job(lambda s: pw.add_cylinder_3d(s, x=0, y=0, z=0, diameter=20, length=30))
    with raises_exactly(ValueError, message):
        smith("create_physical_thread_3d", *args)
    assert count("o3d_cylindricSpiral") == 0 and count("o3d_planeOffset") == 0


def test_internal_square_thread_section_points(part):
    # The square section of a 30 mm hole with pitch 4 runs from 14.85 to 17 across z0 ± 0.96; the hole's wall
    # clips it at 15, so the groove removes a 2 x 1.92 rectangle swept about the axis at radius 16.
    job(lambda s: (pw.add_box_3d(s, x=-30, y=-30, z=-10, dx=60, dy=60, dz=40),
                   pw.cut_cylinder_3d(s, x=0, y=0, z=-10, diameter=30, through_all=True)))
    before = volume()
    r = smith("create_physical_thread_3d", 30, 4, 12, internal=True, profile="square", z_start=2)
    assert r["operation_name"] == "PhysicalThread_Int_M30x4" and r["thread_params"]["internal"] is True
    # z_start is half the pitch, so the spiral starts at Z 0 and stands on XOY itself: no plane of its own.
    assert names("o3d_planeOffset") == ["Plane_XOY_m10"]
    turns = (12 + 4) / 4
    assert before - volume() == pytest.approx(2 * 1.92 * 2 * math.pi * 16 * turns, rel=1e-3)


def test_thread_needs_a_body(part):
    with raises_exactly(ValueError, "Для нарезания физической 3D-резьбы сначала создайте цилиндр/вал (или гайку с "
                                    "отверстием)."):
        smith("create_physical_thread_3d", 20, 2, 10)
    assert count("o3d_cylindricSpiral") == 0


# --- curves and the path lookup -------------------------------------------------------------------------------

@pytest.mark.parametrize("kwargs, expected", [
    ({"points": [[0, 0, 0], [10, 5, 3], [20, 0, 8]]}, ("Spline3D_3pts", "spline")),
    ({"points": [[0, 0, 0], [10, 0, 0], [10, 10, 0]], "curve_type": " Line ", "bend_radius": 2},
     ("Polyline3D_3pts", "polyline")),
    ({"points": [[0, 0, 0], [10, 0, 0], [10, 10, 0]], "curve_type": "bezier", "bend_radius": 5},
     ("Spline3D_3pts", "spline")),
    ({"points": [[0, 0, 0], [10, 0, 0], [10, 10, 0], [0, 10, 0]], "curve_type": "poly", "closed": True,
      "bend_radius": 3, "name": "Рамка"}, ("Рамка", "polyline")),
])
def test_curve_results(part, kwargs, expected):
    r = smith("create_curve_3d", **kwargs)
    assert r == {"status": "ok", "curve_name": expected[0], "curve_type": expected[1],
                 "points_count": len(kwargs["points"]), "closed": bool(kwargs.get("closed", False))}


@pytest.mark.parametrize("points, message", [
    (None, "Передайте минимум 2 мировые 3D-точки [[x, y, z], ...]."),
    ([], "Передайте минимум 2 мировые 3D-точки [[x, y, z], ...]."),
    ([[0, 0, 0]], "Передайте минимум 2 мировые 3D-точки [[x, y, z], ...]."),
    ([[0, 0, 0], [10, 0]], "Точка #1 должна иметь [x, y, z], получено [10, 0]."),
    ([[0, 0, 0]] * 10001, "Слишком много точек points: 10001 (допускается не более 10000)."),
    ([[0, 0, 0], [1, float("inf"), 0]], "Параметр points[1] должен быть конечным числом (получено inf)."),
])
def test_curve_refusals_before_the_host(part, points, message):
    with raises_exactly(ValueError, message):
        smith("create_curve_3d", points)
    assert count("o3d_spline") == 0


def test_curve_the_host_cannot_round_is_refused_with_its_text(part):
    with pytest.raises(RuntimeError, match=r"^Не удалось построить 3D-кривую 'Polyline3D_3pts'\. \[КОМПАС-3D ошибка 28\]"):
        smith("create_curve_3d", [[0, 0, 0], [10, 0, 0], [10, 10, 0]], curve_type="polyline", bend_radius=50)


def test_curves_with_the_fallback_constants_fail_on_the_missing_constant(part):
    with pytest.raises(AttributeError, match="o3d_spline"):
        with_fallback_constants(lambda s: ss.create_curve_3d(s, [[0, 0, 0], [1, 1, 1]]))
    with pytest.raises(AttributeError, match="o3d_conicSpiral"):
        with_fallback_constants(lambda s: ss._find_path_entity(s, s.get_top_part()[2], "x"))


def test_path_lookup_order_and_matching(part):
    smith("create_spiral_3d", 20, pitch=3, name="Путь")
    tool("create_sketch", shapes=[{"type": "circle", "xc": 0, "yc": 0, "radius": 1}], name="путь")
    smith("create_spiral_3d", 20, pitch=3, top_diameter=10, name="Конус")
    smith("create_spiral_3d", 30, pitch=3, top_diameter=10, name="Конус")

    def fn(s):
        part5 = s.get_top_part()[2]
        found = ss._find_path_entity(s, part5, "  ПУТЬ ")
        last = ss._find_path_entity(s, part5, "конус")
        return found.GetDefinition().diam, last.GetDefinition().initialDiam
    assert job(fn) == (20.0, 30.0)
    with raises_exactly(ValueError, "Траектория 'Пу' не найдена среди спиралей, 3D-кривых и эскизов модели."):
        job(lambda s: ss._find_path_entity(s, s.get_top_part()[2], "Пу"))


def test_path_lookup_passes_the_hosts_refusal_to_read_a_name_through(part):
    smith("create_spiral_3d", 20, pitch=3, name="Путь")

    def fn(s):
        part5 = s.get_top_part()[2]
        com.test_control(s.api7, action="fail", member="name", text="Имя объекта недоступно")
        try:
            ss._find_path_entity(s, part5, "Путь")
        except Exception as e:  # noqa: BLE001 - the kind and text are what is asserted
            return type(e).__name__, str(e)
        finally:
            com.test_control(s.api7, action="reset")
    kind, text = job(fn)
    assert kind == "com_error" and "Имя объекта недоступно" in text


# --- sweeps -------------------------------------------------------------------------------------------------------

def test_base_then_boss_sweep_and_automatic_names(part):
    smith("create_curve_3d", [[0, 0, 0], [0, 0, 40]], curve_type="polyline", name="Ось")
    tool("create_sketch", shapes=[{"type": "circle", "xc": 0, "yc": 0, "radius": 5}], name="Профиль")
    r = smith("sweep_along_path", "Профиль", "Ось", thin_wall_thickness=0)
    assert list(r) == ["status", "operation_name", "sketch_used", "path_used", "cut", "bodies_count",
                       "volume_delta_mm3", "bounding_box"]
    assert (r["operation_name"], r["sketch_used"], r["path_used"]) == ("Sweep_Профиль", "Профиль", "Ось")
    assert volume() == pytest.approx(math.pi * 25 * 40, rel=1e-6)
    assert names("o3d_baseEvolution") == ["Sweep_Профиль"]
    tool("create_sketch", shapes=[{"type": "circle", "xc": 0, "yc": 0, "radius": 2}], name="Вырез")
    r = smith("sweep_along_path", "Вырез", "Ось", cut=True)
    assert r["operation_name"] == "CutSweep_Вырез" and r["volume_delta_mm3"] == pytest.approx(-math.pi * 4 * 40, abs=0.01)


def test_thin_wall_sweep_is_a_wall_outside_the_profile(part):
    smith("create_curve_3d", [[0, 0, 0], [0, 0, 40]], curve_type="polyline", name="Ось")
    tool("create_sketch", shapes=[{"type": "circle", "xc": 0, "yc": 0, "radius": 5}], name="Профиль")
    smith("sweep_along_path", "Профиль", "Ось", thin_wall_thickness=1)
    assert volume() == pytest.approx(math.pi * (36 - 25) * 40, rel=1e-6)


def test_cut_sweep_without_a_solid_is_refused_before_the_feature(part):
    smith("create_curve_3d", [[0, 0, 0], [0, 0, 40]], curve_type="polyline", name="Ось")
    tool("create_sketch", shapes=[{"type": "circle", "xc": 0, "yc": 0, "radius": 5}], name="Профиль")
    with raises_exactly(ValueError, "Невозможно выполнить кинематический вырез (cut=True): в детали ещё нет твёрдого тела."):
        smith("sweep_along_path", "Профиль", "Ось", cut=True)
    with pytest.raises(ValueError, match="^Траектория 'Нет' не найдена"):
        smith("sweep_along_path", "Профиль", "Нет", cut=True)


def test_sweep_warns_of_a_cut_that_removes_nothing_and_a_boss_apart(part):
    job(lambda s: (pw.add_box_3d(s, x=0, y=0, z=0, dx=40, dy=40, dz=10),
                   pw.cut_cylinder_3d(s, x=20, y=20, z=0, diameter=20, through_all=True)))
    smith("create_curve_3d", [[20, 20, 0], [20, 20, 10]], curve_type="polyline", name="Ось")
    tool("create_sketch", shapes=[{"type": "circle", "xc": 20, "yc": 20, "radius": 3}], name="Мимо")
    r = smith("sweep_along_path", "Мимо", "Ось", cut=True)
    assert r["volume_delta_mm3"] == 0.0 and list(r)[-1] == "warning"
    assert r["warning"].startswith("Вырез 'CutSweep_Мимо' не удалил материал (изменение объёма 0.0 мм³)")
    smith("create_curve_3d", [[100, 0, 0], [100, 0, 10]], curve_type="polyline", name="Далеко")
    tool("create_sketch", shapes=[{"type": "circle", "xc": 100, "yc": 0, "radius": 3}], name="Отдельно")
    r = smith("sweep_along_path", "Отдельно", "Далеко")
    assert r["bodies_count"] == 2 and r["warning"].startswith("Операция 'Sweep_Отдельно' создала отдельное тело (тел: 1 → 2")


def test_self_crossing_sweep_is_refused_with_the_host_text_and_the_model_regenerates(part):
    smith("create_spiral_3d", 20, turns=4, pitch=1.5, name="Тесно")
    tool("create_sketch", shapes=[{"type": "circle", "xc": 10, "yc": 0, "radius": 1}], plane="XOZ", name="Проволока")
    with pytest.raises(RuntimeError, match=r"^Операция по траектории \(Sweep\) 'Sweep_Проволока' не выполнена\. \[КОМПАС-3D ошибка 13\]"):
        smith("sweep_along_path", "Проволока", "Тесно")
    assert job(lambda s: s.get_top_part()[2].RebuildModel()) is not None and volume() == 0


# --- lofts -------------------------------------------------------------------------------------------------------

def test_loft_of_two_turned_squares_is_a_frustum(part):
    r = smith("loft_sections", sections=[{"shapes": [square(20, 0.3)]}, {"z": 30, "shapes": [square(10, 0.3)]}])
    assert list(r) == ["status", "operation_name", "cut", "sections_used", "bodies_count", "volume_delta_mm3",
                       "bounding_box"]
    assert r["operation_name"] == "Loft_2sec" and r["sections_used"] == ["Sketch_1", "Sketch_2"]
    assert volume() == pytest.approx(30 * (400 + 200 + 100) / 3, rel=1e-6)
    assert names("o3d_planeOffset") == ["Plane_XOY_p30"]


def test_thin_loft_is_a_wall_outside_the_sections(part):
    smith("loft_sections", sections=[{"shapes": [square(20)]}, {"coord": 30, "shapes": [square(20)]}],
          thin_wall_thickness=2)
    assert volume() == pytest.approx((24 ** 2 - 20 ** 2) * 30, rel=1e-6)


def test_loft_of_named_sketches_and_planes_of_each_axis(part):
    r = smith("loft_sections", sections=[
        {"axis": " x ", "coord": -15, "shapes": [{"type": "circle", "xc": 0, "yc": 0, "diameter": 10}]},
        {"axis": "X", "coord": 0.0000005, "shapes": [{"type": "circle", "xc": 0, "yc": 0, "diameter": 10}]},
    ], operation_name="Цилиндр")
    assert r["operation_name"] == "Цилиндр" and names("o3d_planeOffset") == ["Plane_YOZ_p15"]
    assert volume() == pytest.approx(math.pi * 25 * 15, rel=1e-3)
    tool("create_sketch", shapes=[{"type": "circle", "xc": 0, "yc": 0, "radius": 2}], plane="YOZ", name="A")
    tool("create_offset_plane", offset=5, base_plane="YOZ", direction=True, name="Плоскость5")
    tool("create_sketch", shapes=[{"type": "circle", "xc": 0, "yc": 0, "radius": 2}], plane="Плоскость5", name="B")
    tool("create_offset_plane", offset=10, base_plane="YOZ", direction=True, name="Плоскость10")
    tool("create_sketch", shapes=[{"type": "circle", "xc": 0, "yc": 0, "radius": 2}], plane="Плоскость10", name="C")
    r = smith("loft_sections", sketch_names=["a", "B", "c"], cut=True, sections=[])
    assert r["operation_name"] == "CutLoft_3sec" and r["sections_used"] == ["A", "B", "C"]


@pytest.mark.parametrize("kwargs, kind, message", [
    ({"sections": [{"shapes": [square(10)]}], "sketch_names": ["a", "b"]}, ValueError,
     "Для операции по сечениям (Loft) нужно минимум 2 сечения."),
    ({"sections": [{"shapes": [square(10)]}, {"z": 5, "shapes": []}]}, ValueError, "Сечение #1 не содержит фигур shapes."),
    ({"sections": [{"shapes": [square(10)]}, {"axis": "W", "shapes": [square(10)]}]}, KeyError, "'W'"),
    ({"sections": [{"shapes": [square(10)]}, {"z": 5, "shapes": [square(5)]}], "cut": True}, ValueError,
     "Невозможно выполнить вырез по сечениям (cut=True): в детали ещё нет твёрдого тела."),
    ({"sections": [{"shapes": [square(10)]}, {"z": 5, "shapes": [{"type": "circle", "xc": float("nan"), "yc": 0,
                                                                  "radius": 2}]}]}, ValueError,
     "Параметр sections[1]['shapes'][0]['xc'] должен быть конечным числом (получено nan)."),
    ({"sections": [{"shapes": [square(10)]}, {"z": 1e300, "shapes": [square(5)]}]}, ValueError,
     "Параметр sections[1]['coord'] вне пространства модели: допускается не более 100000000.0 мм по модулю "
     "(получено 1e+300)."),
    ({"sketch_names": ["a"]}, ValueError, "Передайте минимум 2 имени эскизов в sketch_names."),
    ({}, ValueError, "Укажите либо sketch_names (список эскизов), либо sections ([{z, shapes}, ...])."),
])
def test_loft_refusals_before_the_first_sketch(part, kwargs, kind, message):
    with pytest.raises(kind, match="^" + re.escape(message) + "$"):
        smith("loft_sections", **kwargs)
    assert count("o3d_sketch") == 0 and count("o3d_planeOffset") == 0


def test_loft_the_host_refuses_raises_with_its_text(part):
    tool("create_sketch", shapes=[square(10)], name="A")
    tool("create_sketch", shapes=[square(10), {"type": "circle", "xc": 30, "yc": 0, "radius": 2}], plane="XOY",
         name="B")
    with pytest.raises(RuntimeError, match=r"^Операция по сечениям \(Loft\) 'Loft_2sec' не выполнена\. \[КОМПАС-3D ошибка"):
        smith("loft_sections", sketch_names=["A", "B"])


def test_cut_loft_that_misses_the_material_warns(part):
    job(lambda s: (pw.add_box_3d(s, x=-20, y=-20, z=0, dx=40, dy=40, dz=10),
                   pw.cut_cylinder_3d(s, x=0, y=0, z=0, diameter=20, through_all=True)))
    r = smith("loft_sections", sections=[{"z": 2, "shapes": [square(4)]}, {"z": 8, "shapes": [square(4)]}], cut=True)
    assert r["warning"].startswith("Вырез 'CutLoft_2sec' не удалил материал")


# --- pipes ----------------------------------------------------------------------------------------------------

@pytest.mark.parametrize("points, wall, expected", [
    ([[0, 0, 0], [0, 0, 50]], 0, math.pi * 25 * 50),
    ([[5, 1, 2], [60, 1, 2]], 2, math.pi * (25 - 9) * 55),
    ([[0, 30, 0], [0, -10, 0]], 4.99, math.pi * (25 - 0.01 ** 2) * 40),
])
def test_straight_rod_and_tube_volumes(part, points, wall, expected):
    r = smith("create_pipe_3d", points, 10, wall_thickness=wall)
    assert r["operation_name"] == "Pipe3D_D10" and "warning" not in r
    assert volume() == pytest.approx(expected, rel=1e-6)


def test_bent_tube_and_its_section_plane(part):
    r = smith("create_pipe_3d", [[20, 5, 5], [60, 5, 5], [60, 45, 5]], 12.5, wall_thickness=1)
    assert r["operation_name"] == "Pipe3D_D12.5" and r["bodies_count"] == 1
    assert names("o3d_planeOffset") == ["Plane_YOZ_m20"] and r["path_used"] == "Polyline3D_3pts"


def test_oblique_first_segment_warns_of_the_thinner_wall(part):
    r = smith("create_pipe_3d", [[0, 0, 0], [10, 0, 50]], 10, wall_thickness=2)
    theta = math.degrees(math.atan2(10, 50))
    c = math.cos(math.radians(theta))
    assert r["warning"] == (f"Первый участок траектории наклонён на {theta:.2f}° к нормали плоскости сечения: сечение "
                            f"эллиптическое, наименьший наружный диаметр {10 * c:.3f} мм, стенка {2 * c:.3f} мм. "
                            "Начинайте траекторию с участка, параллельного мировой оси X, Y или Z.")


@pytest.mark.parametrize("args, kwargs, message", [
    (([[0, 0, 0]], 10), {}, "Для 3D-трубы укажите минимум 2 точки траектории [[x, y, z], ...]."),
    (([[0, 0, 0], [0, 0, 9]], 0), {}, "Наружный диаметр outer_diameter должен быть > 0."),
    (([[0, 0, 0], [0, 0, 9]], 10), {"wall_thickness": 5}, "Толщина стенки wall_thickness должна быть < outer_diameter / 2."),
    (([[0, 0, 0], [0, 0, 9]], 10), {"wall_thickness": -1}, "Толщина стенки wall_thickness должна быть < outer_diameter / 2."),
    (([[0, 0, 0], [0, 0, float("nan")]], 10), {}, "Параметр points[1] должен быть конечным числом (получено nan)."),
])
def test_pipe_refusals_before_the_host(part, args, kwargs, message):
    with raises_exactly(ValueError, message):
        smith("create_pipe_3d", *args, **kwargs)
    assert count("o3d_polyline") == 0


# --- helical gear ----------------------------------------------------------------------------------------------

def test_helical_gear_lofts_its_turned_sections(part):
    r = smith("create_gear_3d", 2, 20, 20, helix_angle_deg=15, bore_diameter=10, add_keyway=True, z_base=5)
    assert r["operation_name"] == "HelicalGear_m2_z20_b15" and r["gear_gost_13755"]["helix_angle_deg"] == 15.0
    assert names("o3d_planeOffset")[:4] == ["Plane_XOY_p5", "Plane_XOY_p11.6667", "Plane_XOY_p18.3333", "Plane_XOY_p25"]
    assert names("o3d_bossLoft") + names("o3d_baseLoft") == ["HelicalGear_m2_z20_b15"]
    assert r["keyway"] == {"width": [-1.5, 1.5]} and r["bodies_count"] == 1
    pts, _ = ss._generate_involute_gear_points(2, 20, pts_per_flank=5)
    area = abs(sum(pts[i][0] * pts[i - 1][1] - pts[i - 1][0] * pts[i][1] for i in range(len(pts)))) / 2
    assert volume() == pytest.approx(area * 20 - math.pi * 25 * 20 - 1.5 * 3 * 20, rel=5e-3)


def test_helical_gear_negative_helix_name(part):
    r = smith("create_gear_3d", 1, 12, 3, helix_angle_deg=-15)
    assert r["operation_name"] == "HelicalGear_m1_z12_b-15" and count("o3d_sketch") == 3


def test_closed_loft_through_a_ring_of_sections_is_a_torus(part):
    names = []
    for angle in (0, 60, 120, 180, 240, 300):
        tool("create_angled_plane", angle_deg=angle, base_plane="XOZ", axis="Z", name=f"A{angle}")
        names.append(tool("create_sketch", shapes=[{"type": "circle", "xc": 20, "yc": 0, "radius": 3}],
                          plane=f"A{angle}")["sketch_name"])
    r = smith("loft_sections", sketch_names=names, closed_loft=True)
    assert r["operation_name"] == "Loft_6sec" and r["bodies_count"] == 1
    # A smooth skin through six circles of a ring: the torus 2π²Rr² to within a percent.
    assert volume() == pytest.approx(2 * math.pi ** 2 * 20 * 9, rel=1e-2)
