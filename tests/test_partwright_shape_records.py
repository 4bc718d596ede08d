"""Shape records read through the one record reader: the world-box estimate and the world-plane mapping
take a record's centre and its centred-rectangle rule as the drawer does (xc, else x, else 0; the first
key present supplies the value, even a null one), and fail alike on the same faulty record. No host is
needed: both are plain functions of the record."""
import pytest

import orvela.partwright as pw


def estimated_centre(shape):
    x0, x1, y0, y1, _, _ = pw._estimate_shapes_world_bbox("Z", 0.0, [shape], 1.0)
    return ((x0 + x1) / 2, (y0 + y1) / 2)


def mapped_centre(shape):
    # On the plane Y = const the sketch axes are (X, -Z): the centre (a, b) is written as (a, -b).
    out = pw._transform_shape_world_to_kompas_plane("Y", shape)
    if out["type"] == "rectangle":
        return (out["x"] + out["width"] / 2, -(out["y"] + out["height"] / 2))
    return (out["xc"], -out["yc"])


@pytest.mark.parametrize("shape, centre", [
    ({"type": "circle", "xc": 3, "yc": 4, "radius": 1}, (3, 4)),
    ({"type": "circle", "x": 3, "y": 4, "radius": 1}, (3, 4)),
    ({"type": "circle", "xc": 3, "x": 9, "y": 4, "radius": 1}, (3, 4)),
    ({"type": "circle", "radius": 1}, (0, 0)),
    ({"type": "polygon", "x": -2, "yc": 5, "radius": 2}, (-2, 5)),
    ({"type": "rectangle", "x": 2, "y": 2, "width": 4, "height": 2}, (4, 3)),
    ({"type": "rectangle", "x": 2, "y": 2, "width": 4, "height": 2, "centered": True}, (2, 2)),
    ({"type": "rect", "yc": 1, "width": 4, "height": 2}, (0, 1)),
])
def test_both_readers_place_the_centre_by_one_rule(shape, centre):
    assert estimated_centre(dict(shape)) == pytest.approx(centre)
    assert mapped_centre(dict(shape)) == pytest.approx(centre)


@pytest.mark.parametrize("shape, error", [
    ({"type": "circle", "xc": None, "x": 3, "radius": 1}, TypeError),
    ({"type": "circle", "xc": "три", "radius": 1}, ValueError),
    ({"type": "rectangle", "width": 4}, KeyError),
])
def test_both_readers_refuse_the_same_record_alike(shape, error):
    with pytest.raises(error) as estimated:
        pw._estimate_shapes_world_bbox("Z", 0.0, [dict(shape)], 1.0)
    with pytest.raises(error) as mapped:
        pw._transform_shape_world_to_kompas_plane("Y", dict(shape))
    assert str(estimated.value) == str(mapped.value)
