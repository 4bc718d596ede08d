"""Model inspection against the real simulated host, through the COM worker: mass properties of solids
against closed forms, material changes (refused ones included), the model's variables and the changes
through them that rebuild the part, the construction tree with suppressed and failed features, switching
the active document (blank and out-of-range arguments refused with the open documents listed) and the
snapshot of the active document the agent reads."""
import math

import pytest

from orvela import _automation as com
from hostjobs import control, job, tool  # noqa: E402

pytestmark = pytest.mark.usefixtures("clean_host")

STEEL = 7.85
MASS_KEYS = ["part_name", "marking", "material", "density_g_cm3", "mass", "mass_kg", "mass_g", "volume",
             "volume_mm3", "surface_area", "surface_area_mm2", "center_of_mass", "bounding_box_mm"]
TREE_KEYS = ["document_name", "path", "is_assembly", "part_name", "marking", "material", "bounding_box_mm",
             "features_count", "features", "variables"]
RECORD_KEYS = ["scope", "name", "expression", "value", "note", "external", "read_only"]


def block(w=40, h=20, d=10, name="Блок"):
    tool("create_part", name=name)
    tool("create_sketch", [{"type": "rectangle", "width": w, "height": h, "centered": True}])
    return tool("extrude_sketch", d)["operation_name"]


def top_variable(name, value, note=""):
    """Adds a variable of the part through the host itself."""
    job(lambda s: s.get_top_part()[1].TopPart.AddVariable(name, value, note))


def feature_variable(feature):
    """The name of the first variable the feature `feature` offers."""
    records = tool("list_variables")["variables"]
    return next(r["name"] for r in records if r["scope"] == feature)


def close(a, b):
    return math.isclose(a, b, rel_tol=1e-6, abs_tol=1e-9)


# --- mass properties and material ------------------------------------------------------------------------

@pytest.mark.parametrize("shapes, depth, volume, area, centre", [
    ([{"type": "rectangle", "width": 40, "height": 20, "centered": True}], 10,
     8000.0, 2 * (800 + 400 + 200), [0.0, 0.0, 5.0]),
    ([{"type": "circle", "xc": 5, "yc": -3, "radius": 12}], 30,
     math.pi * 144 * 30, 2 * math.pi * 144 + 2 * math.pi * 12 * 30, [5.0, -3.0, 15.0]),
    ([{"type": "rectangle", "width": 40, "height": 20, "centered": True}, {"type": "circle", "xc": 10, "yc": 0,
                                                                          "radius": 5}], 10,
     8000 - math.pi * 250, 2 * (800 - math.pi * 25) + 2 * (400 + 200) + 2 * math.pi * 5 * 10,
     [round(-10 * math.pi * 250 / (8000 - math.pi * 250), 3), 0.0, 5.0]),
])
def test_mass_properties_of_solids_match_closed_forms(shapes, depth, volume, area, centre):
    tool("create_part", name="Тело", marking="АБВ.001")
    tool("create_sketch", shapes)
    tool("extrude_sketch", depth)
    r = tool("get_mass_properties")
    assert list(r) == MASS_KEYS
    assert (r["part_name"], r["marking"], r["density_g_cm3"]) == ("Тело", "АБВ.001", STEEL)
    mass = volume * STEEL / 1e6
    assert r["mass"] == r["mass_kg"] == round(mass, 5)
    assert r["mass_g"] == round(mass * 1000, 2)
    assert r["volume"] == r["volume_mm3"] and close(r["volume"], round(volume, 2))
    assert r["surface_area"] == r["surface_area_mm2"] and close(r["surface_area"], round(area, 2))
    assert r["center_of_mass"] == centre
    assert r["bounding_box_mm"]["max"][2] == float(depth)


def test_mass_properties_of_a_part_without_body():
    tool("create_part", name="Пусто")
    r = tool("get_mass_properties")
    assert (r["mass"], r["volume"], r["surface_area"], r["center_of_mass"]) == (0.0, 0.0, 0.0, [0.0, 0.0, 0.0])
    assert r["bounding_box_mm"]["empty"] is True


def off_centre_block():
    """A 40 x 20 x 10 steel block centred on (10, 0) in XY."""
    tool("create_part", name="Блок", marking="Б.1")
    tool("create_sketch", [{"type": "rectangle", "x": 10, "y": 0, "width": 40, "height": 20, "centered": True}])
    tool("extrude_sketch", 10)


REDUCED_KEYS = ["part_name", "material", "density_g_cm3", "bounding_box_mm"]


@pytest.mark.parametrize("material, density, request_, keys, expect", [
    ("", 2.7, None, MASS_KEYS,
     {"material": "По умолчанию", "density_g_cm3": 2.7, "center_of_mass": [10.0, 0.0, 5.0]}),
    # 8000 mm³ at 1.5432 g/cm³ is 0.0123456 kg.
    ("Д16", 1.5432, None, MASS_KEYS, {"density_g_cm3": 1.5432, "mass": 0.01235, "mass_kg": 0.01235, "mass_g": 12.35}),
    ("Д16", 2.7, {"action": "hide", "member": "xc"}, MASS_KEYS,
     {"material": "Д16", "center_of_mass": [0.0, 0.0, 5.0]}),
    ("Д16", 2.7, {"action": "hide", "member": "density"}, MASS_KEYS,
     {"density_g_cm3": 0.0, "mass": round(8000 * 2.7 / 1e6, 5)}),
    # No mass-properties object at all: four keys, the material exactly as the host has it.
    ("", 2.7, {"action": "refuse", "member": "CalcMassInertiaProperties"}, REDUCED_KEYS,
     {"part_name": "Блок", "material": "", "density_g_cm3": 2.7}),
])
def test_mass_properties_take_what_the_host_gives(material, density, request_, keys, expect):
    off_centre_block()
    job(lambda s: s.get_top_part()[2].SetMaterial(material, density))
    if request_:
        control(**request_)
    r = tool("get_mass_properties")
    assert list(r) == keys
    assert {k: r[k] for k in expect} == expect
    assert r["bounding_box_mm"]["size"] == [40.0, 20.0, 10.0]


@pytest.mark.parametrize("member", ["RebuildModel", "CalcMassInertiaProperties", "marking"])
def test_mass_properties_let_host_failures_through(member):
    block()
    control(action="fail", member=member, text="Сбой хоста")
    with pytest.raises(com.com_error) as e:
        tool("get_mass_properties")
    assert "Сбой хоста" in str(e.value)


@pytest.mark.parametrize("part_name, marking, name_after, marking_after", [
    (None, None, "Блок", "М.1"),
    ("", "", "Блок", ""),              # an empty name keeps the name, an empty marking clears it
    ("Фланец", "ФЛ.002", "Фланец", "ФЛ.002"),
])
def test_set_material_applies_density_name_and_marking(part_name, marking, name_after, marking_after):
    tool("create_part", name="Блок", marking="М.1")
    tool("create_sketch", [{"type": "rectangle", "width": 40, "height": 20, "centered": True}])
    tool("extrude_sketch", 10)
    r = tool("set_material", "АМг6", 2.64, part_name=part_name, marking=marking)
    assert list(r) == ["status", "Properties"] and r["status"] == "ok"
    p = r["Properties"]
    assert list(p) == MASS_KEYS
    assert (p["material"], p["density_g_cm3"], p["part_name"], p["marking"]) == ("АМг6", 2.64, name_after,
                                                                                 marking_after)
    assert p["mass"] == round(8000 * 2.64 / 1e6, 5)


POSITIVE = "Плотность материала density_g_cm3 должна быть > 0 (например, Сталь = 7.85, Алюминий = 2.7)."
DENSITY_BOUND = "Параметр density_g_cm3 вне допустимого диапазона: допускается не более 1000.0 г/см³ по модулю"


@pytest.mark.parametrize("density, message", [
    (0, POSITIVE), (-1, POSITIVE), (0.0, POSITIVE), (-1e300, POSITIVE),
    # the host kept the old density for these and the tool answered "updated"
    (1e300, DENSITY_BOUND + " (получено 1e+300)."), (5e6, DENSITY_BOUND + " (получено 5000000.0)."),
])
def test_set_material_refuses_an_unusable_density(density, message):
    block()
    with pytest.raises(ValueError) as e:
        tool("set_material", "Сталь", density)
    assert str(e.value) == message
    assert tool("get_mass_properties")["density_g_cm3"] == STEEL


def test_set_material_refused_by_the_host_is_updated_with_a_warning():
    block()
    control(action="refuse", member="SetMaterial", code=28)
    r = tool("set_material", "Алюминий", 2.7, part_name="Новое имя")
    assert list(r) == ["status", "Properties", "warning"] and r["status"] == "updated"
    assert r["warning"] == ("КОМПАС-3D не подтвердил изменение материала (SetMaterial вернул False): материал и "
                            "плотность детали могли остаться прежними, проверьте их в Properties.")
    p = r["Properties"]
    assert (p["material"], p["density_g_cm3"], p["part_name"]) == ("Сталь 10", STEEL, "Новое имя")
    # The host's error state is left for the caller: the refusal is still pending there.
    assert job(lambda s: s.check_last_error()).startswith("[КОМПАС-3D ошибка ")


# --- variables ---------------------------------------------------------------------------------------------

def test_list_variables_gives_the_parts_own_then_each_features():
    op = block()
    top_variable("w", 12.3456789, "ширина")
    top_variable("t", 2.0)
    r = tool("list_variables")
    assert list(r) == ["count", "variables"] and r["count"] == len(r["variables"]) == 3
    assert all(list(v) == RECORD_KEYS for v in r["variables"])
    own, depth = r["variables"][:2], r["variables"][2]
    assert own == [
        {"scope": "top_part", "name": "w", "expression": "", "value": 12.34568, "note": "ширина", "external": True,
         "read_only": False},
        {"scope": "top_part", "name": "t", "expression": "", "value": 2.0, "note": "", "external": True,
         "read_only": False}]
    assert depth["scope"] == op and depth["value"] == 10.0 and not depth["external"]
    assert depth["note"].startswith("Глубина выдавливания")      # the parameter's note stands in for an empty one
    assert tool("list_variables", include_feature_vars=False)["variables"] == own


@pytest.mark.parametrize("own, request_, scopes", [
    (True, {"action": "hide", "member": "Name", "iface": "IFeature7"}, ["top_part", "feature"]),
    (True, {"action": "fail", "member": "Variables"}, ["feature:op"]),      # the part's own call fails
    (True, {"action": "fail", "member": "SubFeatures"}, ["top_part"]),
    (False, {"action": "fail", "member": "Value"}, []),                    # a feature's variable fails: walk ends
    (True, {"action": "hide", "member": "External"}, ["top_part", "feature:op"]),
])
def test_list_variables_walk_is_forgiving_past_the_parts_own(own, request_, scopes):
    op = block()
    if own:
        top_variable("w", 1.5, "ширина")
    control(**request_)
    records = tool("list_variables")["variables"]
    assert [r["scope"] for r in records] == [op if s == "feature:op" else s for s in scopes]
    if request_["member"] == "External":
        assert [r["external"] for r in records] == [False, False]


def test_list_variables_of_a_part_without_features():
    tool("create_part", name="Пусто")
    top_variable("a", 1.0)
    top_variable("b", 2.0)
    r = tool("list_variables")
    assert r["count"] == 2 and [(v["scope"], v["name"]) for v in r["variables"]] == [("top_part", "a"),
                                                                                    ("top_part", "b")]


def test_list_variables_fails_on_a_variable_of_the_part_itself():
    block()
    top_variable("w", 1.5)
    control(action="fail", member="Value", text="Сбой переменной")
    with pytest.raises(com.com_error) as e:
        tool("list_variables")
    assert "Сбой переменной" in str(e.value)


def test_set_variable_changes_a_feature_parameter_and_rebuilds():
    op = block()
    depth = feature_variable(op)
    r = tool("set_variable", f"  {depth} ", value=25)
    assert list(r) == ["status", "scope", "name", "expression", "value", "bounding_box_mm", "bodies_count"]
    assert (r["status"], r["scope"], r["name"], r["expression"], r["value"]) == ("ok", op, depth, "", 25.0)
    assert r["bounding_box_mm"]["size"] == [40.0, 20.0, 25.0]


def test_set_variable_creates_a_variable_whose_expression_drives_the_part():
    op = block()
    depth = feature_variable(op)
    created = tool("set_variable", "flange", value=8, create_if_missing=True, note="толщина фланца")
    assert (created["scope"], created["name"], created["value"]) == ("top_part (created)", "flange", 8.0)
    r = tool("set_variable", depth, expression="flange * 2", value=99)   # the expression wins
    assert (r["expression"], r["value"], r["bounding_box_mm"]["size"][2]) == ("flange * 2", 16.0, 16.0)
    r = tool("set_variable", "flange", value=3)
    assert r["scope"] == "top_part" and r["bounding_box_mm"]["size"][2] == 6.0
    by_name = {v["name"]: v for v in tool("list_variables")["variables"]}
    assert by_name["flange"]["note"] == "толщина фланца" and by_name[depth]["expression"] == "flange * 2"
    assert tool("get_mass_properties")["volume"] == 800 * 6.0
    tool("set_variable", "flange", value=3, note="")           # an empty note clears it
    assert {v["name"]: v["note"] for v in tool("list_variables")["variables"]}["flange"] == ""


@pytest.mark.parametrize("kwargs, expression, value", [
    ({"value": 2, "scope": "нигде"}, "", 2.0),          # a scope that matches nothing still creates in the part
    ({"expression": "2 * 3"}, "2 * 3", 6.0),             # created at 0.0, then given the formula
    ({"expression": "4 + 1", "value": 7}, "4 + 1", 5.0),
])
def test_set_variable_creates_in_the_part_whatever_was_asked(kwargs, expression, value):
    block()
    r = tool("set_variable", "k", create_if_missing=True, **kwargs)
    assert (r["scope"], r["name"], r["expression"], r["value"]) == ("top_part (created)", "k", expression, value)
    assert tool("list_variables", include_feature_vars=False)["variables"][0]["value"] == value


@pytest.mark.parametrize("kwargs, found_scope", [
    ({"scope": "TOP_PART"}, "top_part"),
    ({}, "top_part"),                       # the part's own variable comes before the feature's
])
def test_set_variable_scope_restricts_the_search(kwargs, found_scope):
    op = block()
    depth = feature_variable(op)
    # The part's own "d" and the feature's parameter share nothing but a scope search.
    top_variable("d", 1.0)
    r = tool("set_variable", "d", value=4, **kwargs)
    assert r["scope"] == found_scope
    r = tool("set_variable", depth, value=12, scope=op.upper())
    assert r["scope"] == op and r["bounding_box_mm"]["size"][2] == 12.0


def test_set_variable_fails_on_the_parts_own_variables_even_outside_the_scope():
    op = block()
    depth = feature_variable(op)
    top_variable("d", 1.0)
    control(action="fail", member="Name", text="Сбой переменной")
    with pytest.raises(com.com_error) as e:
        tool("set_variable", depth, value=12, scope=op)
    assert "Сбой переменной" in str(e.value)
    assert tool("get_mass_properties")["volume"] == 8000.0


SPACE = "вне пространства модели: допускается не более 100000000.0 мм по модулю"


@pytest.mark.parametrize("value, shown", [(float("nan"), "должен быть конечным числом (получено nan)"),
                                          (float("inf"), "должен быть конечным числом (получено inf)"),
                                          (float("-inf"), "должен быть конечным числом (получено -inf)"),
                                          ("nan", "должен быть конечным числом (получено nan)"),
                                          # a depth of 1e300 made the plate drop out, answered "ok"
                                          (1e300, SPACE + " (получено 1e+300)"),
                                          (-100000000.5, SPACE + " (получено -100000000.5)")])
@pytest.mark.parametrize("create", [False, True])
def test_set_variable_refuses_an_unusable_value_before_the_host(value, shown, create):
    op = block()
    depth = feature_variable(op)
    name = "новая" if create else depth
    with pytest.raises(ValueError) as e:
        tool("set_variable", name, value=value, create_if_missing=create)
    assert str(e.value) == f"Параметр value {shown}."
    assert [v["name"] for v in tool("list_variables")["variables"]].count("новая") == 0
    assert tool("get_mass_properties")["volume"] == 8000.0


@pytest.mark.parametrize("expression, shown", [("1e300", "1e+300"), ("big*10", repr(1e200 * 10)), ("-big", "-1e+200")])
def test_set_variable_takes_back_a_formula_beyond_the_model_space(expression, shown):
    op = block()
    depth = feature_variable(op)
    top_variable("big", 1e200)
    with pytest.raises(ValueError) as e:
        tool("set_variable", depth, expression=expression, scope=op)
    assert str(e.value) == f"Параметр expression {SPACE} (получено {shown})."
    record = next(r for r in tool("list_variables")["variables"] if r["name"] == depth)
    assert (record["expression"], record["value"]) == ("", 10.0)
    assert tool("get_mass_properties")["volume"] == 8000.0
    # the same formula within the bound is taken
    assert tool("set_variable", depth, expression="big/1e199", scope=op)["value"] == 10.0


@pytest.mark.parametrize("args, kwargs, message", [
    (("x",), {}, "Передайте новое числовое value или формулу expression."),
    (("нет",), {"value": 1}, "Переменная 'нет' не найдена (при необходимости установите create_if_missing=True)."),
    ((" D1 ",), {"value": 1}, "Переменная 'D1' не найдена (при необходимости установите create_if_missing=True)."),
    (("d1",), {"value": 1, "scope": "нигде"},
     "Переменная 'd1' не найдена (при необходимости установите create_if_missing=True)."),
])
def test_set_variable_refusals(args, kwargs, message):
    block()
    top_variable("d1", 1.0)
    with pytest.raises(ValueError) as e:
        tool("set_variable", *args, **kwargs)
    assert str(e.value) == message


def test_a_shell_wall_is_a_variable_that_rebuilds_the_shell():
    block()
    shell = tool("apply_shell", 2)["operation_name"]
    wall = feature_variable(shell)
    assert tool("get_mass_properties")["volume"] == 8000 - 36 * 16 * 8     # open at the top, wall inward
    tool("set_variable", "t", value=1, create_if_missing=True)
    r = tool("set_variable", wall, expression="t")
    assert (r["scope"], r["value"]) == (shell, 1.0)
    assert tool("get_mass_properties")["volume"] == 8000 - 38 * 18 * 9


@pytest.mark.parametrize("expression, why, own", [
    ("nowhere + 1", "неизвестная переменная nowhere", None),
    ("2 *", "выражение оборвано", None),
    ("{depth} + 1", "циклическая ссылка", None),
    # A cycle through the part's own variable is named as one, not as an unknown name.
    ("z", "циклическая ссылка на переменную z", "{depth} + 1"),
])
def test_set_variable_with_a_bad_expression_fails_and_keeps_the_model(expression, why, own):
    op = block()
    depth = feature_variable(op)
    if own:
        tool("set_variable", "z", expression=own.format(depth=depth), create_if_missing=True)
    with pytest.raises(com.com_error) as e:
        tool("set_variable", depth, expression=expression.format(depth=depth))
    assert why in str(e.value)
    assert tool("get_mass_properties")["volume"] == 8000.0
    assert {v["name"]: v["expression"] for v in tool("list_variables")["variables"]}[depth] == ""


# --- model tree ----------------------------------------------------------------------------------------------

def test_model_tree_lists_every_feature_with_its_state():
    op = block()
    tool("create_sketch", [{"type": "circle", "xc": 0, "yc": 0, "radius": 4}], plane="XOY")
    cut = tool("cut_extrude_sketch", through_all=True)["operation_name"]
    top_variable("w", 5.0)
    r = tool("inspect_model_tree", include_topology=False)
    assert list(r) == TREE_KEYS
    assert (r["is_assembly"], r["part_name"], r["material"]) == (False, "Блок", "Сталь 10")
    names = [f["name"] for f in r["features"]]
    assert r["features_count"] == len(names) == 5 and names[2] == op and names[4] == cut
    assert all(list(f) == ["name", "excluded", "valid", "error", "variables_count"] for f in r["features"])
    # Only the extrusion's depth is a variable: a through-all cut has no depth.
    assert [f["variables_count"] for f in r["features"]] == [0, 0, 1, 0, 0]
    assert all(f["valid"] and not f["excluded"] and f["error"] == "" for f in r["features"])
    assert r["variables"] == tool("list_variables")["variables"]

    # A suppressed cut, and an extrusion that cannot be built after its depth was set to zero.
    job(lambda s: setattr(s.get_top_part()[1].TopPart.SubFeatures(0, True, False)[4], "Excluded", True))
    tool("set_variable", feature_variable(op), value=0)
    features = tool("inspect_model_tree", False)["features"]
    assert (features[4]["excluded"], features[4]["valid"]) == (True, True)
    assert features[2]["valid"] is False and features[2]["error"] != ""


def test_model_tree_walk_stops_quietly_at_a_host_error():
    block()
    top_variable("w", 5.0)
    control(action="fail", member="ObjectError", text="Сбой дерева")
    r = tool("inspect_model_tree", False)
    assert (r["features_count"], r["features"]) == (0, [])
    assert r["part_name"] == "Блок" and r["variables"] == tool("list_variables")["variables"]


def perforated(holes):
    def build():
        tool("create_part", name="Решето")
        tool("create_sketch", [{"type": "rectangle", "width": 200, "height": 100, "centered": True}] + [
            {"type": "circle", "xc": -84 + 12 * (i % 15), "yc": -30 + 20 * (i // 15), "radius": 2}
            for i in range(holes)])
        tool("extrude_sketch", 5)
    return build


def mixed():
    """Lines, arcs and circles; whole cylinders (with seams) and quarter ones (whose lines are edges of the
    body), a cone and a torus; more faces and edges than the tree lists."""
    tool("create_part", name="Смесь")
    tool("create_sketch", [{"type": "rectangle", "width": 200, "height": 100, "centered": True},
                           {"type": "slot", "x1": -80, "y1": 35, "x2": -40, "y2": 35, "width": 10}] + [
        {"type": "circle", "xc": -84 + 12 * (i % 15), "yc": -20 + 12 * (i // 15), "radius": 2} for i in range(45)])
    tool("extrude_sketch", 20)
    tool("apply_chamfer", distance1=0.5, edge_radius=2, selector="top")
    tool("apply_fillet", radius=5, selector="vertical")
    tool("create_sketch", [{"type": "circle", "xc": 60, "yc": 35, "radius": 8}], plane="face_top")
    tool("extrude_sketch", 10)
    tool("apply_fillet", radius=2, edge_radius=8, selector="top")


@pytest.mark.parametrize("build, faces_count", [(perforated(0), 6), (perforated(60), 66), (mixed, None)])
def test_model_tree_with_topology_summarises_faces_and_edges(build, faces_count):
    build()
    r = tool("inspect_model_tree")
    assert list(r) == TREE_KEYS + ["faces_count", "edges_count", "faces", "edges"]

    def summaries(s):
        import orvela.topology as topo
        part = s.get_top_part()[2]
        return [[pair[1] for pair in collect(s, part)] for collect in (topo.collect_faces, topo.collect_edges)]
    faces, edges = job(summaries)
    assert (r["faces_count"], r["edges_count"]) == (len(faces), len(edges)) and len(faces) == (faces_count or len(faces))
    assert (r["faces"], r["edges"]) == (faces[:60], edges[:80])     # the counts cover all, the lists the first
    assert (len(r["faces"]), len(r["edges"])) == ((6, 12) if faces_count == 6 else (60, 80))
    if build is mixed:
        kinds = {f["surface_type"] for f in faces} | {e["curve_type"] for e in edges}
        assert kinds == {"planar", "cylindrical", "conical", "toroidal", "line", "circle", "arc"}


def test_model_tree_topology_read_again_and_after_a_rebuild():
    # The host keeps what it measured of a body's faces and edges: read again, the tree is the same; once a
    # change rebuilds the body, the faces and edges are those of the new one (the hole's wall grows).
    op = block(40, 20, 10)
    tool("create_sketch", [{"type": "circle", "xc": 0, "yc": 0, "radius": 4}], plane="XOY")
    tool("cut_extrude_sketch", through_all=True)
    first = tool("inspect_model_tree")
    assert tool("inspect_model_tree") == first

    def wall(r):
        walls = [f for f in r["faces"] if f["surface_type"] == "cylindrical"]
        assert len(walls) == 1
        return walls[0]["area_mm2"]
    assert close(wall(first), 2 * math.pi * 4 * 10)
    tool("set_variable", feature_variable(op), value=15)
    rebuilt = tool("inspect_model_tree")
    assert close(wall(rebuilt), 2 * math.pi * 4 * 15)
    assert close(max(e["length_mm"] for e in rebuilt["edges"] if e["curve_type"] == "line"), 40)
    assert tool("inspect_model_tree") == rebuilt


@pytest.mark.parametrize("member, default_key, default", [
    ("Excluded", "excluded", False), ("Valid", "valid", True), ("ObjectError", "error", ""),
    ("VariablesCount", "variables_count", 0)])
def test_model_tree_takes_defaults_for_what_a_feature_lacks(member, default_key, default):
    block()
    control(action="hide", member=member)
    features = tool("inspect_model_tree", False)["features"]
    assert features and all(f[default_key] == default for f in features)


# --- active document ------------------------------------------------------------------------------------------

@pytest.fixture
def two_parts():
    tool("create_part", name="А")
    job(lambda s: s.api7.Documents.Add(4, True))
    job(lambda s: s.api7.Documents.Add(1, True))   # a drawing, active last
    return [d["name"] for d in tool("get_kompas_status")["open_documents"]]


@pytest.mark.parametrize("arg, position", [
    (1, 1), ("1", 1), (" 1 ", 1), (0, 0), (True, 1),
    ("2", 2),                  # the document already active
    ("деталь", 0),             # a fragment of both parts' names: the first of them
])
def test_activate_document_by_position(two_parts, arg, position):
    r = tool("activate_document", arg)
    assert list(r) == ["status", "active_document", "path", "document_type_code"]
    assert r["status"] == "ok" and r["active_document"] == two_parts[position]
    assert r["document_type_code"] == [4, 4, 1][position]
    assert [d["active"] for d in tool("get_kompas_status")["open_documents"]] == [i == position for i in range(3)]


def test_activate_document_by_name_fragment_ignores_case(two_parts):
    word = two_parts[2].split()[0]         # the drawing's title word
    r = tool("activate_document", word.upper())
    assert r["active_document"] == two_parts[2] and r["document_type_code"] == 1


@pytest.mark.parametrize("arg, start", [
    ("", "Не указан документ"), ("   ", "Не указан документ"),
    (5, "Номер документа 5 вне списка открытых вкладок (0..2)"), (-1, "Номер документа -1 вне списка"),
    ("7", "Номер документа 7 вне списка"), ("zzz", "Документ 'zzz' не найден среди открытых вкладок: ")])
def test_activate_document_refuses_blank_out_of_range_and_unknown(two_parts, arg, start):
    active_before = tool("get_active_document_snapshot")["active_name"]
    with pytest.raises(ValueError) as e:
        tool("activate_document", arg)
    listing = "[" + ", ".join(f"({i}, '{n}')" for i, n in enumerate(two_parts)) + "]"
    assert str(e.value).startswith(start) and str(e.value).endswith(listing)
    assert tool("get_active_document_snapshot")["active_name"] == active_before


def test_activate_document_without_documents():
    with pytest.raises(ValueError) as e:
        tool("activate_document", 0)
    assert str(e.value) == "В КОМПАС-3D сейчас нет открытых документов."


# --- snapshot --------------------------------------------------------------------------------------------------

def test_snapshot_without_documents():
    assert tool("get_active_document_snapshot") == {"has_active_document": False, "open_documents": []}


def test_snapshot_of_a_part_holds_the_model():
    op = block()
    for i in range(35):
        top_variable(f"p{i}", float(i))
    r = tool("get_active_document_snapshot")
    assert list(r) == ["has_active_document", "active_name", "active_path", "document_type_code", "open_documents",
                       "kind", "part_name", "material", "bounding_box_mm", "features", "variables", "faces_count"]
    assert (r["kind"], r["part_name"], r["document_type_code"], r["faces_count"]) == ("part_3d", "Блок", 4, 6)
    assert r["features"][2] == op and len(r["features"]) == 3
    assert [v["name"] for v in r["variables"]] == [f"p{i}" for i in range(30)]
    assert r["open_documents"] == tool("get_kompas_status")["open_documents"]
    assert r["bounding_box_mm"]["size"] == [40.0, 20.0, 10.0]


DOCUMENT_KEYS = ["has_active_document", "active_name", "active_path", "document_type_code", "open_documents"]


@pytest.mark.parametrize("type_code, hide, code, extra", [
    (1, False, 1, {"kind": "drawing_2d"}), (2, False, 2, {"kind": "drawing_2d"}),
    (3, False, 3, {}), (6, False, 6, {}),
    (1, True, 0, {}),             # a document without a type is of no kind
])
def test_snapshot_of_a_document_without_a_model(type_code, hide, code, extra):
    job(lambda s: s.api7.Documents.Add(type_code, True))
    if hide:
        control(action="hide", member="DocumentType")
    r = tool("get_active_document_snapshot")
    assert list(r) == DOCUMENT_KEYS + list(extra)
    assert r["has_active_document"] is True and r["document_type_code"] == code
    assert {k: r[k] for k in extra} == extra


def test_an_assembly_is_read_as_an_assembly():
    job(lambda s: s.api7.Documents.Add(5, True))
    assert tool("inspect_model_tree", False)["is_assembly"] is True
    r = tool("get_active_document_snapshot")
    assert (r["document_type_code"], r["kind"], r["faces_count"]) == (5, "assembly_3d", 0)


@pytest.mark.parametrize("member", ["IsDetail", "Value"])     # the part's document; a variable of the part itself
def test_snapshot_of_a_model_that_cannot_be_read(member):
    block()
    top_variable("w", 1.0)
    control(action="fail", member=member, text="Сбой чтения")
    r = tool("get_active_document_snapshot")
    assert list(r) == DOCUMENT_KEYS + ["inspect_warning"]
    assert "Сбой чтения" in r["inspect_warning"]


def test_snapshot_counts_no_faces_without_a_face_collection():
    block()
    control(action="refuse", member="EntityCollection")
    r = tool("get_active_document_snapshot")
    assert (r["kind"], r["faces_count"], r["bounding_box_mm"]["size"]) == ("part_3d", 0, [40.0, 20.0, 10.0])


@pytest.mark.parametrize("name, signature, doc", [
    ("get_mass_properties", "(session: orvela.hostlink.KompasSession) -> dict[str, typing.Any]",
     "Вычисляет массо-центровочные характеристики (масса в кг и г, объём в мм³, площадь в мм², центр масс в мм)."),
    ("set_material",
     "(session: orvela.hostlink.KompasSession, material_name: str, density_g_cm3: float, "
     "part_name: Optional[str] = None, marking: Optional[str] = None) -> dict[str, typing.Any]",
     "Задаёт материал, плотность (г/см³), наименование и обозначение детали."),
    ("list_variables",
     "(session: orvela.hostlink.KompasSession, include_feature_vars: bool = True) -> dict[str, typing.Any]",
     "Читает все внешние переменные и параметрические переменные операций/эскизов активной модели."),
])
def test_inspection_signatures_and_descriptions(name, signature, doc):
    import inspect
    import orvela.partwright as pw
    fn = getattr(pw, name)
    assert str(inspect.signature(fn)) == signature
    assert fn.__doc__ == doc


def test_tool_signatures():
    import inspect
    import orvela.partwright as pw
    assert str(inspect.signature(pw.set_variable)) == (
        "(session: orvela.hostlink.KompasSession, name: str, value: Optional[float] = None, "
        "expression: Optional[str] = None, scope: Optional[str] = None, create_if_missing: bool = False, "
        "note: Optional[str] = None) -> dict[str, typing.Any]")
    assert pw.set_variable.__doc__.splitlines() == [
        "", "    Изменяет значение или формулу параметрической переменной модели (либо создаёт новую внешнюю "
        "переменную)", "    и перестраивает 3D-модель.", "    "]
    assert str(inspect.signature(pw.inspect_model_tree)) == (
        "(session: orvela.hostlink.KompasSession, include_topology: bool = True) -> dict[str, typing.Any]")
    assert pw.inspect_model_tree.__doc__ == (
        "Возвращает полное дерево построения активной 3D-модели: операции, эскизы, переменные,\n"
        "компоненты сборки, габариты и (опционально) сводку по граням и рёбрам.")
    assert str(inspect.signature(pw.activate_document)) == (
        "(session: orvela.hostlink.KompasSession, name_or_index: Union[str, int]) -> dict[str, typing.Any]")
    assert pw.activate_document.__doc__ == (
        "Переключает активную вкладку документа в КОМПАС-3D по индексу (0, 1, ...) или имени файла.")
    assert str(inspect.signature(pw.get_active_document_snapshot)) == (
        "(session: orvela.hostlink.KompasSession) -> dict[str, typing.Any]")
    assert pw.get_active_document_snapshot.__doc__ == (
        "Быстрый снимок контекста текущего открытого документа КОМПАС-3D для ИИ-агента,\n"
        "чтобы ИИ видел открытую пользователем модель и редактировал её на месте.")
