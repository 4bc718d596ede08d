"""Model export and single-view previews against the real simulated host, through the COM worker: the
exchange files the host writes for each format key (read back by their headers), the format derived
from the file name, refusals of the host and of bad arguments, and PNG previews of a part and of a
drawing with the picture size the resolution gives."""
import os
import struct

import pytest

import orvela.partwright as pw

from hostjobs import control, job, tool  # noqa: E402

import _sheet_probe as probe  # noqa: E402

pytestmark = pytest.mark.usefixtures("clean_host")

KEYS = "['STEP', 'STP', 'STEP203', 'STEP214', 'STL', 'IGES', 'IGS', 'C3D', 'XT', 'X_T', 'VRML']"
# The host's graphics window the 3D picture stands for: 768 x 576 points at 96 dpi.
WINDOW = (768, 576)


@pytest.fixture
def block():
    """A part holding one 40 x 20 x 10 block."""
    tool("create_part", name="Блок")
    tool("create_sketch", [{"type": "rectangle", "width": 40, "height": 20, "centered": True}])
    tool("extrude_sketch", 10)


def text_of(path):
    with open(path, "rb") as f:
        return f.read().decode("latin-1")


def binary_stl_triangles(path):
    with open(path, "rb") as f:
        data = f.read()
    (n,) = struct.unpack_from("<I", data, 80)
    assert len(data) == 84 + 50 * n
    return n


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR"
    return struct.unpack(">II", head[16:24])


# --- export ------------------------------------------------------------------------------------------------

@pytest.mark.parametrize("name, export_format, key, marker", [
    ("part.step", None, "STEP", "AUTOMOTIVE_DESIGN"),
    ("part.stp", None, "STP", "AUTOMOTIVE_DESIGN"),
    ("part203.dat", "step203", "STEP203", "CONFIG_CONTROL_DESIGN"),
    ("part.stl", "  step214 ", "STEP214", "AUTOMOTIVE_DESIGN"),   # the name given wins over the extension
    ("part.igs", None, "IGS", "S      1"),
    ("part.iges", "", "IGES", "S      1"),                       # an empty name: the extension decides
    ("part.vrml", None, "VRML", "#VRML"),
    ("part.data", "vrml", "VRML", "#VRML"),
])
def test_export_writes_the_format_at_exactly_the_path(block, tmp_path, name, export_format, key, marker):
    target = tmp_path / "sub" / "dir" / name   # missing folders are created
    r = tool("export_model", str(target), export_format)
    assert list(r) == ["status", "format", "output_path", "size_bytes"]
    assert r["status"] == "ok" and r["format"] == key and r["output_path"] == str(target)
    assert sorted(os.listdir(target.parent)) == [name]   # no extension added or changed
    assert r["size_bytes"] == target.stat().st_size > 0
    assert marker in text_of(target)
    if key.startswith("STEP") or key == "STP":
        assert "ISO-10303-21" in text_of(target)


def test_export_takes_the_known_code_when_the_constant_set_lacks_it(block, tmp_path):
    target = tmp_path / "part.stp"

    def fn(s):
        full = s.c3d
        s.c3d = type("c3d", (), {k: v for k, v in vars(full).items()
                                 if not k.startswith("__") and k != "format_STEP_AP214"})
        try:
            return pw.export_model(s, str(target), "STEP214")
        finally:
            s.c3d = full
    assert job(fn)["format"] == "STEP214"
    assert "AUTOMOTIVE_DESIGN" in text_of(target)


def test_export_stl_is_binary_and_path_is_made_absolute(block, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    r = tool("export_model", "out/./x/../part.stl")
    assert r["format"] == "STL" and r["output_path"] == str(tmp_path / "out" / "part.stl")
    assert binary_stl_triangles(r["output_path"]) >= 12   # a box has at least two triangles a face


@pytest.mark.parametrize("name, export_format, key, host_text", [
    ("part.c3d", None, "C3D", "[КОМПАС-3D ошибка 1007] Экспорт в формат C3D недоступен: "
                              "в этой установке нет модуля записи формата."),
    ("part.x_t", None, "X_T", "[КОМПАС-3D ошибка 1007] Экспорт в формат Parasolid X_T недоступен: "
                              "в этой установке нет модуля записи формата."),
    ("any.step", " xt", "XT", "[КОМПАС-3D ошибка 1007] Экспорт в формат Parasolid X_T недоступен: "
                              "в этой установке нет модуля записи формата."),
])
def test_export_formats_the_host_cannot_write_are_refused_with_its_text(block, tmp_path, name, export_format,
                                                                        key, host_text):
    target = tmp_path / name
    with pytest.raises(RuntimeError) as e:
        tool("export_model", str(target), export_format)
    assert str(e.value) == f"Не удалось экспортировать модель в '{target}' ({key}). {host_text}"
    assert not target.exists()


def test_export_of_a_part_without_a_body_is_the_hosts_refusal(tmp_path):
    tool("create_part")
    target = tmp_path / "empty.step"
    with pytest.raises(RuntimeError) as e:
        tool("export_model", str(target))
    assert str(e.value) == (f"Не удалось экспортировать модель в '{target}' (STEP). "
                            "[КОМПАС-3D ошибка 1008] В модели нет тела для экспорта.")


@pytest.mark.parametrize("name, export_format, key", [
    ("part.step", ".stp", ".STP"),   # a leading dot stays part of the name
    ("part.wrl", None, "WRL"),       # VRML only by its name or .vrml
    ("part", None, ""),              # no extension: the empty key
    ("part.", None, ""),
    ("part.step", "  ", ""),         # blanks only: an empty key, not the extension
    ("part.step", "obj", "OBJ"),
])
def test_export_refuses_unknown_format_keys(block, tmp_path, name, export_format, key):
    target = tmp_path / "new" / name
    with pytest.raises(ValueError) as e:
        tool("export_model", str(target), export_format)
    assert str(e.value) == f"Формат экспорта '{key}' не поддерживается. Допустимые: {KEYS}"
    assert target.parent.is_dir() and not target.exists()   # the folder exists by then, no file


def test_export_needs_an_active_part_and_a_path(tmp_path):
    with pytest.raises(ValueError, match="Нет открытого активного 3D-документа"):
        tool("export_model", str(tmp_path / "part.step"))
    assert not (tmp_path / "part.step").exists()
    tool("create_part")
    with pytest.raises(TypeError):
        tool("export_model", None)
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'output_path'"):
        tool("export_model")
    with pytest.raises(TypeError):
        tool("export_model", str(tmp_path / "a.step"), "STEP", "extra")


# --- preview -----------------------------------------------------------------------------------------------

def hidden():
    def fn(s):
        doc5 = s.api5.ActiveDocument3D()
        return doc5.hideAllPlanes, doc5.hideAllAxis, doc5.hideAllSketches
    return job(fn)


def picture(tmp_path, name, **kw):
    r = tool("render_model_preview", str(tmp_path / name), **kw)
    with open(r["image_path"], "rb") as f:
        return f.read()


def test_preview_default_file_in_the_previews_folder(block):
    r = tool("render_model_preview")
    assert list(r) == ["status", "image_path", "projection", "dpi", "size_bytes"]
    assert r["status"] == "ok" and r["projection"] == "isometric" and r["dpi"] == 150
    folder, name = os.path.split(r["image_path"])
    assert name == "active_model_preview.png" and os.path.basename(folder) == "orvela_previews"
    assert r["size_bytes"] == os.path.getsize(r["image_path"])
    assert png_size(r["image_path"]) == (WINDOW[0] * 150 // 96, WINDOW[1] * 150 // 96)
    assert hidden() == (True, True, True)


@pytest.mark.parametrize("dpi, resolution", [(1000, 600), (50, 72), (150.7, 150), (96, 96)])
def test_preview_resolution_is_clamped_for_the_host(block, tmp_path, dpi, resolution):
    target = tmp_path / "new" / "view.data"   # folder created, extension left alone
    r = tool("render_model_preview", str(target), dpi=dpi)
    assert r["image_path"] == str(target) and r["dpi"] == dpi and os.listdir(target.parent) == ["view.data"]
    assert png_size(target) == (round(WINDOW[0] * resolution / 96), round(WINDOW[1] * resolution / 96))


def test_preview_projection_words(block, tmp_path):
    r = tool("render_model_preview", str(tmp_path / "iso.png"), " ISO ", 72)
    assert r["projection"] == " ISO "   # returned as given
    iso = picture(tmp_path, "iso.png", projection=" ISO ", dpi=72)
    assert picture(tmp_path, "isometric.png", projection="isometric", dpi=72) == iso
    assert picture(tmp_path, "other.png", projection="perspective", dpi=72) == iso   # unknown: isometric
    rear = picture(tmp_path, "rear.png", projection="rear", dpi=72)
    assert picture(tmp_path, "back.png", projection="BACK", dpi=72) == rear
    views = {w: picture(tmp_path, w + ".png", projection=w, dpi=72)
             for w in ("front", "top", "right", "dimetric")}
    # The block is symmetric, so rear may look like front; every other view differs.
    assert len({iso, *views.values()}) == 5 and rear != iso


def test_preview_without_hiding_leaves_auxiliary_objects_shown(block, tmp_path):
    tool("render_model_preview", str(tmp_path / "a.png"), hide_auxiliary=False)
    assert hidden() == (False, False, False)


@pytest.mark.parametrize("member, hidden_after", [
    ("hideAllPlanes", (False, False, False)),   # a failed setting skips those after it
    ("hideAllAxis", (True, False, False)),
    ("hideAllSketches", (True, True, False)),
    ("GetViewProjectionCollection", (True, True, True)),
    ("GetByIndex", (True, True, True)),
    ("ZoomPrevNextOrAll", (True, True, True)),
    ("RefreshWindow", (True, True, True)),
])
def test_preview_view_settings_that_fail_still_give_the_picture(block, tmp_path, member, hidden_after):
    control(action="fail", member=member)
    r = tool("render_model_preview", str(tmp_path / "view.png"), dpi=96)
    assert r["status"] == "ok" and png_size(tmp_path / "view.png") == WINDOW
    assert hidden() == hidden_after


def test_preview_of_a_drawing_is_its_sheet(tmp_path):
    job(lambda s: s.api7.Documents.Add(s.c2d.ksDocumentDrawing, True))
    r = tool("render_model_preview", str(tmp_path / "sheet.png"), "front", 50, True)
    assert r["projection"] == "front" and r["dpi"] == 50
    # A4 upright at 96 dpi: the lower bound for drawings.
    assert png_size(tmp_path / "sheet.png") == (round(210 * 96 / 25.4), round(297 * 96 / 25.4))


def test_preview_refusals(tmp_path):
    target = tmp_path / "new" / "p.png"
    with pytest.raises(ValueError) as e:
        tool("render_model_preview", str(target))
    assert str(e.value) == "Нет активного документа в КОМПАС-3D для рендеринга превью."
    assert not target.parent.exists()   # nothing created
    with pytest.raises(ValueError, match="^Нет активного документа"):   # before the resolution is looked at
        tool("render_model_preview", str(target), "iso", "high")

    tool("create_part")
    (tmp_path / "dir").mkdir()
    with pytest.raises(RuntimeError) as e:
        tool("render_model_preview", str(tmp_path / "dir"))
    assert str(e.value) == (f"Не удалось сохранить PNG-рендер в '{tmp_path / 'dir'}'. "
                            "[КОМПАС-3D ошибка 1008] Не удалось записать файл экспорта.")
    with pytest.raises(TypeError):
        tool("render_model_preview", None, "iso", "high")
    with pytest.raises(TypeError):
        tool("render_model_preview", None, "iso", 150, True, "extra")


def make_link(target, tmp_path):
    victim = tmp_path / "victim.txt"
    victim.write_text("keep")
    target.symlink_to(victim)


def make_pipe(target, tmp_path):
    os.mkfifo(target)   # opened for writing, a pipe nobody reads would hold the host


def make_stale_file(target, tmp_path):
    target.write_bytes(b"stale")


@pytest.mark.parametrize("make", [make_link, make_pipe, make_stale_file])
@pytest.mark.parametrize("name, call", [
    ("part.step", lambda path: tool("export_model", path)),
    ("view.png", lambda path: tool("render_model_preview", path)),
])
def test_whatever_lies_at_the_target_is_replaced_by_the_new_file_never_written_through(block, tmp_path, name, call,
                                                                                       make):
    target = tmp_path / name
    make(target, tmp_path)
    before = sorted(os.listdir(tmp_path))
    r = call(str(target))
    assert not target.is_symlink() and target.is_file() and target.read_bytes() != b"stale"
    assert r["size_bytes"] == target.stat().st_size > 0
    assert sorted(os.listdir(tmp_path)) == before   # no temporary file left
    if make is make_link:
        assert (tmp_path / "victim.txt").read_text() == "keep"


@pytest.mark.parametrize("name, call", [
    ("part.step", lambda path: tool("export_model", path)),
    ("part.stp", lambda path: tool("export_model", path, "C3D")),   # refused by the host
    ("view.png", lambda path: tool("render_model_preview", path)),
])
def test_a_failed_save_keeps_the_older_file_and_is_reported(tmp_path, name, call):
    tool("create_part")   # no body: the host writes no exchange file
    target = tmp_path / name
    target.write_bytes(b"older")
    if name == "view.png":
        (tmp_path / "view.png").unlink()
        target.mkdir()   # a folder: the host cannot write its picture there
    with pytest.raises(RuntimeError, match="^Не удалось "):
        call(str(target))
    assert sorted(os.listdir(tmp_path)) == [name]
    if name != "view.png":
        assert target.read_bytes() == b"older"


@pytest.mark.parametrize("save", [
    lambda doc5, path: doc5.SaveAsToAdditionFormat(path, init(doc5.AdditionFormatParam(), format=3)),
    lambda doc5, path: doc5.SaveAsToRasterFormat(path, init(doc5.RasterFormatParam(), format=3, extResolution=72)),
], ids=["exchange", "raster"])
def test_the_host_refuses_a_named_pipe_at_the_path_rather_than_wait_for_a_reader(block, tmp_path, save):
    pipe = tmp_path / "pipe"
    os.mkfifo(pipe)
    assert job(lambda s: save(s.api5.ActiveDocument3D(), str(pipe))) is False
    assert pipe.is_fifo()


def init(params, **values):
    params.Init()
    for k, v in values.items():
        setattr(params, k, v)
    return params


def test_preview_of_a_small_part_far_from_the_origin_with_its_guides_shown(tmp_path):
    """At the zoom of a cube of 20 micrometres two metres out, the origin's planes and axes lie millions of
    pixels across the picture: only what falls inside it is drawn."""
    tool("create_part")
    tool("add_box_3d", 2000, 2000, 2000, 0.02, 0.02, 0.02)
    r = tool("render_model_preview", str(tmp_path / "far.png"), "isometric", 600, False)
    width, height, rgb = probe.pixels(r["image_path"])
    assert (width, height) == (round(WINDOW[0] * 600 / 96), round(WINDOW[1] * 600 / 96))
    centre = 3 * (height // 2 * width + width // 2)
    assert max(rgb[centre:centre + 3]) < 235   # the cube fills the middle of the picture
