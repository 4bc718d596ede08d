"""Panel sync: what one 90 ms sync tick of the panel costs (`_sync_with_kompas_loop` itself: the host
search, the workspace search, the placement of the rail and the open dock, and the tab-click test) with 200
other mapped, titled top-level windows open and the host's window lowest (so the host search reads every
title before it), against a bare Xlib scan of the same windows in the same run (each root child's map state
and title, one request after another). Both run under a private Xvfb with openbox. The host's window comes
from a process of its own, since the panel passes over its own process's windows. Each measured tick
starts with no remembered workspace, so it places both windows (the dearest tick; an unchanged workspace
places nothing); nothing else is carried from one tick to the next. Paired rounds; the ratio of the
medians is printed (target: at most 1.5), with the tick's share of its 90 ms, after checking that the
tick found the host and placed the panel by its workspace. The panel is built by its constructor, with
its settings file in a scratch folder; no main loop runs, so only the measured ticks run."""
import os
import pathlib
import statistics
import sys
import tempfile
import time

here = pathlib.Path(__file__).resolve().parent
build = pathlib.Path(os.environ.get("ORVELA_BUILD_DIR", here.parent / "build"))
sys.path.insert(0, str(build / "pyprobe"))
sys.path.insert(0, str(here.parent / "tests"))

from x11_display import XDisplay  # noqa: E402
from x11_windows import ForeignWindows  # noqa: E402

OTHERS, ROUNDS, REPEAT = 200, 15, 5
TICK_MS = 90


def timed(fn):
    t = time.perf_counter()
    for _ in range(REPEAT):
        result = fn()
    return (time.perf_counter() - t) / REPEAT, result


def main():
    display = XDisplay()
    os.environ["DISPLAY"] = display.name
    scratch = tempfile.TemporaryDirectory(prefix="orvela-bench-")
    try:
        import _winlayer_probe as wl
        import orvela.sidekeel as sk
        sk.SETTINGS_PATH = os.path.join(scratch.name, "user_ai_settings.json")
        os.environ["XDG_DATA_HOME"] = scratch.name
        app = sk.KompasNativeAssistantApp(start_open=True)
        app.root.update()
        with ForeignWindows(["КОМПАС-3D - [Деталь1.m3d]"], workspace=True) as (host,):
            others = wl.make_windows([f"Окно {i} — другая программа" for i in range(OTHERS)])
            # Until openbox has framed all of them, a scan would see some windows unmanaged.
            deadline = time.time() + 30
            while len(wl.toplevels()) < OTHERS + 3 and time.time() < deadline:
                time.sleep(0.05)

            def tick():
                app._last_krect = None
                app._sync_with_kompas_loop()
                # The tick arms the next one; no main loop runs here, so it is taken back.
                for after_id in app.root.tk.splitlist(app.root.tk.call("after", "info")):
                    app.root.after_cancel(after_id)
                return app.kompas_hwnd, app._last_krect

            h, workspace = tick()
            assert h == host and workspace is not None, (h, workspace)
            (mdi,) = [c for c in wl.children(host) if wl.class_name(c) == "mdihost"]
            assert workspace == wl.rect(mdi), (workspace, wl.rect(mdi))
            app.root.update_idletasks()
            assert app.root.geometry() == f"30x32+{workspace[0]}+{workspace[1] + 130}", app.root.geometry()
            assert wl.toplevels()[-1] == host, "the host must lie lowest"
            assert wl.bare_scan() >= 0
            layer, bare = [], []
            for _ in range(ROUNDS):
                layer.append(timed(tick)[0])
                bare.append(timed(wl.bare_scan)[0])
            ml, mb = statistics.median(layer), statistics.median(bare)
            print(f"panel_sync: sync tick {ml * 1e3:.2f} ms, bare Xlib scan {mb * 1e3:.2f} ms over "
                  f"{len(wl.toplevels())} windows: ratio {ml / mb:.2f} (target <= 1.5); the tick takes "
                  f"{ml * 1e3 / TICK_MS * 100:.1f}% of its {TICK_MS} ms")
            wl.destroy_windows(others)
        app.root.destroy()
    finally:
        display.close()
        scratch.cleanup()


if __name__ == "__main__":
    main()
