"""Property reads per second through a job on the COM worker, against the same number of round trips of
an equal-sized message over a bare Unix socket, measured in one run. Target: within 3x of the socket."""
import os
import pathlib
import socket
import statistics
import subprocess
import sys
import tempfile
import time

scratch = pathlib.Path(tempfile.mkdtemp(prefix="orvela-bench-"))
os.environ["ORVELA_COM_DIR"] = str(scratch / "com")
build = pathlib.Path(os.environ.get("ORVELA_BUILD_DIR", pathlib.Path(__file__).resolve().parents[1] / "build"))
os.environ.setdefault("KOMPAS_BIN", str(pathlib.Path(os.environ.get("ORVELA_HOST_INSTALL", build / "kompas")) / "Bin"))
subprocess.run([os.path.join(os.environ["KOMPAS_BIN"], "KOMPAS.Exe"), "--regserver"], check=True)

from orvela import hostlink  # noqa: E402

N = 5000
ROUNDS = 5
# A request for one property and its reply are a few dozen bytes each on the wire.
MESSAGE = b"\x1c\x00\x00\x00" + b"x" * 28


ECHO = """
import socket, sys
s = socket.socket(fileno=int(sys.argv[1]))
n = int(sys.argv[2])
while True:
    data = s.recv(n)
    if not data:
        break
    s.sendall(data)
"""


def host_reads():
    def fn(s):
        s.ensure_connected(visible=False)
        app = s.api7
        t0 = time.perf_counter()
        for _ in range(N):
            app.BuildNumber
        return time.perf_counter() - t0
    return hostlink.kompas_worker.execute(fn, 120.0)


def socket_round_trips():
    a, b = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
    # The echoing peer is a process of its own, as the host is.
    echo = subprocess.Popen([sys.executable, "-c", ECHO, str(b.fileno()), str(len(MESSAGE))], pass_fds=[b.fileno()])
    b.close()
    t0 = time.perf_counter()
    for _ in range(N):
        a.sendall(MESSAGE)
        got = 0
        while got < len(MESSAGE):
            got += len(a.recv(len(MESSAGE) - got))
    elapsed = time.perf_counter() - t0
    a.close()
    echo.wait()
    return elapsed


host_reads()  # connect (and start the host) outside the measurement
host = [host_reads() for _ in range(ROUNDS)]
bare = [socket_round_trips() for _ in range(ROUNDS)]
hm, bm = statistics.median(host), statistics.median(bare)
print(f"host_roundtrip: {N / hm:,.0f} property reads/s through kompas_worker, "
      f"{N / bm:,.0f} round trips/s over a bare socket; ratio {hm / bm:.2f}x (target <= 3x)")
hostlink.kompas_worker.execute(lambda s: s.api7.Quit(), 30.0)
sys.exit(0)
