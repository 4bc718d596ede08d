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
        try:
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
