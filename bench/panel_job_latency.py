"""Panel job latency: the COM worker runs a full garbage collection after every job, and that collection walks
every tracked object of the process, so an empty job beside a million live objects costs a few hundred
milliseconds unless the process froze what its start-up made. The panel's entry (`main`) does so once the
panel is built, before its main loop. Timed in one panel process under a private Xvfb with openbox: an empty
job in the small process, then beside a million live objects before `main` runs and again once `main` has
built the panel (its main loop is replaced by the measurement); prints the medians and the ratio of the
frozen big process to the small one (target: the frozen job within 5 ms)."""
import gc
import os
import pathlib
import statistics
import sys
import tempfile
import time

here = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(here.parent / "tests"))

from x11_display import XDisplay  # noqa: E402

LIVE_OBJECTS = 1_000_000
TARGET_MS = 5.0


def empty_job_ms(worker, rounds):
    times = []
    for i in range(rounds):
        t0 = time.perf_counter()
        assert worker.execute(lambda s, i=i: i, 60.0) == i
        times.append((time.perf_counter() - t0) * 1000)
    return statistics.median(times)


def main():
    display = XDisplay()
    scratch = tempfile.TemporaryDirectory(prefix="orvela-bench-")
    os.environ["DISPLAY"] = display.name
    os.environ["XDG_DATA_HOME"] = scratch.name
    os.environ["ORVELA_COM_DIR"] = os.path.join(scratch.name, "com")
    try:
        import orvela.sidekeel as sk
        from orvela import hostlink
        sk.SETTINGS_PATH = os.path.join(scratch.name, "user_ai_settings.json")
        worker = hostlink.kompas_worker
        empty_job_ms(worker, 5)  # starts the worker
        small = empty_job_ms(worker, 50)
        loaded = [[i] for i in range(LIVE_OBJECTS)]  # lists stay tracked by the collector
        assert len(gc.get_objects()) > LIVE_OBJECTS
        unfrozen = empty_job_ms(worker, 5)
        measured = {}

        def run(app):
            app.root.update()
            assert app.root.title() == sk.RAIL_WIN_TITLE
            measured["frozen"] = empty_job_ms(worker, 50)
            app.root.destroy()

        sk.KompasNativeAssistantApp.run = run
        sys.argv = ["sidekeel", "--mode", "rail"]
        sk.main()
        frozen = measured["frozen"]
        verdict = "within" if frozen <= TARGET_MS else "OVER"
        print(f"panel_job_latency: empty job {small:.2f} ms in a small process; beside {LIVE_OBJECTS:,} live "
              f"objects {unfrozen:.1f} ms before the panel's start-up, {frozen:.2f} ms after it ({verdict} the "
              f"{TARGET_MS:.0f} ms target); ratio frozen/small {frozen / small:.2f}")
        del loaded
    finally:
        display.close()
        scratch.cleanup()


if __name__ == "__main__":
    main()
