"""Fillet scaling: what apply_fillet costs as the edges of one call grow. Plates of 10 mm pitch holes of
radius 3 mm, 15 mm thick, have every hole edge rounded 0.5 mm by one apply_fillet(selector="circular") on
the COM worker: 250 holes (25 x 10, 500 edges), 494 holes (26 x 19, 988 edges) and 1,000 holes (40 x 25,
2,000 edges). Only the fillet call is timed; each size is rounded on three fresh plates and the median
taken, so that one fillet slowed by a busy machine does not make the ratio. On the 494-hole plate, before
its fillet, the host's own benchmark rounds one hole edge with OpenCASCADE's fillet builder alone (test
control "bench_fillet"). Printed: 2,000 edges over 500 (target: at most 5x, linear in the edges) and the
988 edges over the kernel's one edge (target: at most 100x: on the machine where it was set the kernel
took 29 ms and 988 edges 12.3 s, so the target means about 3 s there), after checking that every hole
edge was rounded (the plate's faces: four sides, top, bottom, and per hole its wall and two fillets). The
host runs with a kernel budget of 600 s, so a slow fillet is measured, not refused."""
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

scratch = pathlib.Path(tempfile.mkdtemp(prefix="orvela-bench-"))
os.environ["ORVELA_COM_DIR"] = str(scratch / "com")
os.environ["ORVELA_HOST_TEST_CONTROL"] = "1"  # the kernel's own fillet is reached through test control
# A quadratic fillet of 2,000 edges would pass the host's default budget and be refused, not measured.
os.environ["ORVELA_HOST_KERNEL_BUDGET"] = "600"
build = pathlib.Path(os.environ.get("ORVELA_BUILD_DIR", pathlib.Path(__file__).resolve().parents[1] / "build"))
os.environ.setdefault("KOMPAS_BIN", str(pathlib.Path(os.environ.get("ORVELA_HOST_INSTALL", build / "kompas")) / "Bin"))
subprocess.run([os.path.join(os.environ["KOMPAS_BIN"], "KOMPAS.Exe"), "--regserver"], check=True)

from orvela import _automation as com  # noqa: E402
from _plates import build_plate  # noqa: E402
from orvela import hostlink, partwright, topology  # noqa: E402

GRIDS = {500: (25, 10), 988: (26, 19), 2000: (40, 25)}
PITCH, HOLE_R, DEPTH, FILLET = 10.0, 3.0, 15.0, 0.5
KERNEL_TARGET = 100


def one_plate(s, edges):
    columns, rows = GRIDS[edges]
    build_plate(s, columns, rows, PITCH, HOLE_R, DEPTH)
    kernel = None
    if edges == 988:
        part = s.get_top_part()[2]
        first = topology.select_edges(s, part, selector="circular")[0][1]["edge_id"]
        kernel = com.test_control(s.api7, action="bench_fillet", edges=[first], radius=FILLET)
    t0 = time.perf_counter()
    partwright.apply_fillet(s, radius=FILLET, selector="circular")
    elapsed = time.perf_counter() - t0
    faces = len(topology.collect_faces(s, s.get_top_part()[2]))
    partwright.close_document(s)
    if faces != 6 + 3 * columns * rows:
        sys.exit(f"fillet_scaling: {edges} edges rounded leave {faces} faces, not {6 + 3 * columns * rows}")
    return elapsed, kernel


hostlink.kompas_worker.execute(lambda s: s.ensure_connected(visible=False), 60.0)
hostlink.kompas_worker.execute(lambda s: one_plate(s, 500), 1200.0)  # warm-up: caches, page faults
RUNS = 3
few = statistics.median(hostlink.kompas_worker.execute(lambda s: one_plate(s, 500), 1200.0)[0] for _ in range(RUNS))
mids = [hostlink.kompas_worker.execute(lambda s: one_plate(s, 988), 1200.0) for _ in range(RUNS)]
mid, kernel = statistics.median(m[0] for m in mids), statistics.median(m[1] for m in mids)
many = statistics.median(hostlink.kompas_worker.execute(lambda s: one_plate(s, 2000), 1200.0)[0] for _ in range(RUNS))
print(f"fillet_scaling (medians of {RUNS}): apply_fillet of 500 edges {few:.2f} s, 988 edges {mid:.2f} s, 2000 edges {many:.2f} s; "
      f"the kernel's fillet of one hole edge {1000 * kernel:.1f} ms")
print(f"fillet_scaling: 2000 / 500 edges = {many / few:.2f}x (target <= 5)")
print(f"fillet_scaling: 988 edges / the kernel's one edge = {mid / kernel:.0f}x (target <= {KERNEL_TARGET})")
hostlink.kompas_worker.execute(lambda s: s.api7.Quit(), 30.0)
sys.exit(0)
