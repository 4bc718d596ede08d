"""Snapshot of the active document: the record the agent reads at the start of every turn, which must
come within the caller's 4-second wait. A part of 100 features (a sketch, its extrusion and 98 offset
planes, each with its variable) is built once; get_active_document_snapshot is timed on the COM worker
against a bare BuildNumber round trip through the same worker in the same run. Prints both medians,
their ratio and the snapshot's share of its 4-second limit, after checking the snapshot lists all 100
features and the first 30 variables."""
import os
import pathlib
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

from orvela import hostlink, partwright  # noqa: E402

FEATURES = 100
LIMIT_S = 4.0
ROUNDS = 7
TRIPS = 200


def execute(fn):
    return hostlink.kompas_worker.execute(fn, 120.0)


def build_part(s):
    partwright.create_part(s, name="Снимок", visible=False)
    partwright.create_sketch(s, [{"type": "rectangle", "width": 40, "height": 20, "centered": True}])
    partwright.extrude_sketch(s, 10)
    for i in range(FEATURES - 2):
        partwright.create_offset_plane(s, offset=1.0 + i, name=f"Уровень_{i}")


def snapshot_seconds(s):
    t0 = time.perf_counter()
    r = partwright.get_active_document_snapshot(s)
    elapsed = time.perf_counter() - t0
    # The origin heads the tree; every feature and the first 30 variables must be there.
    assert len(r["features"]) == FEATURES + 1, len(r["features"])
    assert len(r["variables"]) == 30 and r["kind"] == "part_3d", r.get("inspect_warning")
    return elapsed


def round_trip_seconds(s):
    app = s.api7
    times = []
    for _ in range(TRIPS):
        t0 = time.perf_counter()
        app.BuildNumber
        times.append(time.perf_counter() - t0)
    return statistics.median(times)


execute(lambda s: s.ensure_connected(visible=False))
execute(build_part)
execute(snapshot_seconds)  # the first read rebuilds nothing but warms the host's caches
snap = statistics.median(execute(lambda s: [snapshot_seconds(s) for _ in range(ROUNDS)]))
trip = statistics.median(execute(lambda s: [round_trip_seconds(s) for _ in range(ROUNDS)]))
print(f"snapshot: {snap * 1000:.1f} ms for a {FEATURES}-feature part, BuildNumber round trip {trip * 1e6:.0f} us; "
      f"ratio {snap / trip:,.0f}x; {100 * snap / LIMIT_S:.1f}% of the {LIMIT_S:.0f} s limit")
execute(lambda s: s.api7.Quit())
sys.exit(0)
