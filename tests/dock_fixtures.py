"""The chat dock built on its own, for the dock, feed and controls suites.

    from dock_fixtures import dock_app, panel, x_display  # noqa: F401  (fixtures)

`dock_app(settings=None, width=316, height=760, **attrs)` makes an application object without running its
constructor: the plain state a constructed panel has, `settings` merged over the stored defaults, the rail
and an open dock window `width` x `height` at +30+145, then `attrs` set on the instance (a method given
here replaces the class's before the dock is built, as the dock's buttons hold their commands), then
`_build_dock_panel()`. Nothing else runs: no timer follows a host window and no placement moves the dock,
so what a test sees is the layout alone. Its windows are destroyed when the test ends.
"""
import threading
import types

import pytest

from panel_fixtures import destroy_app, panel, pump, x_display  # noqa: F401  (fixtures)

DEFAULT_SETTINGS = {
    "model": "google/gemini-3.8-flash",
    "execution_mode": "turbo",
    "dock_width": 316,
}


def event(**fields):
    """A toolkit event as a handler reads it (the handlers read only the fields they need)."""
    return types.SimpleNamespace(**fields)


@pytest.fixture
def dock_app(panel):
    made = []

    def make(settings=None, width=316, height=760, **attrs):
        cls = panel.KompasNativeAssistantApp
        app = cls.__new__(cls)
        app.settings = {**DEFAULT_SETTINGS, **(settings or {})}
        app.chat_open = True
        app.kompas_hwnd = 0
        app.attached_drawing_path = None
        app.session_drawing_img_path = None
        app.history_messages = []
        app.last_tools_schema = []
        app._busy = False
        app._cancel_event = threading.Event()
        app._approval_event = threading.Event()
        app._approval_result = "approve"
        app.root = panel.tk.Tk()
        made.append(app)
        app.root.overrideredirect(True)
        app.root.geometry("30x32+0+275")
        app.dock_win = panel.tk.Toplevel(app.root)
        app.dock_win.overrideredirect(True)
        app.dock_win.configure(bg="#1c1c1c")
        app.dock_win.geometry(f"{width}x{height}+30+145")
        for name, value in attrs.items():
            setattr(app, name, value)
        app._build_dock_panel()
        pump(app, 0.05)
        return app

    yield make
    for app in made:
        destroy_app(app)


class Recorder:
    """A stand-in for another area's method on one instance: records each call's arguments."""

    def __init__(self, result=None):
        self.calls = []
        self.result = result

    def __call__(self, *args, **kwargs):
        self.calls.append((args, kwargs))
        return self.result
