"""Topology: what selecting edges costs beside the round trips it cannot do without. On a plate of 494
holes (the part of bench/render.py: 26 x 19 holes of radius 3 mm, 15 mm thick, so 988 circular edges),
select_edges(selector="circular") runs on the COM worker; in the same run, 988 bare property reads of the
same worker and host (one round trip each) are the baseline. Paired over several rounds; the ratio of the
medians is printed (target: at most 6x), after checking that every circle was selected, with its summary;
the round trips the selection waited for and the host's own count of the calls it answered go with it."""
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

scratch = pathlib.Path(tempfile.mkdtemp(prefix="orvela-bench-"))
os.environ["ORVELA_COM_DIR"] = str(scratch / "com")
os.environ["ORVELA_HOST_TEST_CONTROL"] = "1"  # the host's request counter is read through test control
build = pathlib.Path(os.environ.get("ORVELA_BUILD_DIR", pathlib.Path(__file__).resolve().parents[1] / "build"))
os.environ.setdefault("KOMPAS_BIN", str(pathlib.Path(os.environ.get("ORVELA_HOST_INSTALL", build / "kompas")) / "Bin"))
subprocess.run([os.path.join(os.environ["KOMPAS_BIN"], "KOMPAS.Exe"), "--regserver"], check=True)

from orvela import _automation as com  # noqa: E402
from _plates import build_plate  # noqa: E402
from orvela import hostlink, partwright, topology  # noqa: E402

COLUMNS, ROWS, PITCH, HOLE_R, DEPTH = 26, 19, 10.0, 3.0, 15.0
CIRCLES = 2 * COLUMNS * ROWS
ROUNDS = 5


def requests(s):
    return com.test_control(s.api7, action="stat", name="requests")


def selection(s):
    part = s.get_top_part()[2]
    r0 = requests(s)
    w0 = com._round_trips()
    t0 = time.perf_counter()
    picked = topology.select_edges(s, part, selector="circular")
    elapsed = time.perf_counter() - t0
    trips = com._round_trips() - w0
    calls = requests(s) - r0 - 1
    return elapsed, trips, calls, [info for _, info in picked]


def bare_reads(s):
    app = s.api7
    t0 = time.perf_counter()
    for _ in range(CIRCLES):
        app.BuildNumber
    return time.perf_counter() - t0


hostlink.kompas_worker.execute(lambda s: s.ensure_connected(visible=False), 60.0)
hostlink.kompas_worker.execute(lambda s: build_plate(s, COLUMNS, ROWS, PITCH, HOLE_R, DEPTH), 600.0)
hostlink.kompas_worker.execute(selection, 600.0)  # warm-up: caches, page faults
select_times, read_times = [], []
for _ in range(ROUNDS):
    elapsed, trips, calls, infos = hostlink.kompas_worker.execute(selection, 600.0)
    if len(infos) != CIRCLES or any(i["curve_type"] != "circle" or abs(i["length_mm"] - 6.0 * 3.141592653589793) > 1e-6
                                    for i in infos):
        sys.exit(f"topology: {len(infos)} edges selected, not the plate's {CIRCLES} circles of radius {HOLE_R}")
    select_times.append(elapsed)
    read_times.append(hostlink.kompas_worker.execute(bare_reads, 600.0))

select_ms, read_ms = 1000 * statistics.median(select_times), 1000 * statistics.median(read_times)
print(f"topology: select_edges circular over {CIRCLES} edges {select_ms:.1f} ms ({trips} round trips for "
      f"{calls} host calls), {CIRCLES} bare property reads {read_ms:.1f} ms; "
      f"ratio {select_ms / read_ms:.2f}x (target <= 6)")
hostlink.kompas_worker.execute(lambda s: s.api7.Quit(), 30.0)
sys.exit(0)
