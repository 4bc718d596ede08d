"""Assembly growth: a mate re-solves only the components it moves and a rebuild looks again only at the
linked files that changed, so adding a component and its mates must not get slower as the assembly grows.
One saved 20x20x10 box; component 0 fixed at the origin; components 1-500 linked to it and inserted at
(30·i, 0, 0) as free components, each mated to component 0 (its XOY plane coincident with component 0's,
its YOZ plane 30·i from component 0's). A step is one insert and its two mates, timed from Python on the
COM worker; the ratio of steps 491-500 to steps 1-10 is printed (each window by its median step, so that
a stray pause of a shared machine does not decide it; target <= 1.3; the median of five assemblies),
after checking that every component stands at its distance."""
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

from orvela import hostlink, matebench, partwright  # noqa: E402

STEPS = 500
WINDOW = 10
ROUNDS = 5
TARGET = 1.3
BOX = str(scratch / "box.m3d")


def save_box(s):
    partwright.create_part(s, name="Брусок", visible=False)
    partwright.add_box_3d(s, x=0, y=0, z=0, dx=20, dy=20, dz=10)
    partwright.save_document(s, BOX)
    partwright.close_document(s)


def grow(s):
    matebench.create_assembly(s, name="Рост", visible=False)
    matebench.add_assembly_component(s, BOX)
    times = []
    for i in range(1, STEPS + 1):
        t0 = time.perf_counter()
        matebench.add_assembly_component(s, BOX, 30.0 * i, 0, 0, fixed=False)
        matebench.add_assembly_mate(s, "coincidence", i, 0, plane1="XOY", plane2="XOY")
        matebench.add_assembly_mate(s, "distance", i, 0, plane1="YOZ", plane2="YOZ", value=30.0 * i)
        times.append(time.perf_counter() - t0)
    listing = matebench.list_assembly_components(s, include_faces=False)
    origins = [c["origin"] for c in listing["components"]]
    partwright.close_document(s)
    return times, origins, listing["mates_count"]


hostlink.kompas_worker.execute(save_box, 60.0)
ratios = []
for _ in range(ROUNDS):
    times, origins, mates = hostlink.kompas_worker.execute(grow, 600.0)
    if origins != [[30.0 * i, 0.0, 0.0] for i in range(STEPS + 1)] or mates != 2 * STEPS:
        sys.exit(f"assembly_growth: the components do not stand at their distances ({mates} mates)")
    first = statistics.median(times[:WINDOW]) * 1000
    last = statistics.median(times[-WINDOW:]) * 1000
    ratios.append(last / first)
    print(f"assembly_growth run: median step 1-{WINDOW} {first:.2f} ms, {STEPS - WINDOW + 1}-{STEPS} {last:.2f} ms")
ratio = statistics.median(ratios)
print(f"assembly_growth: step {STEPS - WINDOW + 1}-{STEPS} / step 1-{WINDOW} = {ratio:.2f} "
      f"(median of {ROUNDS}; target <= {TARGET}: {'met' if ratio <= TARGET else 'MISSED'})")
hostlink.kompas_worker.execute(lambda s: s.api7.Quit(), 30.0)
