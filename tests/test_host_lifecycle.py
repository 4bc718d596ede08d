"""A host that ends or stops answering under a call, against the real simulated host: the call fails with
HostConnectionLost naming the documents that were open, within the reply deadline; the next call works
(the same host when it answers again, a new one otherwise); the files of ended hosts are cleared away.
Hosts are signalled only through a pidfd (pidhold), never by a pid that may have been reaped and reused."""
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
from pidhold import hold_host

RPC_E_TIMEOUT = -2147417825
RPC_S_SERVER_UNAVAILABLE = -2147023174
ENDED = ("КОМПАС-3D завершился, соединение с ним потеряно. Открытые в нём документы: {docs} — их несохранённые "
         "изменения потеряны. Следующий вызов запустит КОМПАС-3D заново.")
STOPPED = ("КОМПАС-3D не ответил за 1 с, соединение с ним разорвано. Открытые в нём документы: {docs}. "
           "Следующий вызов подключится к КОМПАС-3D заново или запустит его.")


def host_pid():
    return job(lambda s: (s.ensure_connected(), com.test_control(s.api7, action="pid"))[1])


def held(pid):
    """The host `pid`, which has just answered, held by a pidfd."""
    host = hold_host(pid)
    assert host is not None, f"host {pid} is not running"
    return host


def open_parts(count):
    """A host with `count` new parts open; their names and the host, held."""
    def fn(s):
        s.ensure_connected()
        com.test_control(s.api7, action="reset")
        close_all(s)
        names = []
        for _ in range(count):
            names.append(s.api7.Documents.Add(4, True).Name)
        return names, com.test_control(s.api7, action="pid")
    names, pid = job(fn)
    return names, held(pid)


def socket_files():
    return sorted(p.name for p in pathlib.Path(os.environ["ORVELA_COM_DIR"]).glob("host-*.sock"))


def quoted(names):
    return ", ".join(f"«{n}»" for n in names)


@pytest.fixture
def short_deadline(monkeypatch):
    monkeypatch.setenv("ORVELA_HOST_REPLY_TIMEOUT", "1")


@pytest.fixture
def no_stopped_host():
    """Whatever held host a test stops is let go again at its end (unless it has been reaped)."""
    stopped = []
    yield stopped
    for host in stopped:
        host.signal(signal.SIGCONT)
        host.close()


# --- a host killed under a call ----------------------------------------------------------------------------

def in_slow_call(host, sig, member="BuildNumber"):
    """A job that sends the held host `sig` while the host is inside a slow call of `member`."""
    def fn(s):
        com.test_control(s.api7, action="slow", member=member, ms=8000)
        threading.Timer(0.3, host.signal, (sig,)).start()
        return s.api7.BuildNumber
    return fn


@pytest.mark.parametrize("parts", [1, 2, 0])
def test_host_killed_during_a_call_is_reported_and_the_next_job_starts_a_new_one(parts):
    names, host = open_parts(parts)
    with pytest.raises(hl.HostConnectionLost) as info:
        job(in_slow_call(host, signal.SIGKILL))
    assert host.reaped()
    assert (info.value.host_ended, info.value.documents) == (True, tuple(names))
    expected = ENDED.format(docs=quoted(names)) if names else (
        "КОМПАС-3D завершился, соединение с ним потеряно. Следующий вызов запустит КОМПАС-3D заново.")
    assert str(info.value) == expected
    assert info.value.__cause__.hresult == RPC_S_SERVER_UNAVAILABLE
    new_pid = host_pid()
    assert new_pid != host.pid
    assert job(lambda s: s.api7.Documents.Count) == 0
    assert socket_files() == [f"host-{new_pid}.sock"]


def test_a_tool_that_loses_the_host_raises_instead_of_answering():
    """A world builder whose volume probe met a dead host once answered ok with a volume change of minus
    the whole part; the probe lets the lost connection through and the call raises."""
    tool("create_part", name="Плита")
    tool("extrude_world_profile", plane_axis="Z", plane_coord=0, shapes=[rect(40, 30)], extent=10,
         operation_name="Plate")
    host = held(host_pid())

    def fn(s):
        com.test_control(s.api7, action="slow", member="CalcMassInertiaProperties", ms=8000)
        threading.Timer(0.3, host.signal, (signal.SIGKILL,)).start()
        return pw.extrude_world_profile(s, "Z", 10, [rect(10, 10)], 5, operation_name="Boss")
    with pytest.raises(hl.HostConnectionLost) as info:
        job(fn)
    assert info.value.host_ended and len(info.value.documents) == 1
    assert host_pid() != host.pid


@pytest.mark.parametrize("probe", ["_get_solid_volume_mm3", "_get_bodies_count"])
def test_body_probes_let_a_lost_connection_through(probe):
    tool("create_part", name="Проба")
    host = held(host_pid())
    seen = []

    def fn(s):
        doc5, doc7, part5 = s.get_top_part()
        host.signal(signal.SIGKILL)
        host.reaped()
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
    names, host = open_parts(1)
    # A job whose dropped proxies are released after it: the host dies in between.
    job(lambda s: [s.api7.ActiveDocument for _ in range(3)] and None)
    host.signal(signal.SIGKILL)
    assert host.reaped()
    with pytest.raises(hl.HostConnectionLost) as info:
        job(lambda s: s.api7.Documents.Count)
    assert info.value.documents == tuple(names)
    assert job(lambda s: (s.ensure_connected(), s.api7.Documents.Count)[1]) == 0


# --- a host stopped under a call ---------------------------------------------------------------------------

@pytest.mark.parametrize("resume", [True, True, False])
def test_host_stopped_during_a_call_frees_the_worker(short_deadline, no_stopped_host, resume):
    names, host = open_parts(1)

    def fn(s):
        host.signal(signal.SIGSTOP)
        no_stopped_host.append(host)
        return s.api7.ActiveDocument.Name
    with pytest.raises(hl.HostConnectionLost) as info:
        job(fn, timeout=120)
    assert (info.value.host_ended, info.value.documents) == (False, tuple(names))
    assert str(info.value) == STOPPED.format(docs=quoted(names))
    assert info.value.__cause__.hresult == RPC_E_TIMEOUT
    if resume:
        # The same host answers again: the next job attaches to it, its documents still open.
        assert host.signal(signal.SIGCONT)
        assert host_pid() == host.pid
        assert job(lambda s: s.api7.ActiveDocument.Name) == names[0]
    else:
        # It stays stopped: the next job gives up on it within the deadline and starts a new host. A
        # stopped process ends at SIGKILL as it is; it is reaped at once, so nothing may follow by pid.
        assert host_pid() != host.pid
        assert host.signal(signal.SIGKILL)
        assert host.reaped()
        host_pid()


def test_fresh_process_does_not_hang_on_a_stopped_host(short_deadline, no_stopped_host):
    host = held(host_pid())
    code = ("from orvela import _automation as com\n"
            "try:\n"
            "    com.GetActiveObject('Kompas.Application.5')\n"
            "except com.com_error as e:\n"
            "    print(e.hresult)\n")
    host.signal(signal.SIGSTOP)
    no_stopped_host.append(host)
    try:
        done = subprocess.run([sys.executable, "-c", code], timeout=60, capture_output=True, text=True)
    finally:
        host.signal(signal.SIGCONT)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == str(RPC_E_TIMEOUT)
    assert host_pid() == host.pid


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


# --- a loss whose caller had stopped waiting ----------------------------------------------------------------

def for_a_caller_gone(fn):
    """Runs fn(session) on the worker for a caller that timed out before it began; returns at once."""
    gate = threading.Event()
    with pytest.raises(TimeoutError):
        job(lambda s: (gate.wait(30), fn(s))[1], timeout=0)
    gate.set()


def lose_host(host, how, call, s):
    """In a job: kills the held host ("kill"), kills it under a slowed mass call ("kill later") or stops it
    ("stop"), then returns call(s)."""
    if how == "kill later":
        com.test_control(s.api7, action="slow", member="CalcMassInertiaProperties", ms=8000)
        threading.Timer(0.3, host.signal, (signal.SIGKILL,)).start()
    elif how == "kill":
        host.signal(signal.SIGKILL)
        assert host.reaped()
    else:
        host.signal(signal.SIGSTOP)
    return call(s)


@pytest.mark.parametrize("how, call, ended, callers_gone", [
    ("kill", lambda s: s.api7.BuildNumber, True, 1),              # in a call of the job
    ("kill", lambda s: s.ensure_connected(), True, 1),            # by a liveness read
    ("kill later", pw.get_mass_properties, True, 1),              # under a tool's own call
    ("stop", lambda s: s.api7.ActiveDocument.Name, False, 1),     # past the reply deadline
    ("kill", lambda s: s.api7.BuildNumber, True, 3),              # the next two callers gone as well
])
def test_a_loss_no_caller_received_is_told_to_the_next_caller_once(short_deadline, no_stopped_host, how, call,
                                                                   ended, callers_gone):
    names, host = open_parts(2)
    no_stopped_host.append(host)
    ran = []
    for_a_caller_gone(lambda s: lose_host(host, how, call, s))
    for i in range(1, callers_gone):
        for_a_caller_gone(lambda s, i=i: ran.append(i))
    with pytest.raises(hl.HostConnectionLost) as info:
        job(lambda s: ran.append("told"))
    assert ran == []
    assert (info.value.host_ended, info.value.documents) == (ended, tuple(names))
    assert str(info.value) == (ENDED if ended else STOPPED).format(docs=quoted(names))
    # Told once: the job after runs, on a new host.
    assert job(lambda s: (s.ensure_connected(), ran.append("after"), s.api7.Documents.Count)[2]) == 0
    assert ran == ["after"] and host_pid() != host.pid
    host.signal(signal.SIGKILL)


# --- files of ended hosts ----------------------------------------------------------------------------------

def test_killed_hosts_leave_no_socket_files():
    for _ in range(5):
        host = held(host_pid())
        host.signal(signal.SIGKILL)
        assert host.reaped()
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
        old = held(host_pid())
        old.signal(signal.SIGKILL)
        assert old.reaped()  # ended and reaped: no zombie left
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
