"""Whom the automation client believes, tried as a person with a second account would: a process that
drops to the user `nobody` plants running-object entries, class and type-library registrations, sockets
and generated wrapper modules in our folders while they are open to others; the client must never send
such a socket a request, start such a program or import such a module, and it refuses foreign or linked
per-user folders with the reason."""
import json
import os
import pathlib
import pwd
import shutil
import subprocess
import sys
import tempfile
import textwrap
import time

import pytest

import orvela.hostlink as hl
from orvela import _automation as com

from conftest import HOST_BIN

NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
PY = "/usr/bin/python3"  # an interpreter the other user may run
MK_E_UNAVAILABLE = -2147221021
REGDB_E_CLASSNOTREG = -2147221164
CO_E_SERVER_EXEC_FAILURE = -2146959355
RPC_S_SERVER_UNAVAILABLE = -2147023174
TYPE_E_LIBNOTREGISTERED = -2147319779
PROGID = "Kompas.Application.5"


def _can_switch_users():
    if os.geteuid() != 0 or not shutil.which("setpriv") or not os.path.exists(PY):
        return False
    try:
        return subprocess.run(NOBODY + [PY, "-c", "pass"], timeout=30).returncode == 0
    except (OSError, subprocess.SubprocessError):
        return False


pytestmark = pytest.mark.skipif(not _can_switch_users(),
                                reason="this machine cannot run a process as the user nobody (needs root and setpriv)")


def as_nobody(code, *args):
    subprocess.run(NOBODY + [PY, "-c", textwrap.dedent(code), *map(str, args)], check=True, timeout=30)


def plant_file(path, text, mode=0o644):
    as_nobody("""
        import os, sys
        with open(sys.argv[1], "w") as f:
            f.write(sys.argv[2])
        os.chmod(sys.argv[1], int(sys.argv[3]))
    """, path, text, mode)


LISTENER = """
import os, socket, sys
path, log = sys.argv[1], sys.argv[2]
s = socket.socket(socket.AF_UNIX)
s.bind(path)
os.chmod(path, 0o777)
s.listen(8)
with open(log + ".ready", "w") as f:
    f.write(str(os.getpid()))
while True:
    c, _ = s.accept()
    c.settimeout(1)
    try:
        data = c.recv(65536)
    except OSError:
        data = b""
    with open(log, "a") as f:
        f.write("%d\\n" % len(data))
    c.close()
"""


class Listener:
    """A socket server that records how many bytes each connection sent, run as `owner`."""

    def __init__(self, folder, owner):
        self.path = folder / f"{owner}.sock"
        self.log = folder / f"{owner}.log"
        cmd = ([] if owner == "root" else NOBODY) + [PY, "-c", LISTENER, str(self.path), str(self.log)]
        self.proc = subprocess.Popen(cmd)
        ready = pathlib.Path(str(self.log) + ".ready")
        deadline = time.time() + 20
        while not (ready.exists() and ready.read_text()):
            assert time.time() < deadline and self.proc.poll() is None
            time.sleep(0.02)
        self.pid = int(ready.read_text())

    def requests(self):
        """Byte counts of the connections that sent anything."""
        # A connection refused by its peer's credentials closes without a byte: it counts as none.
        return [int(n) for n in self.log.read_text().split() if int(n) > 0] if self.log.exists() else []

    def stop(self):
        self.proc.kill()
        self.proc.wait()


@pytest.fixture
def area(monkeypatch):
    """Our per-user folders in a tree the other user may pass through (but not write)."""
    base = pathlib.Path(tempfile.mkdtemp(prefix="orvela-trust-", dir="/tmp"))
    base.chmod(0o711)
    theirs = base / "nobody"
    theirs.mkdir()
    nobody = pwd.getpwnam("nobody")
    os.chown(theirs, nobody.pw_uid, nobody.pw_gid)
    com_dir, tmp = base / "com", base / "tmp"
    monkeypatch.setenv("ORVELA_COM_DIR", str(com_dir))
    monkeypatch.setenv("TMPDIR", str(tmp))
    yield base
    shutil.rmtree(base, ignore_errors=True)


def opened(folder):
    """`folder` created open to everybody, as with a careless umask (the client closes it on next use)."""
    folder.mkdir(parents=True, exist_ok=True)
    for p in [folder, *folder.parents]:
        if str(p).startswith("/tmp/orvela-trust-") and p != folder:
            p.chmod(p.stat().st_mode | 0o711)
    folder.chmod(0o777)
    return folder


# --- running-object entries and the server's credentials -------------------------------------------------

def entry_text(listener, pid=None):
    return json.dumps({"socket": str(listener.path), "pid": listener.pid if pid is None else pid})


@pytest.mark.parametrize("case", [
    "planted by nobody",
    "ours, naming the socket of nobody's server",
    "ours, naming another pid than the server's",
    "ours, a link",
    "ours, writable by others",
])
def test_running_entry_that_does_not_lead_to_our_host_is_dropped(area, case):
    rot = opened(area / "com" / "rot")
    entry = rot / f"{PROGID}.json"
    theirs = Listener(area / "nobody", "nobody")
    ours = Listener(area, "root")
    try:
        if case == "planted by nobody":
            plant_file(entry, entry_text(theirs))
        elif case == "ours, naming the socket of nobody's server":
            entry.write_text(entry_text(theirs))
        elif case == "ours, naming another pid than the server's":
            entry.write_text(entry_text(ours, pid=os.getpid()))
        elif case == "ours, a link":
            real = area / "real.json"
            real.write_text(entry_text(ours))
            entry.symlink_to(real)
        else:
            entry.write_text(entry_text(ours))
            entry.chmod(0o666)
        with pytest.raises(com.com_error) as info:
            com.GetActiveObject(PROGID)
        assert info.value.hresult == MK_E_UNAVAILABLE
        assert not os.path.lexists(entry)
        assert theirs.requests() == [] and ours.requests() == []
        assert (rot.stat().st_mode & 0o777) == 0o700
    finally:
        theirs.stop()
        ours.stop()


def test_running_entry_of_ours_is_followed(area):
    """The control of the table above: our own entry naming our server's pid is believed (the server is
    no host and closes the connection, after the request reached it)."""
    rot = opened(area / "com" / "rot")
    ours = Listener(area, "root")
    try:
        (rot / f"{PROGID}.json").write_text(entry_text(ours))
        with pytest.raises(com.com_error) as info:
            com.GetActiveObject(PROGID)
        assert info.value.hresult == RPC_S_SERVER_UNAVAILABLE
        assert len(ours.requests()) == 1 and ours.requests()[0] > 0
    finally:
        ours.stop()


# --- class and type-library registrations ----------------------------------------------------------------

@pytest.mark.parametrize("owner, expected", [
    ("nobody", REGDB_E_CLASSNOTREG),        # planted: not believed, nothing started
    ("root", CO_E_SERVER_EXEC_FAILURE),     # ours: believed (the program cannot be run, so it fails fast)
])
def test_class_registration_is_believed_only_when_ours(area, owner, expected):
    classes = opened(area / "com" / "classes")
    marker = area / "nobody" / "ran"
    program = area / "nobody" / "server.sh"
    text = json.dumps({"exe": str(program), "clsid": "{00000000-0000-0000-0000-000000000001}"})
    as_nobody("""
        import os, sys
        with open(sys.argv[1], "w") as f:
            f.write("#!/bin/sh\\ntouch " + sys.argv[2] + "\\n")
        os.chmod(sys.argv[1], 0o755 if sys.argv[3] == "nobody" else 0o644)
    """, program, marker, owner)
    if owner == "nobody":
        plant_file(classes / f"{PROGID}.json", text)
    else:
        (classes / f"{PROGID}.json").write_text(text)
    with pytest.raises(com.com_error) as info:
        com.Dispatch(PROGID)
    assert info.value.hresult == expected
    time.sleep(0.3)  # a started program would have left its mark by now
    assert not marker.exists()
    assert os.path.exists(classes / f"{PROGID}.json") == (owner == "root")


def test_type_library_registration_planted_by_nobody_is_not_believed(area):
    typelibs = opened(area / "com" / "typelibs")
    guid = hl.KAPI5_GUID
    key = f"{guid.upper()}-1.0-0.json"
    plant_file(typelibs / key, json.dumps({"path": str(HOST_BIN / "kAPI5.tlb"), "name": "Kompas6API5"}))
    with pytest.raises(com.com_error) as info:
        com.EnsureModule(guid, 0, 1, 0)
    assert info.value.hresult == TYPE_E_LIBNOTREGISTERED
    assert not (typelibs / key).exists()
    com.LoadTypeLib(str(HOST_BIN / "kAPI5.tlb"))  # ours: believed
    assert com.EnsureModule(guid, 0, 1, 0).LibraryName == "Kompas6API5"


TYPE_E_CANTLOADLIBRARY = -2147312566


@pytest.mark.parametrize("owner, loads", [("nobody", False), ("root", True)])
def test_type_library_file_in_a_per_user_folder_is_read_only_when_ours(area, owner, loads):
    folder = opened(area / "com" / "libs")
    tlb = folder / "kAPI5.tlb"
    text = (HOST_BIN / "kAPI5.tlb").read_text(encoding="utf-8")
    if owner == "nobody":
        plant_file(tlb, text)
    else:
        tlb.write_text(text, encoding="utf-8")
    typelibs = area / "com" / "typelibs"
    typelibs.mkdir(mode=0o700)
    (typelibs / f"{hl.KAPI5_GUID.upper()}-1.0-0.json").write_text(json.dumps({"path": str(tlb), "name": "x"}))
    folder.chmod(0o700)
    if loads:
        assert com.EnsureModule(hl.KAPI5_GUID, 0, 1, 0).LibraryName == "Kompas6API5"
    else:
        with pytest.raises(com.com_error) as info:
            com.EnsureModule(hl.KAPI5_GUID, 0, 1, 0)
        assert info.value.hresult == TYPE_E_CANTLOADLIBRARY


# --- generated wrapper modules ---------------------------------------------------------------------------

STEM = hl.KAPI5_GUID.strip("{}").upper() + "x0x1x0.py"
VERSION = f"{sys.version_info.major}.{sys.version_info.minor}"
IMPORT = """
import sys
from orvela import _automation as com
com.LoadTypeLib(sys.argv[1])
m = com.EnsureModule(sys.argv[2], 0, 1, 0)
print(m.__file__)
print(hasattr(m, "KompasObject"))
"""


def planted_module(marker):
    return f"open({str(marker)!r}, 'w').close()\nKompasObject = None\n"


@pytest.mark.parametrize("case", [
    "planted by nobody in our open folder",
    "ours, writable by others",
    "a link to nobody's file",
    "version folder of nobody",
    "generated-module folder a link to nobody's",
])
def test_wrapper_module_not_ours_is_regenerated_in_a_fresh_private_folder(area, case):
    tmp = opened(area / "tmp" / f"orvela-{os.geteuid()}")
    gen = tmp / "gen_py"
    marker = area / "nobody" / "imported"
    theirs = area / "nobody" / "module"
    as_nobody("import os, sys; os.makedirs(sys.argv[1], exist_ok=True)", theirs / VERSION)
    plant_file(theirs / VERSION / STEM, planted_module(marker))
    if case == "generated-module folder a link to nobody's":
        gen.symlink_to(theirs)
    else:
        version_dir = opened(gen / VERSION)
        target = version_dir / STEM
        if case == "planted by nobody in our open folder":
            plant_file(target, planted_module(marker))
        elif case == "ours, writable by others":
            target.write_text(planted_module(marker))
            target.chmod(0o666)
        elif case == "a link to nobody's file":
            target.symlink_to(theirs / VERSION / STEM)
        else:
            version_dir.rmdir()
            shutil.move(str(theirs / VERSION), str(version_dir))
    # Newer than the library: by modification time alone it would pass for current.
    future = time.time() + 3600
    for p in gen.rglob(STEM):
        if not p.is_symlink():
            os.utime(p, (future, future))
    done = subprocess.run([sys.executable, "-c", IMPORT, str(HOST_BIN / "kAPI5.tlb"), hl.KAPI5_GUID],
                          capture_output=True, text=True, timeout=60, env=dict(os.environ))
    assert done.returncode == 0, done.stderr
    path, genuine = done.stdout.split()
    assert genuine == "True" and not marker.exists()
    folder = pathlib.Path(path).parent
    assert folder.parent == tmp and folder.name.startswith(f"gen_py-{VERSION}-")
    assert (folder.stat().st_uid, folder.stat().st_mode & 0o777) == (os.geteuid(), 0o700)


def test_wrapper_module_of_ours_is_reused(area):
    """The control of the table above: a current module of ours is imported as it is."""
    tmp = area / "tmp" / f"orvela-{os.geteuid()}"
    version_dir = tmp / "gen_py" / VERSION
    version_dir.mkdir(parents=True, mode=0o700)
    for p in (tmp, tmp / "gen_py"):
        p.chmod(0o700)
    marker = area / "imported"
    (version_dir / STEM).write_text(planted_module(marker))
    future = time.time() + 3600
    os.utime(version_dir / STEM, (future, future))
    done = subprocess.run([sys.executable, "-c", IMPORT, str(HOST_BIN / "kAPI5.tlb"), hl.KAPI5_GUID],
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split()[0] == str(version_dir / STEM) and marker.exists()


# --- folders that are not ours -------------------------------------------------------------------------------

@pytest.mark.parametrize("case, reason", [
    ("nobody's", "принадлежит другому пользователю (uid {uid})"),
    ("a link", "это ссылка, а не папка"),
    ("a file", "это не папка"),
])
def test_foreign_or_linked_automation_folder_is_refused_with_the_reason(area, case, reason):
    com_dir = area / "com"
    if case == "nobody's":
        com_dir.mkdir(mode=0o700)
        nobody = pwd.getpwnam("nobody")
        os.chown(com_dir, nobody.pw_uid, nobody.pw_gid)
    elif case == "a link":
        (area / "elsewhere").mkdir(mode=0o700)
        com_dir.symlink_to(area / "elsewhere")
    else:
        com_dir.write_text("")
    expected = f"Папка автоматизации {com_dir} отклонена: " + reason.format(uid=pwd.getpwnam("nobody").pw_uid) + "."
    with pytest.raises(PermissionError) as info:
        com.LoadTypeLib(str(HOST_BIN / "kAPI5.tlb"))
    assert str(info.value) == expected
    with pytest.raises(PermissionError) as info:
        hl.KompasSession().ensure_connected()
    assert str(info.value) == expected
