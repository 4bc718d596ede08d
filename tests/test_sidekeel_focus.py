# SPDX-License-Identifier: MIT
"""The keyboard goes where the person clicks, on the test display with its window manager: the dock is a
borderless window no window manager gives the focus to, so after the focus has left the panel (a click
on the host, a dialog of the panel closed) a click into the prompt, or into an entry of the settings
dialog, must still give that widget the keys typed next (xdotool's clicks and keys, as a user's)."""
import time

import pytest

from sidekeel_loop import run_until
from test_sidekeel_screens import docked, host, make_app, panel, pointer, widget_rect, windowed, x_display  # noqa: F401
from test_sidekeel_stacking import click, labels, settle


def type_into(app, display, widget, text):
    """Clicks into the widget, types the text and answers what the widget then holds."""
    click(display, widget)
    settle(app, 0.3)
    display.xdotool("type", "--delay", "20", text)
    settle(app, 0.3)
    if isinstance(widget, panel_tk().Text):
        return widget.get("1.0", "end-1c")
    return widget.get()


def panel_tk():
    import tkinter
    return tkinter


@pytest.fixture
def dock(docked, host):
    app, ws = docked(start_open=True)
    app.open_chat()
    settle(app, 0.3)
    return app


def click_host(app, display, host):
    import _winlayer_probe as wl
    L, T, R, B = wl.rect(host)
    display.xdotool("mousemove", (L + R) // 2 + 300, (T + B) // 2, "click", 1)
    settle(app, 0.3)


def test_click_into_the_prompt_after_the_host_had_the_focus(dock, host, pointer):
    for word in ("abc", "def"):  # twice: the first click after the host's is no lucky one
        click_host(dock, pointer, host)
        dock.prompt_text.delete("1.0", "end")
        assert type_into(dock, pointer, dock.prompt_text, word) == word


def test_click_into_the_prompt_and_a_dialog_entry_after_a_dialog_closed(dock, host, panel, pointer):
    (gear,) = [w for w in labels(dock.dock_win) if w.cget("text") == "⚙"]
    for round_ in range(2):
        click(pointer, gear)
        assert run_until(dock.root, lambda: [w for w in dock.dock_win.winfo_children()
                                              if isinstance(w, panel.SettingsDialog) and w.winfo_ismapped()], 20)
        (dialog,) = [w for w in dock.dock_win.winfo_children() if isinstance(w, panel.SettingsDialog)]
        settle(dock, 0.3)
        click_host(dock, pointer, host)
        dialog.model_ent.delete(0, "end")
        assert type_into(dock, pointer, dialog.model_ent, f"model{round_}") == f"model{round_}"
        click_host(dock, pointer, host)
        dock.prompt_text.delete("1.0", "end")
        assert type_into(dock, pointer, dock.prompt_text, "xyz") == "xyz"
        (cancel,) = [w for w in labels_and_buttons(dialog) if w.cget("text") == "Отмена"]
        click(pointer, cancel)
        assert run_until(dock.root, lambda: not dialog.winfo_exists(), 20)
        settle(dock, 0.3)
        dock.prompt_text.delete("1.0", "end")
        assert type_into(dock, pointer, dock.prompt_text, "qrs") == "qrs"


def labels_and_buttons(widget):
    for child in widget.winfo_children():
        if child.winfo_class() in ("Label", "Button"):
            yield child
        yield from labels_and_buttons(child)
