"""The topology stand-in against the real simulated host: faces and edges of real bodies with their stable
identifiers, tags and measures, selection by identifier, kind and selector, and its use by the plane and
axis resolvers of the part-modelling tools."""
import inspect

import pytest

import orvela.hostlink as hl
import orvela.partwright as pw
import orvela.topology as topo
from orvela import _automation as com


from hostjobs import job, python_twin, same_type_error  # noqa: E402

pytestmark = pytest.mark.usefixtures("clean_host")


@pytest.mark.parametrize("name, signature", [
    ("resolve_part", "(session, part5=None)"),
    ("collect_faces", "(session, part5=None, surface_type=None)"),
    ("select_faces", "(session, part5=None, face_ids=None, selector=None, radius=None, surface_type=None)"),
    ("collect_edges", "(session, part5=None, curve_type=None)"),
    ("select_edges", "(session, part5=None, edge_ids=None, selector=None, nearest_to=None, radius=None, "
                     "curve_type=None)"),
])
def test_signatures(name, signature):
    assert str(inspect.signature(getattr(topo, name))) == signature


@pytest.mark.parametrize("call, message", [
    (lambda s: topo.select_faces(s, selector="верх"),
     "Неизвестный селектор граней 'верх'. Допустимые: top, bottom, right, left, back, front, +z, -z, +x, -x, +y, "
     "-y, largest, smallest, smallest_cylinder, largest_cylinder, all."),
    (lambda s: topo.collect_faces(s, surface_type="flat"),
     "Неизвестный тип поверхности 'flat'. Допустимые: planar, cylindrical, conical, spherical, toroidal, other."),
    (lambda s: topo.select_edges(s, selector="round"),
     "Неизвестный селектор рёбер 'round'. Допустимые: top, bottom, vertical, horizontal, circular, longest, all, "
     "all_edges."),
    (lambda s: topo.collect_edges(s, curve_type="spline"),
     "Неизвестный тип ребра 'spline'. Допустимые: line, circle, arc, other."),
    (lambda s: topo.select_faces(s, face_ids=["семь"]), "face_ids: идентификатор 'семь' не является целым числом."),
    (lambda s: topo.select_edges(s, edge_ids=[2, 3.7]), "edge_ids: идентификатор 3.7 не является целым числом."),
    (lambda s: topo.select_faces(s, face_ids=[float("inf")]), "face_ids: идентификатор inf не является целым числом."),
    (lambda s: topo.select_faces(s, radius=-2), "radius должен быть > 0, получено -2."),
    (lambda s: topo.select_edges(s, radius="R5"), "radius должен быть числом (мм) или None, получено 'R5'."),
    (lambda s: topo.select_edges(s, radius=float("nan")), "radius должен быть > 0, получено nan."),
    (lambda s: topo.select_edges(s, nearest_to=[1, 2]), "nearest_to должен быть точкой [x, y, z] в мм, получено [1, 2]."),
    (lambda s: topo.select_edges(s, nearest_to="0,0,0"),
     "nearest_to должен быть точкой [x, y, z] в мм, получено '0,0,0'."),
    (lambda s: topo.select_edges(s, nearest_to=[0, "y", 0]),
     "nearest_to должен быть точкой [x, y, z] в мм, получено [0, 'y', 0]."),
])
def test_bad_requests_fail_before_the_host_is_read(call, message):
    # No document is open: the request is refused before the part is looked for.
    with pytest.raises(ValueError) as info:
        job(call)
    assert str(info.value) == message


def test_a_part_without_a_body():
    def fn(s):
        pw.create_part(s)
        part = topo.resolve_part(s)
        assert topo.resolve_part(s, part) is part
        out = [topo.collect_faces(s), topo.collect_edges(s, part)]
        for call in (lambda: topo.select_faces(s, part, selector="top", surface_type="planar"),
                     lambda: topo.select_edges(s, edge_ids=[1])):
            with pytest.raises(ValueError) as info:
                call()
            out.append(str(info.value))
        return out
    assert job(fn) == [
        [], [],
        "Подходящие грани не найдены (face_ids=None, selector='top', radius=None, surface_type='planar'). "
        "Грани детали: [].",
        "Подходящие рёбра не найдены (edge_ids=[1], selector=None, nearest_to=None, radius=None, curve_type=None). "
        "Рёбра детали: [].",
    ]


def test_resolve_part_needs_an_active_part():
    with pytest.raises(ValueError, match="Нет открытого активного 3D-документа"):
        job(lambda s: topo.resolve_part(s))


def block_with_boss(s):
    """A 100x60x20 block with a cylinder of radius 10, 15 high, on its top face."""
    pw.create_part(s)
    pw.create_sketch(s, [{"type": "rect", "x": 0, "y": 0, "width": 100, "height": 60}])
    pw.extrude_sketch(s, 20)
    pw.create_sketch(s, [{"type": "circle", "xc": 50, "yc": 30, "radius": 10}], plane="face_top")
    pw.extrude_sketch(s, 15)


def infos(pairs):
    return [info for _, info in pairs]


def test_faces_of_a_block():
    def fn(s):
        pw.create_part(s)
        pw.create_sketch(s, [{"type": "rect", "x": 0, "y": 0, "width": 100, "height": 60}])
        pw.extrude_sketch(s, 20)
        return topo.collect_faces(s)
    pairs = job(fn)
    assert all(len(p) == 2 for p in pairs)
    faces = {tuple(i["tags"]): i for i in infos(pairs)}
    assert sorted(faces) == sorted([("planar", side) for side in ("top", "bottom", "left", "right", "front", "back")])
    top = faces[("planar", "top")]
    assert list(top) == ["face_id", "surface_type", "area_mm2", "center", "normal", "tags"]
    assert (top["surface_type"], top["normal"], top["center"]) == ("planar", [0.0, 0.0, 1.0], [50.0, 30.0, 20.0])
    assert top["area_mm2"] == pytest.approx(6000.0) and faces[("planar", "left")]["area_mm2"] == pytest.approx(1200.0)
    assert len({i["face_id"] for i in faces.values()}) == 6


def test_face_selection_and_stable_ids(tmp_path):
    def fn(s):
        block_with_boss(s)
        part = s.get_top_part()[2]
        pick = lambda **kw: [i["face_id"] for i in infos(topo.select_faces(s, part, **kw))]  # noqa: E731
        out = {
            "top": pick(selector="top"), "top planar": pick(selector=" TOP ", surface_type="planar"),
            "bottom": pick(selector="-z"), "largest": pick(selector="largest"),
            "cylindrical": pick(surface_type="cylinder"), "ids": pick(face_ids=[3, 1, 99]),
            "whole floats": pick(face_ids=[3.0, 1]),
            "id and kind": pick(face_ids=[1], surface_type="planar"), "all": pick(selector="all"),
            "tags": {i["face_id"]: i["tags"] for i in infos(topo.collect_faces(s, part))},
        }
        with pytest.raises(ValueError) as info:
            topo.select_faces(s, part, face_ids=[1], surface_type="cylindrical")
        out["none"] = str(info.value)
        # A feature added later and a save and reopen leave the ids of the faces before it as they were.
        pw.create_offset_plane(s, 50)
        pw.save_document(s, str(tmp_path / "Блок.m3d"))
        pw.close_document(s)
        pw.open_document(s, str(tmp_path / "Блок.m3d"))
        out["reopened"] = {i["face_id"]: i["tags"] for i in infos(topo.collect_faces(s))}
        return out
    out = job(fn)
    tags = out["tags"]
    top_of_boss = [i for i, t in tags.items() if t == ["planar", "top"]]
    assert out["top"] == out["top planar"] and len(out["top"]) == 1 and out["top"][0] in top_of_boss
    assert len(top_of_boss) == 2  # the block's top around the boss, and the boss's own at z 35
    assert [tags[i] for i in out["bottom"]] == [["planar", "bottom"]]
    assert out["largest"] == [i for i, t in tags.items() if t == ["planar", "bottom"]]
    assert [tags[i] for i in out["cylindrical"]] == [["cylindrical"]]
    assert out["ids"] == out["whole floats"] == [1, 3] and out["id and kind"] == [1] and sorted(out["all"]) == sorted(tags)
    assert out["none"] == ("Подходящие грани не найдены (face_ids=[1], selector=None, radius=None, "
                           "surface_type='cylindrical'). "
                           f"Грани детали: {list(tags)}.")
    assert out["reopened"] == tags


def test_edges_of_a_block():
    def fn(s):
        pw.create_part(s)
        pw.create_sketch(s, [{"type": "rect", "x": 0, "y": 0, "width": 100, "height": 60}])
        pw.extrude_sketch(s, 20)
        part = s.get_top_part()[2]
        pick = lambda **kw: infos(topo.select_edges(s, part, **kw))  # noqa: E731
        return infos(topo.collect_edges(s)), pick(selector="vertical"), pick(selector="top"), pick(selector="longest")
    edges, vertical, top, longest = job(fn)
    assert len(edges) == 12 and list(edges[0]) == ["edge_id", "curve_type", "length_mm", "center", "direction", "tags"]
    assert {e["curve_type"] for e in edges} == {"line"}
    assert len(vertical) == 4 and all(e["length_mm"] == pytest.approx(20.0) for e in vertical)
    assert len(top) == 4 and all(e["center"][2] == pytest.approx(20.0) for e in top)
    assert len(longest) == 4 and all(e["length_mm"] == pytest.approx(100.0) for e in longest)


def test_circular_edges():
    def fn(s):
        block_with_boss(s)
        return infos(topo.select_edges(s, selector="circular"))
    circles = job(fn)
    assert len(circles) == 2 and {e["curve_type"] for e in circles} == {"circle"}
    assert sorted(e["center"][2] for e in circles) == pytest.approx([20.0, 35.0])
    assert all(e["length_mm"] == pytest.approx(2 * 3.141592653589793 * 10) for e in circles)


def block_with_boss_and_hole(s):
    """The block with boss, and a hole of radius 4 through the block at (20, 30)."""
    block_with_boss(s)
    pw.create_sketch(s, [{"type": "circle", "xc": 20, "yc": 30, "radius": 4}], plane="face_top")
    pw.cut_extrude_sketch(s, through_all=True)


@pytest.mark.parametrize("request_, radii", [
    ({"radius": 4, "surface_type": "cylinder"}, [4.0]),
    ({"radius": 4.0004}, [4.0]),           # a drawing's rounding still finds the hole
    ({"radius": 10}, [10.0]),
    ({"selector": "smallest_cylinder"}, [4.0]),
    ({"selector": "largest_cylinder", "surface_type": "cylinder"}, [10.0]),
    ({"radius": 0, "surface_type": "cylinder"}, [10.0, 4.0]),  # an unset radius does not narrow
    ({"face_ids": [], "selector": "smallest_cylinder"}, [4.0]),
])
def test_cylindrical_faces_by_radius(request_, radii):
    def fn(s):
        block_with_boss_and_hole(s)
        return infos(topo.select_faces(s, **request_))
    picked = job(fn)
    assert [f["diameter"] / 2 for f in picked] == pytest.approx(radii)
    assert all(f["surface_type"] == "cylindrical" and list(f)[-1] == "diameter" for f in picked)


def test_no_cylinder_of_that_radius():
    def fn(s):
        block_with_boss_and_hole(s)
        ids = [i["face_id"] for i in infos(topo.collect_faces(s))]
        with pytest.raises(ValueError) as info:
            topo.select_faces(s, radius=4.5, surface_type="cylinder")
        return ids, str(info.value)
    ids, message = job(fn)
    assert message == ("Подходящие грани не найдены (face_ids=None, selector=None, radius=4.5, surface_type='cylinder'). "
                       f"Грани детали: {ids}.")


@pytest.mark.parametrize("request_, expect", [
    # The hole's two circles by their radius, then the upper one by a point beside it.
    ({"radius": 4}, [("circle", [20, 30, 0]), ("circle", [20, 30, 20])]),
    ({"radius": 4, "nearest_to": [24, 30, 19]}, [("circle", [20, 30, 20])]),
    # The boss's foot circle from a point on it; a block edge from a point near it, among a selector's edges.
    ({"nearest_to": [50, 40, 20]}, [("circle", [50, 30, 20])]),
    ({"nearest_to": [-1, -1, 5], "selector": "vertical"}, [("line", [0, 0, 10])]),
    ({"nearest_to": (3, 0.5, 20.5), "selector": "horizontal"}, [("line", [50, 0, 20])]),
    ({"nearest_to": [100, 60, 20], "curve_type": "line"}, [("line", [100, 30, 20]), ("line", [50, 60, 20]),
                                                          ("line", [100, 60, 10])]),
])
def test_edges_by_radius_and_point(request_, expect):
    def fn(s):
        block_with_boss_and_hole(s)
        return infos(topo.select_edges(s, **request_))
    picked = sorted((e["curve_type"], e["center"]) for e in job(fn))
    assert [k for k, _ in picked] == [k for k, _ in sorted(expect)]
    assert [c for _, c in picked] == [pytest.approx(c) for _, c in sorted(expect)]


def test_unset_edge_arguments_do_not_narrow():
    def fn(s):
        block_with_boss_and_hole(s)
        return (infos(topo.select_edges(s, selector="all_edges", edge_ids=[], radius=0, nearest_to=[])),
                infos(topo.collect_edges(s)))
    picked, every = job(fn)
    assert picked == every and len(every) > 12


# ---- seams ----

def block_with_holes(s, holes):
    """A 100 x 60 x 20 block with `holes` through holes of radius 4 along X."""
    pw.create_part(s)
    pw.create_sketch(s, [{"type": "rect", "x": 0, "y": 0, "width": 100, "height": 60}] +
                     [{"type": "circle", "xc": 20 + 30 * k, "yc": 30, "radius": 4} for k in range(holes)])
    pw.extrude_sketch(s, 20)


@pytest.mark.parametrize("holes, build", [
    (1, block_with_holes),
    (2, block_with_holes),
    (1, lambda s, _: block_with_boss_and_hole(s)),   # a boss (cylinder out) and a hole (cylinder in)
])
def test_cylinder_seams_are_neither_listed_nor_selected(holes, build):
    def fn(s):
        build(s, holes)
        part = s.get_top_part()[2]
        faces = infos(topo.collect_faces(s))
        host_edges = part.EntityCollection(s.c3d.o3d_edge).GetCount()
        listed = infos(topo.collect_edges(s))
        pick = lambda **kw: infos(topo.select_edges(s, part, **kw))  # noqa: E731
        return faces, host_edges, listed, pick(selector="vertical"), pick(selector="all_edges"), pick(curve_type="line")
    faces, host_edges, listed, vertical, every, lines = job(fn)
    cylinders = [f for f in faces if f["surface_type"] == "cylindrical"]
    # The host keeps one seam per whole cylinder; the stand-in offers the body's real edges only.
    assert host_edges == len(listed) + len(cylinders)
    assert every == listed and lines == [e for e in listed if e["curve_type"] == "line"]
    assert len(vertical) == 4 and all(e["length_mm"] == pytest.approx(20.0) for e in vertical)
    assert {tuple(round(c) for c in e["center"][:2]) for e in vertical} == {(0, 0), (100, 0), (0, 60), (100, 60)}


def test_a_seam_is_not_offered_by_its_id():
    def fn(s):
        block_with_holes(s, 1)
        part = s.get_top_part()[2]
        entities = part.EntityCollection(s.c3d.o3d_edge)
        every = [entities.GetByIndex(i).GetDefinition().id for i in range(entities.GetCount())]
        listed = [e["edge_id"] for e in infos(topo.collect_edges(s))]
        seam = [i for i in every if i not in listed]
        with pytest.raises(ValueError) as info:
            topo.select_edges(s, edge_ids=seam)
        return seam, listed, str(info.value)
    seam, listed, message = job(fn)
    assert len(seam) == 1
    assert message == (f"Подходящие рёбра не найдены (edge_ids={seam}, selector=None, nearest_to=None, radius=None, "
                       f"curve_type=None). Рёбра детали: {listed}.")


@pytest.mark.parametrize("tool, kwargs, key", [
    ("apply_fillet", {"radius": 2, "selector": "vertical"}, "filleted_edges"),
    ("apply_chamfer", {"distance1": 1.5, "selector": "vertical"}, "chamfered_edges"),
])
def test_vertical_edges_of_a_block_with_a_hole_are_worked_without_the_seam(tool, kwargs, key):
    def fn(s):
        block_with_holes(s, 1)
        vertical = [e["edge_id"] for e in infos(topo.select_edges(s, selector="vertical"))]
        return vertical, getattr(pw, tool)(s, **kwargs)
    vertical, result = job(fn)
    assert result["status"] == "ok" and result[key] == vertical and len(vertical) == 4


# ---- wrong calls ----

@pytest.mark.parametrize("name", ["resolve_part", "collect_faces", "select_faces", "collect_edges", "select_edges"])
@pytest.mark.parametrize("call", [
    lambda f: f(None, edge_id=[1]),
    lambda f: f(None, None, *(["x" * 1_000_000] * 6)),
    lambda f: f(part5=None),
], ids=["misspelt", "too_many_huge", "missing_session"])
def test_wrong_calls_get_the_interpreters_own_type_error(name, call):
    f = getattr(topo, name)
    same_type_error(call, f, python_twin(f))


LONG = "x" * 3000


@pytest.mark.parametrize("call, start", [
    (lambda s, p: topo.collect_faces(s, p, surface_type=LONG), "Неизвестный тип поверхности 'xxx"),
    (lambda s, p: topo.collect_edges(s, p, curve_type=LONG), "Неизвестный тип ребра 'xxx"),
    (lambda s, p: topo.select_edges(s, p, nearest_to=LONG), "nearest_to должен быть точкой [x, y, z] в мм, получено"),
    (lambda s, p: topo.select_edges(s, p, radius=LONG), "radius должен быть числом (мм) или None, получено"),
    (lambda s, p: topo.select_faces(s, p, selector=LONG), "Неизвестный селектор граней 'xxx"),
])
def test_a_long_argument_is_quoted_shortened(call, start):
    """A caller's value is quoted by its beginning and its length, never in full."""
    def fn(s):
        pw.create_part(s, name="Длинное")
        pw.add_box_3d(s, x=0, y=0, z=0, dx=10, dy=10, dz=10)
        part5 = s.get_top_part()[2]
        try:
            call(s, part5)
        except ValueError as e:
            return str(e)
        return None
    message = job(fn)
    assert message is not None and message.startswith(start), message
    # The text (or its repr) is quoted cut to its first 200 characters.
    assert "x" * 199 + "…" in message and "x" * 201 not in message
    assert len(message) < 600


@pytest.mark.parametrize("call, argument", [
    (lambda s, p: topo.collect_edges(s, p, curve_type="ab\ud800"), "curve_type"),
    (lambda s, p: topo.collect_faces(s, p, surface_type="ab\ud800"), "surface_type"),
    (lambda s, p: topo.select_faces(s, p, selector="ab\ud800"), "selector"),
])
def test_a_lone_surrogate_is_refused_naming_the_argument(call, argument):
    def fn(s):
        pw.create_part(s, name="Суррогат")
        pw.add_box_3d(s, x=0, y=0, z=0, dx=10, dy=10, dz=10)
        try:
            call(s, s.get_top_part()[2])
        except ValueError as e:
            return str(e)
        return None
    assert job(fn) == (f"Параметр {argument} содержит непарный суррогат '\\ud800' (позиция 2): "
                       "такой текст нельзя записать в UTF-8.")
