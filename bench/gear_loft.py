"""Gear loft: what the helical gear tool costs on top of the kernel's loft. In a fresh part,
create_gear_3d(module=1, teeth=150, width=75, helix_angle_deg=30) lofts its rim through 7 involute sections
of 1,800 points each (sketches on construction planes, the loft feature, the part's box, volume and body
count); the baseline is the host's own loft benchmark (test control "bench_loft"), which lofts the same 7
closed polygons straight in the kernel with the host's loft flags and takes one volume and one optimal box.
Three alternating runs of each; the ratio of the medians is printed (target: at most 1.5), after checking
that the two volumes agree."""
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
os.environ["ORVELA_HOST_TEST_CONTROL"] = "1"  # the baseline runs through test control
# The 150-tooth loft is ordinary work that can pass the host's default kernel budget on a busy machine; the
# benchmark measures it, so its host gets room.
os.environ["ORVELA_HOST_KERNEL_BUDGET"] = "600"
build = pathlib.Path(os.environ.get("ORVELA_BUILD_DIR", pathlib.Path(__file__).resolve().parents[1] / "build"))
os.environ.setdefault("KOMPAS_BIN", str(pathlib.Path(os.environ.get("ORVELA_HOST_INSTALL", build / "kompas")) / "Bin"))
subprocess.run([os.path.join(os.environ["KOMPAS_BIN"], "KOMPAS.Exe"), "--regserver"], check=True)

from orvela import _automation as com  # noqa: E402
from orvela import hostlink, partwright, shapesmith  # noqa: E402

MODULE, TEETH, WIDTH, HELIX = 1, 150, 75.0, 30.0
RUNS = 3


def sections():
    """The gear's 7 sections as 3D polygons, as the tool computes them."""
    tau = WIDTH * math.tan(math.radians(HELIX)) / (MODULE * TEETH * 0.5)
    n = max(3, min(7, int(abs(math.degrees(tau)) / 8.0) + 3))
    out = []
    for i in range(n):
        f = i / (n - 1)
        pts, _ = shapesmith._generate_involute_gear_points(module=MODULE, teeth=TEETH, rotation_rad=f * tau,
                                                           pts_per_flank=4)
        out.append([[x, y, f * WIDTH] for x, y in pts])
    return out


def tool_run():
    def fn(s):
        partwright.create_part(s, name="Шестерня", visible=False)
        t0 = time.perf_counter()
        shapesmith.create_gear_3d(s, module=MODULE, teeth=TEETH, width=WIDTH, helix_angle_deg=HELIX)
        t1 = time.perf_counter()
        v = s.get_top_part()[2].CalcMassInertiaProperties(17).v
        partwright.close_document(s)
        return t1 - t0, v
    return hostlink.kompas_worker.execute(fn, 600.0)


def kernel_run(polygons):
    seconds, v = hostlink.kompas_worker.execute(
        lambda s: com.test_control(s.api7, action="bench_loft", polygons=polygons), 600.0)
    return seconds, v


hostlink.kompas_worker.execute(lambda s: s.ensure_connected(visible=False), 60.0)
polygons = sections()
tool_times, kernel_times = [], []
for _ in range(RUNS):
    t, v_tool = tool_run()
    tool_times.append(t)
    k, v_kernel = kernel_run(polygons)
    kernel_times.append(k)
    if abs(v_tool - v_kernel) > 1e-6 * v_kernel:
        sys.exit(f"gear_loft: the tool's gear holds {v_tool} mm³, the kernel's loft {v_kernel} mm³")
tool_s, kernel_s = statistics.median(tool_times), statistics.median(kernel_times)
print(f"gear_loft: helical gear m{MODULE} z{TEETH} b{WIDTH:g} β{HELIX:g}° through {len(polygons)} sections of "
      f"{len(polygons[0])} points: tool {tool_s:.2f} s, kernel loft {kernel_s:.2f} s, "
      f"ratio {tool_s / kernel_s:.2f} (target <= 1.5)")
hostlink.kompas_worker.execute(lambda s: s.api7.Quit(), 30.0)
sys.exit(0)
