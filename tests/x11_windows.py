"""Top-level windows of another process on the X display, for the panel's suites and the sync benchmark:
the panel passes over its own process's windows when it looks for the host, so a window that is to pass
for the host must come from a process of its own. The child makes the windows with the window-layer probe
(mapped, titled, through the window manager, each later one above; with `workspace` each gets an
"mdihost" child of 600 x 400 below a 145-pixel band), prints their handles and keeps them until closed.

    with ForeignWindows(["КОМПАС-3D - [Деталь1.m3d]"], workspace=True) as (host,):
        ...
"""
import json
import os
import subprocess
import sys

_CHILD = """
import json, sys
import _winlayer_probe as wl
titles, workspace = json.loads(sys.argv[1]), sys.argv[2] == "1"
print(json.dumps(wl.make_windows(titles, workspace=workspace)), flush=True)
sys.stdin.read()
"""


class ForeignWindows:
    """The windows titled `titles`, made by a child process on this process's $DISPLAY."""

    def __init__(self, titles, workspace=False):
        env = {**os.environ, "PYTHONPATH": os.pathsep.join(p for p in sys.path if p)}
        self._child = subprocess.Popen([sys.executable, "-c", _CHILD, json.dumps(list(titles)),
                                        "1" if workspace else "0"], stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, env=env, text=True)
        line = self._child.stdout.readline()
        if not line:
            self.close()
            raise RuntimeError("the child made no windows")
        self.handles = json.loads(line)
        self.pid = self._child.pid

    def close(self):
        """Ends the child; its windows go with its connection."""
        if self._child.poll() is None:
            try:
                self._child.stdin.close()
                self._child.wait(10)
            except (OSError, subprocess.TimeoutExpired):
                self._child.kill()
                self._child.wait()
        self._child.stdout.close()

    def __enter__(self):
        return self.handles

    def __exit__(self, *exc):
        self.close()
