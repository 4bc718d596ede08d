"""The topology stand-in against the real simulated host: faces and edges of real bodies with their stable
identifiers, tags and measures, selection by identifier, kind and selector, and its use by the plane and
axis resolvers of the part-modelling tools."""
import inspect

import pytest

import orvela.hostlink as hl
import orvela.partwright as pw
import orvela.topology as topo
from orvela import _automation as com


def job(fn, timeout=60.0):
    return hl.kompas_worker.execute(fn, timeout)


@pytest.fixture(autouse=True)
def clean_host():
    def fn(s):
        s.ensure_connected()
        com.test_control(s.api7, action="reset")
        docs = s.api7.Documents
        while docs.Count:
            docs.Item(0).Close(0)
    job(fn)


@pytest.mark.parametrize("name, signature", [
    ("resolve_part", "(session, part5=None)"),
    ("collect_faces", "(session, part5=None, surface_type=None)"),
    ("select_faces", "(session, part5=None, face_ids=None, selector=None, surface_type=None)"),
    ("collect_edges", "(session, part5=None, curve_type=None)"),
    ("select_edges", "(session, part5=None, edge_ids=None, selector=None, curve_type=None)"),
])
def test_signatures(name, signature):
    assert str(inspect.signature(getattr(topo, name))) == signature


@pytest.mark.parametrize("call, message", [
    (lambda s: topo.select_faces(s, selector="верх"),
     "Неизвестный селектор граней 'верх'. Допустимые: top, bottom, right, left, back, front, +z, -z, +x, -x, +y, "
     "-y, largest, smallest, all."),
    (lambda s: topo.collect_faces(s, surface_type="flat"),
     "Неизвестный тип поверхности 'flat'. Допустимые: planar, cylindrical, conical, spherical, toroidal, other."),
    (lambda s: topo.select_edges(s, selector="round"),
     "Неизвестный селектор рёбер 'round'. Допустимые: top, bottom, vertical, horizontal, circular, longest, all."),
    (lambda s: topo.collect_edges(s, curve_type="spline"),
     "Неизвестный тип ребра 'spline'. Допустимые: line, circle, arc, other."),
    (lambda s: topo.select_faces(s, face_ids=["семь"]), "face_ids: идентификатор 'семь' не является целым числом."),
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
        "Подходящие грани не найдены (face_ids=None, selector='top', surface_type='planar'). Грани детали: [].",
        "Подходящие рёбра не найдены (edge_ids=[1], selector=None, curve_type=None). Рёбра детали: [].",
    ]


def test_resolve_part_needs_an_active_part():
    with pytest.raises(ValueError, match="Нет открытого активного 3D-документа"):
        job(lambda s: topo.resolve_part(s))
