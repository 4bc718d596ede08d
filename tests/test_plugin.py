"""The host plug-in library Vantrel_MCP.rtw, loaded into a process of its own (dlopen, as the host loads
it) that calls its exports; a stand-in interpreter records how each panel process was started."""
import json
import os
import pathlib
import shutil
import subprocess
import sys
import time

import pytest

BUILD_DIR = pathlib.Path(os.environ.get("ORVELA_BUILD_DIR", pathlib.Path(__file__).resolve().parents[1] / "build"))
LIBRARY = BUILD_DIR / "plugin" / "Vantrel_MCP.rtw"
STUB_DIR = pathlib.Path(__file__).resolve().parent / "plugin_stub"
RAIL_TITLE = "КОМПАС-3D × ZO-Zivizu"
BOX_CAPTION = "ZU-Dizozivor КОМПАС-3D (MCP)"


def cmake_setting(name):
    for line in (BUILD_DIR / "CMakeCache.txt").read_text().splitlines():
        if line.startswith(name + ":"):
            return line.split("=", 1)[1]
    raise KeyError(name)


def five_folders(d):
    return [d, f"{d}/Library/bin", f"{d}/Library/mingw-w64/bin", f"{d}/Scripts", f"{d}/DLLs"]


class Site:
    """An installation folder with a copy of the library, a stub interpreter, a temporary folder and the
    environment of the process that loads the library."""

    def __init__(self, root, folder_name="install"):
        self.root = root
        self.folder = root / folder_name
        self.folder.mkdir(parents=True)
        self.library = self.folder / "Vantrel_MCP.rtw"
        shutil.copy(LIBRARY, self.library)
        self.pyhome = root / "pyhome"
        self.pyhome.mkdir()
        self.python = self.pyhome / "python3"
        self.python.write_text(f"#!{sys.executable}\n" + (STUB_DIR / "stub_python.py").read_text())
        self.python.chmod(0o755)
        self.src = root / "srctree"
        self.src.mkdir()
        self.records = root / "records"
        self.records.mkdir()
        self.tmpdir = root / "tmp"
        self.tmpdir.mkdir()
        self.temp = self.tmpdir / f"orvela-{os.geteuid()}"
        self.boxes = root / "boxes"
        self.host_path = "/usr/local/bin:/usr/bin:/bin"
        self.env = {"PATH": self.host_path, "TMPDIR": str(self.tmpdir), "HOME": os.environ.get("HOME", "/"),
                    "VANTREL_STUB_RECORDS": str(self.records), "ORVELA_MESSAGEBOX_RECORD": str(self.boxes),
                    "PYTHONPATH": "/host/own/path", "LANG": "C.UTF-8",
                    # an interpreter the library starts imports the package of the checkout: no bytecode there
                    "PYTHONDONTWRITEBYTECODE": "1"}

    def write_ini(self, text, encoding="utf-8"):
        (self.folder / "Vantrel_MCP.ini").write_bytes(text.encode(encoding))

    def standard_ini(self):
        self.write_ini(f"[Paths]\nPythonExe={self.python}\nSrcDir={self.src}\n")

    def run(self, *steps, cwd=None):
        out = subprocess.run([sys.executable, str(STUB_DIR / "host_standin.py"), str(self.library), *steps],
                             env=self.env, cwd=cwd or self.root, capture_output=True, text=True, timeout=60)
        assert out.returncode == 0, out.stderr
        self.stderr = out.stderr
        return json.loads(out.stdout.splitlines()[-1])

    def wait_records(self, count, timeout=20.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            found = sorted(self.records.glob("record-*.json"))
            if len(found) >= count:
                return [json.loads(p.read_text()) for p in found]
            time.sleep(0.05)
        pytest.fail(f"{len(list(self.records.glob('record-*.json')))} of {count} panel processes started")

    def log_lines(self):
        p = self.temp / "vantrel_rtw.log"
        return p.read_bytes().decode().split("\r\n")[:-1] if p.exists() else []

    def box_records(self):
        if not self.boxes.exists():
            return []
        return [tuple(r.split("\x1f", 1)) for r in self.boxes.read_text().split("\x1e") if r]


@pytest.fixture
def site(tmp_path):
    return Site(tmp_path)


def check_started(site, record, mode, python=None, src=None):
    python = str(python or site.python)
    src = str(src or site.src)
    assert record["argv"][1:] == ["-m", "orvela.sidekeel", "--mode", mode]
    assert record["cwd"] == src
    env = record["env"]
    assert env["PYTHONPATH"] == src and env["PYTHONIOENCODING"] == "utf-8"
    assert env["PATH"].split(":") == five_folders(os.path.dirname(python)) + site.host_path.split(":")
    log = str(site.temp / "vantrel_panel_stderr.log")
    assert record["fds"] == {"0": "/dev/null", "1": log, "2": log}
    assert record["sid"], "the panel has a session of its own, so it outlives the host"


# ---- the file itself ---------------------------------------------------------------------------------

def test_library_needs_only_libc_and_x11_and_exports_three_names():
    needed = subprocess.run(["readelf", "-d", str(LIBRARY)], capture_output=True, text=True, check=True).stdout
    libs = {line.split("[")[1].rstrip("]") for line in needed.splitlines() if "(NEEDED)" in line}
    # libxcb is what libX11 itself runs on, and the loader belongs to the C library.
    assert libs <= {"libc.so.6", "libX11.so.6", "libxcb.so.1", "ld-linux-x86-64.so.2"}, libs
    syms = subprocess.run(["nm", "-D", "--defined-only", str(LIBRARY)], capture_output=True, text=True,
                          check=True).stdout
    assert sorted(line.split()[-1] for line in syms.splitlines() if line.strip()) == \
        ["LIBRARYENTRY", "LIBRARYID", "LIBRARYNAMEW"]


def read_resources(tmp_path):
    out = tmp_path / "rsrc.bin"
    subprocess.run(["objcopy", "-O", "binary", "--only-section=.vantrel_rsrc", str(LIBRARY), str(out)],
                   check=True)
    data = out.read_bytes()
    assert data[:8] == b"VRSRC\0\1\0"
    count = int.from_bytes(data[8:12], "little")
    entries = {}
    for i in range(count):
        fields = [int.from_bytes(data[16 + 20 * i + 4 * k:20 + 20 * i + 4 * k], "little") for k in range(5)]
        rtype, rid, lang, off, size = fields
        entries[(rtype, rid, lang)] = data[off:off + size]
    return entries


def test_resources_hold_menu_100_and_string_100(tmp_path):
    entries = read_resources(tmp_path)
    assert set(entries) == {(4, 100, 1033), (6, 7, 1033)}
    menu = entries[(4, 100, 1033)]
    words = [int.from_bytes(menu[i:i + 2], "little") for i in range(0, 8, 2)]
    assert words == [0, 0, 0x0080, 1]
    assert menu[8:].decode("utf-16-le") == "Открыть / скрыть ИИ-панель\0"
    block, strings = entries[(6, 7, 1033)], []
    at = 0
    for _ in range(16):
        n = int.from_bytes(block[at:at + 2], "little")
        strings.append(block[at + 2:at + 2 + 2 * n].decode("utf-16-le"))
        at += 2 + 2 * n
    assert at == len(block)
    assert strings == [""] * 4 + ["ZU-Dizozivor КОМПАС-3D (MCP)"] + [""] * 11


def test_name_and_id(site):
    site.standard_ini()
    info = site.run()
    assert info["id"] == 100 and info["name"] == "ZU-Dizozivor КОМПАС-3D (MCP)"


# ---- launches ------------------------------------------------------------------------------------------

def test_menu_command_starts_the_panel_and_leaves_the_host_as_it_was(site):
    site.standard_ini()
    info = site.run("entry:3")
    records = site.wait_records(3)
    for r in records:
        check_started(site, r, "panel")
    # The host's own environment and descriptors are untouched by the launches.
    assert info["env"] == {"PATH": site.host_path, "PYTHONPATH": "/host/own/path", "PYTHONIOENCODING": None}
    assert info["fds_after"] == info["fds_before"]
    line = f"[LIBRARYENTRY] mode=panel | pyExe={site.python} | srcDir={site.src}"
    assert site.log_lines() == [line] * 3
    assert (site.temp.stat().st_mode & 0o777) == 0o700
    assert site.box_records() == []


def test_rail_starts_by_itself_after_load(site):
    site.standard_ini()
    site.run("sleep:3.5")
    [record] = site.wait_records(1)
    check_started(site, record, "rail")
    assert site.log_lines() == [f"[LIBRARYENTRY] mode=rail | pyExe={site.python} | srcDir={site.src}"]


def test_nineteen_commands_during_the_auto_start(site):
    site.standard_ini()
    info = site.run("sleep:2.45", "threads:19", "sleep:1.0")
    records = site.wait_records(20)
    modes = sorted(r["argv"][-1] for r in records)
    assert modes == ["panel"] * 19 + ["rail"]
    for r in records:
        check_started(site, r, r["argv"][-1])
    assert info["fds_after"] == info["fds_before"]
    assert info["env"]["PATH"] == site.host_path


def test_output_log_holds_only_the_last_launch(site):
    site.standard_ini()
    site.temp.mkdir(mode=0o700)
    (site.temp / "vantrel_panel_stderr.log").write_text("old content of an earlier panel\n" * 100)
    site.run("entry:1")
    site.wait_records(1)
    log = site.temp / "vantrel_panel_stderr.log"
    end = time.monotonic() + 10
    while time.monotonic() < end and "stub ran" not in log.read_text():
        time.sleep(0.05)
    assert log.read_text() == "stub ran\n"


def test_logs_are_never_followed_through_links(site, tmp_path):
    site.standard_ini()
    site.temp.mkdir(mode=0o700)
    victim_out, victim_log = tmp_path / "victim_out", tmp_path / "victim_log"
    victim_out.write_text("keep")
    victim_log.write_text("keep")
    (site.temp / "vantrel_panel_stderr.log").symlink_to(victim_out)
    (site.temp / "vantrel_rtw.log").symlink_to(victim_log)
    site.run("entry:1")
    [record] = site.wait_records(1)
    assert victim_out.read_text() == "keep" and victim_log.read_text() == "keep"
    # Without its output log the panel writes to the null device.
    assert record["fds"] == {"0": "/dev/null", "1": "/dev/null", "2": "/dev/null"}


def test_failed_start_shows_the_box_with_the_quoted_command(site):
    missing = site.root / "no-such-folder"
    site.write_ini(f"[Paths]\nPythonExe={site.python}\nSrcDir={missing}\n")
    site.run("entry:1")
    command = f'"{site.python}" -m orvela.sidekeel --mode panel'
    assert site.box_records() == [(BOX_CAPTION, f"Не удалось запустить ИИ-панель Vantrel MCP.\n"
                                                f"Команда: {command}\nПроверьте файл Vantrel_MCP.ini.")]
    assert site.log_lines() == [f"[LIBRARYENTRY] mode=panel | pyExe={site.python} | srcDir={missing}"]
    assert list(site.records.glob("record-*")) == []


def test_failed_start_without_a_display_writes_the_box_to_stderr(site):
    del site.env["ORVELA_MESSAGEBOX_RECORD"]
    missing = site.root / "no-such-folder"
    site.write_ini(f"[Paths]\nPythonExe={site.python}\nSrcDir={missing}\n")
    site.run("entry:1")
    assert site.stderr == (f"{BOX_CAPTION}: Не удалось запустить ИИ-панель Vantrel MCP.\n"
                           f'Команда: "{site.python}" -m orvela.sidekeel --mode panel\n'
                           f"Проверьте файл Vantrel_MCP.ini.\n")


def test_bare_name_is_searched_on_path_only(site):
    # A bare name runs from PATH, and PATH is left as the host had it.
    bare = "vantrel-stub-python"
    shutil.copy(site.python, site.pyhome / bare)
    site.host_path = f"{site.pyhome}:{site.host_path}"
    site.env["PATH"] = site.host_path
    site.write_ini(f"[Paths]\nPythonExe={bare}\nSrcDir={site.src}\n")
    site.run("entry:1")
    [record] = site.wait_records(1)
    assert record["argv"][1:] == ["-m", "orvela.sidekeel", "--mode", "panel"]
    assert record["env"]["PATH"] == site.host_path
    assert site.log_lines() == [f"[LIBRARYENTRY] mode=panel | pyExe={bare} | srcDir={site.src}"]
    assert record["env"]["PYTHONPATH"] == str(site.src)


def test_bare_name_in_the_hosts_current_folder_is_not_run(site):
    bare = "vantrel-stub-python"
    shutil.copy(site.python, site.root / bare)  # the host's current folder
    site.write_ini(f"[Paths]\nPythonExe={bare}\nSrcDir={site.src}\n")
    site.run("entry:1", cwd=site.root)
    builtin_w = cmake_setting("VANTREL_BUILTIN_PYTHONW")
    assert site.log_lines() == [f"[LIBRARYENTRY] mode=panel | pyExe={builtin_w} | srcDir={site.src}"]
    assert list(site.records.glob("record-*")) == []


# ---- the configuration file ---------------------------------------------------------------------------

def ini_cases():
    return [
        ("utf-8", "[Paths]\nPythonExe={py}\nSrcDir={src}\n"),
        ("utf-8-sig", "[Paths]\r\nPythonExe={py}\r\nSrcDir={src}\r\n"),
        ("utf-16", "[Paths]\r\nPythonExe={py}\r\nSrcDir={src}\r\n"),  # UTF-16LE with its mark
        ("utf-8", "; written by hand\n[other]\nSrcDir=/wrong\n[PATHS]\n  pythonexe =  {py}  \n"
                  "srcdir=\"{src}\"\nSrcDir=/second/wins/not\n[Paths]\nSrcDir=/later/section\n"),
    ]


@pytest.mark.parametrize("encoding,template", ini_cases())
@pytest.mark.parametrize("folder_name", ["install", "Установка КОМПАС"])
def test_configuration_file_forms(tmp_path, encoding, template, folder_name):
    site = Site(tmp_path, folder_name)
    if folder_name != "install":
        site.src = site.folder / "исходники"
        site.src.mkdir()
    site.write_ini(template.format(py=site.python, src=site.src), encoding)
    site.run("entry:1")
    [record] = site.wait_records(1)
    check_started(site, record, "panel", src=site.src)


def test_backslashes_read_as_slashes(site):
    site.write_ini(f"[Paths]\nPythonExe={str(site.python).replace('/', chr(92))}\n"
                   f"SrcDir={str(site.src).replace('/', chr(92))}\n")
    site.run("entry:1")
    [record] = site.wait_records(1)
    check_started(site, record, "panel")


@pytest.mark.parametrize("ini", [None, "[Paths]\n", "[Other]\nPythonExe=/x\n"])
def test_missing_file_or_keys_use_the_built_in_paths(site, ini):
    if ini is not None:
        site.write_ini(ini)
    site.run("entry:1")
    py, src = cmake_setting("VANTREL_BUILTIN_PYTHON"), cmake_setting("VANTREL_BUILTIN_SRCDIR")
    assert site.log_lines() == [f"[LIBRARYENTRY] mode=panel | pyExe={py} | srcDir={src}"]


def test_source_tree_beside_the_library_wins(site):
    site.standard_ini()
    beside = site.folder / "src" / "orvela"
    beside.mkdir(parents=True)
    (beside / cmake_setting("VANTREL_PANEL_MODULE_FILE")).write_bytes(b"")
    site.run("entry:1")
    [record] = site.wait_records(1)
    check_started(site, record, "panel", src=site.folder / "src")


def test_values_are_cut_at_259_units(site):
    long_src = "/" + "д" * 300
    site.write_ini(f"[Paths]\nPythonExe={site.python}\nSrcDir={long_src}\n", "utf-16")
    site.run("entry:1")
    [line] = site.log_lines()
    assert line.endswith("srcDir=" + long_src[:259])


# ---- a running panel -------------------------------------------------------------------------------------

from x11_display import x_display  # noqa: E402,F401  (the session fixture)

RAIL_WINDOW = """
import sys, tkinter
root = tkinter.Tk()
root.title(sys.argv[1])
root.geometry("40x40+10+10")
root.update()
print("ready", flush=True)
sys.stdin.readline()
"""


def test_no_auto_start_while_a_rail_window_exists(site, x_display):
    site.standard_ini()
    site.env["DISPLAY"] = x_display.name
    rail = subprocess.Popen([sys.executable, "-c", RAIL_WINDOW, RAIL_TITLE], env=site.env, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, text=True)
    try:
        assert rail.stdout.readline().strip() == "ready"
        site.run("sleep:3.5")
    finally:
        rail.stdin.close()
        rail.wait(10)
    assert list(site.records.glob("record-*")) == [] and site.log_lines() == []
    # Once the rail is gone, a new load starts it again.
    site.run("sleep:3.5")
    [record] = site.wait_records(1)
    check_started(site, record, "rail")
