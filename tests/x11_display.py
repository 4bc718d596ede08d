"""A private X display for the tests that need one: Xvfb with the openbox window manager, one per test
process (each pytest-xdist worker gets its own, so no worker meets another worker's host windows), started
by the first test that asks for it and stopped when the process ends. DISPLAY is not set for the process:
the suites that use the display set it around their own hosts, so every other test runs as before,
without one.

    from x11_display import x_display   # the session fixture: the display's name, e.g. ":7"
"""
import os
import pathlib
import shutil
import subprocess
import tempfile
import time

try:
    import pytest
except ImportError:  # a benchmark uses the display without the test runner
    pytest = None

_SCREEN = "1920x1080x24"


class XDisplay:
    """Xvfb and openbox on a display number Xvfb chose itself."""

    def __init__(self):
        read_fd, write_fd = os.pipe()
        self._xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", _SCREEN, "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        if not number:
            self._xvfb.kill()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number
        # openbox runs its start-up command once it manages the screen; until then a new window would
        # stay unmanaged.
        self._scratch = pathlib.Path(tempfile.mkdtemp(prefix="orvela-x11-"))
        ready = self._scratch / "ready"
        self._wm = subprocess.Popen(
            ["openbox", "--sm-disable", "--startup", f"touch {ready}"],
            env={**os.environ, "DISPLAY": self.name}, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 20
        while not ready.exists():
            if time.time() > deadline or self._wm.poll() is not None:
                self.close()
                raise RuntimeError("openbox did not start")
            time.sleep(0.02)

    def xdotool(self, *args):
        """Runs xdotool on this display (the tests' stand-in for the user's mouse and window manager)."""
        return subprocess.run(["xdotool", *map(str, args)], env={**os.environ, "DISPLAY": self.name},
                              check=True, capture_output=True, text=True, timeout=20).stdout

    def close(self):
        for p in (self._wm, self._xvfb):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        shutil.rmtree(self._scratch, ignore_errors=True)


def _x_display():
    """This test process's X display with its window manager; the test is skipped where Xvfb is missing."""
    missing = [exe for exe in ("Xvfb", "openbox", "xdotool") if not shutil.which(exe)]
    if missing:
        pytest.skip("not installed: " + ", ".join(missing))
    display = XDisplay()
    yield display
    display.close()


if pytest is not None:
    x_display = pytest.fixture(scope="session", name="x_display")(_x_display)


def wait_for(pred, timeout=10.0):
    """Polls pred until it answers something true, and answers that; None when the time runs out."""
    deadline = time.time() + timeout
    while True:
        got = pred()
        if got or time.time() > deadline:
            return got or None
        time.sleep(0.03)
