"""The assembly tools against the simulated host: inserting components, the listing, mates and their
refusals."""
import math
import os

import pytest

from orvela import _automation as com
from hostjobs import close_all, control, job, tool
import orvela.matebench as mb


def mt(_tool, *args, **kwargs):
    return job(lambda s: getattr(mb, _tool)(s, *args, **kwargs))


def count_documents():
    return job(lambda s: (s.ensure_connected(), s.api7.Documents.Count)[1])


@pytest.fixture(scope="module")
def parts(tmp_path_factory):
    """Three saved parts: a 40x40x10 plate with a Ø10 hole through its centre, a pin (Ø10 shaft z 0..20
    under a Ø16 head z 20..23) and a 40x40x5 cover."""
    d = tmp_path_factory.mktemp("parts")
    job(lambda s: (s.ensure_connected(), close_all(s)))
    tool("create_part", name="Плита")
    tool("add_box_3d", -20, -20, 0, 40, 40, 10)
    tool("place_cylinder_relative", 10, through_all=True, cut=True)
    tool("save_document", str(d / "plate.m3d"))
    tool("create_part", name="Штифт")
    tool("add_cylinder_3d", 0, 0, 0, 10, 20)
    tool("add_cylinder_3d", 0, 0, 20, 16, 3)
    tool("save_document", str(d / "pin.m3d"))
    tool("create_part", name="Крышка")
    tool("add_box_3d", -20, -20, 0, 40, 40, 5)
    tool("save_document", str(d / "cover.m3d"))
    job(close_all)
    return {"dir": d, "plate": str(d / "plate.m3d"), "pin": str(d / "pin.m3d"), "cover": str(d / "cover.m3d")}


@pytest.fixture
def assembly(clean_host, parts):
    mt("create_assembly", "Узел")
    return parts


def face_of(component, tag, z=None, diameter=None):
    """The face record of the listed component with `tag`, its centre at height z, of that diameter."""
    listing = mt("list_assembly_components")
    for f in listing["components"][component]["faces"]:
        if tag in f["tags"] and (z is None or abs(f["center"][2] - z) < 1e-9) and \
                (diameter is None or f.get("diameter") == diameter):
            return f
    raise AssertionError(f"no face {tag} {z} {diameter}")


@pytest.mark.parametrize("fixed_args, expected", [
    ([None, None], [True, False]),
    ([False], [False]),
    ([None, True], [True, True]),
    ([None, False, True], [True, False, True]),
])
def test_fixing_follows_the_argument_or_else_the_first_component_only(assembly, fixed_args, expected):
    got = [mt("add_assembly_component", assembly["cover"], fixed=f)["fixed"] for f in fixed_args]
    assert got == expected
    listing = mt("list_assembly_components", include_faces=False)
    assert [c["fixed"] for c in listing["components"]] == expected


def test_an_inserted_component_reports_its_index_name_path_and_requested_origin(assembly, monkeypatch):
    monkeypatch.chdir(assembly["dir"])
    r = mt("add_assembly_component", "plate.m3d")
    assert list(r) == ["status", "component_index", "component_name", "file_path", "origin", "fixed"]
    assert r == {"status": "ok", "component_index": 0, "component_name": "Плита", "file_path": assembly["plate"],
                 "origin": [0.0, 0.0, 0.0], "fixed": True}
    r = mt("add_assembly_component", "pin.m3d", "1.5", 2, -3)
    assert (r["component_index"], r["origin"], r["fixed"]) == (1, [1.5, 2.0, -3.0], False)
    listing = mt("list_assembly_components", include_faces=False)
    assert listing["components"][1]["origin"] == [1.5, 2.0, -3.0]
    assert listing["components"][1]["bounding_box_mm"] == {"min": [-6.5, -6.0, -3.0], "max": [9.5, 10.0, 20.0],
                                                           "size": [16.0, 16.0, 23.0]}


def test_a_missing_file_fails_before_any_host_call(clean_host, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    before = count_documents()
    with pytest.raises(FileNotFoundError) as e:
        mt("add_assembly_component", "nothing.m3d")
    assert str(e.value) == "Файл компонента для вставки в сборку не найден: " + str(tmp_path / "nothing.m3d")
    assert count_documents() == before == 0


@pytest.mark.parametrize("coords, kind, text", [
    ({"x": "abc"}, ValueError, "could not convert string to float: 'abc'"),
    ({"y": None}, TypeError, "float() argument must be a string or a real number, not 'NoneType'"),
    ({"z": math.nan}, ValueError, "Параметр z должен быть конечным числом (получено nan)."),
    ({"x": "inf"}, ValueError, "Параметр x должен быть конечным числом (получено inf)."),
    ({"y": 1e9}, ValueError,
     "Параметр y вне пространства модели: допускается не более 100000000.0 мм по модулю (получено 1000000000.0)."),
])
def test_a_coordinate_that_is_no_usable_number_leaves_no_component(assembly, coords, kind, text):
    mt("add_assembly_component", assembly["plate"])
    with pytest.raises(kind) as e:
        mt("add_assembly_component", assembly["pin"], **coords)
    assert str(e.value) == text
    assert mt("list_assembly_components", include_faces=False)["components_count"] == 1


def test_a_part_document_or_no_document_refuses_the_insert(clean_host, parts):
    with pytest.raises(ValueError) as e:
        mt("add_assembly_component", parts["pin"])
    assert str(e.value).startswith("Нет открытого активного 3D-документа")
    tool("create_part")
    with pytest.raises(ValueError) as e:
        mt("add_assembly_component", parts["pin"])
    assert str(e.value) == ("Активный документ является деталью (.m3d), а не сборкой (.a3d). Сначала создайте "
                            "сборку через create_assembly.")
    for name, kwargs in [("list_assembly_components", {}), ("add_assembly_mate", {"mate_type": "angle",
                                                                                  "component1_index": 0,
                                                                                  "component2_index": 1})]:
        with pytest.raises(ValueError) as e:
            mt(name, **kwargs)
        assert str(e.value) == {
            "list_assembly_components": "Активный документ — деталь (.m3d), а не сборка (.a3d).",
            "add_assembly_mate": "Активный документ — деталь (.m3d), сопряжения доступны только в сборке (.a3d).",
        }[name]


def test_the_host_refuses_a_file_that_is_no_3d_document_and_an_assembly_inside_itself(assembly, tmp_path):
    junk = tmp_path / "junk.m3d"
    junk.write_text("не документ")
    with pytest.raises(RuntimeError) as e:
        mt("add_assembly_component", str(junk))
    assert str(e.value).startswith(f"Не удалось вставить компонент '{junk}' в сборку. [КОМПАС-3D ошибка 1002]")
    mt("add_assembly_component", assembly["plate"])
    job(lambda s: s.get_top_part()[0].SaveAs(str(tmp_path / "self.a3d")))
    with pytest.raises(RuntimeError) as e:
        mt("add_assembly_component", str(tmp_path / "self.a3d"))
    assert "Сборка не может содержать саму себя" in str(e.value)
    # Inside another assembly that holds it, too.
    mt("create_assembly", "Внешняя")
    mt("add_assembly_component", str(tmp_path / "self.a3d"))
    job(lambda s: s.get_top_part()[0].SaveAs(str(tmp_path / "outer.a3d")))
    tool("open_document", str(tmp_path / "self.a3d"))
    with pytest.raises(RuntimeError) as e:
        mt("add_assembly_component", str(tmp_path / "outer.a3d"))
    assert "Сборка не может содержать саму себя" in str(e.value)
    assert mt("list_assembly_components", include_faces=False)["components_count"] == 1


def test_create_assembly_with_empty_texts_keeps_the_hosts_defaults(clean_host):
    r = mt("create_assembly", "", "")
    assert list(r) == ["status", "document_type", "document_name", "assembly_name", "marking"]
    assert r["document_type"] == "assembly_3d" and r["assembly_name"] == "Сборка" and r["marking"] == ""
    r = mt("create_assembly", "Редуктор", "АБВ.001")
    assert (r["assembly_name"], r["marking"]) == ("Редуктор", "АБВ.001")
    assert r["document_name"] != r["assembly_name"]
    assert mt("list_assembly_components")["assembly_name"] == r["document_name"]


@pytest.mark.parametrize("visible, shown", [("/", "str"), ([1], "list")])
def test_a_flag_of_the_wrong_kind_is_refused_in_plain_words(clean_host, visible, shown):
    # The host refuses it as a type mismatch: told naming the parameter, not as "Type mismatch."
    with pytest.raises(com.com_error) as e:
        mt("create_assembly", "Сборка", visible=visible)
    assert e.value.args[:2] == (-2147352571, f"Параметр visible должен быть логическим значением (получено "
                                             f"значение типа {shown}).")


@pytest.mark.parametrize("answer, origin", [
    ((True, 10, 20, 30), [10.0, 20.0, 30.0]),
    ((10, 20, 30), [10.0, 20.0, 30.0]),
    ((1, 2, 3, 4), [1.0, 2.0, 3.0]),
    ((False, 1.23456, 2, 3), [1.235, 2.0, 3.0]),
    ((1, 2), [0.0, 0.0, 0.0]),
    (None, [0.0, 0.0, 0.0]),
    ("123", [0.0, 0.0, 0.0]),
    ((True, "x", 1, 2), [0.0, 0.0, 0.0]),
    ([12.34567, 0.0005, 0.0015], [12.346, 0.001, 0.002]),
])
def test_the_listing_reads_a_placement_answer_in_either_form(answer, origin):
    assert mb._origin_from_answer(answer) == origin


def test_listed_origins_and_mate_values_are_rounded_half_even(assembly):
    mt("add_assembly_component", assembly["plate"])
    mt("add_assembly_component", assembly["cover"], 12.34567, 0, 40)
    mt("add_assembly_mate", "distance", 0, 1, plane1="XOY", plane2="XOY", value=12.34567)
    listing = mt("list_assembly_components", include_faces=False)
    assert listing["components"][1]["origin"] == [12.346, 0.0, 12.346]
    assert listing["mates"] == [{"mate_index": 0, "constraint_type_code": 5, "distance_or_angle": 12.3457,
                                 "direction": 0}]


def test_faces_are_listed_forty_at_most_and_only_when_asked(assembly, monkeypatch):
    mt("add_assembly_component", assembly["plate"])
    many = [(None, {"face_id": i, "tags": ["planar"]}) for i in range(100)]
    monkeypatch.setattr(mb, "collect_faces", lambda session, part: many)
    entry = mt("list_assembly_components")["components"][0]
    assert entry["faces_count"] == 100 and entry["faces"] == [r for _, r in many[:40]]
    assert list(entry)[-2:] == ["faces_count", "faces"]
    entry = mt("list_assembly_components", False)["components"][0]
    assert "faces" not in entry and "faces_count" not in entry
    monkeypatch.setattr(mb, "collect_faces", lambda session, part: [(1, 2, 3)])
    with pytest.raises(TypeError):
        mt("list_assembly_components")


def test_an_empty_assembly_lists_nothing_and_missing_collections_and_mate_properties_read_as_absent(assembly):
    listing = mt("list_assembly_components")
    assert listing["assembly_name"].startswith("Сборка БЕЗ ИМЕНИ")
    assert list(listing.items())[1:] == [("components_count", 0), ("components", []), ("mates_count", 0),
                                         ("mates", [])]
    mt("add_assembly_component", assembly["plate"])
    mt("add_assembly_component", assembly["pin"])
    mt("add_assembly_mate", "concentric", 1, 0)
    for member in ("constraintType", "distance", "direction"):
        control(action="hide", member=member, iface="ksMateConstraint")
    assert mt("list_assembly_components", False)["mates"] == [
        {"mate_index": 0, "constraint_type_code": -1, "distance_or_angle": 0.0, "direction": 0}]
    control(action="reset")
    control(action="refuse", member="PartCollection", code=4)
    control(action="refuse", member="MateConstraintCollection", code=4)
    listing = mt("list_assembly_components", False)
    assert (listing["components"], listing["mates"]) == ([], [])


def test_no_part_collection_before_the_insert_fixes_it_and_no_placement_object_warns(assembly):
    mt("add_assembly_component", assembly["plate"])
    control(action="refuse", member="PartCollection", code=4)
    r = mt("add_assembly_component", assembly["pin"])
    assert (r["component_index"], r["fixed"]) == (1, True)
    control(action="refuse", member="GetPlacement", code=4)
    r = mt("add_assembly_component", assembly["cover"], 5, 0, 0)
    assert r["origin"] == [5.0, 0.0, 0.0] and list(r)[-1] == "warning"
    assert "не перемещён" in r["warning"]
    control(action="refuse", member="GetPlacement", code=4)
    assert "warning" not in mt("add_assembly_component", assembly["cover"])
    origins = [c["origin"] for c in mt("list_assembly_components", False)["components"]]
    assert origins == [[0.0, 0.0, 0.0]] * 4


@pytest.mark.parametrize("word", ["concentric", " Concentric ", "СООСНОСТЬ", "coaxial"])
def test_every_concentric_word_mates_the_largest_cylinders(assembly, word):
    mt("add_assembly_component", assembly["plate"])
    mt("add_assembly_component", assembly["pin"], 30, 40, 50)
    r = mt("add_assembly_mate", word, 1, 0)
    assert list(r) == ["status", "mate_type", "entity1", "entity2", "value", "alignment_used"]
    assert r["mate_type"] == word
    head = face_of(1, "cylindrical", diameter=16.0)
    assert r["entity1"] == f"comp[1].face#{head['face_id']}(cylindrical)"
    origin = mt("list_assembly_components", False)["components"][1]["origin"]
    assert origin[:2] == [0.0, 0.0] and origin[2] == 50.0


def test_unknown_words_and_missing_components_are_refused_before_any_mate(assembly):
    mt("add_assembly_component", assembly["plate"])
    with pytest.raises(ValueError) as e:
        mt("add_assembly_mate", " Glue ", 0, -1)
    assert str(e.value) == ("Неизвестный тип сопряжения ' Glue '. Допустимые: coincidence, concentric, parallel, "
                            "perpendicular, distance, angle, tangent.")
    with pytest.raises(ValueError) as e:
        mt("add_assembly_mate", "parallel", 0, 7, plane1="XOY", plane2="XOY")
    assert str(e.value) == "Компонент сборки с индексом 7 не найден."
    with pytest.raises(ValueError) as e:
        mt("add_assembly_mate", "distance", 0, -1, plane1="XOY", plane2="XOY", value=math.inf)
    assert str(e.value) == "Параметр value должен быть конечным числом (получено inf)."
    with pytest.raises(ValueError) as e:
        mt("add_assembly_mate", "concentric", 0, -1, radius1=math.nan)
    assert str(e.value) == "Параметр radius1 должен быть конечным числом (получено nan)."
    with pytest.raises(ValueError) as e:
        mt("add_assembly_mate", "parallel", 0, -1, plane1="XOY", plane2="Нет такой")
    assert str(e.value).startswith("Плоскость 'Нет такой' не найдена.")
    assert mt("list_assembly_components", False)["mates_count"] == 0


def test_the_top_part_is_index_minus_one(assembly):
    mt("add_assembly_component", assembly["cover"], 0, 0, 7, fixed=False)
    r = mt("add_assembly_mate", "coincidence", -1, 0, plane1="xy", plane2="FACE_BOTTOM")
    assert r["entity1"] == "comp[-1].XOY (горизонтальная XY, Z=0)"
    assert r["entity2"].startswith("comp[0].face#")
    assert mt("list_assembly_components", False)["components"][0]["origin"] == [0.0, 0.0, 0.0]


@pytest.mark.parametrize("alignment, refused, used", [
    ("closest", 0, 0), ("closest", 1, -1), ("closest", 2, 1),
    ("same", 0, 1), ("same", 1, -1), ("same", 2, 0),
    ("Opposite", 0, -1), ("Opposite", 1, 1), ("Opposite", 2, 0),
    ("", 1, -1), ("sideways", 2, 1), ("-1", 1, 1),
])
def test_alignments_are_tried_in_the_fixed_order(assembly, alignment, refused, used):
    mt("add_assembly_component", assembly["plate"])
    mt("add_assembly_component", assembly["pin"])
    for _ in range(refused):
        control(action="refuse", member="AddMateConstraint", code=4)
    # A perpendicular pair of base planes holds for every alignment, so only the refusals decide.
    r = mt("add_assembly_mate", "perpendicular", 1, 0, plane1="XOY", plane2="XOZ", alignment=alignment)
    assert r["alignment_used"] == used
    assert mt("list_assembly_components", False)["mates"][0]["direction"] == used


def test_an_orientation_the_host_cannot_reach_is_retried_then_refused(assembly):
    mt("add_assembly_component", assembly["plate"])
    mt("add_assembly_component", assembly["pin"], 0, 0, 30)
    # The head's underside faces down, the plate's top up: only the opposite alignment holds.
    under = face_of(1, "bottom", z=50.0)
    top = face_of(0, "top")
    r = mt("add_assembly_mate", "coincidence", 1, 0, face1_id=under["face_id"], face2_id=top["face_id"],
           alignment="same")
    assert r["alignment_used"] == -1
    with pytest.raises(RuntimeError) as e:
        mt("add_assembly_mate", "perpendicular", 1, 0, plane1="XOY", plane2="XOY")
    assert str(e.value).startswith("Не удалось наложить сопряжение 'perpendicular' между comp[1].XOY (горизонтальная "
                                   "XY, Z=0) и comp[0].XOY (горизонтальная XY, Z=0). [КОМПАС-3D ошибка 4] ")
    assert mt("list_assembly_components", False)["mates_count"] == 1


def test_an_over_constrained_mate_is_refused_and_changes_nothing(assembly):
    mt("add_assembly_component", assembly["plate"])
    mt("add_assembly_component", assembly["cover"], 0, 0, 30)
    mt("add_assembly_mate", "distance", 0, 1, plane1="XOY", plane2="XOY", value=20)
    before = mt("list_assembly_components", False)
    assert before["components"][1]["origin"] == [0.0, 0.0, 20.0]
    # The same mate again is redundant and accepted; another distance contradicts it.
    mt("add_assembly_mate", "distance", 0, 1, plane1="XOY", plane2="XOY", value=20)
    with pytest.raises(RuntimeError) as e:
        mt("add_assembly_mate", "distance", 0, 1, plane1="XOY", plane2="XOY", value=25)
    assert "противоречит ранее наложенным" in str(e.value)
    after = mt("list_assembly_components", False)
    assert after["components"] == before["components"] and after["mates_count"] == 2


def test_tools_are_declared_once_with_their_signatures():
    import inspect
    assert str(inspect.signature(mb.add_assembly_component)) == (
        "(session: orvela.hostlink.KompasSession, file_path: str, x: float = 0.0, y: float = 0.0, z: float = 0.0, "
        "fixed: Optional[bool] = None, external_link: bool = True) -> dict[str, typing.Any]")
    assert list(inspect.signature(mb.add_assembly_mate).parameters) == [
        "session", "mate_type", "component1_index", "component2_index", "face1_id", "face1_selector", "plane1",
        "radius1", "face2_id", "face2_selector", "plane2", "radius2", "value", "alignment"]
    assert mb._resolve_mate_entity.__doc__ is None


@pytest.mark.parametrize("mate, plane1, plane2, value, accepted", [
    ("angle", "XOY", "XOY", 0, True),
    ("угол", "XOY", "XOZ", 90, True),
    ("Angle", "XOY", "YOZ", -90, True),
    ("angle", "XOY", "XOZ", 45, False),
    ("parallel", "XOZ", "XOZ", 0, True),
    ("параллельность", "XOZ", "YOZ", 0, False),
    ("perpendicular", "YOZ", "XOY", 0, True),
])
def test_orienting_mates_are_accepted_only_when_they_already_hold(assembly, mate, plane1, plane2, value, accepted):
    mt("add_assembly_component", assembly["plate"])
    mt("add_assembly_component", assembly["cover"], 3, 4, 5)
    if accepted:
        r = mt("add_assembly_mate", mate, 1, 0, plane1=plane1, plane2=plane2, value=value)
        assert r["value"] == float(value)
    else:
        with pytest.raises(RuntimeError) as e:
            mt("add_assembly_mate", mate, 1, 0, plane1=plane1, plane2=plane2, value=value)
        assert "компоненты не поворачиваются" in str(e.value)
    listing = mt("list_assembly_components", False)
    assert listing["components"][1]["origin"] == [3.0, 4.0, 5.0]
    assert listing["mates_count"] == int(accepted)


def test_refusals_without_a_host_error_end_with_the_blank_or_the_advice(assembly):
    mt("add_assembly_component", assembly["plate"])
    control(action="refuse", member="SetPartFromFile", code=0)
    with pytest.raises(RuntimeError) as e:
        mt("add_assembly_component", assembly["pin"])
    assert str(e.value) == f"Не удалось вставить компонент '{assembly['pin']}' в сборку. "
    mt("add_assembly_component", assembly["pin"])
    for _ in range(3):
        control(action="refuse", member="AddMateConstraint", code=0)
    with pytest.raises(RuntimeError) as e:
        mt("add_assembly_mate", "Perpendicular", 1, 0, plane1="XOY", plane2="XOZ", alignment="same")
    assert str(e.value) == ("Не удалось наложить сопряжение 'Perpendicular' между comp[1].XOY (горизонтальная XY, "
                            "Z=0) и comp[0].XOZ (фронтальная XZ, Y=0). Проверьте геометрическую совместимость "
                            "выбранных объектов и фиксацию компонентов.")
    assert mt("list_assembly_components", False)["components_count"] == 2
