"""orvela._gatehouse: the launcher's choice of entry and its argument list, the installation folder, and
the plug-in installer against the simulated host's library manager."""
import importlib.abc
import importlib.machinery
import json
import os
import pathlib
import shutil
import sys
import types

import pytest

from orvela import _automation as com
from orvela import _gatehouse as gh

ENTRIES = {"orvela.sidekeel": "panel", "orvela.server": "server", "orvela.web_app": "web"}


class EntryRecorder(importlib.abc.MetaPathFinder, importlib.abc.Loader):
    """Answers the imports of the three entry modules with modules whose main records sys.argv."""

    def __init__(self):
        self.imported, self.calls = [], []

    def find_spec(self, name, path=None, target=None):
        return importlib.machinery.ModuleSpec(name, self) if name in ENTRIES else None

    def create_module(self, spec):
        module = types.ModuleType(spec.name)
        module.main = lambda: self.calls.append((ENTRIES[spec.name], list(sys.argv)))
        self.imported.append(spec.name)
        return module

    def exec_module(self, module):
        pass


@pytest.fixture
def recorder(monkeypatch):
    import orvela
    r = EntryRecorder()
    for name in ENTRIES:
        monkeypatch.delitem(sys.modules, name, raising=False)
        # An import binds the module in its package too, where `import orvela.sidekeel as sk` finds it.
        monkeypatch.delattr(orvela, name.rpartition(".")[2], raising=False)
    monkeypatch.setattr(sys, "meta_path", [r] + sys.meta_path)
    yield r
    for name in ENTRIES:
        sys.modules.pop(name, None)
        vars(orvela).pop(name.rpartition(".")[2], None)


X, Y = "--x=1", "y"


@pytest.mark.parametrize("args,mode,handed_on", [
    ([], "web", []),
    (["-m", "orvela.sidekeel", "--mode", "rail"], "panel", ["--mode", "rail"]),
    (["-m", "orvela.server", X], "server", [X]),
    (["-m", "orvela.other", X], "web", [X]),
    (["-m"], "web", ["-m"]),
    ([X, "--mcp", Y], "server", [X, Y]),
    (["--panel", "--web"], "panel", ["--web"]),
    (["--web", "--mcp"], "server", ["--web"]),
    (["-m", "orvela.sidekeel_server", X], "panel", [X]),
    (["-m", "orvela.web_app", "--panel"], "web", ["--panel"]),
    (["--mcp", X, "--mcp", "--panel"], "server", [X, "--panel"]),
    (["--web", X, "--web"], "web", [X]),
    (["--PANEL", "--mcpx", "-m"], "web", ["--PANEL", "--mcpx", "-m"]),
    ([X, "-m", "orvela.sidekeel"], "web", [X, "-m", "orvela.sidekeel"]),
])
def test_entry_and_argument_list(recorder, monkeypatch, args, mode, handed_on):
    monkeypatch.setattr(sys, "argv", ["Vantrel_MCP.exe", *args])
    gh.main()
    assert recorder.calls == [(mode, ["Vantrel_MCP.exe", *handed_on])]
    # Only the chosen entry's module is imported.
    assert recorder.imported == [n for n, m in ENTRIES.items() if m == mode]


def test_install_flag_hands_nothing_on_and_imports_no_entry(recorder, monkeypatch, tmp_path, capsys):
    frozen_at(monkeypatch, tmp_path)
    monkeypatch.setattr(sys, "argv", ["Vantrel_MCP.exe", X, "--install-plugin", "--mcp"])
    with pytest.raises(SystemExit) as e:
        gh.main()  # no library beside the launcher: the installer stops after the ini
    assert e.value.code == 1 and sys.argv == ["Vantrel_MCP.exe"] and recorder.imported == []


def frozen_at(monkeypatch, folder, executable=None):
    exe = pathlib.Path(executable or folder / "Vantrel_MCP.exe")
    if not exe.exists():
        exe.write_text("")
    monkeypatch.setattr(sys, "frozen", True, raising=False)
    monkeypatch.setattr(sys, "executable", str(exe))
    return exe


def test_app_dir_plain_is_the_root_above_src_orvela():
    assert gh._app_dir() == pathlib.Path(gh.__file__).resolve().parents[2]
    assert (gh._app_dir() / "src" / "orvela").is_dir()


def test_app_dir_frozen_is_the_launchers_folder_links_resolved(monkeypatch, tmp_path):
    real = tmp_path / "Установка"
    real.mkdir()
    (real / "Vantrel_MCP.exe").write_text("")
    (tmp_path / "link").symlink_to(real)
    frozen_at(monkeypatch, tmp_path, tmp_path / "link" / "Vantrel_MCP.exe")
    assert gh._app_dir() == real
    monkeypatch.setattr(sys, "frozen", False)
    assert gh._app_dir() == pathlib.Path(gh.__file__).resolve().parents[2]


# ---- the installer ------------------------------------------------------------------------------------

from hostjobs import close_all, control, job  # noqa: E402
from test_host_library import REGISTRY, restart_host  # noqa: E402
from test_plugin import LIBRARY, STUB_DIR  # noqa: E402


@pytest.fixture(scope="module")
def fresh_registry(tmp_path_factory):
    records = tmp_path_factory.mktemp("installer-records")
    saved = os.environ.get("VANTREL_STUB_RECORDS")
    os.environ["VANTREL_STUB_RECORDS"] = str(records)
    REGISTRY.unlink(missing_ok=True)
    restart_host()
    yield records
    REGISTRY.unlink(missing_ok=True)
    if saved is None:
        os.environ.pop("VANTREL_STUB_RECORDS", None)
    else:
        os.environ["VANTREL_STUB_RECORDS"] = saved
    restart_host()


@pytest.fixture
def install_root(fresh_registry, monkeypatch, tmp_path):
    """An installation root whose launcher is the frozen executable of this process (a stub that records
    its starts), with the library beside it."""
    root = tmp_path / "Установка КОМПАС"
    (root / "src").mkdir(parents=True)
    exe = root / "Vantrel_MCP.exe"
    exe.write_text(f"#!{sys.executable}\n" + (STUB_DIR / "stub_python.py").read_text())
    exe.chmod(0o755)
    shutil.copy(LIBRARY, root / "Vantrel_MCP.rtw")
    frozen_at(monkeypatch, root, exe)
    yield root
    control(action="reset")


def install(capsys):
    status = 0
    try:
        gh._install_plugin()
    except SystemExit as e:
        status = e.code
    return status, capsys.readouterr().out.splitlines()


def entries():
    def fn(s):
        s.ensure_connected()
        libs = s.api7.LibraryManager.ProceduresLibraries
        out = []
        for i in range(libs.Count):
            e = libs.Item(i)
            out.append((e.PathName, e.Attach, e.Enable, e.AutoStartStatus))
        return out
    return job(fn)


def test_install_writes_the_ini_and_registers_once(install_root, capsys):
    lib = str(install_root / "Vantrel_MCP.rtw")
    ini = install_root / "Vantrel_MCP.ini"
    before = [e for e in entries() if e[0] == lib]
    assert before == []
    status, out = install(capsys)
    assert status == 0
    assert out == [f"[OK] Создан конфиг плагина: {ini}", f"[OK] Плагин зарегистрирован в КОМПАС-3D: {lib}"]
    data = ini.read_bytes()
    assert data[:2] == b"\xff\xfe"
    assert data[2:].decode("utf-16-le") == (f"[Paths]\nPythonExe={install_root / 'Vantrel_MCP.exe'}\n"
                                             f"ProjectRoot={install_root}\nSrcDir={install_root / 'src'}\n")
    assert [e for e in entries() if e[0] == lib] == [(lib, True, True, 1)]
    loaded = job(lambda s: com.test_control(s.api7, action="libraries"))
    assert lib in [x[0] for x in loaded]
    # A second install finds the entry by its path and adds nothing.
    status, out = install(capsys)
    assert status == 0 and out[-1] == f"[OK] Плагин зарегистрирован в КОМПАС-3D: {lib}"
    assert [e for e in entries() if e[0] == lib] == [(lib, True, True, 1)]


def test_stale_same_named_entry_is_named_and_the_new_path_registered(install_root, tmp_path, capsys):
    old = tmp_path / "old" / "Vantrel_MCP.rtw"
    old.parent.mkdir()
    shutil.copy(LIBRARY, old)
    job(lambda s: (s.ensure_connected(), s.api7.LibraryManager.ProceduresLibraries.Add(str(old), "x")))
    status, out = install(capsys)
    lib = str(install_root / "Vantrel_MCP.rtw")
    assert status == 0
    assert f"[WARN] В КОМПАС-3D осталась библиотека с тем же именем из другой папки: {old}" in out
    assert out[-1] == f"[OK] Плагин зарегистрирован в КОМПАС-3D: {lib}"
    assert [e for e in entries() if e[0] == lib] == [(lib, True, True, 1)]


def test_missing_library_stops_with_status_1_after_the_ini(install_root, capsys):
    (install_root / "Vantrel_MCP.rtw").unlink()
    status, out = install(capsys)
    lib = install_root / "Vantrel_MCP.rtw"
    assert status == 1
    assert out == [f"[OK] Создан конфиг плагина: {install_root / 'Vantrel_MCP.ini'}",
                   f"[ERROR] Не найден файл {lib}"]
    assert (install_root / "Vantrel_MCP.ini").exists()


def test_a_link_at_the_ini_is_refused_and_left_as_it_was(install_root, tmp_path, capsys):
    target = tmp_path / "elsewhere.ini"
    target.write_bytes(b"theirs")
    ini = install_root / "Vantrel_MCP.ini"
    ini.symlink_to(target)
    with pytest.raises(OSError) as info:
        gh._install_plugin()
    assert str(info.value) == f"Vantrel_MCP.ini — ссылка; конфиг не записан: {ini}"
    assert ini.is_symlink() and target.read_bytes() == b"theirs"
    assert capsys.readouterr().out == ""


def test_added_but_not_found_is_an_error(install_root, capsys):
    control(action="hide", member="PathName", iface="IProceduresLibrary")
    status, out = install(capsys)
    lib = install_root / "Vantrel_MCP.rtw"
    assert status == 1
    assert out[-1].startswith(f"[ERROR] {lib}: ") and not any("зарегистрирован" in line for line in out)


def test_no_open_document_gets_a_part(install_root, capsys):
    job(lambda s: (s.ensure_connected(), close_all(s)))
    status, _ = install(capsys)
    assert status == 0
    assert job(lambda s: s.api7.Documents.Count) == 1
    job(close_all)


def test_registered_library_starts_with_the_restarted_host(install_root, fresh_registry, capsys):
    status, _ = install(capsys)
    assert status == 0
    for p in fresh_registry.glob("record-*.json"):
        p.unlink()
    restart_host()
    loaded = job(lambda s: com.test_control(s.api7, action="libraries"))
    assert str(install_root / "Vantrel_MCP.rtw") in [x[0] for x in loaded]
    # The rail starts through the launcher, in the interpreter's "-m" form (the libraries of the earlier
    # tests' roots start theirs too).
    import time

    def ours():
        for p in fresh_registry.glob("record-*.json"):
            r = json.loads(p.read_text())
            if r["cwd"] == str(install_root / "src"):
                return r
    end = time.monotonic() + 20
    while time.monotonic() < end and not ours():
        time.sleep(0.05)
    assert ours() is not None and ours()["argv"][1:] == ["-m", "orvela.sidekeel", "--mode", "rail"]


# ---- the launcher stand-in ------------------------------------------------------------------------------

import subprocess  # noqa: E402

from test_plugin import BUILD_DIR  # noqa: E402

PANEL_STAND_IN = """import json, sys
def main():
    print(json.dumps({"frozen": getattr(sys, "frozen", False), "executable": sys.executable,
                      "argv": sys.argv, "path0": sys.path[0]}))
"""


@pytest.mark.parametrize("args,handed_on", [
    (["-m", "orvela.sidekeel", "--mode", "rail"], ["--mode", "rail"]),
    (["--panel", "--mode", "panel"], ["--mode", "panel"]),
])
def test_launcher_runs_the_entry_frozen_with_its_own_src(tmp_path, args, handed_on):
    root = tmp_path / "корень"
    pkg = root / "src" / "orvela"
    pkg.mkdir(parents=True)
    real = pathlib.Path(gh.__file__).resolve().parent
    # Every file of the real package but the panel, whose stand-in records how it was started (the
    # real extension module would be found before a source file of the same name).
    for f in real.iterdir():
        if f.is_file() and not f.name.startswith("sidekeel."):
            (pkg / f.name).symlink_to(f)
    (pkg / "sidekeel.py").write_text(PANEL_STAND_IN)
    exe = root / "Vantrel_MCP.exe"
    shutil.copy(BUILD_DIR / "launcher" / "Vantrel_MCP.exe", exe)
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PYTHONHOME")}
    out = subprocess.run([str(exe), *args], env=env, capture_output=True, text=True, timeout=60)
    assert out.returncode == 0, out.stderr
    seen = json.loads(out.stdout.splitlines()[-1])
    assert seen == {"frozen": True, "executable": str(exe), "argv": [str(exe), *handed_on],
                    "path0": str(root / "src")}
    # An error of the entry ends the launcher with the interpreter's report and status 1.
    (pkg / "sidekeel.py").write_text("def main():\n    raise RuntimeError('сбой панели')\n")
    out = subprocess.run([str(exe), *args], env=env, capture_output=True, text=True, timeout=60)
    assert out.returncode == 1 and "RuntimeError: сбой панели" in out.stderr
