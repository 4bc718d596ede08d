"""The host's assembly model: components placed by the mate solver in assembly coordinates, the
assembly file that keeps components, placements and mates across save and open, and the assembly as
geometry (its mass, box, exchange files and pictures of the placed components)."""
import math
import os
import subprocess

import pytest

from conftest import BUILD_DIR
from hostjobs import close_all, job, tool
import orvela.matebench as mb
import _sheet_probe as probe  # noqa: E402


def mt(_tool, *args, **kwargs):
    return job(lambda s: getattr(mb, _tool)(s, *args, **kwargs))


def faces(component):
    return mt("list_assembly_components")["components"][component]["faces"]


def face(component, tag, z=None, diameter=None):
    for f in faces(component):
        if tag in f["tags"] and (z is None or abs(f["center"][2] - z) < 1e-9) and \
                (diameter is None or f.get("diameter") == diameter):
            return f
    raise AssertionError(f"no face {tag} {z} {diameter}")


def boxes():
    return [c["bounding_box_mm"] for c in mt("list_assembly_components", False)["components"]]


def save_as(path):
    job(lambda s: s.get_top_part()[0].SaveAs(str(path)))


def reopen(path):
    job(close_all)
    tool("open_document", str(path))


def make_part(path, name, *steps):
    tool("create_part", name=name)
    for step in steps:
        tool(*step)
    tool("save_document", str(path))


@pytest.fixture
def parts(clean_host, tmp_path):
    """A 40x40x10 plate with a Ø10 hole through (centre at x 5), a pin (Ø10 shaft z 0..20, Ø16 head
    z 20..23) and a 40x40x5 cover, saved in tmp_path; then a new assembly."""
    make_part(tmp_path / "plate.m3d", "Плита", ("add_box_3d", -15, -20, 0, 40, 40, 10),
              ("place_cylinder_relative", 10, "Z", None, True, "model", "center", 0.0, "center", 0.0, "min", 0.0, True))
    make_part(tmp_path / "pin.m3d", "Штифт", ("add_cylinder_3d", 0, 0, 0, 10, 20), ("add_cylinder_3d", 0, 0, 20, 16, 3))
    make_part(tmp_path / "cover.m3d", "Крышка", ("add_box_3d", -20, -20, 0, 40, 40, 5))
    job(close_all)
    mt("create_assembly", "Узел")
    return tmp_path


def pin_in_plate(d, pin_at=(40, -30, 70)):
    mt("add_assembly_component", str(d / "plate.m3d"))
    mt("add_assembly_component", str(d / "pin.m3d"), *pin_at)
    mt("add_assembly_mate", "concentric", 1, 0, radius1=5, radius2=5)
    under = face(1, "bottom", z=pin_at[2] + 20)
    mt("add_assembly_mate", "coincidence", 1, 0, face1_id=under["face_id"], face2_id=face(0, "top")["face_id"])


def test_the_pin_lands_on_the_hole_axis_with_its_head_on_the_plate(parts):
    pin_in_plate(parts)
    hole = face(0, "cylindrical")
    shaft = face(1, "cylindrical", diameter=10.0)
    assert abs(shaft["center"][0] - hole["center"][0]) < 1e-7 and abs(shaft["center"][1] - hole["center"][1]) < 1e-7
    top = face(0, "top")
    under = [f for f in faces(1) if "bottom" in f["tags"] and f["area_mm2"] > 100][0]
    assert abs(under["center"][2] - top["center"][2]) < 1e-7
    assert boxes()[1] == {"min": [-3.0, -8.0, -10.0], "max": [13.0, 8.0, 13.0], "size": [16.0, 16.0, 23.0]}


def test_a_distance_mate_puts_the_cover_at_its_value_and_moves_it_again_on_a_later_mate(parts):
    mt("add_assembly_component", str(parts / "plate.m3d"))
    mt("add_assembly_component", str(parts / "cover.m3d"), 100, 50, 40)
    top = face(0, "top")
    bottom = face(1, "bottom", z=40)
    mt("add_assembly_mate", "distance", 0, 1, face1_id=top["face_id"], face2_id=bottom["face_id"], value=7.5)
    assert boxes()[1] == {"min": [80.0, 30.0, 17.5], "max": [120.0, 70.0, 22.5], "size": [40.0, 40.0, 5.0]}
    # The YOZ planes coincide: the cover moves along X only, keeping its distance.
    mt("add_assembly_mate", "coincidence", 1, 0, plane1="YOZ", plane2="YOZ")
    assert boxes()[1]["min"] == [-20.0, 30.0, 17.5]
    mates = mt("list_assembly_components", False)["mates"]
    assert [(m["constraint_type_code"], m["distance_or_angle"]) for m in mates] == [(5, 7.5), (0, 0.0)]


def test_tangency_puts_a_cylinder_its_radius_from_a_plane(parts):
    mt("add_assembly_component", str(parts / "cover.m3d"))
    make_part(parts / "shaft.m3d", "Вал", ("add_cylinder_3d", 0, 0, 0, 8, 30, "X"))
    mt("create_assembly")
    mt("add_assembly_component", str(parts / "cover.m3d"))
    mt("add_assembly_component", str(parts / "shaft.m3d"), 0, 0, 30)
    r = mt("add_assembly_mate", "tangent", 0, 1, face1_id=face(0, "top")["face_id"], radius2=4)
    assert r["alignment_used"] == 0
    assert boxes()[1]["min"][2] == 5.0 and boxes()[1]["max"][2] == 13.0


def test_saving_and_reopening_keeps_components_placements_and_mates(parts):
    pin_in_plate(parts)
    mt("add_assembly_component", str(parts / "cover.m3d"), 1, 2, 3, external_link=False)
    before = mt("list_assembly_components")
    save_as(parts / "unit.a3d")
    reopen(parts / "unit.a3d")
    after = mt("list_assembly_components")
    assert after["assembly_name"] == "unit.a3d"
    assert after["components"] == before["components"] and after["mates"] == before["mates"]
    # A rebuild keeps everything where the mates put it.
    job(lambda s: s.get_top_part()[1].RebuildDocument())
    assert mt("list_assembly_components")["components"] == before["components"]


def test_a_linked_part_edited_shows_after_reopening_and_a_deleted_one_is_listed_empty(parts):
    pin_in_plate(parts)
    mt("add_assembly_component", str(parts / "cover.m3d"), 0, 0, 50, external_link=False)
    save_as(parts / "unit.a3d")
    job(close_all)
    # The plate grows 10 mm down; the pin, mated to the plate's top, stays.
    tool("open_document", str(parts / "plate.m3d"))
    tool("add_box_3d", -15, -20, -10, 40, 40, 10)
    tool("save_document")
    reopen(parts / "unit.a3d")
    assert boxes()[0]["min"] == [-15.0, -20.0, -10.0]
    assert boxes()[1]["min"] == [-3.0, -8.0, -10.0]
    # The pin's file is gone: its component stays, with no box; the embedded cover still has its own.
    job(close_all)
    os.remove(parts / "pin.m3d")
    os.remove(parts / "cover.m3d")
    tool("open_document", str(parts / "unit.a3d"))
    listing = mt("list_assembly_components", False)
    assert [c["name"] for c in listing["components"]] == ["Плита", "Штифт", "Крышка"]
    assert listing["components"][1]["bounding_box_mm"]["empty"] is True
    assert listing["components"][1]["origin"] == [5.0, 0.0, -10.0]
    assert listing["components"][2]["bounding_box_mm"]["min"] == [-20.0, -20.0, 50.0]
    assert listing["mates_count"] == 2
    # Its mates are kept, skipped by the solver: a rebuild and a new mate still work.
    job(lambda s: s.get_top_part()[1].RebuildDocument())
    mt("add_assembly_mate", "parallel", 2, 0, plane1="XOY", plane2="XOY")
    assert mt("list_assembly_components", False)["mates_count"] == 3


def test_a_linked_part_changed_while_open_is_read_again_on_rebuild(parts):
    mt("add_assembly_component", str(parts / "cover.m3d"), 0, 0, 100)
    save_as(parts / "unit.a3d")
    assert boxes()[0]["max"][2] == 105.0
    tool("open_document", str(parts / "cover.m3d"))
    tool("add_box_3d", -20, -20, 5, 10, 10, 5)
    tool("save_document")
    tool("open_document", str(parts / "unit.a3d"))
    assert boxes()[0]["max"][2] == 105.0
    job(lambda s: s.get_top_part()[1].RebuildDocument())
    assert boxes()[0]["max"][2] == 110.0


def _replace(path, src):
    tmp = path.with_name(path.name + ".new")
    tmp.write_bytes(src.read_bytes())
    os.replace(tmp, path)


def _write_in_place(path, src):
    with open(path, "r+b") as f:
        f.write(src.read_bytes())
        f.truncate()


def _replace_folder_above(path, src):
    above = path.parent.parent
    above.rename(above.with_name(above.name + ".old"))
    path.parent.mkdir(parents=True)
    path.write_bytes(src.read_bytes())


@pytest.mark.parametrize("change, through_link", [
    (_replace, False),                # a new file renamed over the old one, as editors and the host save
    (_write_in_place, False),         # the same file written again
    (_replace_folder_above, False),   # the folder above moved away and another put in its place
    (_replace, True),                 # the component inserted through a symbolic link to the file
], ids=["replaced", "written-in-place", "folder-above-replaced", "through-a-link"])
def test_a_linked_file_changed_on_disk_after_rebuilds_is_read_again_at_the_next(parts, change, through_link):
    make_part(parts / "tall.m3d", "Крышка", ("add_box_3d", -20, -20, 0, 40, 40, 10))
    job(close_all)
    mt("create_assembly", "Узел")
    file = parts / "project" / "parts" / "cover.m3d"
    file.parent.mkdir(parents=True)
    file.write_bytes((parts / "cover.m3d").read_bytes())
    inserted = file
    if through_link:
        (parts / "link").mkdir()
        inserted = parts / "link" / "cover.m3d"
        inserted.symlink_to(file)
    for k in range(3):
        mt("add_assembly_component", str(inserted), 0, 0, 100 * k)
    rebuild = lambda: job(lambda s: s.get_top_part()[1].RebuildDocument())  # noqa: E731
    rebuild()
    rebuild()
    assert [b["max"][2] for b in boxes()] == [5.0, 105.0, 205.0]
    change(file, parts / "tall.m3d")
    rebuild()
    assert [b["max"][2] for b in boxes()] == [10.0, 110.0, 210.0]
    # Nothing changed since: the next rebuild keeps them, and a fourth component still reads the file.
    rebuild()
    mt("add_assembly_component", str(inserted), 0, 0, 300)
    assert [b["max"][2] for b in boxes()] == [10.0, 110.0, 210.0, 310.0]


@pytest.mark.parametrize("damage", [
    lambda t: t.replace('"origin": [\n     0.0,', '"origin": [\n     1e300,', 1),   # beyond the model space
    lambda t: t.replace('"component": 0', '"component": 9', 1),                # a mate of no component
    lambda t: t.replace('"link": true', '"link": "yes"', 1),                   # a flag that is text
    lambda t: t.replace('"value": 0.0', '"value": NaN', 1),                    # not JSON at all
], ids=["origin", "component", "link", "value"])
def test_a_damaged_assembly_file_is_refused_as_damaged(parts, damage):
    pin_in_plate(parts)
    save_as(parts / "unit.a3d")
    job(close_all)
    text = (parts / "unit.a3d").read_text()
    assert damage(text) != text
    (parts / "unit.a3d").write_text(damage(text))
    with pytest.raises(RuntimeError) as e:
        tool("open_document", str(parts / "unit.a3d"))
    assert str(e.value).startswith(f"Файл '{parts / 'unit.a3d'}' повреждён или не является документом КОМПАС-3D.")
    assert job(lambda s: s.api7.ActiveDocument) is None


@pytest.mark.parametrize("name, value", [
    ("pTop_Part", -1), ("pNew_Part", 0), ("mc_Coincidence", 0), ("mc_Parallel", 1), ("mc_Perpendicular", 2),
    ("mc_Tangency", 3), ("mc_Concentric", 4), ("mc_Distance", 5), ("mc_Angle", 6),
])
def test_the_assembly_constants_agree_between_the_host_files_and_the_builtin_set(name, value):
    import orvela.hostlink as hl
    assert getattr(hl.FallbackConstants3D, name) == value
    assert job(lambda s: getattr(s.c3d, name)) == value


@pytest.mark.parametrize("mate, kwargs", [
    ("concentric", {"plane1": "XOY", "plane2": "XOY"}),
    ("coincidence", {"radius1": 5, "plane2": "XOY"}),
    ("tangent", {"plane1": "XOY", "plane2": "XOY"}),
])
def test_a_pair_that_does_not_fit_the_kind_is_refused_and_nothing_moves(parts, mate, kwargs):
    mt("add_assembly_component", str(parts / "pin.m3d"))
    mt("add_assembly_component", str(parts / "pin.m3d"), 10, 0, 0, external_link=False)
    before = mt("list_assembly_components", False)
    with pytest.raises(RuntimeError) as e:
        mt("add_assembly_mate", mate, 1, 0, **kwargs)
    assert "[КОМПАС-3D ошибка" in str(e.value)
    after = mt("list_assembly_components", False)
    assert after == before


def test_axes_that_are_not_parallel_cannot_be_made_concentric_since_components_do_not_turn(parts):
    make_part(parts / "cross.m3d", "Поперечный", ("add_cylinder_3d", 0, 0, 0, 10, 20, "X"))
    mt("create_assembly")
    mt("add_assembly_component", str(parts / "pin.m3d"))
    mt("add_assembly_component", str(parts / "cross.m3d"), 10, 0, 0)
    before = mt("list_assembly_components", False)
    with pytest.raises(RuntimeError) as e:
        mt("add_assembly_mate", "concentric", 1, 0, radius1=5, radius2=5)
    assert str(e.value).endswith("Оси не параллельны или направлены не так, как требует выравнивание; компоненты не "
                                 "поворачиваются.")
    assert mt("list_assembly_components", False) == before


def test_a_component_of_a_closed_assembly_answers_as_disconnected(parts):
    mt("add_assembly_component", str(parts / "cover.m3d"))

    def held_after_close(s):
        comp = s.get_top_part()[0].GetPart(0)
        assert comp.name == "Крышка"
        close_all(s)
        try:
            comp.name
        except Exception as e:  # noqa: BLE001 - the automation layer's own failure
            return type(e).__name__, str(e)
        return None
    assert job(held_after_close) == ("com_error", "(-2147417848, 'The object invoked has disconnected from its "
                                                  "clients.', None, None)")


def test_a_sub_assembly_is_placed_as_a_whole_and_its_box_covers_its_components(parts):
    mt("add_assembly_component", str(parts / "cover.m3d"))
    mt("add_assembly_component", str(parts / "cover.m3d"), 100, 0, 0)
    save_as(parts / "pair.a3d")
    mt("create_assembly", "Верхняя")
    r = mt("add_assembly_component", str(parts / "pair.a3d"), 0, 0, 50)
    assert r["component_name"] == "Узел"
    assert boxes() == [{"min": [-20.0, -20.0, 50.0], "max": [120.0, 20.0, 55.0], "size": [140.0, 40.0, 5.0]}]
    assert job(lambda s: list(s.get_top_part()[2].GetGabarit(True, True))) == [True, -20.0, -20.0, 50.0, 120.0,
                                                                                 20.0, 55.0]


def place_by_hand(index, x, y, z):
    """Moves component `index` of the active assembly to the origin (x, y, z), as a user drags it."""
    def move(s):
        comp = s.get_top_part()[0].GetPart(index)
        p = comp.GetPlacement()
        p.SetOrigin(x, y, z)
        comp.SetPlacement(p)
    job(move)


def test_a_mated_component_placed_by_hand_returns_to_its_mates_on_rebuild(parts):
    pin_in_plate(parts)
    mated = boxes()[1]

    place_by_hand(1, 100, 100, 100)
    assert boxes()[1]["min"] == [92.0, 92.0, 100.0]
    job(lambda s: s.get_top_part()[1].RebuildDocument())
    assert boxes()[1] == mated



def test_a_chain_of_free_components_moves_together_after_a_refused_mate(parts):
    # Plate fixed at the origin, three free covers stacked 20 mm apart, each on the one below.
    mt("add_assembly_component", str(parts / "plate.m3d"))
    for k in (1, 2, 3):
        mt("add_assembly_component", str(parts / "cover.m3d"), 0, 0, 30 * k, fixed=False)
        mt("add_assembly_mate", "distance", k, k - 1, plane1="XOY", plane2="XOY", value=20)
    origins = lambda: [c["origin"] for c in mt("list_assembly_components", False)["components"]]  # noqa: E731
    assert origins() == [[0.0, 0.0, 0.0], [0.0, 0.0, 20.0], [0.0, 0.0, 40.0], [0.0, 0.0, 60.0]]
    with pytest.raises(RuntimeError):
        mt("add_assembly_mate", "distance", 3, 0, plane1="XOY", plane2="XOY", value=100)
    # The last cover pulled 50 mm aside: only it moves. The middle one placed by hand comes back to its
    # height, the one thing its mates fix.
    mt("add_assembly_mate", "distance", 3, 0, plane1="YOZ", plane2="YOZ", value=50)

    place_by_hand(2, 7, 7, 7)
    job(lambda s: s.get_top_part()[1].RebuildDocument())
    assert origins() == [[0.0, 0.0, 0.0], [0.0, 0.0, 20.0], [7.0, 7.0, 40.0], [50.0, 0.0, 60.0]]
    assert mt("list_assembly_components", False)["mates_count"] == 4

# --- an assembly as geometry: mass, box, exchange files and pictures of its placed components -----------

SHAFT_D, SHAFT_L, STEEL = 20.0, 100.0, 7.85
GEAR_D, GEAR_W, BORE_D, BRONZE = 80.0, 20.0, 20.0, 8.8
GEAR_UP = 20.0


@pytest.fixture
def shaft_and_gear(clean_host, tmp_path, request):
    """A steel shaft (Ø20 x 100 on XOY) and a bronze gear blank (Ø80 x 20 with a Ø20 bore), saved; an
    assembly with the shaft fixed at the origin and the gear, inserted off to the side, made concentric
    with it and 20 mm up by mates. The gear is linked to its file unless the parameter says False (its
    history then kept in the assembly)."""
    linked = getattr(request, "param", True)
    make_part(tmp_path / "shaft.m3d", "Вал", ("add_cylinder_3d", 0, 0, 0, SHAFT_D, SHAFT_L),
              ("set_material", "Сталь 45", STEEL))
    make_part(tmp_path / "gear.m3d", "Колесо", ("add_cylinder_3d", 0, 0, 0, GEAR_D, GEAR_W),
              ("cut_cylinder_3d", 0, 0, 0, BORE_D, None, "Z", True), ("set_material", "Бронза", BRONZE))
    job(close_all)
    mt("create_assembly", "Вал с колесом")
    mt("add_assembly_component", str(tmp_path / "shaft.m3d"))
    mt("add_assembly_component", str(tmp_path / "gear.m3d"), 60, -40, 70, external_link=linked)
    mt("add_assembly_mate", "concentric", 1, 0, radius1=BORE_D / 2, radius2=SHAFT_D / 2)
    mt("add_assembly_mate", "distance", 0, 1, plane1="XOY", plane2="XOY", value=GEAR_UP)
    return tmp_path


def raw_mass():
    """The host's own answer for the active document, unrounded: mass, volume, area and centre."""
    def fn(s):
        m = s.get_top_part()[2].CalcMassInertiaProperties(17)
        return m.m, m.v, m.F, (m.xc, m.yc, m.zc)
    return job(fn)


def placed_parts():
    """Mass, volume, area and the placed centre of each component, measured in its own document."""
    def fn(s):
        doc5 = s.get_top_part()[0]
        out = []
        for i in range(doc5.PartCollection(True).GetCount()):
            comp = doc5.GetPart(i)
            m = comp.CalcMassInertiaProperties(17)
            _, x, y, z = comp.GetPlacement().GetOrigin()
            out.append((m.m, m.v, m.F, (m.xc + x, m.yc + y, m.zc + z)))
        return out
    return job(fn)


def last_error():
    return job(lambda s: s.check_last_error())


def step_solids(path):
    """The solids OpenCASCADE's STEP reader finds in `path`: (volume, centre, box) each."""
    out = subprocess.run([str(BUILD_DIR / "pyprobe" / "step_solids"), str(path)], check=True, capture_output=True,
                         text=True).stdout
    rows = [[float(v) for v in line.split()] for line in out.splitlines()]
    return [(r[0], tuple(r[1:4]), tuple(r[4:10])) for r in rows]


@pytest.mark.parametrize("shaft_and_gear", [True, False], ids=["linked", "stored"], indirect=True)
def test_an_assemblys_mass_is_the_sum_over_its_placed_components_each_with_its_density(shaft_and_gear):
    shaft_v = math.pi * (SHAFT_D / 2) ** 2 * SHAFT_L
    gear_v = math.pi * ((GEAR_D / 2) ** 2 - (BORE_D / 2) ** 2) * GEAR_W
    shaft_m, gear_m = STEEL * shaft_v / 1e6, BRONZE * gear_v / 1e6
    job(lambda s: s.clear_errors())
    parts = placed_parts()
    assert parts[1][3] == pytest.approx((0.0, 0.0, GEAR_UP + GEAR_W / 2), abs=1e-6), "the mates placed the gear"
    mass, volume, area, centre = raw_mass()
    assert volume == pytest.approx(sum(p[1] for p in parts), rel=1e-9)
    assert volume == pytest.approx(shaft_v + gear_v, rel=1e-6)
    assert area == pytest.approx(sum(p[2] for p in parts), rel=1e-9)
    assert mass == pytest.approx(shaft_m + gear_m, rel=1e-6)
    zc = (shaft_m * SHAFT_L / 2 + gear_m * (GEAR_UP + GEAR_W / 2)) / (shaft_m + gear_m)
    assert centre == pytest.approx((0.0, 0.0, zc), abs=1e-6)
    # Each part's moment about the common centre's X axis: its own plus its mass times its offset squared.
    r_s, big_r, r_b = SHAFT_D / 2, GEAR_D / 2, BORE_D / 2
    jx = (shaft_m * (3 * r_s ** 2 + SHAFT_L ** 2) / 12 + shaft_m * (SHAFT_L / 2 - zc) ** 2 +
          gear_m * (3 * (big_r ** 2 + r_b ** 2) + GEAR_W ** 2) / 12 + gear_m * (GEAR_UP + GEAR_W / 2 - zc) ** 2)
    jz = shaft_m * r_s ** 2 / 2 + gear_m * (big_r ** 2 + r_b ** 2) / 2
    moments = job(lambda s: (lambda m: (m.Jx, m.Jy, m.Jz, m.Jxy))(s.get_top_part()[2].CalcMassInertiaProperties(17)))
    assert moments[:3] == pytest.approx((jx, jx, jz), rel=1e-6) and abs(moments[3]) < 1e-6 * jz
    assert last_error() is None
    r = tool("get_mass_properties")
    assert (r["mass_kg"], r["volume_mm3"], r["center_of_mass"]) == (round(mass, 5), round(volume, 2),
                                                                    [round(zc, 3) if i == 2 else 0.0 for i in range(3)])
    assert r["bounding_box_mm"]["min"] == [-40.0, -40.0, 0.0] and r["bounding_box_mm"]["max"] == [40.0, 40.0, 100.0]


def test_an_assemblys_step_holds_one_solid_per_component_at_its_placement(shaft_and_gear):
    path = shaft_and_gear / "unit.step"
    assert tool("export_model", str(path))["status"] == "ok"
    solids = step_solids(path)
    assert len(solids) == 2
    shaft, gear = solids
    assert shaft[0] == pytest.approx(math.pi * 100 * SHAFT_L, rel=1e-6)
    assert shaft[1] == pytest.approx((0, 0, SHAFT_L / 2), abs=1e-6)
    assert gear[1] == pytest.approx((0, 0, GEAR_UP + GEAR_W / 2), abs=1e-6)
    assert gear[2] == pytest.approx((-40, -40, GEAR_UP, 40, 40, GEAR_UP + GEAR_W), abs=1e-4)
    for name in ("unit.igs", "unit.stl"):
        assert tool("export_model", str(shaft_and_gear / name))["size_bytes"] > 1000


def test_an_assemblys_sheet_shows_its_components_and_counts_the_top_parts_own_bodies(shaft_and_gear):
    sheet = shaft_and_gear / "sheet.png"
    r = tool("render_quad_view_preview", str(sheet))
    # The top part owns no body of its own; the components' bodies are theirs.
    assert r["bodies_count"] == 0 and "warning" not in r
    assert r["bounding_box_mm"]["size"] == [80.0, 80.0, 100.0]
    width, _, rgb = probe.pixels(str(sheet))
    # The front view (YZ, the top right cell): the shaft's column with the gear's wide band across it low down.
    cell_w, cell_h, header_h = 560, 440, 48

    def drawn(x, y):
        return min(rgb[3 * (y * width + x):3 * (y * width + x + 1)]) < 235
    rows = {}
    for y in range(header_h + 29, header_h + cell_h - 1):
        xs = [x for x in range(cell_w + 1, 2 * cell_w - 1) if drawn(x, y)]
        if xs:
            rows[y] = max(xs) - min(xs) + 1
    top, bottom = min(rows), max(rows)
    height = bottom - top + 1
    band = rows[bottom - int(height * (GEAR_UP + GEAR_W / 2) / SHAFT_L)]
    column = rows[top + int(height * 0.2)]
    assert band / height == pytest.approx(GEAR_D / SHAFT_L, rel=0.05)
    assert column / band == pytest.approx(SHAFT_D / GEAR_D, rel=0.15)


def test_a_component_whose_file_is_missing_is_left_out_and_named_in_the_error_state(shaft_and_gear):
    save_as(shaft_and_gear / "unit.a3d")
    job(close_all)
    os.remove(shaft_and_gear / "gear.m3d")
    tool("open_document", str(shaft_and_gear / "unit.a3d"))
    job(lambda s: s.clear_errors())
    mass, volume, _, centre = raw_mass()
    assert volume == pytest.approx(math.pi * 100 * SHAFT_L, rel=1e-6)
    assert mass == pytest.approx(STEEL * volume / 1e6, rel=1e-9) and centre == pytest.approx((0, 0, 50), abs=1e-6)
    assert last_error() == (f"[КОМПАС-3D ошибка 1001] Не найден файл компонента сборки «Колесо» "
                            f"({shaft_and_gear / 'gear.m3d'}): компонент не учтён.")
    job(lambda s: s.clear_errors())
    assert len(step_solids(tool("export_model", str(shaft_and_gear / "unit.step"))["output_path"])) == 1
    assert "Колесо" in last_error()
