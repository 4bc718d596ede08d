"""The simulated host's patterns whose copies stand apart from, touch or overlap their neighbours: the body
matches its closed form whichever way the copies lie to each other (the host weighs how one pair of
neighbours lies and takes it for every pair placed alike), and the part's face ids come back the same when
the saved part is opened and rebuilt from its history."""
import math

import pytest

from hostjobs import job, tool, volume  # noqa: E402

pytestmark = pytest.mark.usefixtures("clean_host")

PLATE = 100.0 * 100.0 * 10.0


def face_ids():
    def fn(s):
        faces = s.get_top_part()[2].EntityCollection(s.c3d.o3d_face)
        return sorted(faces.GetByIndex(i).GetDefinition().id for i in range(faces.GetCount()))
    return job(fn)


def plate_with(shape):
    tool("create_part", name="Плита")
    tool("create_sketch", [{"type": "rectangle", "width": 100, "height": 100, "centered": True}])
    tool("extrude_sketch", 10)
    tool("create_sketch", [shape])
    tool("cut_extrude_sketch", through_all=True, operation_name="Окно")


def square(side, x, y):
    return {"type": "rectangle", "x": x, "y": y, "width": side, "height": side, "centered": True}


# Square windows 6 mm wide in rows 10 mm apart: along a row 6 mm apart (touching), 4 mm (overlapping) or
# 9 mm (apart); and round holes 0.8 mm wide 0.98 mm apart on a circle, whose boxes touch where the circle
# runs aslant, so only the exact distance tells they stand apart.
CASES = [
    (square(6, -40, -40), {"count1": 10, "step1": 6, "count2": 3, "step2": 10}, 3 * 60 * 6 * 10),
    (square(6, -40, -40), {"count1": 10, "step1": 4, "count2": 3, "step2": 10}, 3 * 42 * 6 * 10),
    (square(6, -40, -40), {"count1": 8, "step1": 9, "count2": 3, "step2": 10}, 24 * 6 * 6 * 10),
    ({"type": "circle", "xc": 10, "yc": 0, "radius": 0.4}, {"count": 64}, 64 * math.pi * 0.16 * 10),
]


@pytest.mark.parametrize("shape, pattern, removed", CASES, ids=["touching", "overlapping", "apart", "aslant"])
def test_a_pattern_body_matches_its_closed_form_and_reopens_with_its_face_ids(tmp_path, shape, pattern, removed):
    plate_with(shape)
    tool("circular_pattern" if "count" in pattern else "linear_pattern", operation_names=["Окно"], **pattern)
    assert volume() == pytest.approx(PLATE - removed, rel=1e-9)
    ids = face_ids()
    path = tmp_path / "Плита.m3d"
    tool("save_document", str(path))
    tool("close_document")
    tool("open_document", str(path))
    assert face_ids() == ids
    assert volume() == pytest.approx(PLATE - removed, rel=1e-9)
