"""A host that ends or stops answering under a call, against the real simulated host: the call fails with
HostConnectionLost naming the documents that were open, within the reply deadline; the next call works
(the same host when it answers again, a new one otherwise); the files of ended hosts are cleared away."""
import os
import pathlib
import signal
import subprocess
import sys
import threading
import time

import pytest

import orvela.hostlink as hl
import orvela.partwright as pw
from orvela import _automation as com

from conftest import HOST_EXE, host_pids
from hostjobs import close_all, job, rect, tool

RPC_E_TIMEOUT = -2147417825
RPC_S_SERVER_UNAVAILABLE = -2147023174
ENDED = ("КОМПАС-3D завершился, соединение с ним потеряно. Открытые в нём документы: {docs} — их несохранённые "
         "изменения потеряны. Следующий вызов запустит КОМПАС-3D заново.")
STOPPED = ("КОМПАС-3D не ответил за 1 с, соединение с ним разорвано. Открытые в нём документы: {docs}. "
           "Следующий вызов подключится к КОМПАС-3D заново или запустит его.")


def host_pid():
    return job(lambda s: (s.ensure_connected(), com.test_control(s.api7, action="pid"))[1])


def open_parts(count):
    """A host with `count` new parts open; their names and the host's pid."""
    def fn(s):
        s.ensure_connected()
        com.test_control(s.api7, action="reset")
        close_all(s)
        names = []
        for _ in range(count):
            names.append(s.api7.Documents.Add(4, True).Name)
        return names, com.test_control(s.api7, action="pid")
    return job(fn)


def gone(pid):
    deadline = time.time() + 10
    while time.time() < deadline:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return True
        time.sleep(0.02)
    return False


def socket_files():
    return sorted(p.name for p in pathlib.Path(os.environ["ORVELA_COM_DIR"]).glob("host-*.sock"))


def quoted(names):
    return ", ".join(f"«{n}»" for n in names)


@pytest.fixture
def short_deadline(monkeypatch):
    monkeypatch.setenv("ORVELA_HOST_REPLY_TIMEOUT", "1")


@pytest.fixture
def no_stopped_host():
    """Whatever a test stops is let go again at its end."""
    stopped = []
    yield stopped
    for pid in stopped:
        try:
            os.kill(pid, signal.SIGCONT)
        except ProcessLookupError:
            pass


# --- a host killed under a call ----------------------------------------------------------------------------

def in_slow_call(pid, sig, member="BuildNumber"):
    """A job that sends the host `sig` while the host is inside a slow call of `member`."""
    def fn(s):
        com.test_control(s.api7, action="slow", member=member, ms=8000)
        threading.Timer(0.3, os.kill, (pid, sig)).start()
        return s.api7.BuildNumber
    return fn


@pytest.mark.parametrize("parts", [1, 2, 0])
def test_host_killed_during_a_call_is_reported_and_the_next_job_starts_a_new_one(parts):
    names, pid = open_parts(parts)
    with pytest.raises(hl.HostConnectionLost) as info:
        job(in_slow_call(pid, signal.SIGKILL))
    assert gone(pid)
    assert (info.value.host_ended, info.value.documents) == (True, tuple(names))
    expected = ENDED.format(docs=quoted(names)) if names else (
        "КОМПАС-3D завершился, соединение с ним потеряно. Следующий вызов запустит КОМПАС-3D заново.")
    assert str(info.value) == expected
    assert info.value.__cause__.hresult == RPC_S_SERVER_UNAVAILABLE
    new_pid = host_pid()
    assert new_pid != pid
    assert job(lambda s: s.api7.Documents.Count) == 0
    assert socket_files() == [f"host-{new_pid}.sock"]


def test_a_tool_that_loses_the_host_raises_instead_of_answering():
    """A world builder whose volume probe met a dead host once answered ok with a volume change of minus
    the whole part; the probe lets the lost connection through and the call raises."""
    tool("create_part", name="Плита")
    tool("extrude_world_profile", plane_axis="Z", plane_coord=0, shapes=[rect(40, 30)], extent=10,
         operation_name="Plate")
    pid = host_pid()

    def fn(s):
        com.test_control(s.api7, action="slow", member="CalcMassInertiaProperties", ms=8000)
        threading.Timer(0.3, os.kill, (pid, signal.SIGKILL)).start()
        return pw.extrude_world_profile(s, "Z", 10, [rect(10, 10)], 5, operation_name="Boss")
    with pytest.raises(hl.HostConnectionLost) as info:
        job(fn)
    assert info.value.host_ended and len(info.value.documents) == 1
    assert host_pid() != pid


@pytest.mark.parametrize("probe", ["_get_solid_volume_mm3", "_get_bodies_count"])
def test_body_probes_let_a_lost_connection_through(probe):
    tool("create_part", name="Проба")
    pid = host_pid()
    seen = []

    def fn(s):
        doc5, doc7, part5 = s.get_top_part()
        os.kill(pid, signal.SIGKILL)
        gone(pid)
        try:
            seen.append(getattr(pw, probe)(part5) if probe == "_get_solid_volume_mm3"
                        else getattr(pw, probe)(s, doc7))
        except com.com_error as e:
            seen.append(e.hresult)
    with pytest.raises(hl.HostConnectionLost):
        job(fn)
    assert seen == [RPC_S_SERVER_UNAVAILABLE]


def test_host_that_quit_is_reported_once_without_names():
    """Closed in order (its user was asked about its documents): the next call says so, naming nothing."""
    open_parts(1)
    job(lambda s: s.api7.Quit())
    with pytest.raises(hl.HostConnectionLost) as info:
        job(lambda s: s.ensure_connected())
    assert (info.value.host_ended, info.value.documents) == (True, ())
    assert str(info.value) == "КОМПАС-3D завершился, соединение с ним потеряно. Следующий вызов запустит КОМПАС-3D заново."
    assert job(lambda s: (s.ensure_connected(), s.api7.Documents.Count)[1]) == 0


def test_loss_is_reported_once_even_when_a_release_met_it_first():
    names, pid = open_parts(1)
    # A job whose dropped proxies are released after it: the host dies in between.
    job(lambda s: [s.api7.ActiveDocument for _ in range(3)] and None)
    os.kill(pid, signal.SIGKILL)
    assert gone(pid)
    with pytest.raises(hl.HostConnectionLost) as info:
        job(lambda s: s.api7.Documents.Count)
    assert info.value.documents == tuple(names)
    assert job(lambda s: (s.ensure_connected(), s.api7.Documents.Count)[1]) == 0


# --- a host stopped under a call ---------------------------------------------------------------------------

@pytest.mark.parametrize("resume", [True, True, False])
def test_host_stopped_during_a_call_frees_the_worker(short_deadline, no_stopped_host, resume):
    names, pid = open_parts(1)

    def fn(s):
        os.kill(pid, signal.SIGSTOP)
        no_stopped_host.append(pid)
        return s.api7.ActiveDocument.Name
    with pytest.raises(hl.HostConnectionLost) as info:
        job(fn, timeout=120)
    assert (info.value.host_ended, info.value.documents) == (False, tuple(names))
    assert str(info.value) == STOPPED.format(docs=quoted(names))
    assert info.value.__cause__.hresult == RPC_E_TIMEOUT
    if resume:
        # The same host answers again: the next job attaches to it, its documents still open.
        os.kill(pid, signal.SIGCONT)
        assert host_pid() == pid
        assert job(lambda s: s.api7.ActiveDocument.Name) == names[0]
    else:
        # It stays stopped: the next job gives up on it within the deadline and starts a new host.
        assert host_pid() != pid
        os.kill(pid, signal.SIGKILL)
        os.kill(pid, signal.SIGCONT)
        assert gone(pid)
        host_pid()


def test_fresh_process_does_not_hang_on_a_stopped_host(short_deadline, no_stopped_host):
    pid = host_pid()
    code = ("from orvela import _automation as com\n"
            "try:\n"
            "    com.GetActiveObject('Kompas.Application.5')\n"
            "except com.com_error as e:\n"
            "    print(e.hresult)\n")
    os.kill(pid, signal.SIGSTOP)
    no_stopped_host.append(pid)
    try:
        done = subprocess.run([sys.executable, "-c", code], timeout=60, capture_output=True, text=True)
    finally:
        os.kill(pid, signal.SIGCONT)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == str(RPC_E_TIMEOUT)
    assert host_pid() == pid


@pytest.mark.parametrize("value, expected", [
    (None, 300.0), ("1", 1.0), ("0.5", 0.5), (" 2 ", 2.0), ("0", 300.0), ("-3", 300.0), ("soon", 300.0),
    ("inf", 300.0), ("nan", 300.0),
])
def test_reply_deadline_setting(monkeypatch, value, expected):
    if value is None:
        monkeypatch.delenv("ORVELA_HOST_REPLY_TIMEOUT", raising=False)
    else:
        monkeypatch.setenv("ORVELA_HOST_REPLY_TIMEOUT", value)
    assert com._reply_timeout() == expected


# --- files of ended hosts ----------------------------------------------------------------------------------

def test_killed_hosts_leave_no_socket_files():
    for _ in range(5):
        pid = host_pid()
        os.kill(pid, signal.SIGKILL)
        assert gone(pid)
        with pytest.raises(hl.HostConnectionLost):
            job(lambda s: s.ensure_connected())
    live = host_pid()
    assert socket_files() == [f"host-{live}.sock"]
    assert sorted(p.name for p in pathlib.Path(os.environ["ORVELA_COM_DIR"]).glob("host-*.docs.json")) == [
        f"host-{live}.docs.json"]
    assert host_pids() == {live}


def test_a_new_host_clears_what_killed_hosts_left(tmp_path):
    """Nobody looked for the killed host again: the next host to start clears its socket and list, and a
    host that ends in order removes its own."""
    com_dir = tmp_path / "com"
    env = dict(os.environ, ORVELA_COM_DIR=str(com_dir))

    def start():
        p = subprocess.Popen([str(HOST_EXE)], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        deadline = time.time() + 30
        while not (com_dir / "rot" / "Kompas.Application.7.json").exists() or \
                f'"pid":{p.pid}' not in (com_dir / "rot" / "Kompas.Application.7.json").read_text():
            assert time.time() < deadline and p.poll() is None
            time.sleep(0.05)
        return p

    def host_files():
        return sorted(f.name for f in com_dir.glob("host-*"))

    first = start()
    assert host_files() == [f"host-{first.pid}.docs.json", f"host-{first.pid}.sock"]
    first.kill()
    first.wait()
    second = start()
    assert host_files() == [f"host-{second.pid}.docs.json", f"host-{second.pid}.sock"]
    second.terminate()
    assert second.wait(timeout=30) == 0
    assert host_files() == [] and list((com_dir / "rot").glob("*.json")) == []


# --- how a host is started ---------------------------------------------------------------------------------

def test_started_host_has_its_own_session_and_none_of_our_descriptors(tmp_path):
    """The host is started by posix_spawn in a session of its own, its standard streams on /dev/null,
    with no descriptor of ours (an inheritable one included), and it is reaped when it ends."""
    marker = tmp_path / "ours.txt"
    fd = os.open(marker, os.O_CREAT | os.O_RDWR)
    os.set_inheritable(fd, True)
    try:
        old = host_pid()
        os.kill(old, signal.SIGKILL)
        assert gone(old)  # a zombie would still answer kill(pid, 0)
        with pytest.raises(hl.HostConnectionLost):
            job(lambda s: s.ensure_connected())
        pid = host_pid()
    finally:
        os.close(fd)
    assert os.getsid(pid) == pid and os.getsid(pid) != os.getsid(0)
    targets = {int(f.name): os.readlink(f) for f in pathlib.Path(f"/proc/{pid}/fd").iterdir()}
    assert str(marker) not in targets.values()
    assert targets[0] == targets[1] == "/dev/null"
    if not os.environ.get("ORVELA_HOST_STDERR"):
        assert targets[2] == "/dev/null"
