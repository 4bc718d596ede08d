"""Advanced geometry without host features of its own: the GOST 23360 keyway table and lookup, the involute
outline after GOST 13755, and the generators that compose the world-space builders (keyway, spur gear),
checked against the table, closed forms and the host's own volume."""
import inspect
import math
import re

import pytest

import orvela.partwright as pw
import orvela.shapesmith as ss

from hostjobs import job, volume  # noqa: E402


def smith(name, /, *args, **kwargs):
    """Calls the shapesmith tool `name` with the worker's session."""
    return job(lambda s: getattr(ss, name)(s, *args, **kwargs), timeout=120.0)


def shoelace(points):
    n = len(points)
    return abs(sum(points[i][0] * points[(i + 1) % n][1] - points[(i + 1) % n][0] * points[i][1]
                   for i in range(n))) / 2


# --- keyway table -------------------------------------------------------------------------------------------

def test_keyway_table_rows_meet_without_gaps():
    rows = ss.GOST_23360_KEYWAYS
    assert len(rows) == 17 and rows[0] == (6, 8, 2.0, 2.0, 1.2, 1.0) and rows[-1] == (130, 150, 36.0, 20.0, 12.0, 8.4)
    assert all(a[1] == b[0] for a, b in zip(rows, rows[1:]))
    assert all(type(r[0]) is int and type(r[1]) is int and all(type(v) is float for v in r[2:]) for r in rows)


@pytest.mark.parametrize("d, expected", [
    (6, (2.0, 2.0, 1.2, 1.0)), (7.5, (2.0, 2.0, 1.2, 1.0)), (5.99, (2.0, 2.0, 1.2, 1.0)), (0, (2.0, 2.0, 1.2, 1.0)),
    (-10, (2.0, 2.0, 1.2, 1.0)), (8, (2.0, 2.0, 1.2, 1.0)), (8.001, (3.0, 3.0, 1.8, 1.4)),
    (17, (5.0, 5.0, 3.0, 2.3)), (17.5, (6.0, 6.0, 3.5, 2.8)), (30, (8.0, 7.0, 4.0, 3.3)),
    (150, (36.0, 20.0, 12.0, 8.4)), (150.5, (36.0, 20.0, 12.0, 8.4)), (1000, (36.0, 20.0, 12.0, 8.4)),
    (40, (12.0, 8.0, 5.0, 3.3)), (40.0, (12.0, 8.0, 5.0, 3.3)), ("80", (22.0, 14.0, 9.0, 5.4)),
])
def test_lookup_gost_keyway(d, expected):
    got = ss.lookup_gost_keyway(d)
    assert got == expected and all(type(v) is float for v in got)


def test_lookup_gost_keyway_signature_and_conversion_error():
    assert str(inspect.signature(ss.lookup_gost_keyway)) == "(diameter: float) -> tuple[float, float, float, float]"
    assert ss.lookup_gost_keyway.__doc__ == "Подбирает стандартную шпонку по ГОСТ 23360: возвращает (b, h, t1_вал, t2_ступица)."
    with pytest.raises(ValueError, match="could not convert string to float"):
        ss.lookup_gost_keyway("abc")
    with pytest.raises(TypeError):
        ss.lookup_gost_keyway()


# --- involute outline ---------------------------------------------------------------------------------------

def test_involute_module_2_teeth_20():
    pts, meta = ss._generate_involute_gear_points(2, 20, pts_per_flank=6)
    assert len(pts) == 320 and pts[0] == [17.28455, -2.7376]
    assert meta == {"module_mm": 2.0, "teeth": 20, "pressure_angle_deg": 20.0, "shift_x": 0.0,
                    "pitch_diameter_d_mm": 40.0, "tip_diameter_da_mm": 44.0, "root_diameter_df_mm": 35.0,
                    "base_diameter_db_mm": 37.588, "circular_pitch_mm": 6.283, "tooth_height_h_mm": 4.5}
    assert all(type(c) is float for p in pts for c in p)


@pytest.mark.parametrize("teeth, flank_start_radius, root_end_angle", [
    # 41 teeth: the root circle lies inside the base circle, flanks start on the base circle and the root
    # ends are widened by 0.04 of the pitch; 42: flanks start on the root circle, root ends at psi_b.
    (41, 19.26372, "widened"), (42, 19.75, "psi_b"),
])
def test_involute_flank_start(teeth, flank_start_radius, root_end_angle):
    pts, meta = ss._generate_involute_gear_points(1, teeth, pts_per_flank=4)
    alpha = math.radians(20)
    psi_b = math.pi / (2 * teeth) + math.tan(alpha) - alpha
    p = 2 * math.pi / teeth
    assert math.hypot(*pts[2]) == pytest.approx(flank_start_radius, abs=2e-5)
    expected = -(psi_b + 0.04 * p) if root_end_angle == "widened" else -psi_b
    assert math.atan2(pts[1][1], pts[1][0]) == pytest.approx(expected, abs=1e-5)


def test_involute_150_teeth_root_ends_pulled_in():
    pts, meta = ss._generate_involute_gear_points(1, 150, pts_per_flank=4)
    assert len(pts) == 1800
    assert math.atan2(pts[1][1], pts[1][0]) == pytest.approx(-0.48 * 2 * math.pi / 150, abs=1e-5)


@pytest.mark.parametrize("shift, da, df, h", [(0.5, 8.847, 4.5, 2.173), (-2.0, 6.168, 0.4, 2.884)])
def test_involute_pointed_teeth(shift, da, df, h):
    _, meta = ss._generate_involute_gear_points(1, 6, shift_x=shift)
    assert (meta["tip_diameter_da_mm"], meta["root_diameter_df_mm"], meta["tooth_height_h_mm"]) == (da, df, h)


def test_involute_rotation_and_truncated_teeth():
    pts, meta = ss._generate_involute_gear_points(2, 20.7, rotation_rad=0.3, cx=5, cy=-2, pts_per_flank=6)
    assert meta["teeth"] == 20 and len(pts) == 320
    assert math.atan2(pts[0][1] + 2, pts[0][0] - 5) == pytest.approx(0.3 - math.pi / 20, abs=1e-5)
    assert math.hypot(pts[0][0] - 5, pts[0][1] + 2) == pytest.approx(17.5, abs=1e-5)


def test_involute_tiny_module_drops_close_points():
    pts, _ = ss._generate_involute_gear_points(0.0001, 20, pts_per_flank=6)
    assert len(pts) < 320
    assert all(math.dist(a, b) > 0 for a, b in zip(pts, pts[1:]))


# --- generators on the host ---------------------------------------------------------------------------------

def sketch_count():
    return job(lambda s: s.get_top_part()[2].EntityCollection(s.c3d.o3d_sketch).GetCount())


def disk_chord_area(r, a):
    """The area under the circle x² + y² = r² over -a <= x <= a (above y = 0)."""
    return a * math.sqrt(r * r - a * a) + r * r * math.asin(a / r)


@pytest.fixture
def shaft(part):
    job(lambda s: pw.add_cylinder_3d(s, x=0, y=0, z=0, diameter=40, length=30))


def test_shaft_keyway_removes_the_groove(shaft):
    before = volume()
    r = smith("create_keyway_3d", 40, 30, kind="shaft")
    assert r["operation_name"] == "Keyway_Shaft_12x5"
    assert r["gost_23360"] == {"shaft_diameter": 40.0, "b": 12.0, "depth": 5.0, "kind": "shaft"}
    assert list(r)[-1] == "gost_23360" and "warning" not in r
    assert r["feature_bounds_mm"]["X"] == [-6.0, 6.0] and r["feature_bounds_mm"]["Y"] == [15.0, 21.5]
    groove = disk_chord_area(20, 6) - 12 * 15
    assert before - volume() == pytest.approx(groove * 30, rel=1e-6)


@pytest.mark.parametrize("kwargs, name, x, y, depth", [
    ({}, "Keyway_Hub_12x3.3", [-6.0, 6.0], [18.5, 23.3], 3.3),
    ({"kind": " Ступица "}, "Keyway_Hub_12x3.3", [-6.0, 6.0], [18.5, 23.3], 3.3),
    ({"kind": "BORE", "angle_deg": 90}, "Keyway_Hub_12x3.3", [-23.3, -18.5], [-6.0, 6.0], 3.3),
    ({"width": 10, "depth": 4}, "Keyway_Hub_10x4", [-5.0, 5.0], [18.5, 24.0], 4.0),
    ({"width": -2, "depth": 0}, "Keyway_Hub_12x3.3", [-6.0, 6.0], [18.5, 23.3], 3.3),
])
def test_hub_keyway_outline(part, kwargs, name, x, y, depth):
    job(lambda s: (pw.add_cylinder_3d(s, x=0, y=0, z=0, diameter=80, length=20),
                   pw.cut_cylinder_3d(s, x=0, y=0, z=0, diameter=40, through_all=True)))
    r = smith("create_keyway_3d", 40, 20, **kwargs)
    assert r["operation_name"] == name and r["gost_23360"]["depth"] == depth
    assert r["feature_bounds_mm"]["X"] == x and r["feature_bounds_mm"]["Y"] == y
    assert r["volume_delta_mm3"] < 0


@pytest.mark.parametrize("args, message", [
    ((0, 10), "shaft_diameter и length должны быть > 0."),
    ((40, -5), "shaft_diameter и length должны быть > 0."),
])
def test_keyway_refuses_sizes_before_the_host(part, args, message):
    with pytest.raises(ValueError, match="^" + re.escape(message) + "$"):
        smith("create_keyway_3d", *args)
    assert sketch_count() == 0


def test_spur_gear_rim_volume_is_outline_area_times_width(part):
    r = smith("create_gear_3d", 2, 20, 10)
    pts, meta = ss._generate_involute_gear_points(2, 20, pts_per_flank=6)
    assert list(r) == ["status", "operation_name", "gear_gost_13755", "width_mm", "bore_diameter_mm", "keyway",
                       "hub", "bodies_count", "bounding_box"]
    assert (r["operation_name"], r["gear_gost_13755"], r["hub"], r["keyway"]) == ("SpurGear_m2_z20", meta, False, None)
    assert r["bodies_count"] == 1 and r["bounding_box"]["size"] == [44.0, 44.0, 10.0]
    assert volume() == pytest.approx(shoelace(pts) * 10, rel=1e-6)


def test_spur_gear_with_hub_bore_and_keyway(part):
    r = smith("create_gear_3d", 2, 20, 10, bore_diameter=20, add_keyway=True, hub_diameter=30, hub_length=5,
              z_base=3)
    assert r["keyway"] == {"width": [-3.0, 3.0]} and r["hub"] is True and r["bore_diameter_mm"] == 20.0
    pts, _ = ss._generate_involute_gear_points(2, 20, pts_per_flank=6)
    groove = 6 * 12.8 - disk_chord_area(10, 3)
    expected = shoelace(pts) * 10 + math.pi * 15 ** 2 * 5 - math.pi * 10 ** 2 * 15 - groove * 15
    assert volume() == pytest.approx(expected, rel=1e-6)
    names = job(lambda s: [f["name"] for f in pw.list_feature_layout(s)["features"]])
    assert names[-3:] == ["SpurGear_m2_z20_Hub", "SpurGear_m2_z20_Bore_D20", "SpurGear_m2_z20_Keyway_6x2.8"]


@pytest.mark.parametrize("args, kwargs, message", [
    ((0, 20, 10), {}, "Модуль шестерни module должен быть > 0 (например 1, 1.5, 2, 2.5, 3, 4, 5)."),
    ((2, 5, 10), {}, "Число зубьев teeth должно быть в диапазоне [6..150]."),
    ((2, 151, 10), {}, "Число зубьев teeth должно быть в диапазоне [6..150]."),
    ((2, 20, 0), {}, "Ширина зубчатого венца width должна быть > 0."),
    # The bore is checked against the root circle before the rim is built, so nothing stays behind.
    ((2, 20, 10), {"bore_diameter": 34.5},
     "Диаметр посадочного отверстия bore_diameter (34.5) слишком велик для диаметра впадин df=35.0 мм!"),
    ((2, 20, 10), {"helix_angle_deg": 15, "bore_diameter": 35},
     "Диаметр посадочного отверстия bore_diameter (35) слишком велик для диаметра впадин df=35.0 мм!"),
    ((2, 20, 10), {"z_base": float("nan")}, "Параметр z_base должен быть конечным числом"),
    ((2, 20, 10), {"center_x": 1e300}, "Параметр center_x вне пространства модели"),
])
def test_gear_refusals_leave_the_part_untouched(part, args, kwargs, message):
    with pytest.raises(ValueError, match="^" + re.escape(message)):
        smith("create_gear_3d", *args, **kwargs)
    assert sketch_count() == 0 and volume() == 0


def test_gear_accepts_the_tooth_range_ends_and_names_the_count_used(part):
    r = smith("create_gear_3d", 1, 6, 2)
    assert r["operation_name"] == "SpurGear_m1_z6"
    r = smith("create_gear_3d", 0.5, 150, 2, center_x=200)
    assert r["operation_name"] == "SpurGear_m0.5_z150"
    r = smith("create_gear_3d", 1.5, 20.7, 2, center_x=-200)
    assert r["operation_name"] == "SpurGear_m1.5_z20" and r["gear_gost_13755"]["teeth"] == 20
