"""World-space builders against the real simulated host, through the COM worker: the world-plane mapping
of shapes into the host's sketch axes, profiles extruded and cut along world axes by signed lengths,
and boxes and cylinders placed at world positions, checked against closed-form boxes and volumes and
against the feature-bounds records they leave."""
import inspect
import math

import pytest

import orvela.partwright as pw

from hostjobs import job, tool, volume  # noqa: E402

pytestmark = pytest.mark.usefixtures("clean_host")

T = pw._transform_shape_world_to_kompas_plane
R = 10 * math.sqrt(0.5)


def same(a, b):
    """Equal values with equal signs of zeros (a mapped 0.0 becomes -0.0), floats to 1e-9."""
    if isinstance(a, dict):
        return isinstance(b, dict) and list(a) == list(b) and all(same(a[k], b[k]) for k in a)
    if isinstance(a, list):
        return isinstance(b, list) and len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, float) and isinstance(b, float):
        return math.isclose(a, b, abs_tol=1e-9) and (a != 0 or math.copysign(1, a) == math.copysign(1, b))
    return type(a) is type(b) and a == b


# --- world-plane mapping -----------------------------------------------------------------------------------

@pytest.mark.parametrize("axis, shape, expected", [
    ("Y", {"type": "rectangle", "x": 0, "y": 0, "width": 10, "height": 5},
     {"type": "rectangle", "x": 0.0, "y": -5.0, "width": 10.0, "height": 5.0}),
    ("X", {"type": "rectangle", "x": 0, "y": 0, "width": 10, "height": 5},
     {"type": "rectangle", "x": -5.0, "y": -10.0, "width": 5.0, "height": 10.0}),
    ("y", {"type": "rect", "centered": True, "x": 10, "y": 10, "width": 4, "height": 2, "style": 2},
     {"type": "rectangle", "x": 8.0, "y": -11.0, "width": 4.0, "height": 2.0}),
    ("Y", {"type": "rectangle", "xc": 0, "width": 4, "height": 2, "corner_radius": 0.5, "style": 2},
     {"type": "rectangle", "x": -2.0, "y": -1.0, "width": 4.0, "height": 2.0, "corner_radius": 0.5}),
    ("Y", {"type": "circle", "xc": 3, "yc": 4, "radius": 1, "style": 2},
     {"type": "circle", "xc": 3.0, "yc": -4.0, "radius": 1, "style": 2}),
    ("Y", {"type": "circle", "x": 3, "y": 4, "diameter": 2},
     {"type": "circle", "diameter": 2, "xc": 3.0, "yc": -4.0}),
    ("X", {"type": "polygon", "xc": 1, "yc": 2, "radius": 3, "sides": 6, "start_angle_deg": 30},
     {"type": "polygon", "xc": -2.0, "yc": -1.0, "radius": 3, "sides": 6, "start_angle_deg": -120.0}),
    ("Y", {"type": "polygon", "radius": 3, "sides": 5, "start_angle_deg": 20},
     {"type": "polygon", "radius": 3, "sides": 5, "start_angle_deg": -20.0, "xc": 0.0, "yc": -0.0}),
    ("Y", {"type": "polygon", "radius": 3}, {"type": "polygon", "radius": 3, "xc": 0.0, "yc": -0.0}),
    ("X", {"type": "polygon", "radius": 3}, {"type": "polygon", "radius": 3, "xc": -0.0, "yc": -0.0,
                                             "start_angle_deg": -90.0}),
    ("X", {"type": "line", "x1": 1, "y1": 2, "x2": 3, "y2": 4, "style": 3},
     {"type": "line", "x1": -2.0, "y1": -1.0, "x2": -4.0, "y2": -3.0, "style": 3}),
    ("Y", {"type": "slot", "x1": 0, "y1": 1, "x2": 5, "y2": 1, "width": 2},
     {"type": "slot", "x1": 0.0, "y1": -1.0, "x2": 5.0, "y2": -1.0, "width": 2}),
    ("X", {"type": "arc_3points", "x1": 1, "y1": 0, "xm": 0, "ym": 1, "x2": -1, "y2": 0},
     {"type": "arc_3points", "x1": -0.0, "y1": -1.0, "xm": -1.0, "ym": -0.0, "x2": -0.0, "y2": 1.0}),
    ("X", {"type": "polyline", "points": [[0, 0, 5], [10, 0]], "closed": True},
     {"type": "polyline", "points": [[-0.0, -0.0], [-0.0, -10.0]], "closed": True}),
    ("Y", {"type": "contour"}, {"type": "contour", "points": []}),
    ("X", {"type": "ellipse", "x": 1, "y": 2, "a": 20, "b": 10, "angle_deg": 15},
     {"type": "ellipse", "a": 10.0, "b": 20.0, "angle_deg": -15.0, "xc": -2.0, "yc": -1.0}),
    ("Y", {"type": "ellipse", "a": 20, "b": 10, "angle": 15},
     {"type": "ellipse", "a": 20, "b": 10, "angle": -15.0, "xc": 0.0, "yc": -0.0}),
    ("Y", {"type": "ellipse", "xc": 1, "yc": 2, "a": 20, "b": 10},
     {"type": "ellipse", "xc": 1.0, "yc": -2.0, "a": 20, "b": 10}),
    ("X", {"type": "ellipse", "rx": 4, "ry": 2}, {"type": "ellipse", "rx": 2.0, "ry": 4.0, "xc": -0.0, "yc": -0.0}),
    ("X", {"type": "ellipse", "a": 4, "ry": 2}, {"type": "ellipse", "xc": -0.0, "yc": -0.0, "b": 4.0, "rx": 2.0}),
    ("Y", {"type": "arc", "xc": 0, "yc": 0, "radius": 10, "start_angle_deg": 0, "end_angle_deg": 90},
     {"type": "arc_3points", "x1": 10.0, "y1": -0.0, "xm": R, "ym": -R, "x2": 10 * math.cos(math.pi / 2),
      "y2": -10.0, "style": 1}),
    # counter-clockwise 90 -> 0 sweeps to 360, the middle at 225 degrees
    ("Y", {"type": "arc_center", "xc": 0, "yc": 0, "radius": 10, "start_angle_deg": 90, "end_angle_deg": 0,
           "style": 2},
     {"type": "arc_3points", "x1": 10 * math.cos(math.pi / 2), "y1": -10.0, "xm": -R, "ym": R,
      "x2": 10 * math.cos(2 * math.pi), "y2": -10 * math.sin(2 * math.pi), "style": 2}),
    # clockwise 0 -> 90 sweeps to -270, the middle at -135 degrees
    ("Y", {"type": "arc", "xc": 0, "yc": 0, "radius": 10, "start_angle_deg": 0, "end_angle_deg": 90,
           "ccw": False},
     {"type": "arc_3points", "x1": 10.0, "y1": -0.0, "xm": -R, "ym": R,
      "x2": 10 * math.cos(math.radians(90) - 2 * math.pi), "y2": -10 * math.sin(math.radians(90) - 2 * math.pi),
      "style": 1}),
    ("Y", {"type": "Circle", "xc": 1, "yc": 1, "radius": 1}, {"type": "Circle", "xc": 1.0, "yc": -1.0, "radius": 1}),
    ("X", {"type": "text", "x": 1, "y": 2}, {"type": "text", "x": 1, "y": 2}),
    ("X", {"x": 1}, {"x": 1}),
])
def test_mapping_table(axis, shape, expected):
    before = dict(shape)
    out = T(axis, shape)
    assert same(out, expected), out
    assert shape == before and out is not shape


@pytest.mark.parametrize("shape", [
    {"type": "arc", "xc": 1, "yc": 2, "radius": 3, "start_angle_deg": 0, "end_angle_deg": 90},
    {"type": "rect", "xc": 1, "yc": 2, "width": 3, "height": 4},
    {"type": "circle"},
])
def test_z_plane_gives_an_equal_copy(shape):
    out = pw._transform_shape_world_to_kompas_plane(plane_axis="z", shape=shape)
    assert out == shape and out is not shape


def test_copy_shares_values_it_does_not_replace_and_full_turn_arc():
    pts = [1, 2]
    out = T("Y", {"type": "slot", "x1": 0, "y1": 0, "x2": 1, "y2": 1, "extra": pts})
    assert out["extra"] is pts
    full = T("Y", {"type": "arc", "xc": 0, "yc": 0, "radius": 5, "start_angle_deg": 30, "end_angle_deg": 30})
    assert math.isclose(full["x1"], full["x2"]) and math.isclose(full["y1"], full["y2"])
    assert math.isclose(full["xm"], -full["x1"]) and math.isclose(full["ym"], -full["y1"])
    # any other letter, a blank one included, maps by the X rule
    assert same(T(" Y", {"type": "circle", "xc": 1, "yc": 2}), {"type": "circle", "xc": -2.0, "yc": -1.0})


@pytest.mark.parametrize("axis, shape, error", [
    ("Y", {"type": "rectangle", "width": 1}, "'height'"),
    ("X", {"type": "line", "x1": 0, "y1": 0, "x2": 1}, "'y2'"),
    ("Y", {"type": "arc_3points", "x1": 0, "y1": 0, "x2": 1, "y2": 1}, "'xm'"),
    ("Y", {"type": "arc", "yc": 0, "radius": 1, "start_angle_deg": 0, "end_angle_deg": 1, "x": 0}, "'xc'"),
])
def test_missing_keys_fail_naming_the_key(axis, shape, error):
    before = dict(shape)
    with pytest.raises(KeyError, match=error):
        T(axis, shape)
    assert shape == before
    with pytest.raises(ValueError):
        T("Y", {"type": "circle", "xc": "a"})


# --- world-space profile extrusion -------------------------------------------------------------------------

def rect(x, y, w, h):
    return {"type": "rectangle", "x": x, "y": y, "width": w, "height": h}


def registry():
    return list(pw._FEATURE_LAYOUT_REGISTRY.values())[0]


@pytest.fixture
def plate(part):
    """A plate [0, 40] x [0, 30] x [0, 10]."""
    tool("extrude_world_profile", plane_axis="Z", plane_coord=0, shapes=[rect(0, 0, 40, 30)], extent=10,
         operation_name="Plate")


@pytest.mark.parametrize("axis, coord, shape, extent, symmetric, direction, lo, hi", [
    ("Z", 5, rect(0, 0, 10, 20), 3, False, "normal", [0, 0, 5], [10, 20, 8]),
    (" z ", -20, rect(0, 0, 10, 20), -5, False, "reverse", [0, 0, -25], [10, 20, -20]),
    ("Y", 10, rect(0, 2, 10, 4), 6, False, "normal", [0, 10, 2], [10, 16, 6]),
    ("y", 0, rect(0, 2, 10, 4), -6, False, "reverse", [0, -6, 2], [10, 0, 6]),
    ("X", 15, rect(1, 2, 3, 4), 15, False, "reverse", [15, 1, 2], [30, 4, 6]),
    ("X", -20, rect(1, 2, 3, 4), -5, False, "normal", [-25, 1, 2], [-20, 4, 6]),
    ("Z", 0.0000005, rect(0, 0, 10, 20), 10, True, "symmetric", [0, 0, -5], [10, 20, 5]),
    ("X", 2, {"type": "circle", "xc": 5, "yc": 6, "radius": 2}, 4, False, "reverse", [2, 3, 4], [6, 7, 8]),
])
def test_boss_lands_at_its_world_position(part, axis, coord, shape, extent, symmetric, direction, lo, hi):
    r = tool("extrude_world_profile", axis, coord, [shape], extent, symmetric=symmetric, operation_name="B")
    assert list(r) == ["status", "operation_name", "operation_kind", "sketch_used", "depth", "direction",
                       "bounding_box", "feature_bounds_mm", "bodies_count", "volume_delta_mm3"]
    assert (r["operation_name"], r["direction"], r["depth"], r["bodies_count"]) == ("B", direction, abs(extent), 1)
    assert r["bounding_box"]["min"] == pytest.approx(lo, abs=1e-3)
    assert r["bounding_box"]["max"] == pytest.approx(hi, abs=1e-3)
    fb = r["feature_bounds_mm"]
    assert list(fb) == ["X", "Y", "Z", "center"]
    assert [fb["X"][0], fb["Y"][0], fb["Z"][0]] == pytest.approx(lo, abs=1e-3)
    assert [fb["X"][1], fb["Y"][1], fb["Z"][1]] == pytest.approx(hi, abs=1e-3)
    rec = registry()["B"]
    assert (rec["kind"], rec["cut"], rec["cz"]) == ("world_boss", False, fb["center"][2])
    size = [h - l for l, h in zip(lo, hi)]
    expected = math.pi * 4 * 4 if shape["type"] == "circle" else size[0] * size[1] * size[2]
    assert r["volume_delta_mm3"] == pytest.approx(expected, rel=2e-3)
    assert volume() == pytest.approx(expected, rel=2e-3)


def test_cut_removes_its_block_and_checks_report(plate):
    before = volume()
    # A pocket cut from the end face X = 40 towards -X: [30, 40] x [5, 15] x [5, 10].
    r = tool("extrude_world_profile", "X", 40, [rect(5, 5, 10, 5)], -10, cut=True, operation_name="Pocket")
    assert list(r)[:7] == ["status", "operation_name", "sketch_used", "through_all", "depth", "direction",
                           "bounding_box"]
    assert (r["direction"], r["depth"], r["volume_delta_mm3"]) == ("reverse", 10.0, -500.0)
    assert r["feature_bounds_mm"] == {"X": [30.0, 40.0], "Y": [5.0, 15.0], "Z": [5.0, 10.0],
                                      "center": [35.0, 10.0, 7.5]}
    assert volume() == pytest.approx(before - 500)
    assert "warning" not in r
    # The same cut again finds only void.
    again = tool("extrude_world_profile", "X", 40, [rect(5, 5, 10, 5)], -10, cut=True, operation_name="Again")
    assert again["warning"] == (
        "ВНИМАНИЕ: вырез 'Again' в области X=[30.0..40.0], Y=[5.0..15.0], Z=[5.0..10.0] НЕ ЗАДЕЛ материал "
        "(объём модели остался 11500.0 мм³)! Скорее всего вы попали внутрь уже вырезанной пустоты (например, "
        "перепутаны оси `dx` и `dy` для поперечного паза) или вышли за габариты детали. НЕ повторяйте те же "
        "координаты — удалите этот пустой вырез, проверьте `list_feature_layout` и поменяйте ось/координаты!")
    assert list(registry()) == ["Plate", "Pocket", "Again"]
    assert registry()["Pocket"]["kind"] == "world_cut" and registry()["Pocket"]["cut"] is True


def test_through_all_cut_takes_the_model_range(plate):
    r = tool("extrude_world_profile", "Z", 5, [{"type": "circle", "xc": 20, "yc": 15, "radius": 3}], 0,
             cut=True, through_all=True)
    assert (r["direction"], r["depth"], r["through_all"]) == ("both", None, True)
    assert r["feature_bounds_mm"]["Z"] == [0.0, 10.0]
    assert r["feature_bounds_mm"]["X"] == [17.0, 23.0]
    assert r["volume_delta_mm3"] == pytest.approx(-math.pi * 9 * 10, rel=2e-3)
    assert registry()[r["operation_name"]]["z1"] == 10.0
    # one side only, still through the part
    r = tool("extrude_world_profile", "Z", 5, [rect(2, 2, 4, 4)], 3, cut=True, through_all=True,
             operation_name="Up")
    assert r["direction"] == "reverse" and r["volume_delta_mm3"] == pytest.approx(-80.0)


def test_boss_checks_detached_and_sunk(plate):
    far = tool("extrude_world_profile", "Z", 50, [rect(0, 0, 5, 5)], 5, operation_name="Far")
    assert far["bodies_count"] == 2
    assert far["warning"] == (
        "ВНИМАНИЕ: элемент 'Far' НЕ КАСАЕТСЯ основного тела (число отдельных тел выросло до 2) — он висит "
        "отдельно в воздухе! Проверьте координаты или пристыкуйте его через place_box_relative / "
        "place_cylinder_relative.")
    sunk = tool("extrude_world_profile", "Z", 2, [rect(5, 5, 5, 5)], 3, operation_name="Sunk")
    assert sunk["volume_delta_mm3"] == 0.0
    assert sunk["warning"].startswith("ВНИМАНИЕ: добавленный элемент 'Sunk' ПОЛНОСТЬЮ УТОНУЛ внутри уже "
                                      "существующего тела (объём не вырос, dV=0.0 мм³)! Например,")


def test_plane_reuse_and_through_all_boss(part):
    for name in ("A", "B"):
        tool("extrude_world_profile", "Z", 5, [rect(0, 0, 10, 10)], 1 if name == "A" else -1, operation_name=name)
    again = job(lambda s: pw.create_offset_plane(s, 5, "XOY", True))
    assert (again["plane_name"], again["reused"]) == ("Plane_XOY_p5", True)
    r = tool("extrude_world_profile", "X", 0, [rect(0, 4, 10, 2)], 0, through_all=True, operation_name="T")
    assert (r["direction"], r["depth"]) == ("normal", 100.0)
    assert r["feature_bounds_mm"]["X"] == r["bounding_box"]["min"][:1] + r["bounding_box"]["max"][:1]


@pytest.mark.parametrize("kwargs, message", [
    (dict(plane_axis="W", extent=5), "plane_axis должен быть 'X', 'Y' или 'Z'."),
    (dict(plane_axis="Z", extent=0.0000009), "Величина выдавливания extent не может быть нулевой."),
])
def test_bad_arguments_fail_before_the_host(kwargs, message):
    # No document is open: a host call would fail with another error.
    with pytest.raises(ValueError) as e:
        tool("extrude_world_profile", plane_coord=0, shapes=[rect(0, 0, 1, 1)], **kwargs)
    assert str(e.value) == message


# --- boxes and cylinders -----------------------------------------------------------------------------------

def count(kind):
    def fn(s):
        collection = s.get_top_part()[2].EntityCollection(getattr(s.c3d, kind))
        return 0 if collection is None else collection.GetCount()
    return job(fn)


def box_of(r):
    return r["bounding_box"]["min"] + r["bounding_box"]["max"]


@pytest.mark.parametrize("call, kwargs, name, lo, hi, vol", [
    ("add_box_3d", dict(x=-5, y=2, z=3, dx=40, dy=20, dz=2.5), "Box_40x20x2.5", [-5, 2, 3], [35, 22, 5.5], 2000),
    ("add_box_3d", dict(x=0, y=0, z=0, dx=10, dy=10, dz=4, corner_radius_xy=2, operation_name=""), "Box_10x10x4",
     [0, 0, 0], [10, 10, 4], 400 - (4 - math.pi) * 4 * 4),
    ("add_cylinder_3d", dict(x=0, y=0, z=5, diameter=10, length=8), "Cyl_Z_D10", [-5, -5, 5], [5, 5, 13],
     25 * math.pi * 8),
    ("add_cylinder_3d", dict(x=1, y=2, z=3, diameter=4, length=-15, axis="X"), "Cyl_X_D4", [-14, 0, 1],
     [1, 4, 5], 4 * math.pi * 15),
    ("add_cylinder_3d", dict(x=1, y=2, z=3, diameter=8.5, length=6, axis=" y ", operation_name="Вал"), "Вал",
     [-3.25, 2, -1.25], [5.25, 8, 7.25], 4.25 ** 2 * math.pi * 6),
])
def test_builders_land_at_world_positions(part, call, kwargs, name, lo, hi, vol):
    r = tool(call, **kwargs)
    assert r["operation_name"] == name and "warning" not in r
    assert box_of(r) == pytest.approx(lo + hi, abs=1e-3)
    assert volume() == pytest.approx(vol, rel=2e-3)
    rec = registry()[name]
    assert (rec["kind"], rec["cut"]) == ("world_boss", False)
    assert [rec["x0"], rec["y0"], rec["z0"], rec["x1"], rec["y1"], rec["z1"]] == pytest.approx(lo + hi, abs=1e-3)


@pytest.mark.parametrize("dz, depth", [(2, 2.25), (1.9995, 2.2495), (1.998, 1.998)])
def test_cut_box_overshoots_the_top_but_records_the_block(plate, dz, depth):
    r = tool("cut_box_3d", 0, 10, 8, 40, 5, dz)
    assert r["operation_name"] == f"CutBox_40x5x{dz:g}"
    assert r["depth"] == pytest.approx(depth)
    assert r["volume_delta_mm3"] == pytest.approx(-200 * min(depth, 2), abs=0.01)
    assert r["feature_bounds_mm"] == {"X": [0.0, 40.0], "Y": [10.0, 15.0], "Z": [8.0, round(8 + dz, 3)],
                                      "center": [20.0, 12.5, round((8 + round(8 + dz, 3)) / 2, 3)]}
    rec = registry()[r["operation_name"]]
    assert (rec["z1"], rec["kind"], rec["cut"]) == (round(8 + dz, 3), "world_cut", True)
    assert list(registry()) == ["Plate", r["operation_name"]]


@pytest.mark.parametrize("z, dz, plane, depth", [
    (0, 4, 4, 4.0),      # a pocket inside the plate: cut down from the block's own top, nothing above it
    (7, 3, 10.5, 3.5),   # a slot up to the top: cut down from 0.5 mm above the part
])
def test_refused_box_cut_is_made_again_from_above(plate, z, dz, plane, depth):
    from hostjobs import control
    control(action="refuse", member="Create", code=5, description="Нет")
    r = tool("cut_box_3d", x=5, y=5, z=z, dx=10, dy=10, dz=dz, operation_name="Карман")
    assert (r["operation_name"], r["direction"], r["depth"]) == ("Карман", "normal", depth)
    assert r["volume_delta_mm3"] == -100.0 * dz and volume() == pytest.approx(12000 - 100 * dz)
    assert r["feature_bounds_mm"]["Z"] == [float(z), float(z + dz)]
    assert registry()["Карман"]["z0"] == z
    assert job(lambda s: pw.create_offset_plane(s, plane, "XOY", True))["reused"] is True


def test_cut_box_without_a_body_is_not_retried(part):
    with pytest.raises(ValueError, match="^Невозможно выполнить вырезание"):
        tool("cut_box_3d", 0, 0, 0, 5, 5, 5)
    assert count("o3d_planeOffset") == 0 and pw._FEATURE_LAYOUT_REGISTRY == {}


def test_cylinder_cuts(plate):
    # a bore through the plate on both sides of its base plane
    r = tool("cut_cylinder_3d", 20, 15, 5, 6, through_all=True)
    assert (r["operation_name"], r["direction"], r["depth"]) == ("CutCyl_Z_D6", "both", None)
    assert r["volume_delta_mm3"] == pytest.approx(-90 * math.pi, abs=0.01)
    assert r["feature_bounds_mm"]["Z"] == [0.0, 10.0]
    # a tunnel along Y from the front face, one-sided through all
    r = tool("cut_cylinder_3d", x=5, y=0, z=5, diameter=4, length=5, axis="y", through_all=True)
    assert r["operation_name"] == "CutCyl_Y_D4"
    assert r["volume_delta_mm3"] == pytest.approx(-4 * math.pi * 30, abs=0.01)
    # a blind hole down from the top
    r = tool("cut_cylinder_3d", 30, 5, 10, 2, -3, operation_name="Глухое")
    assert r["volume_delta_mm3"] == pytest.approx(-3 * math.pi, abs=0.01)
    assert registry()["Глухое"]["z0"] == 7.0


@pytest.mark.parametrize("call, args, kwargs, message", [
    ("add_box_3d", (0, 0, 0, 10, 10, 0), {}, "Размеры параллелепипеда dx, dy, dz должны быть > 0 (получено 10, 10, 0)."),
    ("cut_box_3d", (0, 0, 0, -2, 1.0, 0.0), {},
     "Размеры вырезаемого блока dx, dy, dz должны быть > 0 (получено -2, 1.0, 0.0)."),
    ("add_cylinder_3d", (0, 0, 0, 5, 0.0000005), {}, "Диаметр цилиндра должен быть > 0, а длина length != 0."),
    ("add_cylinder_3d", (0, 0, 0, 0, 5), {}, "Диаметр цилиндра должен быть > 0, а длина length != 0."),
    ("add_cylinder_3d", (0, 0, 0, 5, 5), {"axis": "W"}, "axis должен быть 'X', 'Y' или 'Z'."),
    ("cut_cylinder_3d", (0, 0, 0, -1), {}, "Диаметр вырезаемого цилиндра diameter должен быть > 0."),
    ("cut_cylinder_3d", (0, 0, 0, 3), {}, "Укажите ненулевую длину выреза length или установите through_all=True."),
    ("cut_cylinder_3d", (0, 0, 0, 3, 1e-7), {}, "Укажите ненулевую длину выреза length или установите through_all=True."),
    ("cut_cylinder_3d", (0, 0, 0, 3), {"through_all": True, "axis": ""}, "axis должен быть 'X', 'Y' или 'Z'."),
])
def test_builder_arguments_are_checked_before_the_host(call, args, kwargs, message):
    # No document is open: any host call would fail with another error.
    with pytest.raises(ValueError) as e:
        tool(call, *args, **kwargs)
    assert str(e.value) == message


def test_signatures_and_texts():
    sig = {n: str(inspect.signature(getattr(pw, n))) for n in (
        "_transform_shape_world_to_kompas_plane", "extrude_world_profile", "add_box_3d", "cut_box_3d",
        "add_cylinder_3d", "cut_cylinder_3d")}
    assert sig == {
        "_transform_shape_world_to_kompas_plane": "(plane_axis: str, shape: dict[str, typing.Any]) -> "
                                                  "dict[str, typing.Any]",
        "extrude_world_profile": "(session: orvela.hostlink.KompasSession, plane_axis: str, plane_coord: float, "
                                 "shapes: list[dict[str, typing.Any]], extent: float, cut: bool = False, "
                                 "through_all: bool = False, symmetric: bool = False, "
                                 "operation_name: Optional[str] = None) -> dict[str, typing.Any]",
        "add_box_3d": "(session: orvela.hostlink.KompasSession, x: float, y: float, z: float, dx: float, dy: float, "
                      "dz: float, corner_radius_xy: float = 0.0, operation_name: Optional[str] = None) -> "
                      "dict[str, typing.Any]",
        "cut_box_3d": "(session: orvela.hostlink.KompasSession, x: float, y: float, z: float, dx: float, dy: float, "
                      "dz: float, corner_radius_xy: float = 0.0, operation_name: Optional[str] = None) -> "
                      "dict[str, typing.Any]",
        "add_cylinder_3d": "(session: orvela.hostlink.KompasSession, x: float, y: float, z: float, diameter: float, "
                           "length: float, axis: str = 'Z', operation_name: Optional[str] = None) -> "
                           "dict[str, typing.Any]",
        "cut_cylinder_3d": "(session: orvela.hostlink.KompasSession, x: float, y: float, z: float, diameter: float, "
                           "length: Optional[float] = None, axis: str = 'Z', through_all: bool = False, "
                           "operation_name: Optional[str] = None) -> dict[str, typing.Any]",
    }
    assert pw.add_cylinder_3d.__doc__ == (
        "Добавляет (создаёт или приклеивает) цилиндр диаметром `diameter` вдоль мировой оси `axis` ('X', 'Y' или "
        "'Z'),\nначинающийся в мировой точке центра основания `(x, y, z)` и идущий на длину `length` (со знаком оси).")
    assert pw.extrude_world_profile.__doc__.count("\n") == 5


# --- relative box placement --------------------------------------------------------------------------------

@pytest.fixture
def slab(part):
    """A slab [0, 100] x [0, 50] x [0, 10]."""
    tool("add_box_3d", 0, 0, 0, 100, 50, 10, operation_name="Plate")


def test_default_placement_stands_on_the_part(slab):
    r = tool("place_box_relative", 20, 10, 30)
    assert list(r)[-1] == "placement" and "warning" not in r
    assert r["placement"] == {"ref": "model", "computed_origin": [0.0, 0.0, 10.0], "align": ["min", "min", "on_top"],
                              "offset": [0.0, 0.0, 0.0]}
    assert box_of(r) == [0.0, 0.0, 0.0, 100.0, 50.0, 40.0]
    assert registry()["Box_20x10x30"]["z0"] == 10.0


def test_placement_in_an_empty_part_starts_at_the_origin(part):
    r = tool("place_box_relative", 20, 10, 30)
    assert r["placement"]["ref"] == "origin(0,0,0)" and r["placement"]["computed_origin"] == [0.0, 0.0, 0.0]


def test_references_and_alignments(slab):
    tool("add_box_3d", 0, 0, 10, 10, 10, 10, operation_name="Plate_2")
    r = tool("place_box_relative", 10, 10, 5, ref=" plate ", align_x="center", offset_x=5, align_y="from_max",
             offset_y=24, align_z="below", operation_name="Ножка")
    # centred on X 0..100 shifted by 5, far face 24 inside Y 50, top on the slab's bottom
    assert r["placement"]["ref"] == "Plate" and r["placement"]["computed_origin"] == [50.0, 16.0, -5.0]
    assert registry()["Ножка"]["x0"] == 50.0 and registry()["Ножка"]["z1"] == 0.0
    r = tool("place_box_relative", 2, 2, 2, ref="LATE_", align_z="max", operation_name="Тумба")
    assert r["placement"]["ref"] == "Plate_2" and r["placement"]["computed_origin"] == [0.0, 0.0, 18.0]
    with pytest.raises(ValueError, match="^Неизвестный режим выравнивания 'sideways'"):
        tool("place_box_relative", 2, 2, 2, align_x="sideways", operation_name="Нет")
    with pytest.raises(ValueError, match=r"^Опорный элемент ref='Нет' не найден\. Доступные опорные элементы: "
                                         r"\['model', 'Plate', 'Plate_2', 'Ножка', 'Тумба'\]$"):
        tool("place_box_relative", 2, 2, 2, ref="Нет")
    with pytest.raises(ValueError, match=r"^Размеры dx, dy, dz должны быть > 0 \(получено 1, 0, 2\)\.$"):
        tool("place_box_relative", 1, 0, 2)
    assert "Нет" not in registry()


@pytest.mark.parametrize("x, warned", [(53, True), (54, False)])
def test_block_standing_over_a_small_hole_is_reported(slab, x, warned):
    tool("cut_cylinder_3d", 50, 25, 0, 10, through_all=True, operation_name="Отв")  # X 45..55, Y 20..30
    tool("cut_box_3d", 10, 40, 5, 80, 5, 5, operation_name="Длинный")              # 80 mm long: never reported
    r = tool("place_box_relative", 10, 10, 5, align_x="abs", offset_x=x, align_y="abs", offset_y=27,
             operation_name="Башня")
    if warned:
        assert r["warning"] == (
            "ВНИМАНИЕ: элемент 'Башня' (X=[53.0..63.0], Y=[27.0..37.0]) НАЕХАЛ на уже существующий вырез/отверстие "
            "'Отв' (X=[45.0..55.0], Y=[20.0..30.0])! Проверьте длину базовой плиты (возможно плита слишком "
            "короткая) или смещение башни!")
    else:
        assert "warning" not in r or "НАЕХАЛ" not in r["warning"]
    r = tool("place_box_relative", 10, 10, 2, align_x="abs", offset_x=x, align_y="abs", offset_y=27, cut=True,
             align_z="abs", offset_z=8, operation_name="Паз")
    assert "warning" not in r
    # the builder's own warning (a block hanging in the air) stays as it was
    r = tool("place_box_relative", 10, 10, 5, align_x="abs", offset_x=x, align_y="abs", offset_y=27,
             align_z="abs", offset_z=40, operation_name="Облако")
    assert r["warning"].startswith("ВНИМАНИЕ: элемент 'Облако' НЕ КАСАЕТСЯ основного тела")


# --- relative cylinder placement ---------------------------------------------------------------------------

@pytest.mark.parametrize("kwargs, point, length, lo, hi", [
    # a pin on top, as long as the plate is thick
    (dict(diameter=10, ref="plate", align_z="on_top"), [50.0, 25.0, 10.0], 10.0, [0, 0, 0], [100, 50, 20]),
    # a negative length starts at the plate's bottom and runs down
    (dict(diameter=4, axis=" z ", length=-5, align_x="from_min", offset_x=10), [10.0, 25.0, 0.0], -5.0,
     [0, 0, -5], [100, 50, 10]),
    # along X from the right end, outwards
    (dict(diameter=6, axis="X", length=8, align_x="after", align_z="max", offset_z=3), [100.0, 25.0, 7.0], 8.0,
     [0, 0, 0], [108, 50, 10]),
])
def test_cylinder_placed_against_a_reference(slab, kwargs, point, length, lo, hi):
    r = tool("place_cylinder_relative", **kwargs)
    assert list(r)[-1] == "placement"
    assert r["placement"]["computed_point"] == point and r["placement"]["length"] == length
    assert r["placement"]["ref"] == "Plate" if "ref" in kwargs else r["placement"]["ref"] == "model"
    assert box_of(r) == pytest.approx(lo + hi, abs=1e-3)


def test_cylinder_placement_in_an_empty_part_and_through_cuts(part):
    r = tool("place_cylinder_relative", 10)
    assert r["placement"] == {"ref": "origin(0,0,0)", "computed_point": [0.0, 0.0, 0.0], "axis": "Z", "length": 100.0}
    assert r["bounding_box"]["max"][2] == 100.0
    r = tool("place_cylinder_relative", 4, cut=True, through_all=True, ref="Cyl_Z_D10")
    assert r["placement"]["length"] is None and r["direction"] == "both"
    assert volume() == pytest.approx(math.pi * (25 - 4) * 100, rel=2e-3)


def test_cylinder_placement_warnings(slab):
    r = tool("place_cylinder_relative", 6, axis="Y", align_x="min", cut=True, through_all=True)
    assert r["warning"] == (
        "ВНИМАНИЕ: центр выреза 'CutCyl_Y_D6' (X=0.0) попал прямо на КРАЙ стенки 'model' (X=[0.0..100.0]) — "
        "откушен край/угол! Если это арка или отверстие внутри стенки, удалите эту операцию и используйте "
        "align_x='center' или специализированный инструмент `cut_arch_3d`!")
    r = tool("place_cylinder_relative", 20, ref="Plate", align_x="from_max", offset_x=5, cut=True, through_all=True)
    assert r["warning"] == (
        "ВНИМАНИЕ: отверстие 'CutCyl_Z_D20' (⌀20, центр X=95.0, Y=25.0, R=10) ПРОРЕЗАЕТ БОКОВОЙ КРАЙ элемента "
        "'Plate' (X=[0.0..100.0], Y=[0.0..50.0])! Если отверстие должно быть внутри плиты, проверьте, не перепутаны "
        "ли оси X и Y (ширина vs длина) или величина отступа!")
    r = tool("place_cylinder_relative", 20, ref="Plate", align_x="abs", offset_x=101.5, cut=True, through_all=True,
             operation_name="Снаружи")
    assert "warning" not in r


@pytest.mark.parametrize("diameter, warned", [(31, False), (32, True)])
def test_eyelet_wider_than_its_plate(part, diameter, warned):
    tool("add_box_3d", 0, 0, 0, 100, 30, 10, operation_name="Полоса")
    r = tool("place_cylinder_relative", diameter, ref="Полоса", align_x="max")
    assert r["placement"]["computed_point"] == [100.0, 15.0, 0.0]
    expected = (f"ВНИМАНИЕ: диаметр проушины D={diameter} мм БОЛЬШЕ ширины плиты 'Полоса' (dy=30.0 мм)! Для "
                f"плавного сопряжения ушка R{diameter / 2:g} с плитой ширина плиты должна быть равна D={diameter} мм!")
    assert r.get("warning") == (expected if warned else None)


@pytest.mark.parametrize("args, kwargs, message", [
    ((0,), {}, "Диаметр diameter должен быть > 0."),
    ((5,), {"axis": "W"}, "axis должен быть 'X', 'Y' или 'Z'."),
])
def test_cylinder_placement_arguments_checked_first(args, kwargs, message):
    with pytest.raises(ValueError) as e:
        tool("place_cylinder_relative", *args, **kwargs)
    assert str(e.value) == message


# --- arch cut ----------------------------------------------------------------------------------------------

@pytest.fixture
def wall(part):
    """A wall [0, 60] x [0, 10] x [0, 40]."""
    tool("add_box_3d", 0, 0, 0, 60, 10, 40, operation_name="Стена")


@pytest.mark.parametrize("kwargs, name, placement, removed", [
    (dict(radius=10, leg_height=15), "ArchCut_R10_H15",
     {"ref": "model", "axis": "Y", "arch_center_pos": 30.0, "arch_span": [20.0, 40.0], "z_bottom": 0.0,
      "z_arc_center": 15.0, "z_top": 25.0}, (20 * 15 + math.pi * 50) * 10),
    (dict(radius=15, leg_height=0.00001, ref="стена", align_pos="from_min", offset_pos=20), "ArchCut_R15_H1e-05",
     {"ref": "Стена", "axis": "Y", "arch_center_pos": 20.0, "arch_span": [5.0, 35.0], "z_bottom": 0.0,
      "z_arc_center": 0.0, "z_top": 15.0}, math.pi * 225 / 2 * 10),
    (dict(radius=3, axis=" x ", length=30, through_all=False, z_bottom=5, operation_name="Туннель"), "Туннель",
     {"ref": "model", "axis": "X", "arch_center_pos": 5.0, "arch_span": [2.0, 8.0], "z_bottom": 5.0,
      "z_arc_center": 5.0, "z_top": 8.0}, math.pi * 4.5 * 30),
])
def test_arch_openings(wall, kwargs, name, placement, removed):
    r = tool("cut_arch_3d", **kwargs)
    assert r["operation_name"] == name and r["placement"] == placement
    assert list(r)[-1] == "placement"
    assert r["volume_delta_mm3"] == pytest.approx(-removed, rel=2e-3)
    assert registry()[name]["kind"] == "world_cut"


def test_arch_warning_and_note(wall):
    r = tool("cut_arch_3d", 20, align_pos="from_max", offset_pos=10, z_bottom=15)
    assert r["warning"] == ("ВНИМАНИЕ: арка [30.0..70.0] вышла за пределы стенки 'model' [0.0..60.0]! Проверьте ось "
                            "axis ('X' или 'Y') и align_pos.")
    assert "note" not in r
    r = tool("cut_arch_3d", 5, ref="Стена", align_pos="from_min", offset_pos=10, z_bottom=15, operation_name="Окно")
    assert r["note"] == ("Подсказка: арка построена от z_bottom=15.0 до z_top=20.0. Если на чертеже арочный проём "
                         "открыт в самом низу основания детали — используйте z_bottom=0!")
    assert list(r)[-2:] == ["placement", "note"]
    r = tool("cut_arch_3d", 2, ref="Стена", align_pos="from_min", offset_pos=50, z_bottom=5, operation_name="Низ")
    assert "note" not in r and "warning" not in r


@pytest.mark.parametrize("args, kwargs, message", [
    ((0,), {}, "Радиус арки radius должен быть > 0."),
    ((5, -1), {}, "Высота прямых стенок leg_height должна быть >= 0."),
    ((5,), {"axis": "Z"}, "Ось арочного проёма axis должна быть 'Y' (видна сбоку XZ) или 'X' (видна с торца YZ)."),
])
def test_arch_arguments_checked_first(args, kwargs, message):
    with pytest.raises(ValueError) as e:
        tool("cut_arch_3d", *args, **kwargs)
    assert str(e.value) == message


# --- rib ---------------------------------------------------------------------------------------------------

@pytest.fixture
def plate_and_wall(part):
    tool("add_box_3d", 0, 0, 0, 100, 60, 10, operation_name="Основа")
    tool("add_box_3d", 40, 0, 10, 10, 60, 50, operation_name="Стенка")  # X 40..50, Y 0..60, Z 10..60


def test_rib_on_a_wall_face(plate_and_wall):
    r = tool("add_rib_3d", 8, 30, 40, ref="Стенка")
    assert r["operation_name"] == "Rib_8x30x40" and "warning" not in r
    assert r["placement"] == {"ref": "Стенка", "side": "-X", "z_base": 10.0, "z_top": 50.0}
    assert r["volume_delta_mm3"] == pytest.approx(0.5 * 30 * 40 * 8, rel=2e-3)
    assert r["feature_bounds_mm"] == {"X": [10.0, 40.0], "Y": [26.0, 34.0], "Z": [10.0, 50.0],
                                      "center": [25.0, 30.0, 30.0]}
    # off the far face and past the base: built, and told to go to the other side
    r = tool("add_rib_3d", 6, 10, 20, side=" +y ", ref="стенка", z_base=10, operation_name="Наружу")
    assert r["placement"]["side"] == "+Y" and r["feature_bounds_mm"]["X"] == [42.0, 48.0]
    assert r["warning"] == (
        "ВНИМАНИЕ: подошва ребра (Y=70.0) вышла ЗА ПРЕДЕЛЫ основания модели (Y=[0.0..60.0]) и повисла в воздухе с "
        "внешней стороны! Удалите это ребро и поставьте его с противоположной стороны `side='-Y'`!")
    with pytest.raises(ValueError, match=r"^Параметр side должен быть '-X', '\+X', '-Y' или '\+Y'\.$"):
        tool("add_rib_3d", 6, 10, 20, side="top")


def test_rib_sizes_checked_first():
    with pytest.raises(ValueError, match=r"^Параметры ребра thickness, run, rise должны быть > 0\.$"):
        tool("add_rib_3d", 5, 0, 5)


def _turned_polygon_box(c, r, sides, start):
    pts = [(c[0] + r * math.cos(math.radians(start + 360 / sides * k)),
            c[1] + r * math.sin(math.radians(start + 360 / sides * k))) for k in range(sides)]
    return [min(p[0] for p in pts), min(p[1] for p in pts)], [max(p[0] for p in pts), max(p[1] for p in pts)]


def _turned_ellipse_box(c, a, b, angle):
    t = math.radians(angle)
    hu = math.hypot(a * math.cos(t), b * math.sin(t))
    hv = math.hypot(a * math.sin(t), b * math.cos(t))
    return [c[0] - hu, c[1] - hv], [c[0] + hu, c[1] + hv]


@pytest.mark.parametrize("axis", ["X", "Y"])
@pytest.mark.parametrize("shape, box", [
    ({"type": "polygon", "xc": 30, "yc": 40, "radius": 10, "sides": 3, "start_angle_deg": 20},
     _turned_polygon_box((30, 40), 10, 3, 20)),
    ({"type": "ellipse", "xc": 30, "yc": 40, "a": 12, "b": 4, "angle_deg": 30},
     _turned_ellipse_box((30, 40), 12, 4, 30)),
    ({"type": "ellipse", "xc": 30, "yc": 40, "rx": 12, "ry": 4, "angle": -50},
     _turned_ellipse_box((30, 40), 12, 4, -50)),
])
def test_turned_profiles_keep_their_turn_in_the_world(axis, shape, box):
    """A turned polygon or ellipse drawn on a side plane lies where its world coordinates put it."""
    def fn(s):
        pw.create_part(s, name="Профиль")
        return pw.extrude_world_profile(s, plane_axis=axis, plane_coord=0, shapes=[shape], extent=5)["bounding_box"]
    got = job(fn)
    # world coordinates of the shape: (Y, Z) on "X", (X, Z) on "Y"
    i, j = (1, 2) if axis == "X" else (0, 2)
    (lo_a, lo_b), (hi_a, hi_b) = box
    assert [got["min"][i], got["min"][j], got["max"][i], got["max"][j]] == pytest.approx(
        [lo_a, lo_b, hi_a, hi_b], abs=2e-3)
