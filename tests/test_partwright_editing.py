"""Sketch read-out, sketch editing, feature parameter editing and feature deletion against the real
simulated host, through the COM worker: what each tool reports, what the host holds afterwards (objects
of the sketch, sides of a definition, volumes and boxes of the rebuilt part), what a refusal leaves
behind, and the layout records and contour warnings that follow a feature or a sketch."""
import inspect
import math
import re

import pytest

import orvela.partwright as pw

from hostjobs import circle, control, job, line, rect, sketch_codes, tool, volume

pytestmark = pytest.mark.usefixtures("clean_host")

GAP = "РАЗРЫВ КОНТУРА (выдавливание даст ошибку 19!): не соединены вершины: "
BLANK = "Укажите имя операции feature_name: пустое имя не называет ни одной операции дерева."


def side_params(kind, index=-1):
    """The two sides of an extrusion definition as the host holds them: (end type, depth, draft, outward)."""
    def fn(s):
        collection = s.get_top_part()[2].EntityCollection(getattr(s.c3d, kind))
        definition = collection.GetByIndex(index % collection.GetCount()).GetDefinition()
        return [tuple(definition.GetSideParam(side))[1:] for side in (True, False)]
    return job(fn)


def no_sketch_open():
    """True when no sketch is left open for editing (an iterator finds nothing to walk)."""
    return not job(lambda s: s.api5.GetIterator().ksCreateIterator(0, 0))


def record(name, kind="boss"):
    job(lambda s: pw._record_feature_bounds(s.get_top_part()[1], name, 0, 1, 0, 1, 0, 1, kind))


def records():
    return [list(entries) for entries in pw._FEATURE_LAYOUT_REGISTRY.values()]


def boxed(r):
    return r["bounding_box_mm"]["min"], r["bounding_box_mm"]["max"]


# --- declarations -------------------------------------------------------------------------------------------

SIGNATURES = [
    ("inspect_sketch", "(session: orvela.hostlink.KompasSession, sketch_name: Optional[str] = None) -> dict[str, typing.Any]",
     "Читает геометрические 2D-примитивы внутри существующего эскиза открытой 3D-детали."),
    ("edit_sketch",
     "(session: orvela.hostlink.KompasSession, shapes: list[dict[str, typing.Any]], sketch_name: Optional[str] = None, "
     "mode: str = 'replace') -> dict[str, typing.Any]",
     "\n    Редактирует существующий эскиз открытой 3D-детали на месте (mode='replace' очищает старый контур\n"
     "    и рисует новый; mode='append' дорисовывает примитивы в эскиз) и автоматически перестраивает всю модель!"),
    ("edit_feature_params",
     "(session: orvela.hostlink.KompasSession, feature_name: str, depth: Optional[float] = None, radius: Optional[float] = None, "
     "distance1: Optional[float] = None, distance2: Optional[float] = None, angle_deg: Optional[float] = None, "
     "thickness: Optional[float] = None, pitch: Optional[float] = None, excluded: Optional[bool] = None, "
     "new_name: Optional[str] = None) -> dict[str, typing.Any]",
     "\n    Редактирует параметры уже существующей 3D-операции в открытом файле без её удаления:\n"
     "    - выдавливание / вырез: `depth`\n    - скругление (например Fillet_R5): `radius`\n"
     "    - фаска: `distance1`, `distance2`, `angle_deg`\n    - вращение: `angle_deg`\n"
     "    - оболочка: `thickness`\n    - резьба: `pitch`\n"
     "    - подавление/включение операции в дереве: `excluded=True/False`, переименование: `new_name`."),
    ("delete_feature", "(session: orvela.hostlink.KompasSession, feature_name: str) -> dict[str, typing.Any]",
     "Удаляет операцию или эскиз из дерева построения по имени и перестраивает модель."),
]


def test_functions_in_module_order_with_signatures_and_texts():
    names = [n for n in vars(pw) if n in {s[0] for s in SIGNATURES}]
    assert names == [s[0] for s in SIGNATURES]
    for name, signature, doc in SIGNATURES:
        f = getattr(pw, name)
        assert str(inspect.signature(f)) == signature, name
        assert f.__doc__ == doc, name


# --- inspect_sketch ------------------------------------------------------------------------------------------

def test_inspect_sketch_reads_segments_circles_arcs_and_names_the_rest(part):
    tool("create_sketch", shapes=[circle(1)], name="Первый")
    tool("create_sketch", name="Профиль", shapes=[
        line(0, 0, 12.345678, 0), line(0, 0, 0, 5, style=2), {"type": "centerline", "x1": 0, "y1": -1, "x2": 0, "y2": 9},
        circle(2.00004, 3, 4),
        {"type": "arc", "xc": 0, "yc": 0, "radius": 10, "start_angle_deg": 45.12345, "end_angle_deg": 120},
        {"type": "ellipse", "xc": 20, "a": 3, "b": 2}])
    r = tool("inspect_sketch")
    assert list(r) == ["status", "sketch_name", "primitives_count", "primitives"]
    assert (r["status"], r["sketch_name"], r["primitives_count"]) == ("ok", "Профиль", 6)
    *drawn, other = r["primitives"]
    assert drawn == [
        {"type": "line", "x1": 0.0, "y1": 0.0, "x2": 12.3457, "y2": 0.0, "style": 1},
        {"type": "line", "x1": 0.0, "y1": 0.0, "x2": 0.0, "y2": 5.0, "style": 2},
        {"type": "centerline", "x1": 0.0, "y1": -1.0, "x2": 0.0, "y2": 9.0, "style": 3},
        {"type": "circle", "xc": 3.0, "yc": 4.0, "radius": 2.0, "diameter": 4.0001, "style": 1},
        {"type": "arc", "xc": 0.0, "yc": 0.0, "radius": 10.0, "angle1": 45.123, "angle2": 120.0, "style": 1}]
    assert set(other) == {"type", "ref"} and other["type"].startswith("kompas_2d_obj_") and type(other["ref"]) is int
    assert other["type"] != "kompas_2d_obj_" and other["type"][len("kompas_2d_obj_"):].isdigit()
    assert tool("inspect_sketch", sketch_name=" первый ")["primitives"] == [
        {"type": "circle", "xc": 0.0, "yc": 0.0, "radius": 1.0, "diameter": 2.0, "style": 1}]
    assert no_sketch_open()


@pytest.mark.parametrize("member, error", [
    ("ksCreateIterator", "Не удалось перебрать объекты эскиза 'Sketch_1': КОМПАС-3D не подготовил итератор объектов эскиза."),
    ("GetIterator", "Не удалось перебрать объекты эскиза 'Sketch_1': КОМПАС-3D не подготовил итератор объектов эскиза."),
    ("BeginEdit", "Не удалось открыть эскиз 'Sketch_1' для чтения."),
])
def test_inspect_sketch_refuses_a_sketch_it_cannot_read(part, member, error):
    tool("create_sketch", shapes=[circle(1)])
    control(action="refuse", member=member, code=0)
    with pytest.raises(RuntimeError) as e:
        tool("inspect_sketch")
    assert str(e.value) == error
    assert no_sketch_open()
    assert tool("inspect_sketch")["primitives_count"] == 1


def test_inspect_sketch_of_an_empty_sketch_and_of_a_part_without_one(part):
    with pytest.raises(ValueError, match="В детали нет ни одного эскиза"):
        tool("inspect_sketch")
    tool("create_sketch", shapes=[circle(1)])
    tool("edit_sketch", shapes=[], mode="clear")
    assert tool("inspect_sketch") == {"status": "ok", "sketch_name": "Sketch_1", "primitives_count": 0,
                                      "primitives": []}


# --- edit_sketch --------------------------------------------------------------------------------------------

def test_replace_redraws_the_sketch_and_the_extrusion_follows(part):
    tool("create_sketch", shapes=[rect(10, 10)])
    tool("extrude_sketch", depth=10)
    r = tool("edit_sketch", shapes=[rect(20, 10)])
    assert r == {"status": "ok", "sketch_name": "Sketch_1", "mode": "replace", "deleted_primitives": 4,
                 "drawn_primitives": 1,
                 "bounding_box_mm": {"min": [-10.0, -5.0, 0.0], "max": [10.0, 5.0, 10.0], "size": [20.0, 10.0, 10.0]},
                 "bodies_count": 1}
    assert sketch_codes() == [1, 1, 1, 1]
    assert volume() == pytest.approx(2000.0)


@pytest.mark.parametrize("bad, error, message", [
    (circle(0), ValueError, "Радиус окружности должен быть > 0 (получено 0.0)."),
    ({"type": "polyline", "points": [[0, 0], [5, 0], [5, "x"]], "closed": False}, ValueError, "could not convert"),
    ({"type": "line", "x1": 0, "y1": 0, "x2": 1}, KeyError, "y2"),
    ({"type": "circle", "radius": float("inf")}, ValueError, "inf"),
    ({"type": "star"}, ValueError, "Неподдерживаемый тип 2D-примитива 'star'"),
])
@pytest.mark.parametrize("mode", ["replace", "clear", "append"])
def test_a_faulty_shape_leaves_the_sketch_untouched(part, bad, error, message, mode):
    tool("create_sketch", shapes=[rect(10, 10)])
    tool("extrude_sketch", depth=10)
    pw._SKETCH_CONTOUR_WARNINGS["Sketch_1"] = "прежнее"
    with pytest.raises(error, match=re.escape(message)):
        tool("edit_sketch", shapes=[circle(3), bad, circle(4)], mode=mode)
    assert sketch_codes() == [1, 1, 1, 1]
    assert no_sketch_open()
    assert volume() == pytest.approx(1000.0)
    assert pw._SKETCH_CONTOUR_WARNINGS == {"Sketch_1": "прежнее"}


@pytest.mark.parametrize("mode, shapes, error", [
    ("replace", [], "Передайте список новых примитивов shapes для редактирования эскиза."),
    (" Clear ", [], "Передайте список новых примитивов shapes для редактирования эскиза."),
    ("append", None, "Передайте список новых примитивов shapes для редактирования эскиза."),
])
def test_empty_shapes_are_refused_outside_the_exact_clear_mode(part, mode, shapes, error):
    tool("create_sketch", shapes=[circle(1)])
    with pytest.raises(ValueError) as e:
        tool("edit_sketch", shapes=shapes, mode=mode)
    assert str(e.value) == error
    assert sketch_codes() == [2]


@pytest.mark.parametrize("mode, deleted, codes, stored, shown", [
    ("replace", 1, [1], "new", True),
    (" REPLACE ", 1, [1], "new", True),
    ("clear", 1, [1], "new", False),
    ("Clear", 1, [1], "new", False),
    ("append", 0, [2, 1], "old", False),
    ("дорисовать", 0, [2, 1], "old", False),
])
def test_modes_delete_draw_and_keep_the_contour_warning(part, mode, deleted, codes, stored, shown):
    tool("create_sketch", shapes=[circle(1)])
    pw._SKETCH_CONTOUR_WARNINGS["Sketch_1"] = "прежнее"
    r = tool("edit_sketch", shapes=[line(0, 0, 10, 0)], mode=mode, sketch_name="sketch 1")
    assert (r["mode"], r["deleted_primitives"], r["drawn_primitives"]) == (mode, deleted, 1)
    assert sketch_codes() == codes
    assert ("warning" in r) == shown
    if stored == "new":
        kept = pw._SKETCH_CONTOUR_WARNINGS["Sketch_1"]
        assert kept.startswith(GAP) and r.get("warning", kept) == kept
    else:
        assert pw._SKETCH_CONTOUR_WARNINGS == {"Sketch_1": "прежнее"}


@pytest.mark.parametrize("mode, shapes", [("replace", [rect(4, 4)]), ("clear", [])])
def test_a_clean_redraw_or_a_clear_forgets_the_contour_warning(part, mode, shapes):
    tool("create_sketch", shapes=[line(0, 0, 10, 0)])
    assert "Sketch_1" in pw._SKETCH_CONTOUR_WARNINGS
    r = tool("edit_sketch", shapes=shapes, mode=mode)
    assert "warning" not in r and pw._SKETCH_CONTOUR_WARNINGS == {}
    assert len(sketch_codes()) == 4 * len(shapes)


def test_welded_gaps_are_counted(part):
    tool("create_sketch", shapes=[circle(1)])
    r = tool("edit_sketch", shapes=[line(0, 0, 10, 0), line(10, 0, 0, 10), line(0, 10, 0, 0.1)])
    assert r["auto_snapped_micro_gaps"] == 1 and "warning" not in r
    assert list(r)[-1] == "auto_snapped_micro_gaps"


@pytest.mark.parametrize("member", ["ksCreateIterator", "GetIterator"])
@pytest.mark.parametrize("mode", ["replace", "clear"])
def test_deleting_modes_refuse_a_sketch_whose_objects_are_not_listed(part, member, mode):
    tool("create_sketch", shapes=[circle(1)])
    pw._SKETCH_CONTOUR_WARNINGS["Sketch_1"] = "прежнее"
    control(action="refuse", member=member, code=5, description="Нет итератора")
    with pytest.raises(RuntimeError) as e:
        tool("edit_sketch", shapes=[circle(2)], mode=mode)
    assert str(e.value).startswith(
        "Не удалось перебрать объекты эскиза 'Sketch_1' для удаления: КОМПАС-3D не подготовил итератор. "
        "Эскиз не изменён.")
    assert "Нет итератора" in str(e.value)
    assert sketch_codes() == [2] and no_sketch_open()
    assert pw._SKETCH_CONTOUR_WARNINGS == {"Sketch_1": "прежнее"}
    # Adding to a sketch never lists its objects.
    control(action="refuse", member=member, code=5)
    assert tool("edit_sketch", shapes=[circle(2)], mode="append")["drawn_primitives"] == 1


def test_a_host_failure_while_drawing_closes_the_sketch_and_keeps_what_was_done(part):
    tool("create_sketch", shapes=[rect(10, 10)])
    tool("extrude_sketch", depth=10)
    control(action="fail", member="ksCircle", text="Сбой отрисовки")
    with pytest.raises(Exception, match="Сбой отрисовки"):
        tool("edit_sketch", shapes=[line(0, 0, 1, 1), circle(3)])
    assert no_sketch_open()
    assert sketch_codes() == [1]


def test_begin_edit_refused(part):
    tool("create_sketch", shapes=[circle(1)])
    control(action="refuse", member="BeginEdit", code=0)
    with pytest.raises(RuntimeError) as e:
        tool("edit_sketch", shapes=[circle(2)])
    assert str(e.value) == "Не удалось войти в режим редактирования эскиза 'Sketch_1'."


# --- edit_feature_params: names -----------------------------------------------------------------------------

@pytest.mark.parametrize("tool_name", ["edit_feature_params", "delete_feature"])
@pytest.mark.parametrize("name", ["", "   ", None])
def test_blank_feature_names_are_refused_before_the_host(tool_name, name):
    # No document is open: a name that reached the host would fail on the missing part instead.
    with pytest.raises(ValueError) as e:
        tool(tool_name, feature_name=name)
    assert str(e.value) == BLANK


def test_feature_found_by_case_blanks_and_colons_and_sketches_are_not_edited(part):
    tool("create_sketch", shapes=[rect(10, 10)], name="Профиль")
    tool("extrude_sketch", depth=10, operation_name="Основа детали")
    r = tool("edit_feature_params", feature_name="  основа:ДЕТАЛИ ", depth=12)
    assert r == {"status": "ok", "feature_name": "Основа детали", "applied_changes": {"depth": 12.0},
                 "bounding_box_mm": {"min": [-5.0, -5.0, 0.0], "max": [5.0, 5.0, 12.0], "size": [10.0, 10.0, 12.0]},
                 "bodies_count": 1}
    with pytest.raises(ValueError) as e:
        tool("edit_feature_params", feature_name="Профиль", depth=5)
    # The sketch and the origin are in the tree but not offered: this tool does not edit them.
    assert str(e.value) == ("Операция 'Профиль' не найдена. Операции открытой модели: ['Основа детали'] "
                            "(изменяются выдавливания и вырезы, вращения, скругления, фаски, оболочки, резьбы, "
                            "вспомогательные плоскости, массивы и зеркальные копии; эскиз меняет edit_sketch).")


def twin_bosses():
    """A 10 mm plate with two bosses under it, both renamed "Двойник": 4x4x5 (first) and 2x2x8 (second)."""
    tool("create_sketch", shapes=[rect(10, 10)])
    tool("extrude_sketch", depth=10)
    for size, depth in ((4, 5), (2, 8)):
        tool("create_sketch", shapes=[rect(size, size)], plane="XOY")
        name = tool("extrude_sketch", depth=depth, direction="reverse")["operation_name"]
        tool("edit_feature_params", feature_name=name, new_name="Двойник")
    assert volume() == pytest.approx(1000 + 80 + 12)


def test_of_equal_names_the_earlier_kind_and_then_the_lower_index_is_edited(part):
    twin_bosses()
    tool("edit_feature_params", feature_name="двойник", depth=6)
    assert volume() == pytest.approx(1000 + 96 + 8)
    tool("edit_feature_params", feature_name="BaseExtrude_10", new_name="Двойник")
    tool("edit_feature_params", feature_name="Двойник", depth=12)
    assert volume() == pytest.approx(1200 + 96 + 8)


# --- edit_feature_params: extrusions and revolutions --------------------------------------------------------

@pytest.mark.parametrize("direction, depth2, z_before, z_after", [
    ("normal", 0, (0.0, 20.0), (0.0, 30.0)),
    ("reverse", 0, (-20.0, 0.0), (-30.0, 0.0)),
    ("symmetric", 0, (-10.0, 10.0), (-15.0, 15.0)),
    ("both", 0, (-20.0, 20.0), (-30.0, 30.0)),
    ("both", 5, (-5.0, 20.0), (-5.0, 30.0)),
])
def test_extrusion_depth_goes_to_the_sides_it_sweeps(part, direction, depth2, z_before, z_after):
    tool("create_sketch", shapes=[rect(10, 10)])
    r = tool("extrude_sketch", depth=20, direction=direction, depth2=depth2)
    assert (r["bounding_box"]["min"][2], r["bounding_box"]["max"][2]) == z_before
    r = tool("edit_feature_params", feature_name="BaseExtrude_20", depth=30)
    assert r["applied_changes"] == {"depth": 30.0}
    assert (r["bounding_box_mm"]["min"][2], r["bounding_box_mm"]["max"][2]) == z_after


def test_depth_edit_keeps_draft_and_through_all(part):
    tool("create_sketch", shapes=[rect(40, 40)])
    tool("extrude_sketch", depth=20, draft_angle_deg=5, draft_outward=True)
    tool("edit_feature_params", feature_name="BaseExtrude_20", depth=25)
    assert side_params("o3d_baseExtrusion")[0] == (0, 25.0, 5.0, True)
    tool("create_sketch", shapes=[circle(3)], plane="XOY")
    tool("cut_extrude_sketch", through_all=True)
    drilled = volume()
    r = tool("edit_feature_params", feature_name="CutThroughAll", depth=2)
    assert r["applied_changes"] == {"depth": 2.0}
    assert side_params("o3d_cutExtrusion")[1] == (1, 2.0, 0.0, False)
    assert volume() == pytest.approx(drilled)


@pytest.mark.parametrize("direction, share", [("normal", 0.25), ("reverse", 0.25), ("both", 0.25),
                                              ("symmetric", 0.25)])
def test_revolution_angle_is_split_as_it_was_built(part, direction, share):
    tool("create_sketch", shapes=[
        {"type": "rectangle", "x": 10, "y": 0, "width": 10, "height": 10},
        {"type": "centerline", "x1": 0, "y1": 0, "x2": 0, "y2": 10}])
    turn = math.pi * (400 - 100) * 10
    tool("revolve_sketch", angle_deg=180, direction=direction)
    assert volume() == pytest.approx(turn / 2)
    r = tool("edit_feature_params", feature_name="Revolve_180", angle_deg=90)
    assert r["applied_changes"] == {"angle_deg": 90.0}
    assert volume() == pytest.approx(turn * share)


@pytest.mark.parametrize("kwargs, error", [
    ({"depth": 0}, "Глубина depth должна быть > 0."),
    ({"depth": -1.5}, "Глубина depth должна быть > 0."),
    ({"depth": float("nan")}, "Параметр depth должен быть конечным числом (получено nan)."),
    ({"depth": float("inf")}, "Параметр depth должен быть конечным числом (получено inf)."),
    ({"new_name": "   "}, "Новое имя new_name не может состоять из одних пробелов."),
])
def test_refused_values_change_nothing(part, kwargs, error):
    tool("create_sketch", shapes=[rect(10, 10)])
    tool("extrude_sketch", depth=20)
    with pytest.raises(ValueError) as e:
        tool("edit_feature_params", feature_name="BaseExtrude_20", excluded=True, **kwargs)
    assert str(e.value) == error
    assert volume() == pytest.approx(2000.0)
    assert side_params("o3d_baseExtrusion")[0] == (0, 20.0, 0.0, False)


@pytest.mark.parametrize("value", [3, float("nan")])
def test_parameters_of_another_kind_are_ignored_and_nothing_still_updates(part, value):
    tool("create_sketch", shapes=[rect(10, 10)])
    tool("extrude_sketch", depth=20)
    r = tool("edit_feature_params", feature_name="BaseExtrude_20", radius=value, pitch=value, thickness=value,
             angle_deg=value, distance1=value)
    assert (r["status"], r["applied_changes"]) == ("ok", {})
    assert r["warning"] == ("Параметры, которые не применяются к операции 'BaseExtrude_20', проигнорированы: "
                            "radius, distance1, angle_deg, thickness, pitch. Операция не изменена.")
    assert volume() == pytest.approx(2000.0)


# --- edit_feature_params: planes, suppression, names, refusals ---------------------------------------------

@pytest.mark.parametrize("depth, offset", [(-5, 5.0), (0, 0.0), (7.5, 7.5)])
def test_offset_plane_takes_the_distance_and_reports_it(part, depth, offset):
    tool("create_offset_plane", offset=10, name="Полка")
    r = tool("edit_feature_params", feature_name="Полка", depth=depth)
    assert r["applied_changes"] == {"offset": offset}
    assert job(lambda s: s.get_top_part()[2].EntityCollection(s.c3d.o3d_planeOffset).GetByIndex(0)
               .GetDefinition().offset) == offset


def test_suppression_and_rename_move_the_layout_record(part):
    tool("create_sketch", shapes=[rect(10, 10)])
    tool("extrude_sketch", depth=10)
    tool("create_sketch", shapes=[rect(4, 4)], plane="XOY")
    tool("extrude_sketch", depth=5, direction="reverse")
    for name in ("BossExtrude_5", "Другая", "Стойка"):
        record(name)
    r = tool("edit_feature_params", feature_name="bossextrude_5", excluded=True, new_name="  Стойка ")
    assert r["status"] == "ok" and r["feature_name"] == "Стойка"
    assert r["applied_changes"] == {"excluded": True, "new_name": "Стойка"}
    assert volume() == pytest.approx(1000.0)
    assert records() == [["Другая", "Стойка"]]
    entries = next(iter(pw._FEATURE_LAYOUT_REGISTRY.values()))
    assert entries["Стойка"]["name"] == "Стойка" and entries["Стойка"]["kind"] == "boss"
    r = tool("edit_feature_params", feature_name="Стойка", excluded=False)
    assert r["applied_changes"] == {"excluded": False}
    assert volume() == pytest.approx(1080.0)
    # A rename without a record leaves the registry as it was.
    tool("edit_feature_params", feature_name="BaseExtrude_10", new_name="Плита")
    assert records() == [["Другая", "Стойка"]]


def test_update_the_host_refuses_is_reported_with_a_warning(part):
    tool("create_sketch", shapes=[rect(10, 10)])
    tool("extrude_sketch", depth=10)
    control(action="refuse", member="Update", code=0)
    r = tool("edit_feature_params", feature_name="BaseExtrude_10", depth=15)
    assert list(r) == ["status", "feature_name", "applied_changes", "bounding_box_mm", "bodies_count", "warning"]
    assert r["status"] == "updated"
    assert r["warning"] == ("КОМПАС-3D не подтвердил изменение операции 'BaseExtrude_10' (Update вернул False): "
                            "проверьте её состояние в дереве построения — параметры могли не примениться.")


# --- edit_feature_params: fillets, chamfers, shells, threads ----------------------------------------------

A, B, C = 100.0, 60.0, 20.0
BLOCK = A * B * C
ORIGIN_VERTICAL = [0, 0, 10]  # a point on the vertical edge at the origin, 20 long
FRONT_TOP = [50, 0, 20]       # a point on the top edge of the front face, 100 long


@pytest.fixture
def block():
    tool("create_part", name="Блок")
    tool("create_sketch", shapes=[{"type": "rect", "x": 0, "y": 0, "width": A, "height": B}])
    tool("extrude_sketch", depth=C)


def quarter_round(r, length):
    return (1 - math.pi / 4) * r * r * length


@pytest.mark.parametrize("build, edit, applied, after", [
    (("apply_fillet", {"radius": 5, "nearest_to": ORIGIN_VERTICAL}), {"radius": 3}, {"radius": 3.0},
     BLOCK - quarter_round(3, C)),
    (("apply_chamfer", {"distance1": 3, "nearest_to": FRONT_TOP}), {"distance1": 2}, {"distance1": 2.0, "distance2": 2.0},
     BLOCK - 2 * 2 / 2 * A),
    (("apply_chamfer", {"distance1": 3, "nearest_to": FRONT_TOP}), {"distance1": 4, "distance2": -1},
     {"distance1": 4.0, "distance2": 4.0}, BLOCK - 4 * 4 / 2 * A),
    (("apply_chamfer", {"distance1": 3, "nearest_to": ORIGIN_VERTICAL}),
     {"distance1": 4, "angle_deg": 30, "distance2": 9}, {"distance1": 4.0, "angle_deg": 30.0},
     BLOCK - 4 * 4 * math.tan(math.radians(30)) / 2 * C),
    (("apply_chamfer", {"distance1": 3, "nearest_to": FRONT_TOP}), {"distance2": 1, "angle_deg": 10}, {},
     BLOCK - 3 * 3 / 2 * A),
    (("apply_shell", {"thickness": 2}), {"thickness": 1.5}, {"thickness": 1.5}, BLOCK - (A - 3) * (B - 3) * (C - 1.5)),
])
def test_local_features_take_their_new_sizes(block, build, edit, applied, after):
    name = tool(build[0], **build[1])["operation_name"]
    r = tool("edit_feature_params", feature_name=name, **edit)
    assert (r["status"], r["feature_name"], r["applied_changes"]) == ("ok", name, applied)
    assert volume() == pytest.approx(after, rel=1e-6)


@pytest.mark.parametrize("radius, error", [
    (0, "Радиус скругления radius должен быть > 0."),
    (float("nan"), "Параметр radius должен быть конечным числом (получено nan)."),
])
def test_fillet_radius_not_above_zero_changes_nothing(block, radius, error):
    name = tool("apply_fillet", radius=5, nearest_to=ORIGIN_VERTICAL)["operation_name"]
    with pytest.raises(ValueError) as e:
        tool("edit_feature_params", feature_name=name, radius=radius, new_name="Другое")
    assert str(e.value) == error
    assert volume() == pytest.approx(BLOCK - quarter_round(5, C), rel=1e-6)
    assert tool("edit_feature_params", feature_name=name)["feature_name"] == name


def test_thread_takes_its_new_pitch(part):
    tool("create_sketch", shapes=[circle(5)])
    tool("extrude_sketch", depth=20)
    name = tool("add_thread")["operation_name"]
    r = tool("edit_feature_params", feature_name=name, pitch=1.0)
    assert (r["status"], r["applied_changes"]) == ("ok", {"pitch": 1.0})
    assert job(lambda s: s.get_top_part()[2].EntityCollection(s.c3d.o3d_thread).GetByIndex(0).GetDefinition().p) == 1.0


# --- delete_feature -----------------------------------------------------------------------------------------

def test_delete_confirmed_removes_the_record_and_rebuilds(part):
    tool("create_sketch", shapes=[rect(10, 10)])
    tool("extrude_sketch", depth=10)
    tool("create_sketch", shapes=[circle(2)], plane="XOY")
    tool("cut_extrude_sketch", through_all=True)
    record("CutThroughAll", "cut")
    record("Другая")
    r = tool("delete_feature", feature_name=" cutthroughall ")
    assert r == {"status": "deleted", "deleted_feature": "CutThroughAll", "bodies_count": 1,
                 "bounding_box_mm": {"min": [-5.0, -5.0, 0.0], "max": [5.0, 5.0, 10.0], "size": [10.0, 10.0, 10.0]}}
    assert volume() == pytest.approx(1000.0)
    assert records() == [["Другая"]]
    # The sketch it used is free now and goes by its folded name.
    assert tool("delete_feature", feature_name="эскиз 2")["status"] == "deleted"


def test_unconfirmed_deletion_keeps_the_record(part):
    tool("create_sketch", shapes=[rect(10, 10)])
    tool("extrude_sketch", depth=10)
    record("BaseExtrude_10")
    control(action="refuse", member="Delete", code=4)
    r = tool("delete_feature", feature_name="BaseExtrude_10")
    assert list(r) == ["status", "deleted_feature", "bodies_count", "bounding_box_mm"]
    assert (r["status"], r["deleted_feature"], r["bodies_count"]) == ("attempted", "BaseExtrude_10", 1)
    assert records() == [["BaseExtrude_10"]] and volume() == pytest.approx(1000.0)


def test_a_sketch_something_is_built_on_is_not_deleted(part):
    tool("create_sketch", shapes=[rect(10, 10)])
    tool("extrude_sketch", depth=10)
    record("Sketch_1")
    assert tool("delete_feature", feature_name="Sketch_1")["status"] == "attempted"
    assert records() == [["Sketch_1"]]


@pytest.mark.parametrize("confirmed", [True, False])
def test_api5_fallback_when_the_tree_is_not_shown(part, confirmed):
    tool("create_sketch", shapes=[rect(10, 10)])
    tool("extrude_sketch", depth=10)
    record("BaseExtrude_10")
    control(action="refuse", member="TopPart", code=0)
    if not confirmed:
        control(action="refuse", member="DeleteObject", code=4)
    r = tool("delete_feature", feature_name="BaseExtrude_10")
    assert list(r) == ["status", "deleted_feature", "bounding_box_mm"]
    assert r["status"] == ("deleted" if confirmed else "attempted")
    assert records() == ([[]] if confirmed else [["BaseExtrude_10"]])
    assert volume() == pytest.approx(0.0 if confirmed else 1000.0)


@pytest.mark.parametrize("fallback, left", [(False, 1000 + 32), (True, 1000 + 80)])
def test_of_equal_names_the_tree_deletes_the_first_and_the_fallback_the_last(part, fallback, left):
    twin_bosses()
    if fallback:
        control(action="refuse", member="TopPart", code=0)
    assert tool("delete_feature", feature_name="Двойник")["status"] == "deleted"
    assert volume() == pytest.approx(left)


def test_fallback_deletes_a_sketch(part):
    tool("create_sketch", shapes=[circle(2)], name="Черновик")
    control(action="refuse", member="TopPart", code=0)
    r = tool("delete_feature", feature_name=" черновик")
    assert r == {"status": "deleted", "deleted_feature": "Черновик",
                 "bounding_box_mm": {"min": [0.0, 0.0, 0.0], "max": [0.0, 0.0, 0.0], "size": [0.0, 0.0, 0.0],
                                     "empty": True}}
    with pytest.raises(ValueError, match="В детали нет ни одного эскиза"):
        tool("inspect_sketch")


def test_nothing_matched_lists_the_tree(part):
    tool("create_sketch", shapes=[rect(10, 10)])
    with pytest.raises(ValueError) as e:
        tool("delete_feature", feature_name=" Нет такой ")
    assert str(e.value) == "Операция/элемент ' Нет такой ' не найдена в дереве. Доступные: ['Начало координат', 'Sketch_1']"
    control(action="refuse", member="TopPart", code=0)
    with pytest.raises(ValueError) as e:
        tool("delete_feature", feature_name="Нет")
    assert str(e.value) == "Операция/элемент 'Нет' не найдена в дереве. Доступные: []"


# --- edits that split the part ------------------------------------------------------------------------------

def split_warning(n):
    return f"В детали {n} несвязных твёрдых тел! Какие-то элементы висят в воздухе и не касаются друг друга."


def corner_rect(x, y, w, h):
    return {"type": "rectangle", "x": x, "y": y, "width": w, "height": h}


def bridged_blocks():
    """Two 20 x 10 x 10 blocks 20 mm apart, joined by a 40 x 10 x 4 bridge "Мост" drawn in the sketch
    "Мост-эскиз"."""
    tool("create_sketch", shapes=[corner_rect(0, 0, 20, 10), corner_rect(40, 0, 20, 10)], name="Бруски")
    tool("extrude_sketch", depth=10, operation_name="Бруски")
    tool("create_sketch", shapes=[corner_rect(10, 0, 40, 10)], plane="XOY", name="Мост-эскиз")
    tool("extrude_sketch", depth=4, operation_name="Мост")
    assert job(lambda s: pw._get_bodies_count(s, s.get_top_part()[1])) == 1


def slotted_bar():
    """A 60 x 10 x 10 bar with a 10 mm wide slot cut 5 deep across its middle from the top."""
    tool("create_sketch", shapes=[corner_rect(0, 0, 60, 10)], name="Брус")
    tool("extrude_sketch", depth=10, operation_name="Брус")
    tool("create_offset_plane", offset=10, name="Верх")
    tool("create_sketch", shapes=[corner_rect(25, 0, 10, 10)], plane="Верх", name="Паз-эскиз")
    tool("cut_extrude_sketch", depth=5, operation_name="Паз")
    assert volume() == pytest.approx(6000 - 500)


def cut_depth_variable():
    return next(v["name"] for v in tool("list_variables")["variables"] if v["scope"] == "Паз")


@pytest.mark.parametrize("build, edit, bodies", [
    (bridged_blocks, lambda: tool("edit_feature_params", feature_name="Мост", excluded=True), 2),
    (slotted_bar, lambda: tool("edit_feature_params", feature_name="Паз", depth=10), 2),
    (slotted_bar, lambda: tool("set_variable", cut_depth_variable(), value=10), 2),
    (bridged_blocks, lambda: tool("edit_sketch", shapes=[corner_rect(25, 0, 10, 10)], sketch_name="Мост-эскиз"), 3),
    (bridged_blocks, lambda: tool("delete_feature", feature_name="Мост"), 2),
], ids=["suppressed bridge", "cut made deeper", "variable", "sketch redrawn", "bridge deleted"])
def test_an_edit_that_splits_the_part_says_so(part, build, edit, bodies):
    build()
    r = edit()
    assert r["bodies_count"] == bodies
    assert r["warning"].endswith(split_warning(bodies))
    assert r["warning"] == tool("list_feature_layout")["warning"] or r["warning"].endswith(" " + split_warning(bodies))


@pytest.mark.parametrize("edit, keys", [
    (lambda: tool("edit_feature_params", feature_name="Мост", depth=6),
     ["status", "feature_name", "applied_changes", "bounding_box_mm", "bodies_count"]),
    (lambda: tool("edit_sketch", shapes=[corner_rect(5, 0, 50, 10)], sketch_name="Мост-эскиз"),
     ["status", "sketch_name", "mode", "deleted_primitives", "drawn_primitives", "bounding_box_mm", "bodies_count"]),
    (lambda: tool("set_variable", "k", value=1, create_if_missing=True),
     ["status", "scope", "name", "expression", "value", "bounding_box_mm", "bodies_count"]),
])
def test_an_edit_that_keeps_the_part_whole_counts_one_body_and_warns_of_nothing(part, edit, keys):
    bridged_blocks()
    r = edit()
    assert list(r) == keys and r["bodies_count"] == 1


def test_a_split_adds_to_a_warning_already_given(part):
    bridged_blocks()
    control(action="refuse", member="Update", code=0)
    r = tool("edit_feature_params", feature_name="Мост", excluded=True, radius=2)
    assert list(r) == ["status", "feature_name", "applied_changes", "bounding_box_mm", "bodies_count", "warning"]
    assert r["status"] == "updated" and r["bodies_count"] == 2
    assert r["warning"] == (
        "Параметры, которые не применяются к операции 'Мост', проигнорированы: radius. "
        "КОМПАС-3D не подтвердил изменение операции 'Мост' (Update вернул False): проверьте её состояние в дереве "
        "построения — параметры могли не примениться. " + split_warning(2))


# --- edit_feature_params: what it does not take, and what it finds --------------------------------------------

@pytest.mark.parametrize("kwargs, applied, ignored", [
    ({"radius": 3}, {}, "radius"),
    ({"radius": float("nan"), "pitch": 1, "thickness": 2, "angle_deg": 5, "distance1": 1, "distance2": 1}, {},
     "radius, distance1, distance2, angle_deg, thickness, pitch"),
    ({"depth": 30, "radius": 3, "pitch": 2}, {"depth": 30.0}, "radius, pitch"),
    ({"excluded": False, "thickness": 1}, {"excluded": False}, "thickness"),
])
def test_parameters_the_feature_does_not_take_are_named(part, kwargs, applied, ignored):
    tool("create_sketch", shapes=[rect(10, 10)])
    tool("extrude_sketch", depth=20)
    r = tool("edit_feature_params", feature_name="BaseExtrude_20", **kwargs)
    assert (r["status"], r["applied_changes"]) == ("ok", applied)
    unchanged = " Операция не изменена." if not applied else ""
    assert r["warning"] == ("Параметры, которые не применяются к операции 'BaseExtrude_20', проигнорированы: "
                            f"{ignored}.{unchanged}")


@pytest.mark.parametrize("edit, ignored", [
    ({"distance1": 4, "angle_deg": 30, "distance2": 9}, "distance2."),          # the angle beats the second leg
    ({"distance2": 1, "angle_deg": 10}, "distance2, angle_deg. Операция не изменена."),   # nothing without distance1
])
def test_a_chamfer_names_the_legs_and_angle_it_ignores(block, edit, ignored):
    name = tool("apply_chamfer", distance1=3, nearest_to=ORIGIN_VERTICAL)["operation_name"]
    r = tool("edit_feature_params", feature_name=name, **edit)
    assert r["warning"] == f"Параметры, которые не применяются к операции '{name}', проигнорированы: {ignored}"


def test_an_edit_of_what_the_feature_takes_has_no_warning(part):
    tool("create_sketch", shapes=[rect(10, 10)])
    tool("extrude_sketch", depth=20)
    r = tool("edit_feature_params", feature_name="BaseExtrude_20", depth=25, excluded=False)
    assert "warning" not in r and r["applied_changes"] == {"depth": 25.0, "excluded": False}


def test_a_mirror_copy_is_found_suppressed_and_renamed(part):
    tool("create_sketch", shapes=[corner_rect(0, 0, 20, 10)])
    tool("extrude_sketch", depth=10, operation_name="Брусок")
    mirror = tool("mirror_operations")["operation_name"]
    assert volume() == pytest.approx(4000)
    r = tool("edit_feature_params", feature_name=mirror, excluded=True, new_name="Копия")
    assert (r["status"], r["applied_changes"]) == ("ok", {"excluded": True, "new_name": "Копия"})
    assert volume() == pytest.approx(2000)
    assert tool("edit_feature_params", feature_name="копия", excluded=False)["bodies_count"] == 1
    assert volume() == pytest.approx(4000)


def test_a_name_that_matches_nothing_lists_only_what_the_tool_edits(part):
    tool("create_sketch", shapes=[corner_rect(0, 0, 20, 10)], name="Профиль")
    tool("extrude_sketch", depth=10, operation_name="Брусок")
    mirror = tool("mirror_operations")["operation_name"]
    with pytest.raises(ValueError) as e:
        tool("edit_feature_params", feature_name="Нет такой", depth=5)
    listed = str(e.value).split("Операции открытой модели: ")[1].split(" (")[0]
    assert listed == f"['Брусок', '{mirror}']"
    for name in eval(listed):       # every name offered is one the tool finds
        assert tool("edit_feature_params", feature_name=name, excluded=False)["status"] == "ok"
