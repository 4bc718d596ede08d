"""Cosmetic threads and the hole macro against the real simulated host, through the COM worker: the
thread's metadata read back from the host's definition (diameter, the pitch chosen, length, the face it
stands on) with the body left as it was, the diameter measured on the face when the selection gives
none, and holes of each kind whose removed volumes match their closed forms; the thread of a hole stands
on that hole's own wall, and a failing thread never fails the hole."""
import inspect
import math
import re

import pytest

import orvela.partwright as pw
import orvela.topology as topo

from hostjobs import control, job, tool, volume  # noqa: E402

pytestmark = pytest.mark.usefixtures("clean_host")

O3D_THREAD = 58


def cylinders():
    """(face_id, radius, center) of every cylindrical face, as the face selection numbers them."""
    def fn(s):
        out = []
        for face, summary in topo.collect_faces(s, s.get_top_part()[2]):
            ok, _, r = face.GetDefinition().GetCylinderParam()
            if ok:
                out.append((summary["face_id"], r, summary["center"]))
        return out
    return job(fn)


def face_of_radius(r):
    found = [fid for fid, radius, _ in cylinders() if abs(radius - r) < 1e-9]
    assert len(found) == 1, found
    return found[0]


def threads():
    """What the host keeps of each thread: name, p, dr, allLength, length, id of its face."""
    def fn(s):
        coll = s.get_top_part()[2].EntityCollection(O3D_THREAD)
        out = []
        for i in range(coll.GetCount()):
            e = coll.GetByIndex(i)
            d = e.GetDefinition()
            out.append((e.name, d.p, d.dr, d.allLength, d.length, d.GetBaseObject().GetDefinition().id))
        return out
    return job(fn)


def tree_names():
    def fn(s):
        top = s.cast_to(s.get_top_part()[1].TopPart, s.mod7.IFeature7)
        return [f.Name for f in top.SubFeatures(0, True, False)]
    return job(fn)


def circle(d, x=0.0, y=0.0):
    return {"type": "circle", "xc": x, "yc": y, "diameter": d}


def rect(x, y, w, h):
    return {"type": "rectangle", "x": x, "y": y, "width": w, "height": h}


@pytest.fixture
def block(part):
    """A block [0, 60] x [0, 40] x [0, 30]."""
    tool("extrude_world_profile", plane_axis="Z", plane_coord=0, shapes=[rect(0, 0, 60, 40)], extent=30,
         operation_name="Block")


def shaft(d, length=30):
    tool("extrude_world_profile", plane_axis="Z", plane_coord=0, shapes=[circle(d)], extent=length,
         operation_name="Shaft")
    return face_of_radius(d / 2)


def test_declarations():
    assert str(inspect.signature(pw.add_thread)) == (
        "(session: orvela.hostlink.KompasSession, pitch: Optional[float] = None, length: Optional[float] = None, "
        "all_length: bool = True, cylinder_face_id: Optional[int] = None, cylinder_radius: Optional[float] = None, "
        "selector: Optional[str] = None, operation_name: Optional[str] = None) -> dict[str, typing.Any]")
    assert pw.add_thread.__doc__ == ("Добавляет условное обозначение метрической резьбы по ГОСТ на цилиндрическую грань\n"
                                     "(наружный вал/болт или внутреннее отверстие).")
    assert list(inspect.signature(pw.create_hole).parameters) == [
        "session", "diameter", "x", "y", "depth", "through_all", "plane", "face_id", "face_selector",
        "counterbore_diameter", "counterbore_depth", "threaded", "thread_pitch", "name"]
    assert [p.default for p in inspect.signature(pw.create_hole).parameters.values()][2:] == [
        0.0, 0.0, None, True, "XOY", None, None, None, None, False, None, None]
    doc = pw.create_hole.__doc__
    assert doc.startswith("\n    Высокоуровневый макро-инструмент сверления отверстия") and doc.endswith("!).\n    ")
    assert len(doc.split("\n")) == 6


# --- threads ---------------------------------------------------------------------------------------------

@pytest.mark.parametrize("d, kwargs, name, pitch, all_length, length", [
    (10, {}, "Thread_M10x1.5", 1.5, True, None),
    (7, {}, "Thread_M7x1", 1.0, True, None),
    (9.8, {}, "Thread_M9.8x1.5", 1.5, True, None),
    (20, {}, "Thread_M20x2.5", 2.5, True, None),
    (22, {}, "Thread_M22x2.5", 2.5, True, None),
    (2, {}, "Thread_M2x0.5", 0.5, True, None),
    (36, {}, "Thread_M36x3.5", 3.5, True, None),
    (10, {"pitch": 1}, "Thread_M10x1", 1.0, True, None),
    (10, {"pitch": 0}, "Thread_M10x1.5", 1.5, True, None),
    (10, {"pitch": -1}, "Thread_M10x1.5", 1.5, True, None),
    (10, {"length": 20}, "Thread_M10x1.5", 1.5, False, 20.0),
    (10, {"length": 12.5, "all_length": True}, "Thread_M10x1.5", 1.5, False, 12.5),
    (16, {"operation_name": "Резьба вала"}, "Резьба вала", 2.0, True, None),
])
def test_thread_on_a_shaft_is_metadata_the_host_keeps(part, d, kwargs, name, pitch, all_length, length):
    fid = shaft(d)
    before = volume()
    r = tool("add_thread", cylinder_face_id=fid, **kwargs)
    assert r == {"status": "ok", "operation_name": name, "face_id": fid, "nominal_diameter": float(d),
                 "pitch": pitch, "all_length": all_length, "length": length}
    assert list(r) == ["status", "operation_name", "face_id", "nominal_diameter", "pitch", "all_length", "length"]
    (kept,) = threads()
    assert kept[:2] == (name, pitch) and kept[2] == pytest.approx(d, rel=1e-12)
    assert kept[3:] == (all_length, length or 0.0, fid)
    assert volume() == before, "a cosmetic thread changes no geometry"
    assert tree_names()[-1] == name


@pytest.mark.parametrize("pick, radius, name", [
    ({}, 5.0, "Thread_M10x1.5"),
    ({"selector": "smallest_cylinder"}, 5.0, "Thread_M10x1.5"),
    ({"cylinder_radius": 10}, 10.0, "Thread_M20x2.5"),
    ({"cylinder_face_id": "wide"}, 10.0, "Thread_M20x2.5"),
])
def test_thread_face_is_chosen_by_number_radius_or_word(part, pick, radius, name):
    """A stepped shaft: D20 over [0, 30], D10 over [30, 50]; by default the smallest cylinder is threaded."""
    wide = shaft(20)
    tool("extrude_world_profile", plane_axis="Z", plane_coord=30, shapes=[circle(10)], extent=20, operation_name="Pin")
    if pick.get("cylinder_face_id") == "wide":
        pick = {"cylinder_face_id": wide}
    r = tool("add_thread", **pick)
    assert (r["operation_name"], r["face_id"]) == (name, face_of_radius(radius))
    assert threads()[0][5] == face_of_radius(radius)


@pytest.mark.parametrize("kwargs, handed", [
    ({}, (None, "smallest_cylinder", None)),
    ({"cylinder_face_id": 0}, ([0], None, None)),
    ({"cylinder_radius": 4}, (None, None, 4)),
    ({"cylinder_radius": 0}, (None, None, 0)),
    ({"selector": "smallest_cylinder", "cylinder_face_id": 3}, ([3], "smallest_cylinder", None)),
    ({"selector": "", "cylinder_radius": 5.0}, (None, None, 5.0)),
])
def test_thread_face_selection_receives_the_callers_choice(part, monkeypatch, kwargs, handed):
    shaft(10)
    calls, real = [], topo.select_faces

    def spy(session, part5, **kw):
        calls.append(list(kw.items()))
        return real(session, part5, **kw)
    monkeypatch.setattr(topo, "select_faces", spy)
    try:
        tool("add_thread", **kwargs)
    except ValueError:
        pass  # no face of that number: what the selection makes of the choice is not asked here
    assert calls == [list(zip(("face_ids", "selector", "radius"), handed)) + [("surface_type", "cylinder")]]


def test_thread_in_a_hole_and_its_refusals(block):
    tool("create_hole", 8.5, x=20, y=20, name="Bore")
    fid = face_of_radius(4.25)
    r = tool("add_thread", cylinder_face_id=fid, length=15)
    # The host takes the bore for the tap drill of M10 x 1.25, the name keeps the face's diameter.
    assert (r["operation_name"], r["nominal_diameter"], r["pitch"], r["length"]) == \
        ("Thread_M8.5x1.25", 10.0, 1.25, 15.0)
    assert threads() == [("Thread_M8.5x1.25", 1.25, 10.0, False, 15.0, fid)]
    # A thread over part of the face with no length to run is refused by the host, with its text.
    for kwargs in ({"length": 0}, {"all_length": False}):
        with pytest.raises(RuntimeError, match=re.escape(f"Не удалось создать резьбу 'Thread_M8.5x1.25' на грани #{fid}. "
                                                         "[КОМПАС-3D ошибка 28]")):
            tool("add_thread", cylinder_face_id=fid, **kwargs)
    assert len(threads()) == 1


def test_refused_thread_without_host_text_ends_in_a_blank(part):
    fid = shaft(10)
    control(action="refuse", member="Create", code=0)
    with pytest.raises(RuntimeError) as info:
        tool("add_thread", cylinder_face_id=fid)
    assert str(info.value) == f"Не удалось создать резьбу 'Thread_M10x1.5' на грани #{fid}. "
    assert threads() == []


def selection_with(summary_change=None, face_pick=None):
    """The real face selection with its first summary changed, or with another face of the part put first."""
    real = topo.select_faces

    def select_faces(session, part, **kwargs):
        if face_pick is not None:
            return [next(p for p in topo.collect_faces(session, part) if face_pick(p[1]))]
        picked = real(session, part, **kwargs)
        face, summary = picked[0]
        summary = dict(summary)
        summary_change(summary)
        return [(face, summary)] + list(picked[1:])
    return select_faces


@pytest.mark.parametrize("change", [
    lambda s: s.pop("diameter", None),
    lambda s: s.update(diameter=None),
    lambda s: s.update(diameter=0),
], ids=["missing", "none", "zero"])
def test_thread_without_a_listed_diameter_measures_its_face(part, monkeypatch, change):
    fid = shaft(12)
    monkeypatch.setattr(topo, "select_faces", selection_with(summary_change=change))
    r = tool("add_thread", cylinder_face_id=fid)
    assert (r["operation_name"], r["pitch"], r["nominal_diameter"]) == ("Thread_M12x1.75", 1.75, 12.0)


def test_thread_on_a_face_that_is_no_cylinder_is_a_value_error(part, monkeypatch):
    shaft(12)
    monkeypatch.setattr(topo, "select_faces", selection_with(face_pick=lambda s: s["surface_type"] == "planar"))
    with pytest.raises(ValueError, match=r"^Не удалось определить диаметр резьбы: грань #\d+ не является цилиндрической"):
        tool("add_thread")
    assert threads() == []


# --- holes -----------------------------------------------------------------------------------------------

def disc(d):
    return math.pi * d * d / 4


@pytest.mark.parametrize("kwargs, world, removed", [
    (dict(diameter=8, x=20, y=20), True, disc(8) * 30),
    (dict(diameter=8, x=20, y=20, depth=10), True, disc(8) * 30),
    (dict(diameter=8, x=20, y=20, depth=12, through_all=False), True, disc(8) * 12),
    (dict(diameter=8, x=20, y=20, through_all=False), True, disc(8) * 20),
    (dict(diameter=6.5, x=30, y=15, face_selector=" FRONT "), True, disc(6.5) * 40),
    (dict(diameter=6, x=10, y=10, plane="yoz"), True, disc(6) * 60),
    (dict(diameter=6, x=10, y=10, face_selector="right", through_all=False, depth=7), True, disc(6) * 7),
    (dict(diameter=8, x=20, y=20, face_selector="bottom", through_all=False, depth=5), True, disc(8) * 5),
    (dict(diameter=8, x=20, y=20, counterbore_diameter=14, counterbore_depth=5), True,
     disc(8) * 30 + (disc(14) - disc(8)) * 5),
    (dict(diameter=8, x=20, y=20, through_all=False, depth=12, counterbore_diameter=14, counterbore_depth=5), True,
     disc(8) * 12 + (disc(14) - disc(8)) * 5),
    (dict(diameter=8, x=20, y=20, counterbore_diameter=8, counterbore_depth=5), True, disc(8) * 30),
    (dict(diameter=8, x=20, y=20, counterbore_diameter=14, counterbore_depth=-5), True, disc(8) * 30),
    (dict(diameter=8, x=20, y=20, counterbore_diameter=14), True, disc(8) * 30),
    (dict(diameter=8, x=20, y=20, face_selector="top", plane="YOZ", through_all=False, depth=4), True, disc(8) * 4),
    (dict(diameter=8, x=20, y=20, plane="FACE_TOP"), False, disc(8) * 30),
    (dict(diameter=8, x=20, y=20, face_id="top", through_all=False, depth=6), False, disc(8) * 6),
    (dict(diameter=8, x=20, y=20, plane="FACE_TOP", through_all=False, depth=10), False, disc(8) * 10),
    (dict(diameter=8, x=20, y=20, plane="FACE_TOP", through_all=False, depth=10, counterbore_diameter=12,
          counterbore_depth=4), False, disc(8) * 10 + (disc(12) - disc(8)) * 4),
])
def test_hole_removes_its_closed_form_volume(block, kwargs, world, removed):
    if kwargs.get("face_id") == "top":
        top = job(lambda s: topo.select_faces(s, s.get_top_part()[2], selector="top", surface_type="planar"))
        kwargs = dict(kwargs, face_id=top[0][1]["face_id"])
    before = volume()
    r = tool("create_hole", **kwargs)
    assert volume() == pytest.approx(before - removed, rel=1e-6)
    assert list(r) == ["status", "hole_operation", "diameter", "center_2d", "world_mode", "through_all", "depth",
                       "counterbore", "thread", "bounding_box"]
    name = "Hole_D" + format(kwargs["diameter"], "g")
    through = kwargs.get("through_all", True)
    assert (r["status"], r["hole_operation"], r["world_mode"], r["through_all"]) == ("ok", name, world, through)
    assert (r["diameter"], r["center_2d"], r["thread"]) == (float(kwargs["diameter"]), [float(kwargs["x"]),
                                                                                       float(kwargs["y"])], None)
    bored = kwargs.get("counterbore_diameter", 0) > kwargs["diameter"] and kwargs.get("counterbore_depth", 0) > 0
    assert (r["counterbore"] is not None) == bored
    if bored:
        assert r["counterbore"]["operation_name"] == name + "_Counterbore"
    assert r["bounding_box"]["size"] == [60.0, 40.0, 30.0]


@pytest.mark.parametrize("kwargs, centre", [
    # A blind hole 6 deep at (10, 5) on the world plane of its axis: where its wall lies tells the face it
    # starts on, the way it goes and which world coordinates x and y are.
    (dict(), [10, 5, 27]),
    (dict(plane=" xy "), [10, 5, 27]),
    (dict(face_selector=" TOP ", plane="YOZ"), [10, 5, 27]),
    (dict(face_selector="bottom"), [10, 5, 3]),
    (dict(plane="xz"), [10, 3, 5]),
    (dict(face_selector="back"), [10, 37, 5]),
    (dict(plane="YOZ"), [3, 10, 5]),
    (dict(face_selector="right"), [57, 10, 5]),
])
def test_world_mode_hole_starts_on_its_face_and_points_into_the_part(block, kwargs, centre):
    r = tool("create_hole", 4, x=10, y=5, through_all=False, depth=6, **kwargs)
    assert (r["world_mode"], r["through_all"], r["depth"]) == (True, False, 6.0)
    (wall,) = cylinders()
    assert wall[1] == pytest.approx(2.0) and wall[2] == pytest.approx(centre, abs=1e-6)


def test_sketch_mode_pieces_are_named_after_the_hole(block):
    r = tool("create_hole", 8, x=10, y=10, plane="FACE_TOP", name="Bolt", counterbore_diameter=12,
             counterbore_depth=3, threaded=True)
    assert (r["world_mode"], r["hole_operation"], r["counterbore"]["sketch_used"]) == (False, "Bolt", "Sketch_Bolt_CBore")
    assert r["thread"]["operation_name"] == "Bolt_Thread"
    assert tree_names()[-5:] == ["Sketch_Bolt", "Bolt", "Sketch_Bolt_CBore", "Bolt_Counterbore", "Bolt_Thread"]
    assert tool("create_hole", 5, x=40, y=20, plane="FACE_TOP", name="")["hole_operation"] == "Hole_D5"
    assert tree_names()[-2:] == ["Sketch_Hole_D5", "Hole_D5"]


def test_blind_sketch_mode_hole_without_a_depth_fails_in_the_cut(block):
    before = volume()
    with pytest.raises(ValueError, match=r"depth > 0"):
        tool("create_hole", 8, plane="FACE_TOP", through_all=False)
    assert volume() == before and "Hole_D8" not in tree_names()


@pytest.mark.parametrize("diameter", [0, -1, -0.5])
def test_hole_without_a_positive_diameter_is_refused_before_the_host(block, diameter):
    before = tree_names()
    with pytest.raises(ValueError, match=r"^Диаметр отверстия diameter должен быть > 0\.$"):
        tool("create_hole", diameter)
    assert tree_names() == before


@pytest.mark.parametrize("kwargs, pitch, all_length, length, removed", [
    (dict(), 1.25, True, None, disc(8) * 30),
    (dict(thread_pitch=1), 1.0, True, None, disc(8) * 30),
    (dict(through_all=False, depth=12), 1.25, False, 12.0, disc(8) * 12),
    (dict(counterbore_diameter=14, counterbore_depth=5, thread_pitch=0.75), 0.75, True, None,
     disc(8) * 30 + (disc(14) - disc(8)) * 5),
    (dict(plane="FACE_TOP", through_all=False, depth=10), 1.25, False, 10.0, disc(8) * 10),
])
def test_threaded_hole_threads_its_own_wall(block, kwargs, pitch, all_length, length, removed):
    # An earlier hole of the same size must not get the thread.
    tool("create_hole", 8, x=10, y=10, name="Earlier")
    before = volume()
    r = tool("create_hole", 8, x=40, y=25, threaded=True, name="Bolt", **kwargs)
    thread = r["thread"]
    assert thread == {"status": "ok", "operation_name": "Bolt_Thread", "face_id": thread["face_id"],
                      "nominal_diameter": 8.0, "pitch": pitch, "all_length": all_length, "length": length}
    wall = [(fid, c) for fid, radius, c in cylinders() if fid == thread["face_id"]]
    assert len(wall) == 1 and wall[0][1][:2] == pytest.approx([40, 25], abs=1e-6)
    assert threads() == [("Bolt_Thread", pitch, 8.0, all_length, length or 0.0, thread["face_id"])]
    assert volume() == pytest.approx(before - removed, rel=1e-6)


@pytest.mark.parametrize("diameter, kwargs, pitch, nominal", [
    (6.8, {}, 1.0, 8.0),                         # the tap drill of M8 x 1 (the pitch of the nearest size, 6)
    (8.5, {}, 1.25, 10.0),                       # of M10 x 1.25
    (8, {}, 1.25, 8.0),                          # 9.35 is 0.65 from M10: no size fits, the bore keeps its own
    (5, {}, 0.8, 5.0),                           # 5.87 is near M6, whose pitches are 1 and 0.75
    (10.2, {}, 1.5, 12.0),                       # M12 x 1.5, a fine pitch
    (26.5, {"thread_pitch": 3.5}, 3.5, 30.0),    # M30, the largest size
])
def test_a_threaded_hole_gets_the_metric_size_it_is_drilled_for(block, diameter, kwargs, pitch, nominal):
    r = tool("create_hole", diameter, x=30, y=20, threaded=True, name="Tap", **kwargs)
    assert (r["thread"]["nominal_diameter"], r["thread"]["pitch"]) == (nominal, pitch)
    assert threads()[0][1:3] == (pitch, nominal)


def test_failing_thread_leaves_the_hole_and_reports_under_thread(block):
    before = volume()
    control(action="fail", member="SetBaseObject", text="нет связи с гранью")
    r = tool("create_hole", 8, x=20, y=20, counterbore_diameter=14, counterbore_depth=5, threaded=True, name="Bolt")
    assert r["status"] == "ok" and list(r["thread"]) == ["warning"]
    assert "нет связи с гранью" in r["thread"]["warning"]
    assert volume() == pytest.approx(before - disc(8) * 30 - (disc(14) - disc(8)) * 5, rel=1e-6)
    assert {"Bolt", "Bolt_Counterbore"} <= set(tree_names())
    assert threads() == []


def test_faces_unread_before_the_hole_fail_only_its_thread(block):
    # The first host read of the call is the look at the faces the hole's wall is told from.
    before = volume()
    control(action="fail", member="GetArea", text="грани не читаются")
    r = tool("create_hole", 8, x=20, y=20, threaded=True, name="Bolt")
    assert r["status"] == "ok" and list(r["thread"]) == ["warning"] and "грани не читаются" in r["thread"]["warning"]
    assert volume() == pytest.approx(before - disc(8) * 30, rel=1e-6)
    assert threads() == []


def test_hole_that_cuts_no_new_wall_gets_no_thread(block):
    # Drilled again where a hole of that size already is: the old wall is not this hole's to thread.
    tool("create_hole", 8, x=20, y=20, name="First")
    r = tool("create_hole", 8, x=20, y=20, threaded=True, name="Again")
    assert r["status"] == "ok"
    # The cut that removed nothing says so in the hole's own result.
    assert list(r)[-1] == "warning" and r["warning"].startswith("ВНИМАНИЕ: вырез 'Again'")
    assert r["thread"] == {"warning": "Не найдена цилиндрическая стенка отверстия 'Again' диаметром 8 мм: резьба не "
                                      "добавлена."}
    assert threads() == []
