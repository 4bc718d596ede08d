"""The topology stand-in reads a whole collection in a few round trips (its calls sent to the host
together), and what it reads so is what one call at a time reads: the same summaries, the same defaults
for members the host lacks, the host's failures passed out. Also the batch call itself: answers in order,
a failed call's as its exception, the others still run."""
import math
import threading

import pytest

import orvela.partwright as pw
import orvela.topology as topo
from orvela import _automation as com

from hostjobs import job

pytestmark = pytest.mark.usefixtures("clean_host")

RPC_E_WRONG_THREAD = -2147417842


def mixed_part(s):
    """A block with a slot cut through it (lines and arcs, planar and cylindrical faces), a boss whose top
    edge is rounded (a torus) and a hole whose rim is chamfered (a cone)."""
    pw.create_part(s)
    pw.create_sketch(s, [{"type": "rect", "x": 0, "y": 0, "width": 100, "height": 60},
                         {"type": "slot", "x1": 15, "y1": 15, "x2": 35, "y2": 15, "width": 8},
                         {"type": "circle", "xc": 80, "yc": 40, "radius": 5}])
    pw.extrude_sketch(s, 20)
    pw.create_sketch(s, [{"type": "circle", "xc": 50, "yc": 30, "radius": 10}], plane="face_top")
    pw.extrude_sketch(s, 15)
    pw.apply_fillet(s, radius=2, edge_radius=10, selector="top")
    pw.apply_chamfer(s, distance1=1, edge_radius=5, selector="top")


def plate(s, holes):
    pw.create_part(s)
    shapes = [{"type": "rect", "x": 0, "y": 0, "width": 10 * holes + 10, "height": 20}]
    shapes += [{"type": "circle", "xc": 10 * (i + 1), "yc": 10, "radius": 3} for i in range(holes)]
    pw.create_sketch(s, shapes)
    pw.extrude_sketch(s, 5)


# ---- the reading, one call at a time ---------------------------------------------------------------------

def member(obj, name, *args, default=None):
    try:
        m = getattr(obj, name)
    except AttributeError:
        return default
    return m(*args) if isinstance(m, com.BoundMethod) else m


def flagged(v):
    return [float(x) for x in v[1:4]] if v is not None and v[0] else None


def unit(v):
    if v is None:
        return None
    n = math.sqrt(sum(x * x for x in v))
    return [x / n + 0.0 for x in v] if n > 0 else None


def one_by_one(s, part, code, questions):
    """Each entity's definition read one call at a time: (id, kind, definition) per entity."""
    collection = part.EntityCollection(code)
    out = []
    for i in range(collection.GetCount()):
        d = collection.GetByIndex(i).GetDefinition()
        ident = member(d, "id")
        kind = next((k for q, k in questions if member(d, q, default=False)), "other")
        out.append((i if ident is None else ident, kind, d))
    return out


def faces_one_by_one(s, part):
    got = []
    for ident, kind, d in one_by_one(s, part, s.c3d.o3d_face, [
            ("IsPlanar", "planar"), ("IsCylinder", "cylindrical"), ("IsCone", "conical"),
            ("IsSphere", "spherical"), ("IsTorus", "toroidal")]):
        info = {"face_id": ident, "surface_type": kind, "area_mm2": member(d, "GetArea", 0, default=0.0),
                "center": flagged(member(d, "GetCenter")) or [0.0, 0.0, 0.0],
                "normal": unit(flagged(member(d, "GetNormal"))) if kind == "planar" else None}
        if kind == "cylindrical":
            ok, _, r = member(d, "GetCylinderParam")
            if ok and r > 0:
                info["diameter"] = 2 * r
        got.append(info)
    return got


def edges_one_by_one(s, part):
    got = []
    for ident, kind, d in one_by_one(s, part, s.c3d.o3d_edge, [
            ("IsStraight", "line"), ("IsCircle", "circle"), ("IsArc", "arc")]):
        got.append({"edge_id": ident, "curve_type": kind, "length_mm": member(d, "GetLength", 0, default=0.0),
                    "center": flagged(member(d, "GetCenter")) or [0.0, 0.0, 0.0],
                    "direction": unit(flagged(member(d, "GetDirection"))) if kind == "line" else None})
    return got


def without_tags(infos):
    return [{k: v for k, v in i.items() if k != "tags"} for i in infos]


def test_summaries_are_those_read_one_call_at_a_time():
    def fn(s):
        mixed_part(s)
        part = s.get_top_part()[2]
        faces = [i for _, i in topo.collect_faces(s, part)]
        edges = [i for _, i in topo.collect_edges(s, part)]
        return faces, edges, faces_one_by_one(s, part), edges_one_by_one(s, part)
    faces, edges, faces_ref, edges_ref = job(fn)
    assert {f["surface_type"] for f in faces} == {"planar", "cylindrical", "conical", "toroidal"}
    assert {e["curve_type"] for e in edges} == {"line", "circle", "arc"}
    assert without_tags(faces) == faces_ref
    # The listing leaves out the seams of the full cylinders (the hole's, the boss's), lines all of them.
    by_id = {e["edge_id"]: e for e in edges_ref}
    assert without_tags(edges) == [by_id[e["edge_id"]] for e in edges]
    left_out = [e for e in edges_ref if e["edge_id"] not in {x["edge_id"] for x in edges}]
    assert left_out and {e["curve_type"] for e in left_out} == {"line"}


def counted(s, fn):
    """fn's result, the round trips it waited for and the calls the host answered meanwhile."""
    calls0 = com.test_control(s.api7, action="stat", name="requests")
    trips0 = com._round_trips()
    result = fn()
    trips = com._round_trips() - trips0
    calls = com.test_control(s.api7, action="stat", name="requests") - calls0 - 1
    return result, trips, calls


@pytest.mark.parametrize("read", [
    lambda s, p: topo.collect_faces(s, p),
    lambda s, p: topo.collect_edges(s, p),
    lambda s, p: topo.select_edges(s, p, selector="circular"),
    lambda s, p: topo.select_edges(s, p, selector="all_edges"),
    lambda s, p: topo.select_edges(s, p, radius=3, nearest_to=[10, 10, 5]),
    lambda s, p: topo.select_faces(s, p, selector="smallest_cylinder"),
])
def test_round_trips_stay_the_same_as_the_part_grows(read):
    def fn(s, holes):
        plate(s, holes)
        part = s.get_top_part()[2]
        got, trips, calls = counted(s, lambda: read(s, part))
        pw.close_document(s)
        return len(got), trips, calls
    # Up to 20 holes every member's calls fit in one window of calls sent together.
    small, large = job(lambda s: fn(s, 2)), job(lambda s: fn(s, 20))
    assert large[0] >= small[0] > 0
    assert large[2] > small[2]           # the host answers a call per member and entity ...
    assert large[1] == small[1] <= 30    # ... but the waits do not grow with the part


@pytest.mark.parametrize("request_, expect", [
    # A member the host does not offer leaves its part of every summary at its default.
    ({"action": "hide", "member": "GetCenter"}, lambda e: all(i["center"] == [0.0, 0.0, 0.0] for i in e)),
    ({"action": "hide", "member": "GetLength"}, lambda e: all(i["length_mm"] == 0.0 for i in e)),
    ({"action": "hide", "member": "IsStraight"}, lambda e: {i["curve_type"] for i in e} == {"circle", "other"}),
])
def test_a_member_the_host_lacks_takes_its_default(request_, expect):
    def fn(s):
        pw.create_part(s)
        pw.create_sketch(s, [{"type": "rect", "x": 0, "y": 0, "width": 40, "height": 20},
                             {"type": "circle", "xc": 20, "yc": 10, "radius": 4}])
        pw.extrude_sketch(s, 5)
        com.test_control(s.api7, **request_)
        return [i for _, i in topo.collect_edges(s)]
    edges = job(fn)
    assert edges and expect(edges)


@pytest.mark.parametrize("member_", ["GetByIndex", "GetDefinition", "GetLength", "IsCircle"])
def test_a_failing_host_call_passes_out(member_):
    def fn(s):
        plate(s, 3)
        com.test_control(s.api7, action="fail", member=member_, hr=-2147467259, text="сбой ядра")
        try:
            topo.select_edges(s, selector="circular")
        except com.com_error as e:
            return e.hresult, e.strerror, len(topo.select_edges(s, selector="circular"))
    assert job(fn) == (-2147467259, "сбой ядра", 6)   # the next reading, unfailed, finds every circle


def test_calls_sent_together_answer_in_order_each_on_its_own():
    def fn(s):
        s.ensure_connected()
        docs = s.api7.Documents
        doc = docs.Add(4, False)
        com.test_control(s.api7, action="fail", member="Item", hr=-2147467259)
        answers = com.invoke_together([(docs, "Item", (0,)), (docs, "NoSuchMember", ()), (docs, "Count", ()),
                                       (docs, "Item", (0,))])
        same = answers[3].Name == doc.Name
        doc.Close(0)
        return [type(a).__name__ for a in answers], answers[1].args, answers[0].hresult, answers[2], \
            same, com.invoke_together([])
    kinds, missing, hr, count, same, empty = job(fn)
    assert kinds == ["com_error", "AttributeError", "int", "PyIDispatch"]
    assert (missing, hr, count, same, empty) == (("NoSuchMember",), -2147467259, 1, True, [])


def test_calls_sent_together_refuse_another_thread_before_sending():
    docs = job(lambda s: (s.ensure_connected(), s.api7.Documents)[1])
    out = {}

    def other():
        com.CoInitialize()
        try:
            com.invoke_together([(docs, "Count", ())])
        except com.com_error as e:
            out["hr"] = e.hresult
        finally:
            com.CoUninitialize()
    t = threading.Thread(target=other)
    t.start()
    t.join()
    assert out == {"hr": RPC_E_WRONG_THREAD}


def listed(message):
    return message[message.rindex(": ") + 2:]


@pytest.mark.parametrize("narrowed, plain", [
    (lambda s: topo.select_edges(s, selector="circular", radius=99), lambda s: topo.select_edges(s, edge_ids=[9999])),
    (lambda s: topo.select_edges(s, curve_type="arc", nearest_to=[0, 0, 0]),
     lambda s: topo.select_edges(s, edge_ids=[9999])),
    (lambda s: topo.select_faces(s, selector="smallest_cylinder", radius=99),
     lambda s: topo.select_faces(s, face_ids=[9999])),
    (lambda s: topo.select_faces(s, selector="top", surface_type="conical"),
     lambda s: topo.select_faces(s, face_ids=[9999])),
])
def test_a_request_read_by_kind_that_finds_nothing_still_names_everything(narrowed, plain):
    # A request that can pick only some kinds reads the others by their kind alone; its message when
    # nothing matches names every face (every edge but the seams) all the same.
    def fn(s):
        plate(s, 3)
        out = []
        for call in (narrowed, plain):
            with pytest.raises(ValueError) as info:
                call(s)
            out.append(listed(str(info.value)))
        return out
    narrowed_list, plain_list = job(fn)
    assert narrowed_list == plain_list and plain_list.count(",") > 5


@pytest.mark.parametrize("count, windows", [(1, 1), (128, 1), (129, 2), (1000, 8)])
def test_calls_sent_together_go_in_windows_and_keep_their_order(count, windows):
    def fn(s):
        s.ensure_connected()
        docs = s.api7.Documents
        doc = docs.Add(4, False)
        calls = [(docs, "Item", (0,)) if i % 2 else (docs, "Count", ()) for i in range(count)]
        before = com._round_trips()
        answers = com.invoke_together(calls)
        trips = com._round_trips() - before
        ok = all((a == 1) if i % 2 == 0 else (a.Name == doc.Name) for i, a in enumerate(answers))
        doc.Close(0)
        return len(answers), ok, trips
    assert job(fn) == (count, True, windows)
