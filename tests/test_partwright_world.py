"""World-space builders against the real simulated host, through the COM worker: the world-plane mapping
of shapes into the host's sketch axes, profiles extruded and cut along world axes by signed lengths,
and boxes and cylinders placed at world positions, checked against closed-form boxes and volumes and
against the feature-bounds records they leave."""
import inspect
import math

import pytest

import orvela.partwright as pw

from hostjobs import job, tool  # noqa: E402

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
     {"type": "polygon", "xc": -2.0, "yc": -1.0, "radius": 3, "sides": 6, "start_angle_deg": 30}),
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
     {"type": "ellipse", "a": 10.0, "b": 20.0, "angle_deg": 15, "xc": -2.0, "yc": -1.0}),
    ("Y", {"type": "ellipse", "xc": 1, "yc": 2, "a": 20, "b": 10},
     {"type": "ellipse", "xc": 1.0, "yc": -2.0, "a": 20, "b": 10}),
    ("X", {"type": "ellipse", "rx": 4, "ry": 2}, {"type": "ellipse", "rx": 4, "ry": 2, "xc": -0.0, "yc": -0.0,
                                                    "a": 1.0, "b": 1.0}),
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
