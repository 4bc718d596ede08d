"""The simulated host's variables across save and open: the part's own variables and the expressions bound
to feature parameters come back with the part whatever is done to it before they are first read, an edit
made in a feature's definition after opening still wins over its expression, and a file whose variables
name a parameter the feature does not have is refused as damaged, the host alive."""
import json
import math

import pytest

from hostjobs import job, tool, volume  # noqa: E402

pytestmark = pytest.mark.usefixtures("clean_host")

AREA = 40 * 20


def depth_is(mm):
    return math.isclose(volume(), AREA * mm, rel_tol=1e-9)


def depth_variable():
    return next(v["name"] for v in tool("list_variables")["variables"] if v["scope"] == "Плита")


def saved_plate(folder):
    """A 40 x 20 plate whose depth follows "2 * t" with t = 5, saved and closed."""
    tool("create_part", name="Плита")
    tool("create_sketch", [{"type": "rectangle", "width": 40, "height": 20, "centered": True}])
    tool("extrude_sketch", 3, operation_name="Плита")
    tool("set_variable", "t", value=5, create_if_missing=True, note="полтолщины")
    tool("set_variable", depth_variable(), expression="2 * t")
    assert depth_is(10)
    path = folder / "Плита.m3d"
    tool("save_document", str(path))
    tool("close_document")
    return path


def boss_depth(s, depth):
    """Sets the plate's depth in its own definition, as an editor of the feature does."""
    e = s.get_top_part()[2].EntityCollection(s.c3d.o3d_baseExtrusion).GetByIndex(0)
    e.GetDefinition().SetSideParam(True, s.c3d.etBlind, depth, 0.0, False)
    assert e.Update()


@pytest.mark.parametrize("before", [
    lambda: None,
    lambda: tool("create_offset_plane", 15, name="Над плитой"),
    lambda: tool("get_mass_properties"),
], ids=["nothing", "a feature added", "the part measured"])
def test_variables_come_back_with_the_part_whatever_is_done_first(tmp_path, before):
    path = saved_plate(tmp_path)
    tool("open_document", str(path))
    before()
    by_name = {v["name"]: v for v in tool("list_variables")["variables"]}
    assert (by_name["t"]["value"], by_name["t"]["note"]) == (5.0, "полтолщины")
    assert by_name[depth_variable()]["expression"] == "2 * t"
    tool("set_variable", "t", value=7)
    assert depth_is(14)


def test_an_edit_in_the_definition_after_opening_wins_over_the_expression(tmp_path):
    path = saved_plate(tmp_path)
    tool("open_document", str(path))
    job(lambda s: boss_depth(s, 30))
    tool("set_variable", "t", value=7)
    assert depth_is(30)
    assert {v["name"]: v["expression"] for v in tool("list_variables")["variables"]}[depth_variable()] == ""


def test_variables_saved_again_after_opening_come_back_once_more(tmp_path):
    path = saved_plate(tmp_path)
    tool("open_document", str(path))
    tool("create_offset_plane", 15, name="Над плитой")
    again = tmp_path / "Снова.m3d"
    tool("save_document", str(again))
    tool("close_document")
    tool("open_document", str(again))
    tool("set_variable", "t", value=2)
    assert depth_is(4)


@pytest.mark.parametrize("parameter", [7, -1])
def test_a_variable_of_a_parameter_the_feature_lacks_is_a_damaged_file(tmp_path, parameter):
    path = saved_plate(tmp_path)
    stored = json.loads(path.read_text(encoding="utf-8"))
    assert [p["parameter"] for p in stored["part"]["variables"]["parameters"]] == [0]
    stored["part"]["variables"]["parameters"][0]["parameter"] = parameter
    path.write_text(json.dumps(stored, ensure_ascii=False), encoding="utf-8")
    with pytest.raises(RuntimeError) as e:
        tool("open_document", str(path))
    assert str(e.value).startswith(f"Файл '{path}' повреждён или не является документом КОМПАС-3D. [")
    assert job(lambda s: s.api7.ActiveDocument) is None
    tool("create_part", name="Снова")      # the host still builds
    tool("create_sketch", [{"type": "circle", "xc": 0, "yc": 0, "radius": 5}])
    tool("extrude_sketch", 2)
    assert tool("get_mass_properties")["volume"] > 0
