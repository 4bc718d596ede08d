"""The simulated host against inputs its kernel cannot take, against the bounds of its model space, its
kernel's time budget and features that enclose no volume, and against other users in the folders it
writes to: a refusal with the host's last error, the host alive and the part as it was; STEP files naming
the part; documents, exports and pictures written through temporary files nobody can plant a link for,
and nothing left behind when a write fails."""
import contextlib
import os
import pathlib
import resource
import shutil
import stat
import subprocess
import tempfile

import pytest

import orvela.hostlink as hl
import orvela.partwright as pw
import orvela.shapesmith as ss
from orvela import _automation as com

from hostjobs import job, tool, volume  # noqa: E402

pytestmark = pytest.mark.usefixtures("clean_host")

OUTSIDE_MODEL_SPACE = 1009
LIMIT = 1e8


def host_pid():
    return job(lambda s: (s.ensure_connected(), com.test_control(s.api7, action="pid"))[1])


def host_alive(pid):
    """The host that was running before still answers (a host that died would be started anew)."""
    assert host_pid() == pid


def history():
    """The names of the features of the active part, in the order of its tree, and its volume."""
    def fn(s):
        part = s.get_top_part()[2]
        features = part.EntityCollection(0)
        return [features.GetByIndex(i).name for i in range(features.GetCount())]
    return job(fn), volume()


def last_error(s):
    """The API7 error (code, description) and the API5 result code, read and cleared."""
    err = s.api7.KompasError
    out = (err.Code, err.Description, s.api5.ksReturnResult())
    err.Clear()
    return out


def block(s):
    pw.create_part(s, name="Блок")
    pw.create_sketch(s, [{"type": "rect", "x": 0, "y": 0, "width": 40, "height": 30}])
    pw.extrude_sketch(s, 20)


# --- inputs that ended the host inside its kernel --------------------------------------------------------

HUGE = 1e300


@pytest.mark.parametrize("call", [
    lambda s: pw.add_cylinder_3d(s, x=HUGE, y=0, z=0, diameter=10, length=10),
    lambda s: pw.add_cylinder_3d(s, x=0, y=0, z=0, diameter=HUGE, length=10),
    lambda s: pw.cut_cylinder_3d(s, x=HUGE, y=0, z=0, diameter=10, axis="Z", through_all=True),
    lambda s: pw.place_cylinder_relative(s, diameter=HUGE, length=10),
    lambda s: pw.create_hole(s, x=HUGE, y=0, diameter=5, depth=5),
    lambda s: (pw.create_sketch(s, [{"type": "circle", "xc": HUGE, "yc": 0, "radius": 5}]), pw.extrude_sketch(s, 5)),
    lambda s: (pw.create_sketch(s, [{"type": "circle", "xc": 0, "yc": 0, "radius": HUGE}]), pw.extrude_sketch(s, 5)),
], ids=["add x", "add diameter", "cut x", "relative diameter", "hole x", "sketch centre", "sketch radius"])
def test_a_huge_circle_is_refused_and_the_part_stays(call):
    job(block)
    before = history()
    pid = host_pid()
    with pytest.raises((RuntimeError, ValueError)):
        job(lambda s: call(s))
    host_alive(pid)
    after = history()
    # A sketch the tool made before the host refused its circle may stay; the body does not change.
    assert after[1] == pytest.approx(before[1])
    assert after[0][:len(before[0])] == before[0]


def revolved_extruded_and_cut(s):
    """One sketch on XOZ turned by 90 degrees, extruded both ways and cut through: vertical edges the
    kernel's fillet and chamfer builders fail inside."""
    pw.create_part(s, name="Вал")
    pw.create_sketch(s, [{"type": "rectangle", "x": 5, "y": -30, "width": 10, "height": 20},
                         {"type": "centerline", "x1": 0, "y1": 0, "x2": 0, "y2": -60}], plane="XOZ")
    sketch = s.get_top_part()[2].EntityCollection(s.c3d.o3d_sketch).GetByIndex(0).name
    pw.revolve_sketch(s, angle_deg=90, sketch_name=sketch)
    pw.extrude_sketch(s, 10, direction="symmetric", sketch_name=sketch)
    pw.cut_extrude_sketch(s, through_all=True, sketch_name=sketch)


@pytest.mark.parametrize("call, text", [
    (lambda s: pw.apply_chamfer(s, distance1=1.3, selector="vertical"),
     "[КОМПАС-3D ошибка 37] Ошибка при построении фаски на выбранном ребре."),
    (lambda s: pw.apply_fillet(s, radius=1, selector="vertical"),
     "[КОМПАС-3D ошибка 38] Ошибка при построении скругления на выбранном ребре."),
], ids=["chamfer", "fillet"])
def test_a_local_feature_the_kernel_fails_inside_is_refused_and_the_part_stays(call, text):
    job(revolved_extruded_and_cut)
    before = history()
    pid = host_pid()
    with pytest.raises(RuntimeError) as refusal:
        job(lambda s: call(s))
    assert text in str(refusal.value)
    host_alive(pid)
    assert history() == before


# --- the model space, host side ------------------------------------------------------------------------

def open_sketch(s):
    """A new sketch on XOY of the active part, built and open for drawing: (its entity, its 2D document)."""
    part = s.get_top_part()[2]
    sketch = part.NewEntity(s.c3d.o3d_sketch)
    definition = sketch.GetDefinition()
    definition.SetPlane(part.GetDefaultEntity(s.c3d.o3d_planeXOY))
    assert sketch.Create()
    return sketch, definition


def draw(call):
    """Draws into a new sketch with `call(doc2d)` and answers (the reference, the errors left)."""
    def fn(s):
        s.ensure_connected()
        pw.create_part(s)
        last_error(s)
        sketch, definition = open_sketch(s)
        doc2d = definition.BeginEdit()
        try:
            ref = call(doc2d, s)
            return ref, last_error(s)
        finally:
            definition.EndEdit()
    return job(fn)


def polygon(s, **fields):
    p = s.api5.GetParamStruct(s.c2d.ko_RegularPolygonParam)
    p.Init()
    p.radius = 10
    for k, v in fields.items():
        setattr(p, k, v)
    return p


@pytest.mark.parametrize("call, code", [
    (lambda d, s: d.ksCircle(LIMIT, 0, 1, 1), 0),
    (lambda d, s: d.ksCircle(0, -LIMIT, LIMIT, 1), 0),
    (lambda d, s: d.ksLineSeg(-LIMIT, 0, LIMIT, 0, 1), 0),
    (lambda d, s: d.ksCircle(HUGE, 0, 10, 1), OUTSIDE_MODEL_SPACE),
    (lambda d, s: d.ksCircle(0, 0, HUGE, 1), OUTSIDE_MODEL_SPACE),
    (lambda d, s: d.ksCircle(0, 1.0000001e8, 5, 1), OUTSIDE_MODEL_SPACE),
    (lambda d, s: d.ksCircle(1e12, 0, 5, 1), OUTSIDE_MODEL_SPACE),
    (lambda d, s: d.ksLineSeg(0, 0, float("inf"), 0, 1), OUTSIDE_MODEL_SPACE),
    (lambda d, s: d.ksLineSeg(0, float("nan"), 1, 0, 1), OUTSIDE_MODEL_SPACE),
    (lambda d, s: d.ksArcBy3Points(-HUGE, 0, 0, HUGE, HUGE, 0, 1), OUTSIDE_MODEL_SPACE),
    (lambda d, s: d.ksArcByAngle(0, 0, 2e8, 0, 90, 1, 1), OUTSIDE_MODEL_SPACE),
    # an angle of no turn in particular, which no sweep of 360 degrees brings any nearer
    (lambda d, s: d.ksArcByAngle(0, 0, 5, 1e20, 90, 1, 1), 0),
    (lambda d, s: d.ksArcByAngle(0, 0, 5, float("inf"), 90, 1, 1), 28),
    (lambda d, s: d.ksRegularPolygon(polygon(s, count=1e12)), 28),
    (lambda d, s: d.ksRegularPolygon(polygon(s, count=float("nan"))), 28),
    (lambda d, s: d.ksRegularPolygon(polygon(s, count=6, ang=float("inf"))), 28),
    (lambda d, s: d.ksRegularPolygon(polygon(s, count=6, xc=HUGE)), OUTSIDE_MODEL_SPACE),
], ids=["centre at the limit", "radius at the limit", "line across the space", "huge centre", "huge radius",
        "just outside", "1e12", "infinite end", "NaN end", "huge arc", "arc beyond", "arc at 1e20 degrees",
        "arc at infinite angle", "polygon of 1e12 corners", "polygon of NaN corners",
        "polygon at an infinite angle", "polygon far away"])
def test_the_host_bounds_sketch_objects_by_its_model_space(call, code):
    ref, (code7, text7, code5) = draw(call)
    if code == 0:
        assert ref != 0 and code7 == 0 and code5 == 0
    else:
        assert ref == 0 and code7 == code and code5 == code
    if code == OUTSIDE_MODEL_SPACE:
        assert text7 == "Координата или размер вне пространства модели: допускаются значения не больше 100000000 мм по модулю."


def offset_plane(s, offset):
    part = s.get_top_part()[2]
    plane = part.NewEntity(s.c3d.o3d_planeOffset)
    d = plane.GetDefinition()
    d.SetPlane(part.GetDefaultEntity(s.c3d.o3d_planeXOY))
    d.offset = offset
    return plane.Create()


def extrusion(s, depth, thin=None):
    part = s.get_top_part()[2]
    sketch, definition = open_sketch(s)
    doc2d = definition.BeginEdit()
    doc2d.ksCircle(0, 0, 5, 1)
    definition.EndEdit()
    e = part.NewEntity(s.c3d.o3d_bossExtrusion)
    d = e.GetDefinition()
    d.SetSketch(sketch)
    d.directionType = s.c3d.dtNormal
    d.SetSideParam(True, s.c3d.etBlind, depth, 0.0, False)
    if thin is not None:
        d.SetThinParam(True, s.c3d.dtNormal, thin, 0.0)
    return e.Create()


def fillet_of_block(s, radius):
    part = s.get_top_part()[2]
    f = part.NewEntity(s.c3d.o3d_fillet)
    d = f.GetDefinition()
    d.radius = radius
    d.array().Add(part.EntityCollection(s.c3d.o3d_edge).GetByIndex(0))
    return f.Create()


@pytest.mark.parametrize("make, ok", [
    (lambda s: offset_plane(s, LIMIT), True),
    (lambda s: offset_plane(s, -LIMIT), True),
    (lambda s: offset_plane(s, 1.0000001e8), False),
    (lambda s: offset_plane(s, float("inf")), False),
    (lambda s: offset_plane(s, float("nan")), False),
    (lambda s: extrusion(s, HUGE), False),
    (lambda s: extrusion(s, 1e12), False),
    (lambda s: extrusion(s, 10, thin=HUGE), False),
    (lambda s: fillet_of_block(s, HUGE), False),
], ids=["offset at the limit", "offset at minus the limit", "offset just outside", "infinite offset",
        "NaN offset", "huge depth", "depth 1e12", "huge wall", "huge fillet"])
def test_the_host_bounds_its_definitions_by_its_model_space(make, ok):
    job(block)
    before = history()
    pid = host_pid()

    def fn(s):
        last_error(s)
        return make(s), last_error(s)
    created, (code7, text7, code5) = job(fn)
    host_alive(pid)
    assert created is ok
    if ok:
        assert (code7, code5) == (0, 0)
    else:
        assert (code7, code5) == (OUTSIDE_MODEL_SPACE, OUTSIDE_MODEL_SPACE)
        assert "вне пространства модели" in text7
        assert history() == before


@pytest.mark.parametrize("value", [HUGE, 1.0000001e8, -2e8])
def test_a_variable_that_drives_a_depth_out_of_the_model_space_fails_that_feature_until_it_is_back(value):
    job(block)
    before = history()
    pid = host_pid()

    def fn(s):
        part = s.get_top_part()[2]
        variables = part.VariableCollection()
        depth = next(variables.GetByIndex(i) for i in range(variables.GetCount())
                     if variables.GetByIndex(i).value == 20)
        extrusion = part.EntityCollection(s.c3d.o3d_bossExtrusion)
        extrusion = extrusion if extrusion.GetCount() else part.EntityCollection(s.c3d.o3d_baseExtrusion)
        feature = extrusion.GetByIndex(0)
        last_error(s)
        depth.value = value
        failed = feature.Update(), last_error(s)
        depth.value = 20
        return failed, feature.Update()
    (updated, (code7, _, code5)), restored = job(fn)
    host_alive(pid)
    assert updated is False and code7 == code5 == OUTSIDE_MODEL_SPACE
    assert restored is True and history() == before


# --- the kernel's time budget ----------------------------------------------------------------------------

BUDGET_TEXT = "[КОМПАС-3D ошибка 1010] Операция ядра прервана: превышен бюджет времени (1 с); модель не изменена."


def restart_host():
    """Ends this process's host in order and starts the next one with the environment as it is now."""
    job(lambda s: (s.ensure_connected(), s.api7.Quit()))
    with contextlib.suppress(hl.HostConnectionLost):
        job(lambda s: s.ensure_connected())


@pytest.fixture
def one_second_budget(monkeypatch):
    """This process's host restarted with a kernel budget of 1 s, and with the usual one afterwards."""
    monkeypatch.setenv("ORVELA_HOST_KERNEL_BUDGET", "1")
    restart_host()
    yield
    monkeypatch.delenv("ORVELA_HOST_KERNEL_BUDGET")
    restart_host()


def shaft(s):
    pw.create_part(s, name="Вал")
    pw.add_cylinder_3d(s, x=0, y=0, z=0, diameter=8, length=35)


def nut(s):
    pw.create_part(s, name="Гайка")
    pw.add_box_3d(s, x=-15, y=-15, z=0, dx=30, dy=30, dz=20)
    pw.cut_cylinder_3d(s, x=0, y=0, z=0, diameter=17, axis="Z", through_all=True)


def plate_with_boss_hole_and_fillets(s):
    pw.create_part(s, name="Плита")
    pw.add_box_3d(s, x=0, y=0, z=0, dx=100, dy=60, dz=20)
    pw.add_cylinder_3d(s, x=30, y=30, z=20, diameter=20, length=15)
    pw.create_hole(s, diameter=8, x=70, y=30, depth=10)
    pw.apply_fillet(s, radius=2, selector="vertical")


# Each takes several seconds of kernel work where nothing is wrong (a fine thread of 60 turns, a tube
# crossing a filleted plate), so a budget of 1 s cuts it whatever the machine.
@pytest.mark.parametrize("make, call", [
    (shaft, lambda s: ss.create_physical_thread_3d(s, diameter=8, pitch=0.5, length=30)),
    (nut, lambda s: ss.create_physical_thread_3d(s, diameter=17, pitch=0.5, length=20, internal=True)),
    (plate_with_boss_hole_and_fillets, lambda s: ss.create_pipe_3d(
        s, points=[[-10, 10, 10], [20, 30, 30], [50, 20, 5], [80, 40, 25], [110, 30, 10]], outer_diameter=6,
        wall_thickness=1, smooth_spline=True)),
], ids=["thread", "internal thread", "tube through a plate"])
def test_a_kernel_operation_past_the_budget_is_abandoned_with_the_part_as_it_was(one_second_budget, make, call):
    job(make)
    before = history()
    pid = host_pid()

    def fn(s):
        last_error(s)
        with pytest.raises(RuntimeError) as refusal:
            call(s)
        return str(refusal.value), last_error(s)[2]
    text, code5 = job(fn, timeout=120)
    # the tool read (and cleared) the API7 error for its text; the API5 result code is still there
    assert text.endswith(" не выполнена. " + BUDGET_TEXT), text
    assert code5 == 1010
    host_alive(pid)
    after = history()
    # The path and the profile's sketch the tool drew before the sweep stay; the body is the one before.
    assert after[1] == pytest.approx(before[1], rel=1e-9)
    assert after[0][:len(before[0])] == before[0]
    # Within the same budget the host goes on building.
    job(lambda s: pw.add_box_3d(s, x=200, y=0, z=0, dx=5, dy=5, dz=5))
    assert volume() == pytest.approx(before[1] + 125, rel=1e-9)


# --- features that enclose no volume ---------------------------------------------------------------------

NOT_A_SOLID = ("[КОМПАС-3D ошибка 1011] Результат операции не является телом положительного объёма (сечения лежат в "
               "одной плоскости или профиль движется в своей плоскости).")


def circle_sketch(s, r=10):
    return pw.create_sketch(s, [{"type": "circle", "xc": 0, "yc": 0, "radius": r}])["sketch_name"]


def raised_sketch(s, r=5):
    plane = pw.create_offset_plane(s, offset=30)["plane_name"]
    return pw.create_sketch(s, [{"type": "circle", "xc": 0, "yc": 0, "radius": r}], plane=plane)["sketch_name"]


@pytest.mark.parametrize("call, prefix", [
    # a caller who leaves out the coordinate of both sections: two different sections on one plane
    (lambda s: ss.loft_sections(s, sections=[{"shapes": [{"type": "circle", "xc": 0, "yc": 0, "radius": 10}]},
                                             {"shapes": [{"type": "rectangle", "x": -5, "y": -5, "width": 10,
                                                          "height": 10}]}]),
     "Операция по сечениям (Loft) 'Loft_2sec' не выполнена. "),
    (lambda s: ss.loft_sections(s, sketch_names=[circle_sketch(s)] * 2),
     "Операция по сечениям (Loft) 'Loft_2sec' не выполнена. "),
    (lambda s: (lambda a: ss.loft_sections(s, sketch_names=[a, raised_sketch(s), a]))(circle_sketch(s)),
     "Операция по сечениям (Loft) 'Loft_3sec' не выполнена. "),
    # a circle on XOY swept along a path in XOY
    (lambda s: ss.sweep_along_path(s, sketch_name=circle_sketch(s, 3), path_name=ss.create_curve_3d(
        s, points=[[0, 0, 0], [40, 0, 0], [40, 40, 0]], curve_type="polyline", bend_radius=10)["curve_name"]),
     "Операция по траектории (Sweep) 'Sweep_Sketch_3' не выполнена. "),
], ids=["loft through sections on one plane", "loft through one sketch twice", "loft back through its first sketch",
        "sweep in the profile's plane"])
def test_a_feature_that_encloses_no_volume_is_refused_and_the_part_measures_right(call, prefix):
    job(lambda s: (block(s), pw.add_box_3d(s, x=100, y=100, z=0, dx=10, dy=10, dz=10)))
    before = history()
    pid = host_pid()
    with pytest.raises(RuntimeError) as refusal:
        job(call)
    assert str(refusal.value) == prefix + NOT_A_SOLID
    host_alive(pid)
    after = history()
    assert after[1] == pytest.approx(before[1], rel=1e-12) and after[0][:len(before[0])] == before[0]
    # What is built next measures as it should: the part's volume plus the new box's.
    job(lambda s: pw.add_box_3d(s, x=-50, y=-50, z=0, dx=5, dy=5, dz=5))
    assert volume() == pytest.approx(before[1] + 125, rel=1e-12)


# --- STEP product names ----------------------------------------------------------------------------------

@pytest.mark.parametrize("name, marking, product", [
    ("Кронштейн", "АБВГ.301125.001", ("АБВГ.301125.001", "Кронштейн")),
    ("Корпус", "", ("Корпус", "Корпус")),
    ("Plate 'A'", "P-1", ("P-1", "Plate ''A''")),
])
@pytest.mark.parametrize("fmt", [3, 203, 214])
def test_a_step_file_names_the_part_as_its_product(tmp_path, name, marking, product, fmt):
    target = tmp_path / "part.step"

    def fn(s):
        block(s)
        part = s.get_top_part()[2]
        part.name = name
        part.marking = marking
        part.Update()
        doc5 = s.api5.ActiveDocument3D()
        return doc5.SaveAsToAdditionFormat(str(target), init(doc5.AdditionFormatParam(), format=fmt))
    assert job(fn) is True
    lines = [line for line in target.read_text(encoding="utf-8").splitlines() if "PRODUCT(" in line
             and "_PRODUCT" not in line.split("=")[1].split("(")[0]]
    assert lines, target.read_text(encoding="utf-8")
    assert all(f"PRODUCT('{product[0]}','{product[1]}'," in line for line in lines), lines


def init(params, **values):
    params.Init()
    for k, v in values.items():
        setattr(params, k, v)
    return params


# --- files written through temporary files --------------------------------------------------------------

def save_document(s, path):
    return s.get_top_part()[1].SaveAs(path)


def export_step(s, path):
    doc5 = s.api5.ActiveDocument3D()
    return doc5.SaveAsToAdditionFormat(path, init(doc5.AdditionFormatParam(), format=3))


def picture(s, path):
    doc5 = s.api5.ActiveDocument3D()
    return doc5.SaveAsToRasterFormat(path, init(doc5.RasterFormatParam(), format=3, extResolution=72))


WRITES = [(save_document, "part.m3d", b'"format": "orvela-kompas-document"'), (export_step, "part.step", b"ISO-10303-21"),
          (picture, "view.png", b"\x89PNG")]
WRITE_IDS = ["document", "export", "picture"]


def as_nobody(*command):
    subprocess.run(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", *command], check=True)


@pytest.fixture
def shared_folder():
    """A folder every user may write to, outside the tests' private temporary folder, with a root-only
    file elsewhere: what a link planted in the folder would make the host overwrite."""
    if os.geteuid() != 0 or not shutil.which("setpriv"):
        pytest.skip("needs root to act as a second user")
    base = pathlib.Path(tempfile.mkdtemp(prefix="orvela-shared-", dir="/tmp"))
    try:
        os.chmod(base, 0o755)
        shared = base / "shared"
        shared.mkdir()
        os.chmod(shared, 0o777)
        private = base / "private"
        private.mkdir(mode=0o700)
        victim = private / "secret"
        victim.write_bytes(b"root only")
        os.chmod(victim, 0o600)
        yield shared, victim
    finally:
        shutil.rmtree(base, ignore_errors=True)


@pytest.mark.parametrize("write, name, magic", WRITES, ids=WRITE_IDS)
def test_a_link_another_user_planted_is_not_written_through(shared_folder, write, name, magic):
    shared, victim = shared_folder
    job(block)
    pid = host_pid()
    target = shared / name
    planted = [f"{name}.tmp{pid}", f"{name}.tmp", f".{name}.tmp", f"{name}~", f"{name}.tmp{pid + 1}",
               f"{name}.part", f".{name}.swp"]
    for p in planted:
        as_nobody("ln", "-s", str(victim), str(shared / p))
    assert job(lambda s: write(s, str(target))) is True
    assert victim.read_bytes() == b"root only"
    assert stat.S_IMODE(victim.stat().st_mode) == 0o600
    for p in planted:
        assert (shared / p).is_symlink() and os.readlink(shared / p) == str(victim)
    assert target.is_file() and not target.is_symlink()
    assert magic in target.read_bytes()[:200]
    assert sorted(os.listdir(shared)) == sorted(planted + [name])
    # the usual mode of a new file: what the umask leaves of 0666
    mask = os.umask(0)
    os.umask(mask)
    assert stat.S_IMODE(target.stat().st_mode) == 0o666 & ~mask


@pytest.mark.parametrize("write, name, magic", WRITES, ids=WRITE_IDS)
def test_a_link_at_the_target_is_replaced_not_followed(shared_folder, write, name, magic):
    shared, victim = shared_folder
    job(block)
    target = shared / name
    as_nobody("ln", "-s", str(victim), str(target))
    assert job(lambda s: write(s, str(target))) is True
    assert victim.read_bytes() == b"root only"
    assert target.is_file() and not target.is_symlink()
    assert magic in target.read_bytes()[:200]


@pytest.mark.parametrize("write, name, magic", WRITES, ids=WRITE_IDS)
@pytest.mark.parametrize("older", [None, b"older"], ids=["new", "over an older file"])
def test_a_failed_write_leaves_no_temporary_file(tmp_path, write, name, magic, older):
    job(block)
    target = tmp_path / name
    if older is not None:
        target.write_bytes(older)

    def fn(s):
        last_error(s)
        return write(s, str(target)), last_error(s)
    pid = host_pid()
    old = resource.prlimit(pid, resource.RLIMIT_FSIZE)
    resource.prlimit(pid, resource.RLIMIT_FSIZE, (64, old[1]))
    try:
        written, (code7, _, code5) = job(fn)
    finally:
        resource.prlimit(pid, resource.RLIMIT_FSIZE, old)
    host_alive(pid)
    assert written is False and code7 in (1003, 1008) and code5 == code7
    left = sorted(os.listdir(tmp_path))
    if write is save_document and older is not None:
        assert left == [name] and target.read_bytes() == older   # the document as it was saved before
    else:
        # an export that failed removes the older file (it must not pass for the new one); a picture keeps it
        assert left in ([], [name]) and (not target.exists() or target.read_bytes() == older)
    # and once the limit is gone the same write succeeds
    assert job(lambda s: write(s, str(target))) is True
    assert magic in target.read_bytes()[:200]
    assert sorted(os.listdir(tmp_path)) == [name]
