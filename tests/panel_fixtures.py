"""Fixtures of the panel's suites. The panel runs in the test process on the process's private X display
(x11_display), with its settings file and its key folder in the test's scratch folder, so no test writes
into the checkout or the user's home.

    from panel_fixtures import panel, make_app, pump, x_display  # noqa: F401  (fixtures)

`panel` is the module orvela.sidekeel set up so; `make_app(**kw)` builds a KompasNativeAssistantApp and
destroys its windows when the test ends; `pump(app, seconds)` runs the toolkit's events for a while
without entering the main loop for good.
"""
import time

import pytest

from x11_display import x_display  # noqa: F401  (the fixture)


@pytest.fixture
def panel(x_display, tmp_path, monkeypatch):
    monkeypatch.setenv("DISPLAY", x_display.name)
    monkeypatch.setenv("XDG_DATA_HOME", str(tmp_path / "xdg"))
    import orvela.sidekeel as sk
    (tmp_path / "configs").mkdir()
    monkeypatch.setattr(sk, "SETTINGS_PATH", str(tmp_path / "configs" / "user_ai_settings.json"))
    return sk


@pytest.fixture
def make_app(panel):
    made = []

    def make(**kw):
        app = panel.KompasNativeAssistantApp(**kw)
        made.append(app)
        return app

    yield make
    for app in made:
        destroy_app(app)


def destroy_app(app):
    """Cancels the app's pending timers (the sync tick and the badge re-arm themselves, and would fire
    in the next test's loop) and destroys its windows; an app already gone is no error."""
    try:
        for after_id in app.root.tk.splitlist(app.root.tk.call("after", "info")):
            app.root.after_cancel(after_id)
        app.root.destroy()
    except Exception:
        pass


def pump(app, seconds=0.2):
    """Handles the toolkit's pending events and timers for `seconds`."""
    deadline = time.time() + seconds
    while True:
        app.root.update()
        if time.time() >= deadline:
            return
        time.sleep(0.01)


@pytest.fixture
def bare_app(panel):
    """`bare_app(settings=None, chat_open=False)`: an application object made without its constructor,
    with what the window operations use: the rail (root) and dock windows as the constructor makes them
    (titles, no frame, first geometry), a prompt box, the rail button built, the host-window state at
    its first values. The active-document refresh does nothing. Its windows are destroyed after the test."""
    made = []

    def make(settings=None, chat_open=False):
        app = panel.KompasNativeAssistantApp.__new__(panel.KompasNativeAssistantApp)
        app.settings = dict(settings or {})
        app.chat_open = chat_open
        app.kompas_hwnd = 0
        app._last_krect = None
        app._lbtn_was_down = False
        app.root = panel.tk.Tk()
        made.append(app)
        app.root.title(panel.RAIL_WIN_TITLE)
        app.root.overrideredirect(True)
        app.root.configure(bg=panel.K_RAIL_BG)
        app.root.geometry("30x32+0+275")
        app._build_rail_button()
        app.dock_win = panel.tk.Toplevel(app.root)
        app.dock_win.title(panel.DOCK_WIN_TITLE)
        app.dock_win.overrideredirect(True)
        app.dock_win.configure(bg="#1c1c1c")
        app.dock_win.geometry("316x760+30+145")
        app.prompt_text = panel.tk.Text(app.dock_win)
        app.prompt_text.pack(fill="both", expand=True)
        app._refresh_active_doc_once = lambda: None
        if not chat_open:
            app.dock_win.withdraw()
        return app

    yield make
    for app in made:
        destroy_app(app)
