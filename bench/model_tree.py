"""Model tree: what inspect_model_tree with its topology costs on a large part. A plate of 1,998 holes
(54 x 37 holes of radius 3 mm at 10 mm pitch, 15 mm thick: 4,008 edges, 2,004 faces) is built through the
tools; on the COM worker the tree is read twice on that unchanged body, and on a second, freshly built copy
select_edges(selector="circular") reads its edges once, so that neither reading finds the other's answers
kept; before it, one face of that copy is asked its area alone, and again (the host then has it kept).
Paired over several rounds; the ratios of the medians are printed: the first tree against select_edges on
the same body (target: at most 2x) and the second tree against the first (target: at most 0.1), after
checking the counts the tree reports."""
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

from _plates import build_plate  # noqa: E402
from orvela import hostlink, partwright, topology  # noqa: E402

COLUMNS, ROWS, PITCH, HOLE_R, DEPTH = 54, 37, 10.0, 3.0, 15.0
EDGES, FACES = 12 + 2 * COLUMNS * ROWS, 6 + COLUMNS * ROWS
ROUNDS = 3


def timed(fn):
    t0 = time.perf_counter()
    out = fn()
    return time.perf_counter() - t0, out


def one_round(s):
    build_plate(s, COLUMNS, ROWS, PITCH, HOLE_R, DEPTH)
    first, tree = timed(lambda: partwright.inspect_model_tree(s))
    second, again = timed(lambda: partwright.inspect_model_tree(s))
    partwright.close_document(s)
    for t in (tree, again):
        if t["edges_count"] != EDGES or t["faces_count"] != FACES:
            sys.exit(f"model_tree: the tree counts {t['edges_count']} edges and {t['faces_count']} faces, "
                     f"not {EDGES} and {FACES}")
    build_plate(s, COLUMNS, ROWS, PITCH, HOLE_R, DEPTH)
    part5 = s.get_top_part()[2]

    def one_face():
        return part5.EntityCollection(s.c3d.o3d_face).GetByIndex(FACES // 2).GetDefinition().GetArea(0)

    alone, area = timed(one_face)
    again, area_again = timed(one_face)
    if not area > 0 or area_again != area:
        sys.exit(f"model_tree: one face's area was {area}, then {area_again}")
    select, picked = timed(lambda: topology.select_edges(s, part5, selector="circular"))
    partwright.close_document(s)
    if len(picked) != EDGES - 12:
        sys.exit(f"model_tree: select_edges picked {len(picked)} circles, not {EDGES - 12}")
    return first, second, select, alone, again


hostlink.kompas_worker.execute(lambda s: s.ensure_connected(visible=False), 60.0)
firsts, seconds, selects, alones, agains = [], [], [], [], []
for _ in range(ROUNDS):
    first, second, select, alone, again = hostlink.kompas_worker.execute(one_round, 1200.0)
    firsts.append(first)
    seconds.append(second)
    selects.append(select)
    alones.append(alone)
    agains.append(again)
first_ms, second_ms = 1000 * statistics.median(firsts), 1000 * statistics.median(seconds)
select_ms = 1000 * statistics.median(selects)
print(f"model_tree: {EDGES}-edge plate; inspect_model_tree {first_ms:.0f} ms, again on the unchanged body "
      f"{second_ms:.0f} ms, select_edges circular {select_ms:.0f} ms")
# The second tree asks what the first asked, of descriptions the host keeps: the difference is mostly the
# host describing the body's faces for the first time (their areas and centres integrated), which a tree
# that must tell the seams cannot avoid asking for.
print(f"model_tree: of the first tree, the host's first description of the body (first - second) "
      f"{first_ms - second_ms:.0f} ms; second tree / select_edges = {second_ms / select_ms:.2f}x")
# A face asked alone is described alone: the host describes a body's faces all at once only for a reader
# that asks for more than a few.
print(f"model_tree: one face asked alone on the fresh plate {1000 * statistics.median(alones):.2f} ms, "
      f"asked again {1000 * statistics.median(agains):.2f} ms")
print(f"model_tree: tree / select_edges = {first_ms / select_ms:.2f}x (target <= 2)")
print(f"model_tree: second tree / first = {second_ms / first_ms:.2f}x (target <= 0.1)")
hostlink.kompas_worker.execute(lambda s: s.api7.Quit(), 30.0)
sys.exit(0)
