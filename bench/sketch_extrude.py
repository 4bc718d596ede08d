"""Sketch and extrude: what the tools cost on top of the host's geometry kernel. A sketch of 200 primitives
(a 100-sided outline drawn as 100 separate segments, and 100 circular holes inside it) is created through
create_sketch and extruded through extrude_sketch, timed on the COM worker; in the same run the host's own
counter of the time its modelling kernel spent building features (test control "kernel_seconds") gives the
OpenCASCADE part of that time. Paired over several parts; the ratio of the medians is printed (target: the
whole call at most 1.5x the kernel time), after checking the solid's volume against its closed form.

A second line pairs the smallest sketch, one rectangle, built through the same two tools with the host's
own kernel benchmark of that rectangle (test control "bench_extrusion", no automation call in between):
there the fixed cost of the calls shows, which the large sketch spreads over its kernel work."""
import math
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

scratch = pathlib.Path(tempfile.mkdtemp(prefix="orvela-bench-"))
os.environ["ORVELA_COM_DIR"] = str(scratch / "com")
os.environ["ORVELA_HOST_TEST_CONTROL"] = "1"  # the kernel counter is read through test control
build = pathlib.Path(os.environ.get("ORVELA_BUILD_DIR", pathlib.Path(__file__).resolve().parents[1] / "build"))
os.environ.setdefault("KOMPAS_BIN", str(pathlib.Path(os.environ.get("ORVELA_HOST_INSTALL", build / "kompas")) / "Bin"))
subprocess.run([os.path.join(os.environ["KOMPAS_BIN"], "KOMPAS.Exe"), "--regserver"], check=True)

from orvela import _automation as com  # noqa: E402
from orvela import hostlink, partwright  # noqa: E402

SIDES, HOLES, RADIUS, HOLE_R, DEPTH = 100, 100, 100.0, 2.0, 10.0
ROUNDS = 7


def shapes():
    corners = [(RADIUS * math.cos(2 * math.pi * i / SIDES), RADIUS * math.sin(2 * math.pi * i / SIDES))
               for i in range(SIDES)]
    outline = [{"type": "line", "x1": a[0], "y1": a[1], "x2": b[0], "y2": b[1]}
               for a, b in zip(corners, corners[1:] + corners[:1])]
    holes = [{"type": "circle", "xc": -54.0 + 12.0 * (i % 10), "yc": -54.0 + 12.0 * (i // 10), "radius": HOLE_R}
             for i in range(HOLES)]
    return outline + holes


EXPECTED_VOLUME = (0.5 * SIDES * RADIUS ** 2 * math.sin(2 * math.pi / SIDES) - HOLES * math.pi * HOLE_R ** 2) * DEPTH


def kernel_seconds(s):
    return com.test_control(s.api7, action="stat", name="kernel_seconds")


def rectangle_round(s):
    partwright.create_part(s, name="Брусок", visible=False)
    t0 = time.perf_counter()
    partwright.create_sketch(s, shapes=[{"type": "rectangle", "width": 100, "height": 60}])
    partwright.extrude_sketch(s, depth=20)
    t1 = time.perf_counter()
    v = s.get_top_part()[2].CalcMassInertiaProperties(17).v
    partwright.close_document(s)
    return t1 - t0, v


def one_round(s):
    partwright.create_part(s, name="Плита", visible=False)
    profile = shapes()
    k0 = kernel_seconds(s)
    t0 = time.perf_counter()
    sketch = partwright.create_sketch(s, shapes=profile)
    t1 = time.perf_counter()
    partwright.extrude_sketch(s, depth=DEPTH, sketch_name=sketch["sketch_name"])
    t2 = time.perf_counter()
    k1 = kernel_seconds(s)
    v = s.get_top_part()[2].CalcMassInertiaProperties(17).v
    partwright.close_document(s)
    return t2 - t0, t1 - t0, k1 - k0, v


hostlink.kompas_worker.execute(lambda s: s.ensure_connected(visible=False), 60.0)
hostlink.kompas_worker.execute(one_round, 600.0)  # warm-up: first connection, caches, page faults
tool_times, sketch_times, kernel_times = [], [], []
for _ in range(ROUNDS):
    total, sketch, kernel, v = hostlink.kompas_worker.execute(one_round, 600.0)
    if abs(v - EXPECTED_VOLUME) > 1e-6 * EXPECTED_VOLUME:
        sys.exit(f"sketch_extrude: the plate's volume is {v} mm³, not {EXPECTED_VOLUME} mm³")
    tool_times.append(total)
    sketch_times.append(sketch)
    kernel_times.append(kernel)

rect_times = []
for _ in range(ROUNDS):
    t, v = hostlink.kompas_worker.execute(rectangle_round, 600.0)
    if abs(v - 120000.0) > 1e-6 * 120000.0:
        sys.exit(f"sketch_extrude: the block's volume is {v} mm³, not 120000 mm³")
    rect_times.append(t)
median_s, _, bench_volume = hostlink.kompas_worker.execute(
    lambda s: com.test_control(s.api7, action="bench_extrusion", width=100, height=60, depth=20, repeat=20), 600.0)
if abs(bench_volume - 120000.0) > 1e-6 * 120000.0:
    sys.exit(f"sketch_extrude: the host's benchmark block has {bench_volume} mm³, not 120000 mm³")

tool_ms = 1000 * statistics.median(tool_times)
kernel_ms = 1000 * statistics.median(kernel_times)
sketch_ms = 1000 * statistics.median(sketch_times)
if kernel_ms <= 0:
    sys.exit("sketch_extrude: the host reported no kernel time")
print(f"sketch_extrude: {SIDES + HOLES} primitives, create_sketch + extrude_sketch {tool_ms:.1f} ms "
      f"(create_sketch {sketch_ms:.1f} ms), kernel {kernel_ms:.1f} ms; "
      f"tools / kernel = {tool_ms / kernel_ms:.2f}x (target <= 1.5)")
print(f"sketch_extrude: overhead beyond the kernel = {(tool_ms - kernel_ms) / kernel_ms:.2f}x the kernel time")
rect_ms, bench_ms = 1000 * statistics.median(rect_times), 1000 * median_s
print(f"sketch_extrude: one rectangle through the tools {rect_ms:.2f} ms, host kernel benchmark {bench_ms:.2f} ms; "
      f"tools / kernel = {rect_ms / bench_ms:.2f}x (target <= 10)")
hostlink.kompas_worker.execute(lambda s: s.api7.Quit(), 30.0)
sys.exit(0)
