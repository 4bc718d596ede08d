"""The web interface stand-in run as the panel and the launcher run it: `python -m orvela.web_app` with
--host and --port (and main() with none: 127.0.0.1:7860), answering its status page over HTTP until it
is interrupted; bad arguments and a taken port end it with a clear error."""
import http.client
import os
import signal
import socket
import subprocess
import sys

import pytest

from x11_display import wait_for

STATUS = "Веб-интерфейс работает."


def start(*args, code=None):
    """The stand-in in a child process, and the address it printed once it listens."""
    cmd = [sys.executable, "-m", "orvela.web_app", *args] if code is None else [sys.executable, "-c", code]
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    line = p.stdout.readline()
    assert line.startswith("Веб-интерфейс: http://"), (line, p.stderr.read() if p.poll() is not None else "")
    host, port = line.split("http://", 1)[1].strip().rstrip("/").rsplit(":", 1)
    return p, host, int(port)


def stop(p):
    p.send_signal(signal.SIGINT)
    out, err = p.communicate(timeout=20)
    return p.returncode, err


def request(host, port, method="GET", path="/"):
    c = http.client.HTTPConnection(host, port, timeout=20)
    c.request(method, path)
    r = c.getresponse()
    body = r.read().decode("utf-8")
    c.close()
    return r.status, r.getheader("Content-Type"), body


@pytest.fixture
def web():
    p, host, port = start("--host", "127.0.0.1", "--port", "0")
    yield host, port
    assert stop(p) == (0, "")


@pytest.mark.parametrize("method, path, status, kind, has_page", [
    ("GET", "/", 200, "text/html; charset=utf-8", True),
    ("GET", "/?from=panel", 200, "text/html; charset=utf-8", True),
    ("HEAD", "/", 200, "text/html; charset=utf-8", False),
    ("GET", "/nothing", 404, "text/plain; charset=utf-8", False),
    ("POST", "/", 405, "text/plain; charset=utf-8", False),
])
def test_status_page_and_other_requests(web, method, path, status, kind, has_page):
    got_status, got_kind, body = request(*web, method=method, path=path)
    assert (got_status, got_kind) == (status, kind)
    assert (STATUS in body) == has_page


def test_malformed_and_stalled_requests_leave_the_page_reachable(web):
    host, port = web
    with socket.create_connection((host, port), timeout=20) as s:
        s.sendall(b"nonsense\r\n\r\n")
        assert s.recv(100).startswith(b"HTTP/1.1 400 ")
    stalled = socket.create_connection((host, port), timeout=20)  # sends nothing until the read limit
    try:
        assert request(host, port)[0] == 200
    finally:
        stalled.close()
    with socket.create_connection((host, port), timeout=20) as s:
        s.sendall(b"GET /" + b"a" * 40000 + b" HTTP/1.1\r\n")
        assert s.recv(100).startswith(b"HTTP/1.1 400 ")


def test_main_without_arguments_serves_on_127_0_0_1_port_7860():
    with socket.socket() as probe:
        if probe.connect_ex(("127.0.0.1", 7860)) == 0:
            pytest.skip("port 7860 is taken on this machine")
    code = "import sys; sys.argv = ['web_app']; import orvela.web_app as w; w.main()"
    p, host, port = start(code=code)
    try:
        assert (host, port) == ("127.0.0.1", 7860)
        assert wait_for(lambda: request(host, port)[0] == 200)
    finally:
        assert stop(p) == (0, "")


@pytest.mark.parametrize("args, message", [
    (["--port", "abc"], "argument --port: invalid int value: 'abc'"),
    (["--port", "70000"], "порт должен быть от 0 до 65535, а не 70000"),
    (["--port", "-1"], "порт должен быть от 0 до 65535, а не -1"),
    (["--colour", "red"], "unrecognized arguments: --colour red"),
])
def test_bad_arguments_are_refused_by_argparse(args, message):
    r = subprocess.run([sys.executable, "-m", "orvela.web_app", *args], capture_output=True, text=True, timeout=60)
    assert r.returncode == 2
    assert message in r.stderr
    assert r.stderr.startswith("usage: python -m orvela.web_app")


def test_taken_port_is_a_clear_error():
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", 0))
        taken.listen(1)
        port = taken.getsockname()[1]
        r = subprocess.run([sys.executable, "-m", "orvela.web_app", "--port", str(port)], capture_output=True,
                           text=True, timeout=60)
    assert r.returncode == 1
    assert f"OSError: [Errno 98] Не удалось открыть веб-интерфейс на 127.0.0.1:{port}: Address already in use" in r.stderr


def test_help_names_the_defaults():
    r = subprocess.run([sys.executable, "-m", "orvela.web_app", "--help"], capture_output=True, text=True, timeout=60)
    assert r.returncode == 0
    assert "по умолчанию 127.0.0.1" in r.stdout and "по умолчанию 7860" in r.stdout
