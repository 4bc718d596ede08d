# SPDX-License-Identifier: MIT
"""The panel's windows in the X server's stacking order (XQueryTree of the root, read apart from the
window layer, whose enumeration restacks): every dialog opened from the dock by a real click lies above
the dock and stays there while the sync tick runs, the dock above the host and the rail with it; the
settings dialog stays above after a click into the dock and comes forward again by its title bar."""
import time

import pytest

import _winlayer_probe as wl
from sidekeel_loop import run_until
from test_sidekeel_screens import docked, host, make_app, panel, pointer, widget_rect, windowed, x_display  # noqa: F401


def labels(widget):
    for child in widget.winfo_children():
        if child.winfo_class() == "Label":
            yield child
        yield from labels(child)


def click(display, widget):
    x0, y0, x1, y1 = widget_rect(widget)
    display.xdotool("mousemove", (x0 + x1) // 2, (y0 + y1) // 2, "click", 1)


def click_label(app, display, text):
    (w,) = [w for w in labels(app.dock_win) if w.cget("text") == text]
    click(display, w)


def height(window):
    """The place of the window's frame (or of the window itself) in the root's stack, 0 the lowest."""
    return wl.root_stack().index(wl.root_child_of(window))


def settle(app, seconds):
    t0 = time.monotonic()
    run_until(app.root, lambda: time.monotonic() - t0 > seconds)


def shown(app, path):
    tk = app.root.tk
    return bool(tk.call("winfo", "exists", path)) and bool(tk.call("winfo", "ismapped", path))


class Watch:
    """Polls, from inside the dialog's own event loop, for the window at the toolkit path `path`; once
    it is shown, records the stacking a few times over half a second of sync ticks, then presses the
    dialog's `close` button."""

    def __init__(self, app, host, path, close):
        self.app, self.host, self.path, self.close = app, host, path, close
        self.heights, self.t0, self.closed = [], None, False
        app.root.after(50, self.poll)

    def poll(self):
        try:
            self.step()
        except BaseException:  # a failed look still closes the dialog, and the test fails on the record
            self.heights.append(None)
            self.closed = True
            self.app.root.tk.call(self.path + self.close, "invoke")

    def step(self):
        tk = self.app.root.tk
        if not shown(self.app, self.path):
            self.app.root.after(50, self.poll)
            return
        self.t0 = self.t0 or time.monotonic()
        inner = int(tk.call("winfo", "id", self.path), 0)
        self.heights.append((height(self.host), height(self.app.dock_win.winfo_id()),
                             height(self.app.root.winfo_id()), height(inner)))
        if time.monotonic() - self.t0 < 0.5:
            self.app.root.after(100, self.poll)
        else:
            self.closed = True
            tk.call(self.path + self.close, "invoke")


@pytest.fixture
def dock(docked, host, clean_host):
    app, ws = docked(start_open=True)
    app.open_chat()
    settle(app, 0.3)
    return app


@pytest.mark.parametrize("button, path, close", [
    ("💾 Датасет", ".__tk__messagebox", ".ok"),
    ("📐 Из 2D окна", ".__tk__messagebox", ".ok"),
    ("📎 Чертёж", ".__tk_filedialog", ".contents.f2.cancel"),
])
def test_modal_dialogs_open_and_stay_above_the_dock(dock, host, pointer, button, path, close):
    watch = Watch(dock, host, str(dock.dock_win) + path, close)
    click_label(dock, pointer, button)
    assert run_until(dock.root, lambda: watch.closed and not shown(dock, watch.path), 30)
    assert len(watch.heights) >= 3
    assert None not in watch.heights
    for host_at, dock_at, rail_at, dialog_at in watch.heights:
        assert host_at < dock_at < dialog_at and host_at < rail_at < dialog_at, watch.heights


def test_settings_dialog_stays_above_the_dock_it_leaves_usable(dock, host, panel, pointer):
    (gear,) = [w for w in labels(dock.dock_win) if w.cget("text") == "⚙"]
    click(pointer, gear)
    assert run_until(dock.root, lambda: [w for w in dock.dock_win.winfo_children()
                                          if isinstance(w, panel.SettingsDialog) and w.winfo_ismapped()], 20)
    (dialog,) = [w for w in dock.dock_win.winfo_children() if isinstance(w, panel.SettingsDialog)]

    def order():
        return height(host), height(dock.dock_win.winfo_id()), height(dialog.winfo_id())

    settle(dock, 0.5)
    assert order()[0] < order()[1] < order()[2], order()
    # A click into the dock's prompt: the dock takes the keyboard and stays below the dialog.
    click(pointer, dock.prompt_text)
    settle(dock, 0.5)
    assert order()[0] < order()[1] < order()[2], order()
    # A click on the host, then on the dialog's title bar: the dialog comes forward above the dock.
    L, T, R, B = wl.rect(host)
    pointer.xdotool("mousemove", (L + R) // 2 + 300, (T + B) // 2, "click", 1)
    settle(dock, 0.3)
    x0, y0, x1, y1 = wl.rect(wl.root_child_of(dialog.winfo_id()))
    pointer.xdotool("mousemove", (x0 + x1) // 2, y0 + 8, "click", 1)
    settle(dock, 0.5)
    assert order()[0] < order()[1] < order()[2], order()
    dialog.destroy()
