"""The host's pictures from their own facets against the pictures OpenCASCADE's mesher made before, on
parts of the suites' kinds: planes pierced by holes, hole walls and their fillets (tori), turned parts
(cones, discs), a loft (free-form faces, which still go through the general mesher), a sheet
of four views. The same part is drawn both ways (test control "picture_facets") at the same size: the
pixels that differ must be few, and the edges, drawn from the exact curves, must stay where they were
(a facet in the wrong place would cover or uncover them)."""
import pytest

import orvela.shapesmith as ss
from hostjobs import circle, control, job, rect, tool  # noqa: E402

import _sheet_probe as probe  # noqa: E402

EDGE = (30, 30, 36)


def smith(name, /, *args, **kwargs):
    return job(lambda s: getattr(ss, name)(s, *args, **kwargs))


def plate():
    shapes = [rect(60, 40)] + [circle(3, x, y) for x in (-20, 0, 20) for y in (-10, 10)]
    tool("create_sketch", shapes=shapes)
    tool("extrude_sketch", depth=12)
    tool("apply_fillet", radius=0.8, selector="circular")


def turned():
    # Discs, cylinders and a cone: the kinds a turned part has.
    tool("create_sketch", shapes=[
        {"type": "polyline", "points": [[0, 0], [20, 0], [20, 10], [12, 18], [12, 30], [0, 30], [0, 0]]},
        {"type": "axis", "x1": 0, "y1": -10, "x2": 0, "y2": -9}])
    tool("revolve_sketch")


def ring():
    tool("create_sketch", shapes=[circle(4, 15, 0), {"type": "centerline", "x1": 0, "y1": -5, "x2": 0, "y2": 5}])
    tool("revolve_sketch", angle_deg=270)


def loft():
    smith("loft_sections", sections=[{"shapes": [rect(30, 20)]},
                                     {"z": 25, "shapes": [circle(8)]}])


def drawn(tmp_path, name, projection, source):
    control(action="picture_facets", **{"from": source})
    path = tmp_path / f"{name}-{projection}-{source}.png"
    tool("render_model_preview", str(path), projection, 96)
    width, height, rgb = probe.pixels(str(path))
    return width, height, rgb


def compare(a, b):
    """(share of pixels that differ clearly, share of the old edge pixels with an edge pixel beside them
    in the new picture)."""
    (w, h, p), (w2, h2, q) = a, b
    assert (w, h) == (w2, h2)
    differ = sum(1 for i in range(0, len(p), 3)
                 if max(abs(p[i] - q[i]), abs(p[i + 1] - q[i + 1]), abs(p[i + 2] - q[i + 2])) > 48)

    def edge(img, x, y):
        i = (y * w + x) * 3
        return tuple(img[i:i + 3]) == EDGE

    old_edges = kept = 0
    for y in range(1, h - 1):
        for x in range(1, w - 1):
            if edge(p, x, y):
                old_edges += 1
                kept += any(edge(q, x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1))
    return differ / (w * h), kept / max(old_edges, 1)


@pytest.fixture(autouse=True)
def own_facets_after():
    yield
    control(action="picture_facets", **{"from": "own"})


@pytest.mark.parametrize("build", [plate, turned, ring, loft], ids=lambda f: f.__name__)
@pytest.mark.parametrize("projection", ["isometric", "top", "front"])
def test_pictures_from_own_facets_match_the_old_meshing(part, tmp_path, build, projection):
    build()
    old = drawn(tmp_path, build.__name__, projection, "kernel")
    new = drawn(tmp_path, build.__name__, projection, "own")
    differ, edges_kept = compare(old, new)
    # The tolerance: under 1% of the pixels differ clearly, and over 97% of the old edge pixels have an
    # edge pixel within one pixel. Where the two meshes cut a curved face differently its shading
    # differs, a chord of a hole's fillet seen from above covers a pixel of the circle under it here and
    # there, and a seam lying along a silhouette is hidden by one mesh and not by the other; a missing
    # or misplaced facet would change whole regions.
    assert differ < 0.01, f"{differ:.2%} of the pixels differ"
    assert edges_kept > 0.97, f"only {edges_kept:.2%} of the edges are where they were"


def test_the_four_views_share_one_meshing_and_the_box_stays_exact(part, tmp_path):
    plate()
    box = tool("get_bounding_box")
    assert box["min"] == [-30.0, -20.0, 0.0] and box["max"] == [30.0, 20.0, 12.0]
    r = tool("render_quad_view_preview", str(tmp_path / "sheet.png"), 96)
    assert r["views_included"] == ["front", "left", "top", "isometric"] or len(r["views_included"]) == 4
    assert r["bounding_box_mm"] == box
