# SPDX-License-Identifier: MIT
# orvela.lorebook, finding the host's SDK files and keeping the help index: the installation and the
# generated wrapper modules on disk, the index path, and the index database with its fingerprint, its
# rebuild rules across calls and processes, its failure paths and its lock. Each test writes its own
# installation into a temporary folder and points the environment at it.
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import threading
import time
import types
import zipfile
from pathlib import Path

import pytest

from orvela import lorebook as L

API5_NAME = "0422828C-F174-495E-AC5D-D31014DBBE87x0x1x0.py"
API7_NAME = "69AC2981-37C0-4379-84FD-5DD2F3C0A520x0x1x0.py"

API7 = '''\
from orvela._automation import DispatchBaseClass

class IExtrusion(DispatchBaseClass):
    "Операция выдавливания эскиза."
    # Result is of type IExtrusion
    def Build(self, Type=defaultNamedNotOptArg):
        "Строит выдавливание."
        return None
    _prop_map_get_ = {"Depth": 1, "Name": 2}
    _prop_map_put_ = {"Depth": 1}

class IPart7(DispatchBaseClass):
    "Деталь API7."
    def GetPart(self, Type=defaultNamedNotOptArg):
        "Компонент по типу."
    _prop_map_get_ = {"Depth": 1}
'''

API5 = '''\
class ksPart(DispatchBaseClass):
    "Компонент API5."
    # Result is of type ksPart
    def GetPart(self, type=defaultNamedNotOptArg):
        "Компонент."
    _prop_map_get_ = {"name": 1, "Depth": 2}
    _prop_map_put_ = {"name": 1}

class IExtrusion(DispatchBaseClass):
    "Выдавливание в API5."

class ksDocument3D(DispatchBaseClass):
    "Трёхмерный документ."
    def IsDetail(self):
        pass
'''

KSAPI = '''\
class ksDocument3D(ksAPI):
    def GetPart(self, type):
        res = IksPart(self._o.GetPart(type))
        return res
    def IsDetail(self):
        return self._o.IsDetail()
'''

CONSTANTS = "ksDocumentAssembly = 5  # Документ сборки\nDepth = 3  # Глубина\n"
CONSTANTS3D = "o3d_bossExtrusion = 25  # Операция выдавливания\npTop_Part = -1  # Корневой компонент\n"


def page(title, body, section=None):
    nav = f'<p class="crumbs">Navigation: {section} &gt; {title}</p>' if section else ""
    return (f"<html><head><title>{title}</title></head><body>{nav}"
            f'<a href="p.html">Предыдущий</a> <a href="u.html">Вверх</a> <a href="n.html">Следующий</a> -->'
            f"<p>{body}</p><p>© ООО «АСКОН», 2024</p></body></html>")


PAGES = {
    "1001_extrusion.html": page("Операция выдавливания", "Метод Build создаёт тело выдавливанием эскиза.",
                                "API &gt; Операции"),
    "1002_sketch.html": page("Создание эскиза", "Чтобы создать эскиз на плоскости, вызовите NewSketch.",
                             "API &gt; Эскизы"),
}


def make_installation(base, *, ksapi=KSAPI, constants=CONSTANTS, constants3d=CONSTANTS3D, pages=PAGES,
                      api5=API5, api7=API7, name="KOMPAS-3D v24"):
    """A host installation, the per-user temp folder with the generated wrapper modules, and an index
    path, all under `base`; a source given as None is left out."""
    base = Path(base)
    kompas = base / name
    (kompas / "Bin").mkdir(parents=True)
    (kompas / "Help").mkdir()
    for fname, text in (("ksapi.py", ksapi), ("constants.py", constants), ("constants3d.py", constants3d)):
        if text is not None:
            (kompas / "Bin" / fname).write_text(text, encoding="utf-8")
    if pages is not None:
        with zipfile.ZipFile(kompas / "Help" / "KOMPAS_ru-RU.zip", "w", zipfile.ZIP_DEFLATED) as z:
            for member, html in pages.items():
                z.writestr(member, html)
    tmp = base / "tmp"
    gen = tmp / f"orvela-{os.geteuid()}" / "gen_py" / "3.13"
    gen.mkdir(parents=True)
    os.chmod(gen.parent.parent, 0o700)
    if api5 is not None:
        (gen / API5_NAME).write_text(api5, encoding="utf-8")
    if api7 is not None:
        (gen / API7_NAME).write_text(api7, encoding="utf-8")
    return types.SimpleNamespace(base=base, kompas=kompas, tmp=tmp, gen=gen, db=base / "index" / "kompas_sdk_index.db")


def use_installation(monkeypatch, inst, db=None):
    monkeypatch.setenv("KOMPAS_INSTALL_DIR", str(inst.kompas) if inst.kompas else "")
    monkeypatch.delenv("KOMPAS_BIN", raising=False)  # the tests' own host installation stays out of it
    monkeypatch.setenv("TMPDIR", str(inst.tmp))
    monkeypatch.setenv("KOMPAS_SDK_INDEX_DB", str(db or inst.db))
    monkeypatch.setenv("ORVELA_DRIVE_ROOT", str(inst.base / "drive"))
    monkeypatch.delenv("LOCALAPPDATA", raising=False)


def in_new_process(code):
    """Runs `code` in a fresh interpreter with this environment; returns what it prints as JSON."""
    script = "import json\nfrom orvela import lorebook as L\n" + code
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, env=dict(os.environ))
    assert out.returncode == 0, out.stderr
    return json.loads(out.stdout)


def db_rows(path, sql):
    con = sqlite3.connect(path)
    try:
        return con.execute(sql).fetchall()
    finally:
        con.close()


@pytest.fixture
def inst(tmp_path, monkeypatch):
    i = make_installation(tmp_path)
    use_installation(monkeypatch, i)
    return i


# ---- installation folder ----

@pytest.fixture
def vendor(tmp_path, monkeypatch):
    monkeypatch.setenv("ORVELA_DRIVE_ROOT", str(tmp_path / "drive"))
    monkeypatch.delenv("KOMPAS_INSTALL_DIR", raising=False)
    monkeypatch.delenv("KOMPAS_BIN", raising=False)
    roots = {"x64": tmp_path / "drive/c/Program Files/ASCON", "x86": tmp_path / "drive/c/Program Files (x86)/ASCON"}

    def make(entries):
        for root, name in entries:
            (roots[root] / name).mkdir(parents=True)
        return roots
    return make


@pytest.mark.parametrize("entries, winner", [
    ([("x64", "KOMPAS-3D v23"), ("x64", "KOMPAS-3D v24")], ("x64", "KOMPAS-3D v24")),
    ([("x64", "KOMPAS-3D v9"), ("x64", "KOMPAS-3D v10")], ("x64", "KOMPAS-3D v10")),
    ([("x86", "KOMPAS-3D v24"), ("x64", "KOMPAS-3D v24")], ("x64", "KOMPAS-3D v24")),
    ([("x64", "KOMPAS-3D v1"), ("x64", "KOMPAS-3D")], ("x64", "KOMPAS-3D v1")),
    ([("x64", "KOMPAS-3D a"), ("x64", "KOMPAS-3D b")], ("x64", "KOMPAS-3D b")),
    ([("x64", "KOMPAS-3D V7"), ("x64", "KOMPAS-3D v6")], ("x64", "KOMPAS-3D V7")),
    ([("x64", "KOMPAS-3D v24"), ("x64", "KOMPAS-3D v24 SP1")], ("x64", "KOMPAS-3D v24 SP1")),
    ([("x86", "kompas-3d v5"), ("x64", "Other v99")], ("x86", "kompas-3d v5")),
    ([("x64", "KOMPAS-3D v007"), ("x64", "KOMPAS-3D v6")], ("x64", "KOMPAS-3D v007")),
    ([("x64", "KOMPAS-3D v12345678901234567890"), ("x64", "KOMPAS-3D v9")], ("x64", "KOMPAS-3D v12345678901234567890")),
])
def test_install_dir_prefers_the_highest_version(vendor, entries, winner):
    roots = vendor(entries)
    assert L._find_kompas_install_dir() == str(roots[winner[0]] / winner[1])


def test_install_dir_override_and_what_is_no_candidate(vendor, tmp_path, monkeypatch):
    roots = vendor([("x64", "KOMPAS-3D v21")])
    (roots["x64"] / "KOMPAS-3D v99").write_text("a file, not an installation")
    assert L._find_kompas_install_dir() == str(roots["x64"] / "KOMPAS-3D v21")
    own = tmp_path / "own kompas"
    own.mkdir()
    monkeypatch.setenv("KOMPAS_INSTALL_DIR", f"  {own}\t")
    assert L._find_kompas_install_dir() == str(own)
    for ignored in ("   ", str(tmp_path / "missing"), str(roots["x64"] / "KOMPAS-3D v99")):
        monkeypatch.setenv("KOMPAS_INSTALL_DIR", ignored)
        assert L._find_kompas_install_dir() == str(roots["x64"] / "KOMPAS-3D v21")
    shutil.rmtree(tmp_path / "drive")
    assert L._find_kompas_install_dir() is None


@pytest.mark.parametrize("bin_folder, found", [
    ("host/Bin", "host"),
    ("host/Bin/", "host"),
    ("host/Help", "host"),        # any folder of an installation with its Help beside it
    ("loose/bin", "vendor"),      # a folder beside no Help or Bin: the vendor folders are searched
    ("missing/Bin", "vendor"),
])
def test_install_dir_of_the_hosts_bin_folder(vendor, tmp_path, monkeypatch, bin_folder, found):
    roots = vendor([("x64", "KOMPAS-3D v21")])
    for folder in ("host/Bin", "host/Help", "loose/bin"):
        (tmp_path / folder).mkdir(parents=True)
    monkeypatch.setenv("KOMPAS_BIN", str(tmp_path) + "/" + bin_folder)
    want = str(tmp_path / "host") if found == "host" else str(roots["x64"] / "KOMPAS-3D v21")
    assert L._find_kompas_install_dir() == want
    monkeypatch.setenv("KOMPAS_INSTALL_DIR", str(tmp_path / "loose"))  # the override still comes first
    assert L._find_kompas_install_dir() == str(tmp_path / "loose")


def test_discover_sdk_sources(tmp_path, monkeypatch):
    i = make_installation(tmp_path, constants=None, pages=None)
    use_installation(monkeypatch, i)
    (i.kompas / "Bin" / "constants.py").mkdir()  # a folder where a file is expected
    s = L.discover_sdk_sources()
    assert list(s) == ["kompas_dir", "ksapi", "constants", "constants3d", "help_zip", "api5_gen_py", "api7_gen_py"]
    assert s == {"kompas_dir": str(i.kompas), "ksapi": f"{i.kompas}/Bin/ksapi.py", "constants": None,
                 "constants3d": f"{i.kompas}/Bin/constants3d.py", "help_zip": None,
                 "api5_gen_py": f"{i.gen}/{API5_NAME}", "api7_gen_py": f"{i.gen}/{API7_NAME}"}
    # Without an installation the wrapper modules are still found.
    monkeypatch.setenv("KOMPAS_INSTALL_DIR", "")
    s = L.discover_sdk_sources()
    assert [k for k, v in s.items() if v] == ["api5_gen_py", "api7_gen_py"]


# ---- generated wrapper modules ----

def test_gen_py_search_roots_and_depth(tmp_path, monkeypatch):
    i = make_installation(tmp_path, api5=None, api7=None)
    use_installation(monkeypatch, i)
    temp_root = i.gen.parent
    assert L._find_gen_py_file("0422828C-") is None
    (temp_root / ("0422828C-small.py")).write_text("x" * 10)
    assert L._find_gen_py_file("0422828C-") == f"{temp_root}/0422828C-small.py"
    (i.gen / "0422828C-big.py").write_text("x" * 100)
    assert L._find_gen_py_file("0422828C-") == f"{i.gen}/0422828C-big.py"
    # Two folder levels down, in a hidden folder, with another name or not a file: never found.
    for p in (i.gen / "deeper" / "0422828C-huge.py", temp_root / ".hidden" / "0422828C-huge.py",
              temp_root / "0422828C-huge.pyc", temp_root / "x0422828C-huge.py"):
        p.parent.mkdir(exist_ok=True)
        p.write_text("x" * 1000)
    (temp_root / "0422828C-dir.py").mkdir()
    assert L._find_gen_py_file("0422828C-") == f"{i.gen}/0422828C-big.py"
    # The folder under LOCALAPPDATA is searched first, and of equal sizes the first found wins.
    local = tmp_path / "local"
    (local / "Temp" / "gen_py").mkdir(parents=True)
    (local / "Temp" / "gen_py" / "0422828C-local.py").write_text("y" * 100)
    monkeypatch.setenv("LOCALAPPDATA", str(local))
    assert L._find_gen_py_file("0422828C-") == f"{local}/Temp/gen_py/0422828C-local.py"
    monkeypatch.setenv("LOCALAPPDATA", "")
    assert L._find_gen_py_file("0422828C-") == f"{i.gen}/0422828C-big.py"


# ---- index location ----

def test_index_path_from_the_variable(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    monkeypatch.setenv("KOMPAS_SDK_INDEX_DB", " idx.db ")
    assert L._get_index_db_path() == "idx.db"
    monkeypatch.setenv("KOMPAS_SDK_INDEX_DB", "a/b/c.db")
    assert L._get_index_db_path() == "a/b/c.db" and (tmp_path / "a" / "b").is_dir()
    (tmp_path / "file").write_text("")
    monkeypatch.setenv("KOMPAS_SDK_INDEX_DB", str(tmp_path / "file" / "x.db"))
    with pytest.raises(OSError):
        L._get_index_db_path()
    with pytest.raises(OSError):
        L.ensure_sdk_index()


def package_copy(root):
    """A copy of the package under the installation root `root` (root/src/orvela), so that a test of the
    installation's own folders never writes into the checkout."""
    pkg = Path(L.__file__).resolve().parent
    copy = root / "src" / "orvela"
    copy.mkdir(parents=True)
    for f in pkg.iterdir():
        if f.name == "__init__.py" or f.name.startswith(("liborvela", "lorebook.")):
            try:
                os.link(f.resolve(), copy / f.name)
            except OSError:
                shutil.copy(f.resolve(), copy / f.name)
    return copy


def test_index_path_in_the_installation_root(tmp_path, monkeypatch):
    copy = package_copy(tmp_path / "root")
    monkeypatch.delenv("KOMPAS_SDK_INDEX_DB", raising=False)
    monkeypatch.setenv("PYTHONPATH", str(tmp_path / "root" / "src"))
    got = in_new_process("print(json.dumps([L.__file__, L._get_index_db_path()]))")
    assert got == [str(copy / Path(L.__file__).name), str(tmp_path / "root" / "data" / "kompas_sdk_index.db")]
    assert (tmp_path / "root" / "data").is_dir()


def test_index_path_falls_back_to_the_temp_folder(tmp_path, monkeypatch):
    # The copy's installation root holds a file where the data folder would be.
    copy = package_copy(tmp_path / "root")
    (tmp_path / "root" / "data").write_text("not a folder")
    monkeypatch.delenv("KOMPAS_SDK_INDEX_DB", raising=False)
    monkeypatch.setenv("TMPDIR", str(tmp_path / "t"))
    monkeypatch.setenv("PYTHONPATH", str(tmp_path / "root" / "src"))
    got = in_new_process("print(json.dumps([L.__file__, L._get_index_db_path()]))")
    assert got == [str(copy / Path(L.__file__).name), f"{tmp_path}/t/orvela-{os.geteuid()}/kompas_sdk_index.db"]


# ---- fingerprint and build ----

EMPTY_FINGERPRINT = ('{"files": {"api5_gen_py": null, "api7_gen_py": null, "constants": null, "constants3d": null, '
                     '"help_zip": null, "ksapi": null}, "schema": "2"}')


def test_index_without_any_source(tmp_path, monkeypatch):
    i = make_installation(tmp_path, api5=None, api7=None)
    i.kompas = None
    use_installation(monkeypatch, i)
    status = L.ensure_sdk_index()
    assert status == {"db_path": str(i.db), "kompas_dir": None,
                      "counts": {"api5": 0, "api7": 0, "ksapi": 0, "constants": 0, "help": 0},
                      "total_entries": 0, "build_ms": status["build_ms"], "rebuilt": True}
    assert isinstance(status["build_ms"], float)
    assert L._sources_fingerprint(L.discover_sdk_sources()) == EMPTY_FINGERPRINT
    meta = dict(db_rows(i.db, "SELECT key, value FROM meta"))
    assert meta == {"fingerprint": EMPTY_FINGERPRINT, "counts": '{"api5": 0, "api7": 0, "ksapi": 0, "constants": 0, "help": 0}',
                    "build_ms": f"{status['build_ms']:.1f}", "kompas_dir": ""}
    assert db_rows(i.db, "SELECT COUNT(*) FROM entries") == [(0,)]
    # A later process reads the statistics back and gives the stored empty folder text.
    again = in_new_process("print(json.dumps(L.ensure_sdk_index()))")
    assert again == dict(status, rebuilt=False, kompas_dir="")
    assert L.search_kompas_sdk("эскиз")["count"] == 0


def test_index_of_a_full_installation(inst):
    status = L.ensure_sdk_index()
    counts = {"api5": len(L._parse_gen_py_com_file(f"{inst.gen}/{API5_NAME}", "api5")),
              "api7": len(L._parse_gen_py_com_file(f"{inst.gen}/{API7_NAME}", "api7")),
              "ksapi": 3, "constants": 4, "help": 2}
    assert status["counts"] == counts and list(status["counts"]) == ["api5", "api7", "ksapi", "constants", "help"]
    assert status["total_entries"] == sum(counts.values()) and status["rebuilt"] is True
    assert status["kompas_dir"] == str(inst.kompas)
    # Row ids follow the order of the sources; the search words split the name and the parent.
    ids = db_rows(inst.db, "SELECT source, MIN(id), MAX(id) FROM entries GROUP BY source ORDER BY MIN(id)")
    assert [s for s, _, _ in ids] == ["api5", "api7", "ksapi", "constants", "help"]
    assert all(ids[k][2] < ids[k + 1][1] for k in range(4))
    assert db_rows(inst.db, "SELECT parent FROM entries WHERE source='constants' ORDER BY id") == \
        [("constants3d.py",)] * 2 + [("constants.py",)] * 2
    assert db_rows(inst.db, "SELECT search_tokens FROM entries WHERE name='o3d_bossExtrusion'") == \
        [("o3d boss Extrusion constants3d py",)]
    meta = dict(db_rows(inst.db, "SELECT key, value FROM meta"))
    assert json.loads(meta["counts"]) == counts and meta["kompas_dir"] == str(inst.kompas)
    fp = json.loads(meta["fingerprint"])
    st = os.stat(inst.kompas / "Bin" / "ksapi.py")
    assert fp["files"]["ksapi"] == [f"{inst.kompas}/Bin/ksapi.py", st.st_size, int(st.st_mtime)]
    assert meta["fingerprint"] == json.dumps(fp, sort_keys=True, ensure_ascii=False)
    names = {r[0] for r in db_rows(inst.db, "SELECT name FROM sqlite_master")}
    assert {"idx_entries_name_nc", "idx_entries_parent_nc", "idx_entries_source_kind", "entries_fts"} <= names
    # The same process trusts the path it built, even when a source changes afterwards.
    (inst.kompas / "Bin" / "ksapi.py").write_text(KSAPI + "class More:\n    pass\n")
    again = L.ensure_sdk_index()
    assert again == dict(status, rebuilt=False)
    assert L.ensure_sdk_index(True)["rebuilt"] is True
    assert L.ensure_sdk_index(force_rebuild=True)["counts"]["ksapi"] == 4


def test_a_new_process_rebuilds_only_for_changed_sources(inst):
    L.ensure_sdk_index()
    check = "print(json.dumps(L.ensure_sdk_index()['rebuilt']))"
    assert in_new_process(check) is False
    target = inst.kompas / "Bin" / "constants.py"
    st = os.stat(target)
    # A new modification time within the same whole second, with the same size, is no change.
    os.utime(target, ns=(st.st_atime_ns, (st.st_mtime_ns // 10**9) * 10**9 + 999_999))
    assert in_new_process(check) is False
    os.utime(target, ns=(st.st_atime_ns, st.st_mtime_ns + 2 * 10**9))
    assert in_new_process(check) is True
    target.write_text(CONSTANTS + "x = 1\n")
    assert in_new_process(check) is True
    assert in_new_process(check) is False
    # A file that appears is a change, and so is an index made for another schema version.
    (inst.gen / API5_NAME).unlink()
    assert in_new_process(check) is True
    con = sqlite3.connect(inst.db)
    con.execute("UPDATE meta SET value = replace(value, '\"schema\": \"2\"', '\"schema\": \"1\"') WHERE key='fingerprint'")
    con.commit()
    con.close()
    assert in_new_process(check) is True


@pytest.mark.parametrize("damage", ["not sqlite", "no meta table", "deleted while in use"])
def test_an_unusable_index_file_is_built_again(inst, damage):
    inst.db.parent.mkdir(parents=True, exist_ok=True)
    if damage == "not sqlite":
        inst.db.write_bytes(b"garbage" * 100)
    elif damage == "no meta table":
        sqlite3.connect(inst.db).execute("CREATE TABLE other (x)").connection.close()
    else:
        L.ensure_sdk_index()
        inst.db.unlink()
    status = L.ensure_sdk_index()
    assert status["rebuilt"] is True and status["total_entries"] > 0
    assert not list(inst.db.parent.glob("*.tmp.*"))


def test_a_failing_parser_leaves_only_its_source_empty(tmp_path, monkeypatch):
    i = make_installation(tmp_path, api5="class A:\n    def f(self): pass\nclass B(:\n")
    use_installation(monkeypatch, i)
    (i.kompas / "Help" / "KOMPAS_ru-RU.zip").write_bytes(b"no zip")
    counts = L.ensure_sdk_index()["counts"]
    assert counts["api5"] == 0 and counts["help"] == 0
    assert counts["api7"] > 0 and counts["ksapi"] == 3 and counts["constants"] == 4


def test_a_failed_build_keeps_the_previous_index(inst):
    first = L.ensure_sdk_index()
    # A file or a folder at a foreseeable name beside the index (a leftover, or planted) is never the
    # build's: the build writes a new file of its own and leaves nothing else behind.
    stray = Path(f"{inst.db}.tmp.{os.getpid()}")
    stray.mkdir()
    (stray / "blocker").write_text("")
    assert L.ensure_sdk_index(True)["rebuilt"] is True
    assert sorted(p.name for p in inst.db.parent.iterdir()) == sorted([inst.db.name, stray.name])
    # A build that fails reaches the caller and the previous file stays current: the folder of the
    # index closed to the build's new file.
    if os.geteuid() != 0:
        inst.db.parent.chmod(0o500)
        try:
            with pytest.raises(OSError):
                L.ensure_sdk_index(force_rebuild=True)
        finally:
            inst.db.parent.chmod(0o700)
    assert L.ensure_sdk_index() == dict(first, rebuilt=False, build_ms=L.ensure_sdk_index()["build_ms"])
    assert L.search_kompas_sdk("IExtrusion")["count"] > 0


def test_two_threads_build_once(inst):
    results, errors = [], []
    barrier = threading.Barrier(4)

    def call():
        barrier.wait()
        try:
            results.append(L.ensure_sdk_index()["rebuilt"])
        except Exception as e:  # noqa: BLE001 - reported below
            errors.append(e)
    threads = [threading.Thread(target=call) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == [] and sorted(results) == [False, False, False, True]


def test_read_index_meta(inst):
    L.ensure_sdk_index()
    sources = L.discover_sdk_sources()
    meta = L._read_index_meta(str(inst.db), sources)
    assert meta["rebuilt"] is False and meta["kompas_dir"] == str(inst.kompas)
    con = sqlite3.connect(inst.db)
    con.execute("DELETE FROM meta WHERE key IN ('build_ms', 'counts')")
    con.execute("UPDATE meta SET value='stored dir' WHERE key='kompas_dir'")
    con.commit()
    con.close()
    meta = L._read_index_meta(db_path=str(inst.db), sources=dict(sources, kompas_dir=None))
    assert meta == {"db_path": str(inst.db), "kompas_dir": "stored dir", "counts": {}, "total_entries": 0,
                    "build_ms": 0.0, "rebuilt": False}
