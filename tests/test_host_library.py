"""The plug-in library in the simulated host: the host's library manager registers it per user, Attach
loads it into the host's own process (dlopen), its name and menu command are read from it, a pick of the
command runs LIBRARYENTRY on the host's request thread, and a library set to start with the host is
loaded again at the next start, whose auto-start then starts the rail."""
import json
import os
import pathlib
import shutil
import sys
import time

import pytest

from hostjobs import job
from orvela import _automation as com
from test_host_window import restart_host
from test_plugin import LIBRARY, STUB_DIR, five_folders

FOLDER = "ZU-Dizozivor MCP"
REGISTRY = pathlib.Path(os.environ["ORVELA_COM_DIR"]) / "host-libraries.json"


@pytest.fixture(scope="module")
def site(tmp_path_factory):
    """An installation folder (library, ini, stub interpreter) and hosts that record the stub's starts;
    the user's library registry is removed and the host restarted afterwards, so no other suite meets
    the library."""
    root = tmp_path_factory.mktemp("library-site")
    folder = root / "install"
    folder.mkdir()
    shutil.copy(LIBRARY, folder / "Vantrel_MCP.rtw")
    python = root / "pyhome" / "python3"
    python.parent.mkdir()
    python.write_text(f"#!{sys.executable}\n" + (STUB_DIR / "stub_python.py").read_text())
    python.chmod(0o755)
    src = root / "src"
    src.mkdir()
    (folder / "Vantrel_MCP.ini").write_text(f"[Paths]\nPythonExe={python}\nSrcDir={src}\n")
    records = root / "records"
    records.mkdir()
    saved = {k: os.environ.get(k) for k in ("VANTREL_STUB_RECORDS", "ORVELA_MESSAGEBOX_RECORD")}
    os.environ["VANTREL_STUB_RECORDS"] = str(records)
    os.environ["ORVELA_MESSAGEBOX_RECORD"] = str(root / "boxes")
    REGISTRY.unlink(missing_ok=True)
    restart_host()
    yield {"folder": folder, "library": str(folder / "Vantrel_MCP.rtw"), "python": python, "src": src,
           "records": records}
    REGISTRY.unlink(missing_ok=True)
    for k, v in saved.items():
        if v is None:
            os.environ.pop(k, None)
        else:
            os.environ[k] = v
    restart_host()


def records_of(site, count, timeout=20.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        found = sorted(site["records"].glob("record-*.json"))
        if len(found) >= count:
            return [json.loads(p.read_text()) for p in found]
        time.sleep(0.05)
    pytest.fail(f"{len(list(site['records'].glob('record-*.json')))} of {count} panel processes started")


def clear_records(site):
    for p in site["records"].glob("record-*.json"):
        p.unlink()


def check_record(site, r, mode):
    assert r["argv"][1:] == ["-m", "orvela.sidekeel", "--mode", mode]
    assert r["cwd"] == str(site["src"]) and r["env"]["PYTHONPATH"] == str(site["src"])
    assert r["env"]["PYTHONIOENCODING"] == "utf-8"
    assert r["env"]["PATH"].split(":") == five_folders(str(site["python"].parent)) + os.environ["PATH"].split(":")
    assert sorted(r["fds"]) == ["0", "1", "2"] and r["fds"]["0"] == "/dev/null"
    assert r["fds"]["1"] == r["fds"]["2"] and r["fds"]["1"].endswith("/vantrel_panel_stderr.log")


def host_pid():
    return job(lambda s: (s.ensure_connected(), com.test_control(s.api7, action="pid"))[1])


def host_fds(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def register(site):
    def fn(s):
        s.ensure_connected()
        mgr = s.api7.LibraryManager
        mgr.AddFolder(FOLDER)
        with pytest.raises(Exception, match="уже существует"):
            mgr.AddFolder(FOLDER)
        mgr.ActiveFolder = FOLDER
        libs = mgr.ProceduresLibraries
        before = libs.Count
        libs.Add(site["library"], FOLDER)
        assert libs.Count == before + 1
        entry = libs.Item(before)
        assert entry.PathName == site["library"] and libs.Item(before + 1) is None
        entry.Attach = True
        entry.Enable = True
        entry.AutoStartStatus = 1
        return mgr.ActiveFolder, com.test_control(s.api7, action="libraries")
    return job(fn)


def test_attach_loads_the_library_and_the_menu_command_starts_the_panel(site):
    active, loaded = register(site)
    assert active == FOLDER
    assert [list(x) for x in loaded] == [[site["library"], "ZU-Dizozivor КОМПАС-3D (MCP)",
                                          "Открыть / скрыть ИИ-панель"]]
    time.sleep(3.0)  # the auto-start of the load runs first
    [rail] = records_of(site, 1)
    check_record(site, rail, "rail")
    clear_records(site)
    job(lambda s: com.test_control(s.api7, action="library_command", index=0))
    [panel] = records_of(site, 1)
    check_record(site, panel, "panel")


@pytest.mark.parametrize("kind", ["shared object", "text"])
def test_a_file_without_the_exports_is_refused(site, tmp_path, kind):
    bogus = tmp_path / "not_a_library.rtw"
    if kind == "text":
        bogus.write_text("[Paths]\n")
    else:  # a shared object, but no application library
        shutil.copy(os.path.realpath("/usr/lib/x86_64-linux-gnu/libX11.so.6"), bogus)
    reason = "не является прикладной библиотекой" if kind == "shared object" else "Библиотека не загружена"

    def fn(s):
        s.ensure_connected()
        libs = s.api7.LibraryManager.ProceduresLibraries
        entry = libs.Add(str(bogus), FOLDER)
        with pytest.raises(Exception, match=reason):
            entry.Attach = True
        assert entry.Attach is False
        with pytest.raises(Exception, match="Файл библиотеки не найден"):
            libs.Add(str(tmp_path / "missing.rtw"), FOLDER)
        return [x[0] for x in com.test_control(s.api7, action="libraries")]
    assert str(bogus) not in job(fn)


def test_registered_library_starts_with_the_host_and_takes_nineteen_commands(site):
    clear_records(site)
    restart_host()
    started = time.monotonic()
    pid = host_pid()
    loaded = job(lambda s: com.test_control(s.api7, action="libraries"))
    assert [x[0] for x in loaded] == [site["library"]]
    fds = host_fds(pid)
    # The menu commands arrive while the auto-start launches the rail.
    time.sleep(max(0.0, 2.4 - (time.monotonic() - started)))
    for _ in range(19):
        job(lambda s: com.test_control(s.api7, action="library_command", index=0))
    records = records_of(site, 20)
    assert sorted(r["argv"][-1] for r in records) == ["panel"] * 19 + ["rail"]
    for r in records:
        check_record(site, r, r["argv"][-1])
    assert host_fds(pid) == fds
