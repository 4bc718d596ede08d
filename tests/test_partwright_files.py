"""Paths and files of the document, export and picture tools against the real simulated host: a path is
taken whole or refused before anything is written or asked of the host, the resolution is a finite
number before the host's view changes, a file that is no document is told apart from a missing one,
the file system's refusals (a full disk, a file where a folder should be, a folder where the file
should be) reach the caller in Russian with the path and the reason and leave no temporary file
behind, libpng says nothing on stderr, and the previews folder of another user is never written into."""
import os
import pathlib
import re
import shutil
import subprocess
import tempfile
import threading
import time

import pytest

import orvela.hostlink as hl
import orvela.partwright as pw

from hostjobs import control, job, tool

pytestmark = pytest.mark.usefixtures("clean_host")


@pytest.fixture(autouse=True)
def own_temp(tmp_path, monkeypatch):
    """A per-user temporary folder of this test's own, so the previews folder starts absent."""
    monkeypatch.setenv("TMPDIR", str(tmp_path / "tmp"))
    return tmp_path / "tmp" / f"orvela-{os.geteuid()}" / "orvela_previews"


def plate():
    tool("create_part", name="Плита")
    tool("add_box_3d", 0, 0, 0, 60, 40, 10, operation_name="Plate")


def listing(folder):
    return sorted(p.name for p in pathlib.Path(folder).iterdir())


def active_path():
    return job(lambda s: s.api7.ActiveDocument.PathName)


# --- paths with a NUL ------------------------------------------------------------------------------------

NUL_CALLS = [
    ("render_model_preview", lambda p: {"output_path": p}),
    ("render_quad_view_preview", lambda p: {"output_path": p}),
    ("export_model", lambda p: {"output_path": p}),
    ("save_document", lambda p: {"file_path": p}),
    ("open_document", lambda p: {"file_path": p}),
]


@pytest.mark.parametrize("name, kwargs", NUL_CALLS, ids=[c[0] for c in NUL_CALLS])
@pytest.mark.parametrize("tail", ["\0.png", "\0/../../victim.m3d"])
def test_a_path_with_a_nul_is_refused_before_anything_is_written(tmp_path, own_temp, name, kwargs, tail):
    plate()
    target = str(tmp_path / "out" / "model.m3d") + tail
    with pytest.raises(ValueError) as e:
        tool(name, **kwargs(target))
    assert str(e.value) == "embedded null byte"            # as open() refuses it
    assert not (tmp_path / "out").exists() and not own_temp.exists()
    assert active_path() == ""                             # the document is neither saved nor replaced


# --- resolution ------------------------------------------------------------------------------------------

@pytest.mark.parametrize("name", ["render_model_preview", "render_quad_view_preview"])
@pytest.mark.parametrize("dpi, kind, text", [
    (float("nan"), ValueError, "Параметр dpi должен быть конечным числом (получено nan)."),
    (float("inf"), ValueError, "Параметр dpi должен быть конечным числом (получено inf)."),  # was OverflowError
    (float("-inf"), ValueError, "Параметр dpi должен быть конечным числом (получено -inf)."),
    ("high", TypeError, None),
])
def test_a_resolution_that_is_no_finite_number_changes_nothing(tmp_path, own_temp, name, dpi, kind, text):
    plate()
    with pytest.raises(kind) as e:
        tool(name, output_path=str(tmp_path / "new" / "p.png"), dpi=dpi)
    if text:
        assert str(e.value) == text
    assert not (tmp_path / "new").exists() and not own_temp.exists()
    assert job(lambda s: s.api5.ActiveDocument3D().hideAllPlanes) is False   # the view is as it was


# --- open_document of what is no document file -----------------------------------------------------------

def make_fifo(path):
    os.mkfifo(path)
    return str(path)


def make_folder(path):
    path.mkdir()
    return str(path)


@pytest.mark.parametrize("make, why", [
    (make_fifo, "это именованный канал"),        # opening it would wait for a writer for ever
    (make_folder, "это папка"),
    (lambda path: "/dev/null", "это устройство"),
])
def test_open_document_of_a_pipe_folder_or_device_is_no_document_and_never_starts_the_host(tmp_path, make, why):
    path = make(tmp_path / "деталь.m3d")
    session = hl.KompasSession()
    with pytest.raises(ValueError) as e:
        pw.open_document(session, path)
    assert str(e.value) == f"'{path}' не является файлом документа: {why}."
    assert session.api7 is None


def saved_plate(folder):
    plate()
    path = folder / "Плита.m3d"
    tool("save_document", str(path))
    tool("close_document")
    return path


DAMAGES = [
    lambda text: text[: len(text) // 2],                                    # cut short
    lambda text: text.replace('"version"', '"versio"', 1),                 # a key lost
    lambda text: text.replace("[", '"x', 1),                              # a number list turned to text
    lambda text: "",                                                        # empty
    lambda text: text.replace('"a": [', '"a": "zz", "_": [', 1),            # whole, but a point is text
    lambda text: text.replace('"excluded": false', '"excluded": null', 1),  # whole, but a flag is null
]


@pytest.mark.parametrize("damage", DAMAGES, ids=["truncated", "key", "type", "empty", "point", "flag"])
def test_open_document_of_a_damaged_file_says_so_in_russian(tmp_path, damage):
    path = saved_plate(tmp_path)
    path.write_text(damage(path.read_text(encoding="utf-8")), encoding="utf-8")
    with pytest.raises(RuntimeError) as e:
        tool("open_document", str(path))
    # The host's error code, never its reader's own text (a JSON library's "[json.exception...]").
    assert str(e.value) == f"Файл '{path}' повреждён или не является документом КОМПАС-3D. [КОМПАС-3D ошибка 1002]"
    assert job(lambda s: s.api7.ActiveDocument) is None


def test_a_damaged_file_does_not_spoil_the_next_open(tmp_path):
    path = saved_plate(tmp_path)
    good = path.read_text(encoding="utf-8")
    path.write_text(good[:10], encoding="utf-8")
    with pytest.raises(RuntimeError):
        tool("open_document", str(path))
    path.write_text(good, encoding="utf-8")
    assert tool("open_document", str(path))["name"] == "Плита.m3d"


# --- the file system's refusals --------------------------------------------------------------------------

def mounted_tmpfs(folder, options):
    """Mounts a tmpfs with `options` at `folder` (root only), skipping the test when that is refused;
    yields the folder and unmounts it afterwards."""
    folder.mkdir()
    done = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", str(folder)], capture_output=True)
    if done.returncode != 0:
        pytest.skip(f"a tmpfs ({options}) cannot be mounted here: " + done.stderr.decode(errors="replace").strip())
    yield folder
    subprocess.run(["umount", str(folder)], check=True)


@pytest.fixture
def full_disk(tmp_path):
    """A 16 KiB file system: a picture written into it runs out of space."""
    yield from mounted_tmpfs(tmp_path / "full", "size=16k")


def test_a_full_disk_under_the_sheet_is_reported_as_such_and_keeps_the_old_sheet(full_disk, capfd):
    plate()
    old = full_disk / "sheet.png"
    old.write_bytes(b"old sheet")
    capfd.readouterr()
    with pytest.raises(RuntimeError) as e:
        tool("render_quad_view_preview", str(old))
    assert str(e.value) == (f"Не удалось записать проверочный лист '{old}': нет места на диске "
                            "([Errno 28] No space left on device)")
    assert listing(full_disk) == ["sheet.png"] and old.read_bytes() == b"old sheet"   # no temporary file left
    out, err = capfd.readouterr()
    assert (out, err) == ("", "")                                       # libpng kept quiet


def test_a_full_disk_under_a_preview_leaves_no_temporary_file(full_disk):
    plate()
    old = full_disk / "view.png"
    old.write_bytes(b"old view")
    with pytest.raises(RuntimeError, match=r"^Не удалось сохранить PNG-рендер в '"):
        tool("render_model_preview", str(old), dpi=600)
    assert listing(full_disk) == ["view.png"] and old.read_bytes() == b"old view"


@pytest.fixture
def read_only(tmp_path):
    """A file system mounted read-only: every write into it fails with EROFS."""
    yield from mounted_tmpfs(tmp_path / "ro", "ro,size=16k")


ROFS = "файловая система доступна только для чтения ([Errno 30] Read-only file system)"


@pytest.mark.parametrize("name, where, message", [
    ("render_model_preview", "sub/view.png", "Не удалось создать папку '{ro}/sub': "),
    ("render_model_preview", "view.png", "Не удалось создать файл в папке '{ro}': "),
    ("export_model", "model.step", "Не удалось создать файл в папке '{ro}': "),
    ("render_quad_view_preview", "sheet.png", "Не удалось записать проверочный лист '{ro}/sheet.png': "),
    ("render_quad_view_preview", "sub/sheet.png", "Не удалось создать папку '{ro}/sub': "),
    ("save_document", "sub/part.m3d", "Не удалось создать папку '{ro}/sub': "),
])
def test_a_read_only_folder_is_a_russian_error_naming_the_path_and_the_reason(read_only, name, where, message):
    plate()
    key = "file_path" if name == "save_document" else "output_path"
    with pytest.raises(RuntimeError) as e:
        tool(name, **{key: str(read_only / where)})
    assert str(e.value) == message.format(ro=read_only) + ROFS
    assert listing(read_only) == []


PICTURE_CALLS = [
    ("render_model_preview", {}),
    ("render_quad_view_preview", {}),
    ("export_model", {"export_format": "STEP"}),
    ("save_document", {}),
]


@pytest.mark.parametrize("name, extra", PICTURE_CALLS, ids=[c[0] for c in PICTURE_CALLS])
def test_a_file_where_the_folder_should_be_is_a_russian_error(tmp_path, name, extra):
    plate()
    (tmp_path / "занято").write_text("файл")
    folder = tmp_path / "занято" / "папка"
    key = "file_path" if name == "save_document" else "output_path"
    with pytest.raises(RuntimeError) as e:
        tool(name, **{key: str(folder / "out.png")}, **extra)
    assert str(e.value).startswith(f"Не удалось создать папку '{folder}': ")
    assert str(e.value).endswith("Not a directory)") or str(e.value).endswith("File exists)")
    assert (tmp_path / "занято").read_text() == "файл"


def test_a_folder_where_the_sheet_should_be_is_a_russian_error_and_no_temporary_file_stays(tmp_path):
    plate()
    target = tmp_path / "sheet.png"
    target.mkdir()
    (target / "inside.txt").write_text("keep")
    with pytest.raises(RuntimeError) as e:
        tool("render_quad_view_preview", str(target))
    assert str(e.value) == (f"Не удалось записать проверочный лист '{target}': по этому пути находится папка "
                            "([Errno 21] Is a directory)")
    assert listing(tmp_path) == ["sheet.png", "tmp"] and listing(target) == ["inside.txt"]


def reserved_while_the_host_writes(folder, call):
    """Runs `call` with the host's picture writer held back for a moment and returns what the folder
    holds meanwhile: (name, is a link, size) of each temporary file."""
    control(action="slow", member="SaveAsToRasterFormat", ms=1500)
    worker = threading.Thread(target=call)
    worker.start()
    seen = []
    deadline = time.monotonic() + 30
    while worker.is_alive() and not seen and time.monotonic() < deadline:
        seen = [(p.name, p.is_symlink(), p.lstat().st_size) for p in pathlib.Path(folder).iterdir()
                if p.name.startswith("~")]
        time.sleep(0.02)
    worker.join()
    control(action="slow", member="SaveAsToRasterFormat", ms=0)
    return seen


def test_the_hosts_file_is_reserved_beside_the_target_under_a_name_nobody_can_foresee(tmp_path):
    plate()
    target = tmp_path / "view.png"
    names = []
    for _ in range(2):
        seen = reserved_while_the_host_writes(tmp_path, lambda: tool("render_model_preview", str(target)))
        assert len(seen) == 1
        name, link, size = seen[0]
        # Created empty by the tool itself before the host was asked, as a plain file of its own.
        assert re.fullmatch(r"~orvela-[a-z0-9]{12}-view\.png", name) and str(os.getpid()) not in name
        assert (link, size) == (False, 0)
        names.append(name)
        assert not [n for n in listing(tmp_path) if n.startswith("~")] and probe_png(target)
    assert names[0] != names[1]


def probe_png(path):
    return pathlib.Path(path).read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_links_planted_at_foreseeable_names_are_never_written_through(tmp_path):
    plate()
    victim = tmp_path / "victim.txt"
    victim.write_text("keep")
    for n in range(1, 40):
        (tmp_path / f"~orvela-{os.getpid()}-{n}-sheet.png").symlink_to(victim)
    for _ in range(2):
        tool("render_quad_view_preview", str(tmp_path / "sheet.png"))
        tool("render_model_preview", str(tmp_path / "sheet.png"))
    assert victim.read_text() == "keep" and probe_png(tmp_path / "sheet.png")
    assert len([p for p in tmp_path.iterdir() if p.is_symlink()]) == 39


# --- another user's previews folder ----------------------------------------------------------------------

def test_a_previews_folder_made_by_another_user_is_refused(monkeypatch):
    if os.geteuid() != 0 or not shutil.which("setpriv"):
        pytest.skip("needs root and setpriv to act as another user")
    # The other user must reach the folder, so it lies in the system's shared temporary folder, not in the
    # tests' private one.
    base = pathlib.Path(tempfile.mkdtemp(prefix="orvela-foreign-", dir="/tmp"))
    try:
        base.chmod(0o755)
        monkeypatch.setenv("TMPDIR", str(base))
        own = base / f"orvela-{os.geteuid()}"
        own.mkdir(mode=0o700)
        own.chmod(0o777)               # only while the other user makes the folder
        previews = own / "orvela_previews"
        subprocess.run(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "mkdir", "-m", "777",
                        str(previews)], check=True)
        own.chmod(0o700)
        plate()
        for name in ("render_model_preview", "render_quad_view_preview"):
            with pytest.raises(RuntimeError, match="orvela_previews belongs to another user"):
                tool(name)
        assert listing(previews) == []
    finally:
        shutil.rmtree(base)
