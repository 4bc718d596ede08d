"""Render: what the agent's four-view sheet costs beside OpenCASCADE's mesher. A plate of 10 mm pitch holes,
15 mm thick, every hole edge filleted 0.5 mm, is built through the tools; its first four-view sheet
(render_quad_view_preview at 150 dpi, the first pictures of the new part, which triangulate the body) is
timed on the COM worker, and in the same run the host's own benchmark triangulates a fresh copy of that very
body with OpenCASCADE's mesher alone at the renderer's tolerances (test control "bench_mesh", no automation
call in between). Paired over several parts; the ratio of the medians is printed against its target, after
checking the face count and the sheet's size: the whole sheet at most 0.3x that meshing at 24 holes (6 x 4,
where the sheet's fixed cost weighs most) and at 117 (13 x 9), at most 0.1x at 494 (26 x 19). A second line
gives one 150 dpi view of the same plate against the same meshing.

    python bench/render.py [--holes 494]   # one plate size only (24, 117 or 494); both small ones by default"""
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
from _plates import build_plate  # noqa: E402
from orvela import hostlink, partwright  # noqa: E402

GRIDS = {24: (6, 4), 117: (13, 9), 494: (26, 19)}
TARGETS = {24: 0.3, 117: 0.3, 494: 0.1}
SIZES = [int(sys.argv[sys.argv.index("--holes") + 1])] if "--holes" in sys.argv else [24, 117]
PITCH, HOLE_R, DEPTH, FILLET = 10.0, 3.0, 15.0, 0.5
DPI = 150


def timed(fn):
    t0 = time.perf_counter()
    fn()
    return time.perf_counter() - t0


def png_size(path):
    with open(path, "rb") as f:
        return struct.unpack(">II", f.read(24)[16:24])


def one_round(s, columns, rows):
    build_plate(s, columns, rows, PITCH, HOLE_R, DEPTH, FILLET)
    sheet = str(scratch / "sheet.png")
    first = timed(lambda: partwright.render_quad_view_preview(s, output_path=sheet, dpi=DPI))
    size = png_size(sheet)
    mesh_s, _, faces, triangles = com.test_control(s.api7, action="bench_mesh", repeat=1)
    partwright.close_document(s)
    build_plate(s, columns, rows, PITCH, HOLE_R, DEPTH, FILLET)
    view = timed(lambda: partwright.render_model_preview(s, output_path=str(scratch / "view.png"),
                                                         projection="isometric", dpi=DPI))
    partwright.close_document(s)
    return first, view, mesh_s, faces, triangles, size


def measure(holes):
    columns, rows = GRIDS[holes]
    # Four sides, top, bottom, and per hole its wall and the two fillets.
    expected_faces = 6 + 3 * columns * rows
    # The small plates pair more parts: their sheet is tens of milliseconds, where a shared machine's pauses
    # weigh most.
    rounds = 7 if holes <= 24 else 3 if holes <= 117 else 1
    hostlink.kompas_worker.execute(lambda s: one_round(s, columns, rows), 1200.0)  # warm-up: caches, page faults
    sheets, views, meshes = [], [], []
    for _ in range(rounds):
        first, view, mesh_s, faces, triangles, size = hostlink.kompas_worker.execute(
            lambda s: one_round(s, columns, rows), 1200.0)
        if faces != expected_faces:
            sys.exit(f"render: the part has {faces} faces, not {expected_faces}")
        if size[0] < 1000 or size[1] < 700:
            sys.exit(f"render: the sheet is {size}")
        sheets.append(first)
        views.append(view)
        meshes.append(mesh_s)
    sheet_ms, view_ms = 1000 * statistics.median(sheets), 1000 * statistics.median(views)
    mesh_ms = 1000 * statistics.median(meshes)
    ratio, target = sheet_ms / mesh_ms, TARGETS[holes]
    print(f"render: {holes}-hole filleted plate, {faces} faces; first four-view sheet at {DPI} dpi {sheet_ms:.0f} ms, "
          f"OpenCASCADE's meshing {mesh_ms:.0f} ms ({triangles} triangles); sheet / mesh = {ratio:.2f}x "
          f"(median of {rounds}; target <= {target}: {'met' if ratio <= target else 'MISSED'})")
    print(f"render: one {DPI} dpi view of a new {holes}-hole plate {view_ms:.0f} ms = {view_ms / mesh_ms:.2f}x the meshing")


hostlink.kompas_worker.execute(lambda s: s.ensure_connected(visible=False), 60.0)
for holes in SIZES:
    measure(holes)
hostlink.kompas_worker.execute(lambda s: s.api7.Quit(), 30.0)
sys.exit(0)
