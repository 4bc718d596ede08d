"""Panel sync: what the window layer's part of one 90 ms sync tick costs with 200 other mapped, titled
top-level windows open and the host's window lowest (so the host search reads every title before it),
against a bare Xlib scan of the same windows in the same run (each root child's map state and title,
one request after another). Both run under a private Xvfb with openbox; the layer's tick is the host
search and the workspace search the panel makes (the panel's own tick adds its placement to it).
Paired rounds; the ratio of the medians is printed (target: at most 1.5), with the tick's share of its
90 ms, after checking that the tick found the host and its workspace."""
import os
import pathlib
import statistics
import sys
import time

here = pathlib.Path(__file__).resolve().parent
build = pathlib.Path(os.environ.get("ORVELA_BUILD_DIR", here.parent / "build"))
sys.path.insert(0, str(build / "pyprobe"))
sys.path.insert(0, str(here.parent / "tests"))

from x11_display import XDisplay  # noqa: E402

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
    try:
        import _winlayer_probe as wl
        (host,) = wl.make_windows(["КОМПАС-3D - [Деталь1.m3d]"], workspace=True)
        others = wl.make_windows([f"Окно {i} — другая программа" for i in range(OTHERS)])
        # Until openbox has framed all of them, a scan would see some windows unmanaged.
        deadline = time.time() + 30
        while len(wl.toplevels()) < OTHERS + 1 and time.time() < deadline:
            time.sleep(0.05)
        h, workspace = wl.layer_tick()
        assert h == host and workspace is not None, (h, workspace)
        assert wl.toplevels()[-1] == host, "the host must lie lowest"
        assert wl.bare_scan() >= 0
        layer, bare = [], []
        for _ in range(ROUNDS):
            layer.append(timed(wl.layer_tick)[0])
            bare.append(timed(wl.bare_scan)[0])
        ml, mb = statistics.median(layer), statistics.median(bare)
        print(f"panel_sync: layer tick {ml * 1e3:.2f} ms, bare Xlib scan {mb * 1e3:.2f} ms over {OTHERS + 1} "
              f"windows: ratio {ml / mb:.2f} (target <= 1.5); the tick takes {ml * 1e3 / TICK_MS * 100:.1f}% "
              f"of its {TICK_MS} ms")
        wl.destroy_windows(others + [host])
    finally:
        display.close()


if __name__ == "__main__":
    main()
