"""Pattern scaling: what a circular pattern costs as its copies grow. A 200 x 200 x 10 plate with one
through hole of radius 0.4 at 80 mm from its centre is patterned about OZ through circular_pattern with
8, 64 and 512 instances (512 holes 0.98 mm apart on the circle still stay apart), in rounds that run the
three counts one after the other on the COM worker; only the pattern call is timed (it creates the
feature and rebuilds the part). Each round checks the plate's volume against its closed form, and the
ratios of the medians, 64 over 8 and 512 over 64, are printed (targets: at most 10 and at most 9, no worse
than linear in the copies)."""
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
build = pathlib.Path(os.environ.get("ORVELA_BUILD_DIR", pathlib.Path(__file__).resolve().parents[1] / "build"))
os.environ.setdefault("KOMPAS_BIN", str(pathlib.Path(os.environ.get("ORVELA_HOST_INSTALL", build / "kompas")) / "Bin"))
subprocess.run([os.path.join(os.environ["KOMPAS_BIN"], "KOMPAS.Exe"), "--regserver"], check=True)

from orvela import hostlink, partwright  # noqa: E402

SIDE, THICKNESS, HOLE_R, CIRCLE_R = 200.0, 10.0, 0.4, 80.0
COUNTS = (8, 64, 512)
ROUNDS = 5


def expected_volume(count):
    return SIDE * SIDE * THICKNESS - count * math.pi * HOLE_R ** 2 * THICKNESS


def one_round(count):
    def fn(s):
        partwright.create_part(s, name="Фланец", visible=False)
        partwright.create_sketch(s, shapes=[{"type": "rectangle", "width": SIDE, "height": SIDE, "centered": True}])
        partwright.extrude_sketch(s, depth=THICKNESS)
        partwright.create_sketch(s, shapes=[{"type": "circle", "xc": CIRCLE_R, "yc": 0.0, "radius": HOLE_R}])
        partwright.cut_extrude_sketch(s, through_all=True, operation_name="Отверстие")
        t0 = time.perf_counter()
        partwright.circular_pattern(s, count=count, operation_names=["Отверстие"])
        t1 = time.perf_counter()
        v = s.get_top_part()[2].CalcMassInertiaProperties(17).v
        partwright.close_document(s)
        return t1 - t0, v
    t, v = hostlink.kompas_worker.execute(fn, 600.0)
    if abs(v - expected_volume(count)) > 1e-6 * expected_volume(count):
        sys.exit(f"pattern_scaling: {count} holes leave {v} mm³, not {expected_volume(count)} mm³")
    return t


hostlink.kompas_worker.execute(lambda s: s.ensure_connected(visible=False), 60.0)
one_round(COUNTS[0])  # warm-up: first connection, caches, page faults
times = {n: [] for n in COUNTS}
for _ in range(ROUNDS):
    for n in COUNTS:
        times[n].append(one_round(n))
ms = {n: 1000 * statistics.median(times[n]) for n in COUNTS}
print("pattern_scaling: circular pattern of a hole, " + ", ".join(f"{n} instances {ms[n]:.1f} ms" for n in COUNTS))
for (few, many), target in zip(zip(COUNTS, COUNTS[1:]), (10, 9)):
    print(f"pattern_scaling: {many} / {few} = {ms[many] / ms[few]:.2f}x (target <= {target})")
hostlink.kompas_worker.execute(lambda s: s.api7.Quit(), 30.0)
sys.exit(0)
