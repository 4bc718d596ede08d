"""Render: what one picture of a part costs beside the meshing it rests on. A 500-face part (a plate whose
sketch holds 494 holes: four sides, top, bottom and one wall a hole) is rendered at 150 dpi by the host
through render_model_preview on the COM worker, the first picture of a newly built part, which meshes the
body; in the same run the host's own benchmark triangulates a fresh copy of that very body with the
renderer's tolerances (test control "bench_mesh", no automation call in between). Paired over several
parts; the ratio of the medians is printed (target: the whole picture at most 2x the meshing), after
checking the face count and the picture's size. A second line gives a later picture of the same part,
which reuses the mesh the first one made."""
import os
import pathlib
import statistics
import struct
import subprocess
import sys
import tempfile
import time

scratch = pathlib.Path(tempfile.mkdtemp(prefix="orvela-bench-"))
os.environ["ORVELA_COM_DIR"] = str(scratch / "com")
os.environ["ORVELA_HOST_TEST_CONTROL"] = "1"  # the meshing benchmark is reached through test control
build = pathlib.Path(os.environ.get("ORVELA_BUILD_DIR", pathlib.Path(__file__).resolve().parents[1] / "build"))
os.environ.setdefault("KOMPAS_BIN", str(pathlib.Path(os.environ.get("ORVELA_HOST_INSTALL", build / "kompas")) / "Bin"))
subprocess.run([os.path.join(os.environ["KOMPAS_BIN"], "KOMPAS.Exe"), "--regserver"], check=True)

from orvela import _automation as com  # noqa: E402
from orvela import hostlink, partwright  # noqa: E402

COLUMNS, ROWS, PITCH, HOLE_R, DEPTH = 26, 19, 10.0, 3.0, 15.0
FACES = 6 + COLUMNS * ROWS
DPI, ROUNDS = 150, 3
PICTURE = (round(768 * DPI / 96), round(576 * DPI / 96))  # the host's 768 x 576 window at 96 dpi


def build_plate(s):
    partwright.create_part(s, name="Решето", visible=False)
    width, height = COLUMNS * PITCH, ROWS * PITCH
    shapes = [{"type": "rectangle", "x": 0, "y": 0, "width": width, "height": height}]
    shapes += [{"type": "circle", "xc": PITCH * (i + 0.5), "yc": PITCH * (j + 0.5), "radius": HOLE_R}
               for i in range(COLUMNS) for j in range(ROWS)]
    sketch = partwright.create_sketch(s, shapes=shapes)
    partwright.extrude_sketch(s, depth=DEPTH, sketch_name=sketch["sketch_name"])


def render_once(s, path):
    t0 = time.perf_counter()
    partwright.render_model_preview(s, output_path=path, projection="isometric", dpi=DPI)
    return time.perf_counter() - t0


def png_size(path):
    with open(path, "rb") as f:
        return struct.unpack(">II", f.read(24)[16:24])


def one_round(s):
    build_plate(s)
    picture = str(scratch / "plate.png")
    first = render_once(s, picture)
    size = png_size(picture)
    later = render_once(s, picture)
    mesh_s, _, faces, triangles = com.test_control(s.api7, action="bench_mesh", repeat=1)
    partwright.close_document(s)
    return first, later, mesh_s, faces, triangles, size


hostlink.kompas_worker.execute(lambda s: s.ensure_connected(visible=False), 60.0)
hostlink.kompas_worker.execute(one_round, 600.0)  # warm-up: first connection, caches, page faults
first_times, later_times, mesh_times = [], [], []
for _ in range(ROUNDS):
    first, later, mesh_s, faces, triangles, size = hostlink.kompas_worker.execute(one_round, 600.0)
    if size != PICTURE:
        sys.exit(f"render: the picture is {size}, not {PICTURE}")
    if faces != FACES:
        sys.exit(f"render: the part has {faces} faces, not {FACES}")
    first_times.append(first)
    later_times.append(later)
    mesh_times.append(mesh_s)

render_ms, later_ms = 1000 * statistics.median(first_times), 1000 * statistics.median(later_times)
mesh_ms = 1000 * statistics.median(mesh_times)
print(f"render: {faces} faces, {triangles} triangles; one {DPI} dpi view {render_ms:.1f} ms, "
      f"meshing {mesh_ms:.1f} ms; render / mesh = {render_ms / mesh_ms:.2f}x (target <= 2)")
print(f"render: a later view of the same part, its mesh reused, {later_ms:.1f} ms = "
      f"{later_ms / mesh_ms:.2f}x the meshing")
hostlink.kompas_worker.execute(lambda s: s.api7.Quit(), 30.0)
sys.exit(0)
