"""The agent's turn as its processes see it. Job latency: the COM worker runs a full garbage collection
after every job, and that collection walks every tracked object of the process, so an empty job beside a
million live objects costs a few hundred milliseconds unless the process froze what its loading made.
The tool server's entry does (orvela.server._freeze_loaded, the step main() takes first). Timed here in one
process: an empty job in the small process, then beside a million live objects before and after that
step; prints the medians and the ratio of the frozen big process to the small one (target: within 5 ms)."""
import gc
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

from orvela import hostlink, server  # noqa: E402

LIVE_OBJECTS = 1_000_000
TARGET_MS = 5.0


def empty_job_ms(rounds):
    times = []
    for i in range(rounds):
        t0 = time.perf_counter()
        assert hostlink.kompas_worker.execute(lambda s, i=i: i, 60.0) == i
        times.append((time.perf_counter() - t0) * 1000)
    return statistics.median(times)


def job_latency():
    empty_job_ms(5)  # starts the worker
    small = empty_job_ms(50)
    loaded = [[i] for i in range(LIVE_OBJECTS)]  # lists stay tracked by the collector
    assert len(gc.get_objects()) > LIVE_OBJECTS
    unfrozen = empty_job_ms(5)
    server._freeze_loaded()
    frozen = empty_job_ms(50)
    verdict = "within" if frozen <= TARGET_MS else "OVER"
    print(f"job latency: empty job {small:.2f} ms in a small process; beside {LIVE_OBJECTS:,} live objects "
          f"{unfrozen:.1f} ms unfrozen, {frozen:.2f} ms after the server entry's freeze ({verdict} the "
          f"{TARGET_MS:.0f} ms target); ratio frozen/small {frozen / small:.2f}")
    del loaded


job_latency()
sys.exit(0)
