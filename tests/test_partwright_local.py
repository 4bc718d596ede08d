"""Fillets, chamfers and shells against the real simulated host, through the COM worker: signatures and
texts, sizes refused before the host, which edges and faces reach the feature, results and default names,
the solids checked against closed-form volumes, refusals with the host's error text, and features that
regenerate when an earlier size or their own changes."""
import inspect
import math

import pytest

import orvela.partwright as pw
import orvela.topology as topo
from orvela import _automation as com

from hostjobs import job, tool  # noqa: E402

pytestmark = pytest.mark.usefixtures("clean_host")

A, B, C = 100.0, 60.0, 20.0  # the block of every test: 100 x 60 x 20 from the origin
BLOCK = A * B * C


def block(s):
    pw.create_part(s, name="Блок")
    pw.create_sketch(s, [{"type": "rect", "x": 0, "y": 0, "width": A, "height": B}])
    pw.extrude_sketch(s, C)


def on_block(fn):
    """Runs fn(session) on a fresh block and answers its result with the part's volume after it."""
    def run(s):
        block(s)
        out = fn(s)
        return out, s.get_top_part()[2].CalcMassInertiaProperties(17).v
    return job(run)


def count(s, kind):
    collection = s.get_top_part()[2].EntityCollection(getattr(s.c3d, kind))
    return 0 if collection is None else collection.GetCount()


@pytest.mark.parametrize("name, signature, doc", [
    ("apply_fillet", "(session: orvela.hostlink.KompasSession, radius: float, edge_ids: Optional[list[int]] = None, selector: Optional[str] = None, "
     "nearest_to: Optional[list[float]] = None, edge_radius: Optional[float] = None, tangent_chain: bool = True, "
     "operation_name: Optional[str] = None) -> dict[str, typing.Any]",
     "Скругляет выбранные рёбра детали заданным радиусом."),
    ("apply_chamfer", "(session: orvela.hostlink.KompasSession, distance1: float, distance2: Optional[float] = None, angle_deg: Optional[float] = None, "
     "edge_ids: Optional[list[int]] = None, selector: Optional[str] = None, nearest_to: Optional[list[float]] = None, "
     "edge_radius: Optional[float] = None, tangent_chain: bool = True, operation_name: Optional[str] = None) "
     "-> dict[str, typing.Any]",
     "Строит фаску на выбранных рёбрах (по двум катетам d1 x d2 или по катету d1 и углу angle_deg)."),
    ("apply_shell", "(session: orvela.hostlink.KompasSession, thickness: float, open_face_ids: Optional[list[int]] = None, "
     "open_face_selector: Optional[str] = 'top', outward: bool = False, operation_name: Optional[str] = None) "
     "-> dict[str, typing.Any]",
     "Преобразует твёрдое тело в тонкостенную оболочку с удалением указанных граней."),
])
def test_signatures_and_texts(name, signature, doc):
    fn = getattr(pw, name)
    assert str(inspect.signature(fn)) == signature
    assert fn.__doc__ == doc


@pytest.mark.parametrize("name, kwargs, message", [
    ("apply_fillet", {"radius": 0}, "Радиус скругления должен быть > 0."),
    ("apply_fillet", {"radius": -1, "edge_ids": [1]}, "Радиус скругления должен быть > 0."),
    ("apply_fillet", {"radius": float("nan")}, "Радиус скругления должен быть > 0."),
    ("apply_chamfer", {"distance1": 0, "distance2": 2}, "Размер фаски distance1 должен быть > 0."),
    ("apply_chamfer", {"distance1": -0.5, "angle_deg": 45}, "Размер фаски distance1 должен быть > 0."),
    ("apply_shell", {"thickness": 0}, "Толщина стенки оболочки thickness должна быть > 0."),
    ("apply_shell", {"thickness": -2, "open_face_ids": [1]}, "Толщина стенки оболочки thickness должна быть > 0."),
])
def test_sizes_not_above_zero_are_refused_before_the_host(name, kwargs, message):
    # No document is open: a host call would fail with the missing-document error instead.
    with pytest.raises(ValueError) as info:
        tool(name, **kwargs)
    assert str(info.value) == message


def quarter_round(r, length):
    """What rounding one straight edge of a right-angled corner removes."""
    return (1 - math.pi / 4) * r * r * length


def rounded_block(r):
    """A block with every edge rounded: the inner block grown by a ball of radius r."""
    a, b, c = A - 2 * r, B - 2 * r, C - 2 * r
    return a * b * c + 2 * r * (a * b + b * c + a * c) + math.pi * r * r * (a + b + c) + 4 / 3 * math.pi * r ** 3


ORIGIN_VERTICAL = [0, 0, 10]  # a point on the vertical edge at the origin
FRONT_TOP = [50, 0, 20]       # a point on the top edge of the front face, 100 long


@pytest.mark.parametrize("kwargs, edges, volume", [
    ({"radius": 5, "nearest_to": ORIGIN_VERTICAL}, 1, BLOCK - quarter_round(5, C)),
    ({"radius": 3, "selector": "vertical"}, 4, BLOCK - 4 * quarter_round(3, C)),
    ({"radius": 2.5, "nearest_to": FRONT_TOP}, 1, BLOCK - quarter_round(2.5, A)),
    # Nothing said about the edges: every edge of the part; unset numbers count as nothing said.
    ({"radius": 2}, 12, rounded_block(2)),
    ({"radius": 2, "edge_ids": [], "edge_radius": 0, "nearest_to": []}, 12, rounded_block(2)),
])
def test_fillet_volumes(kwargs, edges, volume):
    out, v = on_block(lambda s: pw.apply_fillet(s, **kwargs))
    assert len(out["filleted_edges"]) == edges
    assert v == pytest.approx(volume, rel=1e-4)


@pytest.mark.parametrize("kwargs, legs, volume", [
    ({"distance1": 3, "nearest_to": FRONT_TOP}, (3.0, None), BLOCK - 3 * 3 / 2 * A),
    ({"distance1": 4, "distance2": 2, "nearest_to": ORIGIN_VERTICAL}, (2.0, None), BLOCK - 4 * 2 / 2 * C),
    ({"distance1": 4, "distance2": -1, "nearest_to": ORIGIN_VERTICAL}, (4.0, None), BLOCK - 4 * 4 / 2 * C),
    ({"distance1": 4, "angle_deg": 30, "distance2": 9, "nearest_to": ORIGIN_VERTICAL}, (None, 30.0),
     BLOCK - 4 * 4 * math.tan(math.radians(30)) / 2 * C),
    ({"distance1": 2, "selector": "vertical", "angle_deg": 45}, (None, 45.0), BLOCK - 4 * 2 * 2 / 2 * C),
])
def test_chamfer_volumes_and_legs(kwargs, legs, volume):
    out, v = on_block(lambda s: pw.apply_chamfer(s, **kwargs))
    assert (out["distance2"], out["angle_deg"]) == legs
    assert v == pytest.approx(volume, rel=1e-6)


@pytest.mark.parametrize("kwargs, open_sides, volume", [
    ({"thickness": 2}, None, BLOCK - (A - 4) * (B - 4) * (C - 2)),
    ({"thickness": 2, "open_face_ids": []}, None, BLOCK - (A - 4) * (B - 4) * (C - 2)),
    ({"thickness": 2, "outward": True}, None, (A + 4) * (B + 4) * (C + 2) - BLOCK),
    ({"thickness": 1.5, "open_face_selector": "bottom"}, None, BLOCK - (A - 3) * (B - 3) * (C - 1.5)),
    # Top and front open by their numbers, whatever the selector says: walls on the back and the ends.
    ({"thickness": 2, "open_face_selector": "bottom"}, ("top", "front"), BLOCK - (A - 4) * (B - 2) * (C - 2)),
])
def test_shell_volumes(kwargs, open_sides, volume):
    def fn(s):
        ids = [topo.select_faces(s, selector=w)[0][1]["face_id"] for w in open_sides or ()]
        return pw.apply_shell(s, **kwargs, **({"open_face_ids": ids} if ids else {})), ids
    (out, ids), v = on_block(fn)
    assert sorted(out["removed_faces"]) == sorted(ids) if ids else len(out["removed_faces"]) == 1
    assert v == pytest.approx(volume, rel=1e-6)


def edge_ids_of(s, **kw):
    return [info["edge_id"] for _, info in topo.select_edges(s, **kw)]


@pytest.mark.parametrize("tool_name, kwargs, expect", [
    ("apply_fillet", {"radius": 2}, {"operation_name": "Fillet_R2", "radius": 2.0}),
    ("apply_fillet", {"radius": 2.5, "operation_name": ""}, {"operation_name": "Fillet_R2.5", "radius": 2.5}),
    ("apply_fillet", {"radius": 1, "operation_name": "Кромка"}, {"operation_name": "Кромка", "radius": 1.0}),
    ("apply_chamfer", {"distance1": 1.5},
     {"operation_name": "Chamfer_1.5", "distance1": 1.5, "distance2": 1.5, "angle_deg": None}),
    ("apply_chamfer", {"distance1": 2, "distance2": 1},
     {"operation_name": "Chamfer_2", "distance1": 2.0, "distance2": 1.0, "angle_deg": None}),
    ("apply_chamfer", {"distance1": 2, "distance2": 0},
     {"operation_name": "Chamfer_2", "distance1": 2.0, "distance2": 2.0, "angle_deg": None}),
    ("apply_chamfer", {"distance1": 1, "angle_deg": 30, "distance2": 5},
     {"operation_name": "Chamfer_1", "distance1": 1.0, "distance2": None, "angle_deg": 30.0}),
    ("apply_shell", {"thickness": 2}, {"operation_name": "Shell_2mm", "thickness": 2.0}),
    ("apply_shell", {"thickness": 1.5, "operation_name": None}, {"operation_name": "Shell_1.5mm", "thickness": 1.5}),
])
def test_results_and_default_names(tool_name, kwargs, expect):
    def fn(s):
        before = {"all": edge_ids_of(s, selector="all"), "top": topo.select_faces(s, selector="top")[0][1]["face_id"]}
        out = getattr(pw, tool_name)(s, selector="vertical", **kwargs) if tool_name != "apply_shell" \
            else pw.apply_shell(s, **kwargs)
        kind = {"apply_fillet": "o3d_fillet", "apply_chamfer": "o3d_chamfer", "apply_shell": "o3d_shellOperation"}
        names = [f.name for f in [s.get_top_part()[2].EntityCollection(getattr(s.c3d, kind[tool_name])).GetByIndex(0)]]
        return out, before, names
    (out, before, names), _ = on_block(fn)
    listed = {"apply_fillet": "filleted_edges", "apply_chamfer": "chamfered_edges", "apply_shell": "removed_faces"}
    key = listed[tool_name]
    assert list(out) == ["status", "operation_name", *[k for k in expect if k != "operation_name"], key]
    assert {k: out[k] for k in expect} == expect and out["status"] == "ok"
    assert names == [expect["operation_name"]]
    if tool_name == "apply_shell":
        assert out[key] == [before["top"]]
    else:
        assert len(out[key]) == 4 and set(out[key]) <= set(before["all"])


def test_edges_reach_the_feature_in_the_order_of_the_selection():
    def fn(s):
        block(s)
        wanted = edge_ids_of(s, selector="vertical")[::-1][:2]
        selection = edge_ids_of(s, edge_ids=wanted)
        out = pw.apply_fillet(s, 1, edge_ids=wanted, tangent_chain=None)
        d = s.get_top_part()[2].EntityCollection(s.c3d.o3d_fillet).GetByIndex(0).GetDefinition()
        return wanted, selection, out["filleted_edges"], d.array().GetCount(), d.tangent
    wanted, selection, reported, held, tangent = job(fn)
    assert sorted(selection) == sorted(wanted) and reported == selection
    assert held == 2 and tangent is False


def handed_over(monkeypatch, name):
    """The keywords each call of the real topology function `name` receives, in the order given."""
    calls, real = [], getattr(topo, name)

    def spy(session, part, **kwargs):
        calls.append(list(kwargs.items()))
        return real(session, part, **kwargs)
    monkeypatch.setattr(topo, name, spy)
    return calls


EDGE_KEYS = ("edge_ids", "selector", "nearest_to", "radius")


@pytest.mark.parametrize("tool_name, kwargs, handed", [
    # Nothing said about the edges (unset values count as nothing): every edge.
    ("apply_fillet", {}, (None, "all_edges", None, None)),
    ("apply_fillet", {"edge_ids": []}, ([], "all_edges", None, None)),
    ("apply_fillet", {"edge_radius": 0}, (None, "all_edges", None, 0)),
    ("apply_fillet", {"edge_ids": [3, 7]}, ([3, 7], None, None, None)),
    ("apply_fillet", {"selector": "all_edges", "edge_ids": [3]}, ([3], "all_edges", None, None)),
    ("apply_fillet", {"nearest_to": ORIGIN_VERTICAL}, (None, None, ORIGIN_VERTICAL, None)),
    ("apply_chamfer", {"edge_radius": 4.0, "selector": "top"}, (None, "top", None, 4.0)),
    ("apply_chamfer", {}, (None, "all_edges", None, None)),
])
def test_edge_selection_receives_the_callers_choice(monkeypatch, tool_name, kwargs, handed):
    calls = handed_over(monkeypatch, "select_edges")

    def fn(s):
        block(s)
        size = {"apply_fillet": {"radius": 1}, "apply_chamfer": {"distance1": 1}}[tool_name]
        try:
            getattr(pw, tool_name)(s, **size, **kwargs)
        except (ValueError, RuntimeError):
            pass  # what the selection or the host makes of the choice is not asked here
    job(fn)
    assert calls == [list(zip(EDGE_KEYS, handed))]


@pytest.mark.parametrize("kwargs, handed", [
    ({}, (None, "top")),
    ({"open_face_ids": [4, 9], "open_face_selector": "bottom"}, ([4, 9], None)),
    ({"open_face_ids": []}, ([], "top")),
    ({"open_face_selector": None}, (None, None)),
    ({"open_face_selector": "bottom"}, (None, "bottom")),
])
def test_face_selection_of_the_shell_receives_the_callers_choice(monkeypatch, kwargs, handed):
    calls = handed_over(monkeypatch, "select_faces")

    def fn(s):
        block(s)
        try:
            pw.apply_shell(s, 2, **kwargs)
        except (ValueError, RuntimeError):
            pass
    job(fn)
    assert calls == [list(zip(("face_ids", "selector"), handed))]


@pytest.mark.parametrize("tool_name, kwargs, message", [
    ("apply_fillet", {"radius": 65, "nearest_to": ORIGIN_VERTICAL},
     "Скругление 'Fillet_R65' не выполнено. [КОМПАС-3D ошибка 44] Слишком большой радиус скругления для данной "
     "геометрии (уменьшите радиус скругления)."),
    ("apply_chamfer", {"distance1": 70, "nearest_to": ORIGIN_VERTICAL, "operation_name": "Срез"},
     "Фаска 'Срез' не выполнена. [КОМПАС-3D ошибка 43] Слишком большой размер катета фаски для данной геометрии "
     "(уменьшите размер фаски)."),
    ("apply_shell", {"thickness": 10},
     "Операция оболочки 'Shell_10mm' не выполнена. [КОМПАС-3D ошибка 49] Слишком большая толщина стенки оболочки."),
])
def test_refusals_carry_the_host_text_and_leave_the_body(tool_name, kwargs, message):
    def fn(s):
        kind = {"apply_fillet": "o3d_fillet", "apply_chamfer": "o3d_chamfer", "apply_shell": "o3d_shellOperation"}
        with pytest.raises(RuntimeError) as info:
            getattr(pw, tool_name)(s, **kwargs)
        return str(info.value), count(s, kind[tool_name])
    (text, made), v = on_block(fn)
    assert text == message and made == 0
    assert v == pytest.approx(BLOCK, rel=1e-9)


@pytest.mark.parametrize("tool_name, kwargs, message", [
    ("apply_fillet", {"radius": 2}, "Скругление 'Fillet_R2' не выполнено. Возможно, радиус скругления слишком велик "
                                    "для выбранных рёбер."),
    ("apply_chamfer", {"distance1": 2}, "Фаска 'Chamfer_2' не выполнена. Возможно, катет фаски слишком велик для "
                                        "выбранных рёбер."),
    ("apply_shell", {"thickness": 2}, "Операция оболочки 'Shell_2mm' не выполнена. "),
])
def test_refusals_without_host_text_give_the_hint(tool_name, kwargs, message):
    def fn(s):
        block(s)
        com.test_control(s.api7, action="refuse", member="Create", code=0)
        with pytest.raises(RuntimeError) as info:
            getattr(pw, tool_name)(s, **kwargs)
        return str(info.value)
    assert job(fn) == message


def set_own_size(kind, value):
    def edit(s, d):
        if kind == "chamfer":
            d.SetChamferParam(True, value, value)
        else:
            setattr(d, {"fillet": "radius", "shell": "thickness"}[kind], value)
    return edit


LOCAL = {"fillet": (lambda s: pw.apply_fillet(s, 5, nearest_to=ORIGIN_VERTICAL), "o3d_fillet"),
         "chamfer": (lambda s: pw.apply_chamfer(s, 4, distance2=2, nearest_to=ORIGIN_VERTICAL), "o3d_chamfer"),
         "shell": (lambda s: pw.apply_shell(s, 2), "o3d_shellOperation")}


@pytest.mark.parametrize("kind, deeper, own_size, resized", [
    # The block made 30 deep under the feature, then the feature's own size changed.
    ("fillet", A * B * 30 - quarter_round(5, 30), 3, A * B * 30 - quarter_round(3, 30)),
    ("chamfer", A * B * 30 - 4 * 2 / 2 * 30, 1.5, A * B * 30 - 1.5 * 1.5 / 2 * 30),
    ("shell", A * B * 30 - (A - 4) * (B - 4) * 28, 3, A * B * 30 - (A - 6) * (B - 6) * 27),
])
def test_features_regenerate_on_their_own_edges_and_faces(kind, deeper, own_size, resized, tmp_path):
    make, code = LOCAL[kind]

    def fn(s):
        block(s)
        make(s)
        part = s.get_top_part()[2]
        volume = lambda: part.CalcMassInertiaProperties(17).v  # noqa: E731
        extrusion = part.EntityCollection(s.c3d.o3d_baseExtrusion).GetByIndex(0)
        extrusion.GetDefinition().SetSideParam(True, s.c3d.etBlind, 30.0, 0.0, False)
        extrusion.Update()
        part.RebuildModel()
        out = [volume()]
        feature = part.EntityCollection(getattr(s.c3d, code)).GetByIndex(0)
        set_own_size(kind, own_size)(s, feature.GetDefinition())
        out.append(feature.Update())
        part.RebuildModel()
        out.append(volume())
        path = str(tmp_path / "Блок.m3d")
        pw.save_document(s, path)
        pw.close_document(s)
        pw.open_document(s, path)
        out.append(s.get_top_part()[2].CalcMassInertiaProperties(17).v)
        return out
    after_depth, updated, after_size, reopened = job(fn)
    rel = 1e-4 if kind == "fillet" else 1e-6
    assert after_depth == pytest.approx(deeper, rel=rel)
    assert updated is True and after_size == pytest.approx(resized, rel=rel)
    assert reopened == pytest.approx(after_size, rel=1e-9)


def ring_around(R, area, centroid):
    """Pappus: a cross-section of `area` whose centroid lies `centroid` beyond the radius R, swept round."""
    return 2 * math.pi * (R + centroid) * area


SPANDREL = (10 - 3 * math.pi) / (3 * (4 - math.pi))  # centroid of a rounded-off corner from its legs, per r


@pytest.mark.parametrize("tool_name, kwargs, removed", [
    # Both rims of a hole of radius 4 through the block, picked by their radius.
    ("apply_fillet", {"radius": 1.5, "edge_radius": 4}, 2 * ring_around(4, (1 - math.pi / 4) * 1.5 ** 2, SPANDREL * 1.5)),
    ("apply_chamfer", {"distance1": 1, "edge_radius": 4.0}, 2 * ring_around(4, 0.5, 1 / 3)),
])
def test_rims_of_a_hole_picked_by_their_radius(tool_name, kwargs, removed):
    def fn(s):
        block(s)
        pw.create_sketch(s, [{"type": "circle", "xc": 30, "yc": 30, "radius": 4}])
        pw.cut_extrude_sketch(s, through_all=True, direction="both")
        part = s.get_top_part()[2]
        holed = part.CalcMassInertiaProperties(17).v
        out = getattr(pw, tool_name)(s, **kwargs)
        return holed, out, part.CalcMassInertiaProperties(17).v
    holed, out, v = job(fn)
    assert holed == pytest.approx(BLOCK - math.pi * 16 * C, rel=1e-6)
    assert len(out["filleted_edges" if tool_name == "apply_fillet" else "chamfered_edges"]) == 2
    assert holed - v == pytest.approx(removed, rel=1e-4)


def test_untouched_edges_keep_their_numbers_through_a_fillet():
    """A fillet on a disc's outer rims rebuilds the end faces; the bore's own edges keep their numbers, so
    a chamfer on them depends on the bore, not on the fillet, and the fillet can still be deleted."""
    def fn(s):
        pw.create_part(s, name="Диск")
        pw.add_cylinder_3d(s, x=0, y=0, z=0, diameter=120, length=12, axis="Z", operation_name="Диск")
        pw.cut_cylinder_3d(s, x=0, y=0, z=0, diameter=30, axis="Z", through_all=True, operation_name="Расточка")
        bore = sorted(d["edge_id"] for _, d in topo.select_edges(s, s.get_top_part()[2], radius=15))
        pw.apply_fillet(s, radius=2, edge_radius=60, operation_name="Скругление")
        chamfer = pw.apply_chamfer(s, distance1=1.5, edge_radius=15, operation_name="Фаска")
        return bore, chamfer["chamfered_edges"], pw.delete_feature(s, feature_name="Скругление")["status"]
    bore, chamfered, deleted = job(fn)
    assert sorted(chamfered) == bore
    assert deleted == "deleted"
