# SPDX-License-Identifier: MIT
# What the model is told: the modelling guide (SYSTEM_INSTRUCTIONS) and the parameters' descriptions in
# the published schemas. Every tool name, keyword and word they quote in backticks must exist: a tool, a
# parameter, or a word of one of the families below, and every family is held to the real tools on the
# real host; the guide's statements about axes, holes, variables and edits are checked the same way.
import asyncio
import json
import math
import re

import pytest

from hostjobs import job
from orvela import server

# The guide goes with every request of a turn: it says what each tool is for, and no more.
GUIDE_LIMIT = 10000


def call(tool, /, **args):
    async def main():
        return await server.mcp.call_tool(tool, args)
    return json.loads(asyncio.run(main()).content[0].text)


def tools():
    async def main():
        return await server.mcp.list_tools()
    return asyncio.run(main())


def quoted(text):
    return set(re.findall(r"`([^`]+)`", text))


# Example primitives, one per type word and way of giving it; the keys they use are the keys the texts may
# quote, and each is drawn by the host below.
SHAPES = [
    {"type": "line", "x1": 0, "y1": 0, "x2": 10, "y2": 0, "style": 1},
    {"type": "centerline", "x1": 0, "y1": -5, "x2": 0, "y2": 5},
    {"type": "circle", "xc": 20, "yc": 0, "radius": 3, "style": 2},
    {"type": "circle", "xc": 30, "yc": 0, "diameter": 4},
    {"type": "rectangle", "x": 40, "y": 0, "width": 6, "height": 4, "corner_radius": 1},
    {"type": "rectangle", "x": 60, "y": 0, "width": 6, "height": 4, "centered": True},
    {"type": "polygon", "xc": 0, "yc": 30, "sides": 6, "radius": 4, "start_angle_deg": 15},
    {"type": "polygon", "xc": 20, "yc": 30, "sides": 6, "radius": 4, "inscribed": True},
    {"type": "polygon", "xc": 40, "yc": 30, "sides": 6, "across_flats": 8},
    {"type": "slot", "x1": 0, "y1": 50, "x2": 10, "y2": 50, "width": 4},
    {"type": "arc", "xc": 30, "yc": 50, "radius": 3, "start_angle_deg": 0, "end_angle_deg": 90, "ccw": True},
    {"type": "arc_3points", "x1": 40, "y1": 50, "xm": 43, "ym": 53, "x2": 46, "y2": 50},
    {"type": "ellipse", "xc": 60, "yc": 50, "a": 5, "b": 2, "angle_deg": 30},
    {"type": "polyline", "points": [[0, 70], [10, 70], [10, 75]], "closed": True},
    {"type": "spline", "points": [[20, 70], [25, 75], [30, 70]], "closed": False, "style": 3},
]

FAMILIES = {
    "plane": {"XOY", "XOZ", "YOZ"},
    "shape type": {s["type"] for s in SHAPES},
    "shape key": {k for s in SHAPES for k in s},
    "direction": {"normal", "reverse", "symmetric", "both"},
    "face": {"top", "bottom", "front", "back", "left", "right", "largest", "smallest", "largest_cylinder",
             "smallest_cylinder"},
    "edge": {"top", "bottom", "vertical", "horizontal", "circular", "longest", "all"},
    "axis": {"OX", "OY", "OZ"},
    "projection": {"isometric", "dimetric", "front", "top", "right", "left", "back", "bottom"},
    "export": {"STEP", "STL", "IGES", "VRML"},
    "sketch mode": {"replace", "clear"},
    "sdk source": {"all"},
    "result key": {"bounding_box", "sketch_name", "face_id", "edge_id", "scope", "operation_name"},
}


def test_every_quoted_word_of_the_guide_and_the_descriptions_exists():
    listed = tools()
    names = {t.name for t in listed}
    params = {p for t in listed for p in t.inputSchema["properties"]}
    words = set().union(*FAMILIES.values())
    assert len(server.SYSTEM_INSTRUCTIONS) <= GUIDE_LIMIT
    unknown = quoted(server.SYSTEM_INSTRUCTIONS) - names - params - words
    assert not unknown, f"the guide names what no tool has: {sorted(unknown)}"
    for t in listed:
        for p, schema in t.inputSchema["properties"].items():
            unknown = quoted(schema.get("description", "")) - names - params - words
            assert not unknown, f"{t.name}.{p} names what no tool has: {sorted(unknown)}"


def test_every_description_row_describes_a_real_parameter():
    listed = {t.name: t.inputSchema["properties"] for t in tools()}
    everywhere = {p for props in listed.values() for p in props}
    for tool, param, text in server._parameter_descriptions():
        assert text.strip()
        if tool:
            assert tool in listed and param in listed[tool], (tool, param)
            assert listed[tool][param]["description"] == text
        else:
            assert param in everywhere, param


def test_the_guide_names_the_tools_it_leans_on():
    for name in ("create_part", "create_sketch", "extrude_sketch", "create_hole", "list_variables", "set_variable",
                 "render_quad_view_preview", "add_box_3d", "extrude_world_profile", "analyze_drawing"):
        assert f"`{name}`" in server.SYSTEM_INSTRUCTIONS


def test_the_guide_names_every_published_tool():
    unnamed = [t.name for t in tools() if f"`{t.name}`" not in server.SYSTEM_INSTRUCTIONS]
    assert not unnamed


def test_the_orders_of_calls_the_guide_gives_build(clean_host, tmp_path):
    # A gear with its bore and keyway in one call.
    call("create_part")
    gear = call("create_gear_3d", module=2, teeth=20, width=10, bore_diameter=12, add_keyway=True)
    assert gear["bore_diameter_mm"] == 12.0 and gear["keyway"]["width"] == [-2.0, 2.0]
    # A spring on a seat: its coils start on the seat's top face.
    call("create_part")
    call("add_cylinder_3d", x=0, y=0, z=0, diameter=30, length=5)
    spring = call("create_spring_3d", diameter=20, wire_diameter=2, pitch=5, turns=4, z_base=5)
    assert spring["spring_params"]["mean_diameter_mm"] == 20.0
    assert spring["bounding_box"]["max"][2] == 5 + 4 * 5 + 1
    # A tapped hole drilled at the tap drill's diameter.
    call("add_box_3d", x=20, y=-10, z=0, dx=30, dy=20, dz=10)
    hole = call("create_hole", diameter=6.8, x=35, y=0, face_selector="top", threaded=True, thread_pitch=1.25)
    assert hole["thread"]["status"] == "ok" and hole["thread"]["pitch"] == 1.25
    # A material is applied with its density only.
    call("create_part", name="Плита", material="Сталь 45")
    call("add_box_3d", x=0, y=0, z=0, dx=10, dy=10, dz=10)
    assert call("get_mass_properties")["material"] != "Сталь 45"
    call("set_material", material_name="Сталь 45", density_g_cm3=7.85)
    plate = call("get_mass_properties")
    assert plate["material"] == "Сталь 45" and plate["mass_g"] == 7.85
    call("save_document", file_path=str(tmp_path / "плита.m3d"))
    call("create_part", name="Штифт", material="Алюминий", density_g_cm3=2.7)
    call("add_cylinder_3d", x=0, y=0, z=0, diameter=4, length=20)
    call("save_document", file_path=str(tmp_path / "штифт.m3d"))
    # An assembly from the saved parts: create, components, a mate, then its components and its sheet.
    call("create_assembly", name="Узел")
    assert call("add_assembly_component", file_path=str(tmp_path / "плита.m3d"))["fixed"] is True
    assert call("add_assembly_component", file_path=str(tmp_path / "штифт.m3d"), x=50)["fixed"] is False
    faces = call("list_assembly_components")["components"][0]["faces"]
    assert any("top" in f["tags"] for f in faces)
    call("add_assembly_mate", mate_type="coincidence", component1_index=0, component2_index=1,
         face1_selector="top", face2_selector="bottom")
    pin = call("list_assembly_components", include_faces=False)["components"][1]
    assert pin["bounding_box_mm"]["min"][2] == 10.0  # stands on the plate's top
    assert call("render_quad_view_preview")["size_bytes"] > 0


def test_the_shape_words_and_keys_draw(clean_host):
    call("create_part")
    r = call("create_sketch", shapes=SHAPES)
    assert r["shapes_drawn"] == len(SHAPES)
    drawn = r["shapes"]
    assert drawn[3]["radius"] == 2.0  # diameter
    assert (drawn[5]["x0"], drawn[5]["y0"]) == (57.0, -2.0)  # centered
    assert drawn[6]["circumradius"] == 4.0
    assert drawn[7]["circumradius"] == pytest.approx(4 / math.cos(math.pi / 6), abs=1e-4)  # inscribed
    assert drawn[8]["circumradius"] == pytest.approx(4 / math.cos(math.pi / 6), abs=1e-4)  # across_flats
    assert {d["type"] for d in drawn} >= FAMILIES["shape type"] - {"centerline", "arc", "rectangle"}


@pytest.mark.parametrize("plane, world_min, world_max", [
    # A 10 x 3 rectangle at u = 10..20, v = 5..8, extruded 1 mm each way.
    ("XOY", [10.0, 5.0, -1.0], [20.0, 8.0, 1.0]),
    ("XOZ", [10.0, -1.0, -8.0], [20.0, 1.0, -5.0]),   # u = X, v = -Z
    ("YOZ", [-1.0, -8.0, -20.0], [1.0, -5.0, -10.0]),  # u = -Z, v = -Y
])
def test_the_sketch_axes_of_the_base_planes_are_as_the_guide_says(clean_host, plane, world_min, world_max):
    call("create_part")
    call("create_sketch", plane=plane, shapes=[{"type": "rectangle", "x": 10, "y": 5, "width": 10, "height": 3}])
    box = call("extrude_sketch", depth=2, direction="symmetric")["bounding_box"]
    assert (box["min"], box["max"]) == (world_min, world_max)


@pytest.mark.parametrize("direction, z_range", [
    ("normal", [0.0, 10.0]), ("reverse", [-10.0, 0.0]), ("symmetric", [-5.0, 5.0]), ("both", [-4.0, 10.0]),
])
def test_the_direction_words_extrude_as_described(clean_host, direction, z_range):
    call("create_part")
    call("create_sketch", shapes=[{"type": "circle", "xc": 0, "yc": 0, "radius": 5}])
    box = call("extrude_sketch", depth=10, depth2=4, direction=direction)["bounding_box"]
    assert [box["min"][2], box["max"][2]] == z_range


@pytest.fixture
def stepped_part(clean_host):
    """A 40 x 30 x 20 box with a 10 mm cylinder standing on its top."""
    call("create_part")
    call("add_box_3d", x=0, y=0, z=0, dx=40, dy=30, dz=20, operation_name="Основа")
    call("add_cylinder_3d", x=20, y=15, z=20, diameter=10, length=10, operation_name="Бобышка")


def test_the_face_and_edge_words_select(stepped_part):
    import orvela.topology as topo

    def selected(s):
        faces = {w: len(topo.select_faces(s, selector=w)) for w in FAMILIES["face"]}
        edges = {w: len(topo.select_edges(s, selector=w)) for w in FAMILIES["edge"]}
        return faces, edges
    faces, edges = job(selected)
    assert all(faces.values()) and all(edges.values()), (faces, edges)
    # And through the tools that take them.
    assert call("create_sketch", face_selector="front", shapes=[{"type": "circle", "xc": 5, "yc": 5, "radius": 1}])
    assert call("apply_fillet", radius=1, selector="vertical")["status"] == "ok"
    assert call("add_thread", selector="largest_cylinder")["status"] == "ok"


@pytest.mark.parametrize("axis, along", [("OX", 0), ("OY", 1), ("OZ", 2)])
def test_the_axis_words_pattern_along_their_axis(clean_host, axis, along):
    call("create_part")
    call("add_box_3d", x=0, y=0, z=0, dx=5, dy=5, dz=5)
    box = call("linear_pattern", count1=2, step1=10, axis1=axis)
    size = call("get_bounding_box")["size"]
    assert size[along] == 15.0 and sorted(size)[:2] == [5.0, 5.0], (box, size)


def test_the_projection_export_mode_and_source_words_are_taken(clean_host, tmp_path):
    call("create_part")
    call("add_box_3d", x=0, y=0, z=0, dx=5, dy=5, dz=5)
    for word in FAMILIES["projection"]:
        assert call("render_model_preview", projection=word)["projection"] == word
    for word in FAMILIES["export"]:
        path = tmp_path / f"model_{word}.out"
        assert call("export_model", output_path=str(path), export_format=word)["status"] == "ok"
        assert path.stat().st_size > 0
    sketch = call("create_sketch", plane="XOZ", shapes=[{"type": "circle", "xc": 0, "yc": 30, "radius": 2}])
    for word in FAMILIES["sketch mode"]:
        shapes = [{"type": "circle", "xc": 0, "yc": 30, "radius": 3}] if word == "replace" else []
        assert call("edit_sketch", sketch_name=sketch["sketch_name"], shapes=shapes, mode=word)["status"] == "ok"
    assert call("search_kompas_sdk", query="ksPart", source="all")["results"]


def test_the_result_keys_the_texts_quote_are_in_the_results(clean_host):
    call("create_part")
    r = call("add_box_3d", x=0, y=0, z=0, dx=5, dy=5, dz=5, operation_name="Куб")
    assert r["operation_name"] == "Куб" and "bounding_box" in r
    assert "sketch_name" in call("create_sketch", face_selector="top", shapes=[{"type": "circle", "radius": 1}])
    tree = call("inspect_model_tree")
    assert "face_id" in tree["faces"][0] and "edge_id" in tree["edges"][0]
    assert all("scope" in v for v in call("list_variables")["variables"])


@pytest.mark.parametrize("face, x, y, center", [
    ("top", 10, 12, (10.0, 12.0, None)),
    ("bottom", 10, 12, (10.0, 12.0, None)),
    ("front", 10, 15, (10.0, None, 15.0)),
    ("back", 10, 15, (10.0, None, 15.0)),
    ("left", 7, 12, (None, 7.0, 12.0)),
    ("right", 7, 12, (None, 7.0, 12.0)),
])
def test_a_holes_x_and_y_on_a_face_are_the_world_coordinates_the_guide_names(clean_host, face, x, y, center):
    call("create_part")
    call("add_box_3d", x=0, y=0, z=0, dx=40, dy=30, dz=20)
    call("create_hole", diameter=4, x=x, y=y, face_selector=face, through_all=False, depth=5, name="Отв")
    hole = next(f for f in call("list_feature_layout")["features"] if f["name"] == "Отв")
    for axis, want in zip("XYZ", center):
        if want is not None:
            assert sum(hole[axis]) / 2 == want, (axis, hole)


def test_a_face_sketched_feature_follows_an_edit_and_a_world_placed_one_stays(clean_host):
    call("create_part")
    call("add_box_3d", x=0, y=0, z=0, dx=40, dy=40, dz=10, operation_name="Основа")
    call("create_sketch", face_selector="top", shapes=[{"type": "circle", "xc": 10, "yc": 10, "radius": 3}])
    call("extrude_sketch", depth=5, operation_name="НаГрани")
    call("add_cylinder_3d", x=30, y=30, z=10, diameter=6, length=5, operation_name="ВМире")
    call("edit_feature_params", feature_name="Основа", depth=20)

    def tops(x, y):
        """Heights of the upward planar faces centred over (x, y)."""
        import orvela.topology as topo
        return job(lambda s: sorted(info["center"][2] for _, info in topo.collect_faces(s, surface_type="planar")
                                    if "top" in info["tags"] and abs(info["center"][0] - x) < 1e-6
                                    and abs(info["center"][1] - y) < 1e-6))
    assert tops(10, 10) == [25.0]  # rode up with the top face, 20 + 5
    # The world cylinder kept its Z 10..15 and is now buried in the thicker base.
    assert tops(30, 30) == []
    placed = next(f for f in call("list_feature_layout")["features"] if f["name"] == "ВМире")
    assert placed["Z"] == [10.0, 15.0]


def test_list_variables_gives_the_names_set_variable_takes(clean_host):
    call("create_part")
    call("add_box_3d", x=0, y=0, z=0, dx=10, dy=10, dz=10, operation_name="Куб")
    variables = call("list_variables")["variables"]
    depth = next(v for v in variables if v["scope"] == "Куб")
    r = call("set_variable", name=depth["name"], value=25)
    assert r["status"] == "ok" and call("get_bounding_box")["size"][2] == 25.0
    with pytest.raises(Exception):
        call("set_variable", name="ГлубинаНаугад", value=25)


@pytest.mark.parametrize("base, direction, center", [
    ("XOY", True, (None, None, 10.0)), ("XOY", False, (None, None, -10.0)),
    ("XOZ", True, (None, 10.0, None)), ("XOZ", False, (None, -10.0, None)),
    ("YOZ", True, (-10.0, None, None)), ("YOZ", False, (10.0, None, None)),
])
def test_the_offset_plane_direction_is_the_side_the_description_names(clean_host, base, direction, center):
    call("create_part")
    plane = call("create_offset_plane", offset=10, base_plane=base, direction=direction, name="Смещённая")
    call("create_sketch", plane=plane.get("plane_name", "Смещённая"), shapes=[{"type": "circle", "radius": 2}])
    box = call("extrude_sketch", depth=2, direction="symmetric")["bounding_box"]
    for i, want in enumerate(center):
        if want is not None:
            assert (box["min"][i] + box["max"][i]) / 2 == want, box
