"""History growth: a part built feature by feature through the tools must not get slower as its history
grows, since the host applies an appended feature alone instead of rebuilding the history before it. A
part of 200 offset planes is built through create_offset_plane, each call timed on the COM worker; the
ratio of the mean time of the last 20 calls to that of the first 20 is printed (target <= 1.5; the median
of three parts), after checking that each part really holds the 200 planes at their distances.

The planes are named, as a builder names its features: a plane left to its default name is first looked
for among the part's offset planes by that name, a search the tool makes on purpose and that grows with
the number of planes; the second line shows that variant's ratio for comparison."""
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

FEATURES = 200
WINDOW = 20
ROUNDS = 3


def build_part(named):
    def fn(s):
        partwright.create_part(s, name="История", visible=False)
        times = []
        for i in range(FEATURES):
            kwargs = {"name": f"Уровень_{i}"} if named else {}
            t0 = time.perf_counter()
            r = partwright.create_offset_plane(s, offset=1.0 + i, **kwargs)
            times.append(time.perf_counter() - t0)
            assert r["reused"] is False
        planes = s.get_top_part()[2].EntityCollection(s.c3d.o3d_planeOffset)
        count = planes.GetCount()
        offsets = sorted(planes.GetByIndex(i).GetDefinition().offset for i in range(count))
        partwright.close_document(s)
        return times, count, offsets
    times, count, offsets = hostlink.kompas_worker.execute(fn, 600.0)
    if count != FEATURES or offsets != [1.0 + i for i in range(FEATURES)]:
        sys.exit(f"history_growth: the part holds {count} planes, not the {FEATURES} built")
    return statistics.mean(times[-WINDOW:]) / statistics.mean(times[:WINDOW]), times


hostlink.kompas_worker.execute(lambda s: s.ensure_connected(visible=False), 60.0)
# Three parts, each its own ratio; the median of them is the result, so that a passing load on the
# machine during one part does not decide it.
rounds = [build_part(named=True) for _ in range(ROUNDS)]
named_ratio = statistics.median(r for r, _ in rounds)
mean_ms = 1000 * statistics.mean(t for _, times in rounds for t in times)
default_ratio, _ = build_part(named=False)
print(f"history_growth: {FEATURES} offset planes, {mean_ms:.2f} ms each; last {WINDOW} / first {WINDOW} = "
      f"{named_ratio:.2f}x, median of {', '.join(f'{r:.2f}' for r, _ in rounds)} (target <= 1.5)")
print(f"history_growth: the same with default names (searched first): {default_ratio:.2f}x")
hostlink.kompas_worker.execute(lambda s: s.api7.Quit(), 30.0)
sys.exit(0)
