"""The simulated host's drafts, spirals, 3D curves, sweeps and lofts through its own API5 members: they
regenerate when an earlier feature changes, refuse what they cannot build with the host's last error (the
model staying as it was), list in creation order, keep their frames on offset planes, and survive save and
open."""
import math

import pytest

import orvela.partwright as pw
import orvela.shapesmith as ss

from hostjobs import job, tool, volume  # noqa: E402

pytestmark = pytest.mark.usefixtures("clean_host")


def smith(name, /, *args, **kwargs):
    return job(lambda s: getattr(ss, name)(s, *args, **kwargs), timeout=240.0)


def definition_of(type_name, index=0):
    return lambda s: s.get_top_part()[2].EntityCollection(getattr(s.c3d, type_name)).GetByIndex(index).GetDefinition()


def create_raw(type_name, fill):
    """Creates a new entity of the constant `type_name`, filled by fill(session, part, definition); answers
    (Create() result, check_last_error())."""
    def fn(s):
        part = s.get_top_part()[2]
        s.clear_errors()
        entity = part.NewEntity(getattr(s.c3d, type_name))
        fill(s, part, entity.GetDefinition())
        ok = entity.Create()
        return ok, s.check_last_error()
    return job(fn)


def test_empty_face_array_of_a_draft_is_refused(part):
    job(lambda s: pw.add_box_3d(s, x=0, y=0, z=0, dx=10, dy=10, dz=10))
    ok, err = create_raw("o3d_incline", lambda s, p, d: (d.SetPlane(p.GetDefaultEntity(s.c3d.o3d_planeXOY)),
                                                          setattr(d, "angle", 3.0)))
    assert ok is False and err.startswith("[КОМПАС-3D ошибка 5]")
    assert volume() == pytest.approx(1000.0)


@pytest.mark.parametrize("type_name, fill, code", [
    # One section is no loft.
    ("o3d_baseLoft", lambda s, p, d: d.Sketchs().Add(p.EntityCollection(s.c3d.o3d_sketch).GetByIndex(0)), 28),
    # A spiral of no turns.
    ("o3d_cylindricSpiral", lambda s, p, d: (d.SetPlane(p.GetDefaultEntity(s.c3d.o3d_planeXOY)),
                                             setattr(d, "turn", 0.0)), 28),
    # A sweep without a path.
    ("o3d_baseEvolution", lambda s, p, d: d.SetSketch(p.EntityCollection(s.c3d.o3d_sketch).GetByIndex(0)), 5),
])
def test_what_the_host_cannot_build_is_refused_with_its_error(part, type_name, fill, code):
    tool("create_sketch", shapes=[{"type": "circle", "xc": 0, "yc": 0, "radius": 3}])
    ok, err = create_raw(type_name, fill)
    assert ok is False and err.startswith(f"[КОМПАС-3D ошибка {code}]")
    assert job(lambda s: s.get_top_part()[2].RebuildModel()) is not None


def test_loft_regenerates_when_its_plane_moves(part):
    smith("loft_sections", sections=[{"shapes": [{"type": "circle", "xc": 0, "yc": 0, "radius": 5}]},
                                     {"z": 30, "shapes": [{"type": "circle", "xc": 0, "yc": 0, "radius": 5}]}])
    assert volume() == pytest.approx(math.pi * 25 * 30, rel=1e-3)

    def move(s):
        d = definition_of("o3d_planeOffset")(s)
        d.offset = 60.0
        s.get_top_part()[2].RebuildModel()
    job(move)
    assert volume() == pytest.approx(math.pi * 25 * 60, rel=1e-3)


def test_spring_regenerates_when_its_spiral_changes_and_survives_save_and_open(part, tmp_path):
    smith("create_spring_3d", 20, 2, turns=6, pitch=5)

    def more_turns(s):
        definition_of("o3d_cylindricSpiral")(s).turn = 3.0
        s.get_top_part()[2].RebuildModel()
    job(more_turns)
    expected = math.pi ** 2 * 4 * 20 * 3 / 4
    assert volume() == pytest.approx(expected, rel=1e-3)
    path = str(tmp_path / "spring.m3d")
    assert job(lambda s: s.get_top_part()[1].SaveAs(path)) is not False
    tool("close_document")
    tool("open_document", file_path=path)
    assert volume() == pytest.approx(expected, rel=1e-3)
    assert job(lambda s: definition_of("o3d_cylindricSpiral")(s).turn) == 3.0


def test_collections_list_new_kinds_in_creation_order(part):
    for n in ("Первая", "Вторая", "Третья"):
        smith("create_spiral_3d", 10, pitch=2, name=n)
        smith("create_curve_3d", [[0, 0, 0], [1, 2, 3]], name=n + "_кривая")

    def listing(s):
        part5 = s.get_top_part()[2]
        out = []
        for t in (s.c3d.o3d_cylindricSpiral, s.c3d.o3d_spline):
            coll = part5.EntityCollection(t)
            out.append([coll.GetByIndex(i).name for i in range(coll.GetCount())])
        return out
    assert job(listing) == [["Первая", "Вторая", "Третья"], ["Первая_кривая", "Вторая_кривая", "Третья_кривая"]]


@pytest.mark.parametrize("direction", [True, False])
def test_spiral_on_an_offset_plane_keeps_the_base_frame(part, direction):
    # Whichever way the plane was moved, the helix starts on local +x and climbs the base plane's normal.
    plane = tool("create_offset_plane", offset=10, base_plane="XOY", direction=direction)["plane_name"]
    smith("create_spiral_3d", 20, turns=0.25, pitch=8, plane=plane, center_x=5, name="Четверть")
    tool("create_sketch", shapes=[{"type": "circle", "xc": 15, "yc": -10 if direction else 10, "radius": 1}],
         plane="XOZ", name="Круг")
    r = smith("sweep_along_path", "Круг", "Четверть")
    z0 = 10 if direction else -10
    box = r["bounding_box"]
    assert box["min"][2] == pytest.approx(z0 - 1, abs=0.05) and box["max"][2] == pytest.approx(z0 + 3, abs=0.05)
    assert box["max"][0] == pytest.approx(16, abs=0.05) and box["max"][1] == pytest.approx(11, abs=0.05)


def test_polyline_corner_rounding_makes_the_path_shorter(part):
    # A rod along an L-shaped polyline rounded with radius 10 against the same rod with sharp corners
    # (the sweep of a circle of radius 1 holds area x path length, Pappus).
    r = smith("create_pipe_3d", [[0, 0, 0], [0, 0, 40], [40, 0, 40]], 2, bend_radius=10)
    length = 30 + 30 + math.pi * 10 / 2
    assert volume() == pytest.approx(math.pi * length, rel=1e-4)
    assert r["path_used"] == "Polyline3D_3pts"


def test_a_sketch_can_be_the_path(part):
    tool("create_sketch", shapes=[{"type": "circle", "xc": 0, "yc": 0, "radius": 2}], name="Сечение")
    # On XOZ the sketch's y is world -Z: the line climbs from the origin to Z 30.
    tool("create_sketch", shapes=[{"type": "line", "x1": 0, "y1": 0, "x2": 0, "y2": -30}], plane="XOZ", name="Линия")
    r = smith("sweep_along_path", "Сечение", "Линия")
    assert r["path_used"] == "Линия" and volume() == pytest.approx(math.pi * 4 * 30, rel=1e-6)
    assert job(lambda s: ss._find_path_entity(s, s.get_top_part()[2], "линия").hidden) is True
