"""The panel's placement beside the host's workspace, the chat's open/close operations, the dock's width
splitter, and the sync tick's own rules (the tick that fails still schedules the next one; without a window
layer nothing is hidden), on the panel's real windows under the test process's X display."""
import math
import os
import subprocess

import pytest

import _winlayer_probe as wl
from panel_fixtures import bare_app, make_app, panel, pump, x_display  # noqa: F401  (fixtures)
from x11_display import wait_for
from x11_windows import ForeignWindows

WS = (100, 150, 1700, 1050)


def geometry(win):
    win.update_idletasks()
    return win.geometry()


@pytest.fixture
def saves(panel, monkeypatch):
    """The settings each `_save_settings` call was given, as copies."""
    got = []
    monkeypatch.setattr(panel, "_save_settings", lambda data: got.append(dict(data)))
    return got


@pytest.mark.parametrize("settings, krect, rail, dock", [
    ({"rail_preset": "left_rail", "dock_width": 316}, WS, "30x32+100+280", "316x876+130+150"),
    ({"rail_preset": "bottom_rail", "dock_width": 316}, WS, "30x28+196+998", "316x848+100+150"),
    ({"rail_preset": "custom", "dock_width": 316, "rail_dx": 40, "rail_dy": 200}, WS, "30x32+140+350",
     "316x876+130+150"),
    # Missing keys: "left_rail", 316; the custom preset's offsets default to (0, 130).
    ({}, WS, "30x32+100+280", "316x876+130+150"),
    ({"rail_preset": "custom"}, WS, "30x32+100+280", "316x876+130+150"),
    # Any other preset places as the custom one.
    ({"rail_preset": "где-то", "rail_dx": -5, "rail_dy": 7}, WS, "30x32+95+157", "316x876+130+150"),
    # Width limits on a workspace 500 wide: at most max(320, 250), at least 260.
    ({"dock_width": 316}, (0, 0, 500, 800), "30x32+0+130", "316x776+30+0"),
    ({"dock_width": 680}, (0, 0, 500, 800), "30x32+0+130", "320x776+30+0"),
    ({"dock_width": 200}, (0, 0, 500, 800), "30x32+0+130", "260x776+30+0"),
    # Half the workspace, rounded down, on a wide one.
    ({"dock_width": 900}, (0, 0, 1001, 800), "30x32+0+130", "500x776+30+0"),
    # A workspace 300 high: the dock stays 320 high, taller than it.
    ({}, (0, 0, 1600, 300), "30x32+0+130", "316x320+30+0"),
    ({"rail_preset": "bottom_rail"}, (0, 0, 1600, 300), "30x28+96+248", "316x320+0+0"),
    # Negative coordinates (a workspace on a screen left of the main one).
    ({}, (-1600, -20, 0, 1000), "30x32+-1600+110", "316x996+-1570+-20"),
    # Whole-number text and fractions are taken as int() takes them.
    ({"dock_width": "400"}, WS, "30x32+100+280", "400x876+130+150"),
    ({"dock_width": 399.9, "rail_preset": "custom", "rail_dx": "12", "rail_dy": -3.7}, WS, "30x32+112+147",
     "399x876+130+150"),
])
def test_placement_per_preset(bare_app, settings, krect, rail, dock):
    app = bare_app(settings, chat_open=True)
    app._last_krect = krect
    app._position_windows()
    assert (geometry(app.root), geometry(app.dock_win)) == (rail, dock)


@pytest.mark.parametrize("key, value", [
    ("dock_width", "широкий"), ("dock_width", "3.5"), ("dock_width", None), ("dock_width", [400]),
    ("dock_width", {"w": 1}), ("dock_width", math.nan), ("dock_width", math.inf), ("dock_width", ""),
    ("rail_dx", "x"), ("rail_dx", math.inf), ("rail_dy", [1, 2]), ("rail_dy", "1e3"),
])
def test_wrong_typed_settings_count_as_their_defaults_and_are_kept(bare_app, panel, key, value):
    settings = {"rail_preset": "custom", "dock_width": 316, "rail_dx": 0, "rail_dy": 130, key: value}
    app = bare_app(settings, chat_open=True)
    app._last_krect = WS
    app._position_windows()
    assert (geometry(app.root), geometry(app.dock_win)) == ("30x32+100+280", "316x876+130+150")
    kept = app.settings[key]
    assert kept is value or (isinstance(value, float) and math.isnan(value) and math.isnan(kept))


def test_placement_without_a_workspace_does_nothing(bare_app):
    app = bare_app({}, chat_open=True)
    app._position_windows()
    assert (geometry(app.root), geometry(app.dock_win)) == ("30x32+0+275", "316x760+30+145")


def test_closed_dock_keeps_its_geometry_until_placed_open(bare_app):
    app = bare_app({"dock_width": 300}, chat_open=False)
    app._last_krect = WS
    before = geometry(app.dock_win)
    app._position_windows()
    assert geometry(app.root) == "30x32+100+280"
    assert geometry(app.dock_win) == before
    app.open_chat()
    assert geometry(app.dock_win) == "300x876+130+150"


def icon(app):
    c = app.rail_canvas
    return c["bg"], [(c.type(i), c.itemcget(i, "fill"), c.coords(i)) for i in c.find_all()]


def test_open_close_and_toggle(bare_app):
    app = bare_app({}, chat_open=False)
    app._last_krect = WS
    app.open_chat()
    pump(app, 0.1)
    assert app.chat_open is True and app.dock_win.state() == "normal"
    assert geometry(app.dock_win) == "316x876+130+150"
    assert icon(app)[0] == "#383838"
    assert app.root.focus_get() == app.prompt_text or app.prompt_text.focus_lastfor() == app.prompt_text
    app.close_chat()
    assert app.chat_open is False and app.dock_win.state() == "withdrawn"
    assert app.root.state() == "normal"  # the rail stays
    assert icon(app)[0] == "#1e1e1e"
    app.toggle_chat()
    assert app.chat_open is True and app.dock_win.state() == "normal"
    app.toggle_chat()
    assert app.chat_open is False and app.dock_win.state() == "withdrawn"
    assert app.settings == {}  # none of them writes a setting


class Ev:
    def __init__(self, x_root=0, y_root=0):
        self.x_root, self.y_root = x_root, y_root


@pytest.mark.parametrize("moves, width", [
    ([600], 416), ([1000], 680), ([0], 260), ([600, 450], 266), ([520, 700, 510], 326),
])
def test_splitter_drag(bare_app, saves, moves, width):
    app = bare_app({"dock_width": 316}, chat_open=True)
    app._last_krect = WS
    app._position_windows()
    pump(app, 0.05)
    app._start_splitter_resize(Ev(500))
    assert app._rsz_origin == (500, 316)
    for x in moves:
        app._do_splitter_resize(Ev(x))
    assert app.settings["dock_width"] == width
    assert geometry(app.dock_win) == f"{width}x876+130+150"  # the position is left as it was
    assert saves == []
    app._end_splitter_resize(Ev(moves[-1]))
    assert saves == [{"dock_width": width}]


def test_splitter_width_is_clamped_again_for_display_but_kept(bare_app, saves):
    app = bare_app({"dock_width": 316}, chat_open=True)
    app._last_krect = WS
    app._position_windows()
    pump(app, 0.05)
    app._start_splitter_resize(Ev(500))
    app._do_splitter_resize(Ev(1000))
    app._end_splitter_resize(Ev(1000))
    app._last_krect = (0, 0, 1000, 800)
    app._position_windows()
    assert geometry(app.dock_win) == "500x776+30+0"
    assert app.settings["dock_width"] == 680


# ---- the sync tick on a window of another program that passes for the host ----

@pytest.fixture
def fake_host(panel):
    """A mapped top-level window titled as the host's, with an "mdihost" child of 600 x 400 below its
    145-pixel band; its handle and the workspace once the window manager placed it."""
    with ForeignWindows(["КОМПАС-3D - [Деталь1.m3d]"], workspace=True) as (h,):
        ws = wait_for(lambda: panel._get_kompas_workspace_rect(h))
        assert ws and ws[2] - ws[0] == 600 and ws[3] - ws[1] == 400
        assert wait_for(lambda: panel._find_kompas_hwnd_fast() == h)
        yield h, ws


def transient_for(win):
    """The owner the X server holds for the toolkit window (WM_TRANSIENT_FOR of its top-level wrapper,
    found by its title), or None."""
    out = subprocess.run(["xprop", "-id", str(wl.find_window(win.title())), "WM_TRANSIENT_FOR"],
                         capture_output=True, text=True,
                         env=dict(os.environ), check=True, timeout=20).stdout
    return int(out.rsplit("#", 1)[1].strip(), 16) if "#" in out else None


def test_tick_that_fails_still_schedules_the_next_one(bare_app, panel, fake_host, monkeypatch):
    h, ws = fake_host
    app = bare_app({}, chat_open=True)
    reported, calls = [], []
    app.root.report_callback_exception = lambda kind, value, tb: reported.append(value)
    real = panel._get_kompas_workspace_rect

    def flaky(khwnd):
        calls.append(khwnd)
        if len(calls) <= 2:
            raise RuntimeError("окно исчезло")
        return real(khwnd)
    monkeypatch.setattr(panel, "_get_kompas_workspace_rect", flaky)
    app.root.after(0, app._sync_with_kompas_loop)
    assert wait_for(lambda: (pump(app, 0.05), len(calls) >= 4)[1], 10)
    assert [str(e) for e in reported] == ["окно исчезло", "окно исчезло"]
    assert app._last_krect == ws and geometry(app.root) == f"30x32+{ws[0]}+{ws[1] + 130}"


def test_tick_follows_a_window_found_late_and_hides_while_it_is_gone(bare_app, panel):
    app = bare_app({}, chat_open=True)
    pump(app, 0.1)
    app._sync_with_kompas_loop()
    assert app.root.state() == "withdrawn" and app.dock_win.state() == "withdrawn"
    assert (app.kompas_hwnd, app._last_krect, app.chat_open) == (0, None, True)
    other = ForeignWindows(["КОМПАС-3D - [Деталь1.m3d]"], workspace=True)
    (h,) = other.handles
    try:
        ws = wait_for(lambda: panel._get_kompas_workspace_rect(h))
        app._sync_with_kompas_loop()
        assert app.kompas_hwnd == h and app._last_krect == ws
        assert app.root.state() == "normal" and app.dock_win.state() == "normal"
        assert geometry(app.dock_win) == f"316x{ws[3] - ws[1] - 24}+{ws[0] + 30}+{ws[1]}"
        # The rail and dock are owned by the host window now.
        for win in (app.root, app.dock_win):
            assert transient_for(win) == h
    finally:
        other.close()
    assert wait_for(lambda: not wl.is_window(h))
    app._sync_with_kompas_loop()
    assert app.root.state() == "withdrawn" and app.dock_win.state() == "withdrawn"
    assert (app.kompas_hwnd, app._last_krect, app.chat_open) == (h, ws, True)


def test_without_a_window_layer_nothing_is_hidden(bare_app, panel, fake_host, monkeypatch, x_display):
    h, ws = fake_host
    app = bare_app({}, chat_open=True)
    pump(app, 0.1)
    # The toolkit keeps its connection; the layer finds no display from now on.
    monkeypatch.setenv("DISPLAY", "")
    assert panel._find_kompas_hwnd_fast() == 0
    assert panel._get_window_rect(h) is None and panel._get_kompas_workspace_rect(h) is None
    assert panel._set_win32_owner(app.root, h) is None
    for _ in range(3):
        app._sync_with_kompas_loop()
    assert app.root.state() == "normal" and app.dock_win.state() == "normal"
    assert (app.kompas_hwnd, app._last_krect) == (0, None)
    monkeypatch.setenv("DISPLAY", x_display.name)
    app._sync_with_kompas_loop()
    assert app.kompas_hwnd == h and app._last_krect == ws


@pytest.mark.parametrize("preset, dx, dy, closes", [
    ("left_rail", 30, 0, True),
    ("left_rail", 0, 129, True),
    ("left_rail", 0, 130, False),
    ("left_rail", 31, 10, False),
    ("custom", 30, 0, True),
    ("custom", 0, 130, False),
    ("bottom_rail", 95, -54, True),
    ("bottom_rail", 0, -22, True),
    ("bottom_rail", 96, -40, False),
    ("bottom_rail", 10, -55, False),
    ("bottom_rail", 10, -21, False),
])
def test_fresh_press_in_the_tab_zone_closes_the_chat(bare_app, fake_host, x_display, preset, dx, dy, closes):
    h, (L, T, R, B) = fake_host
    app = bare_app({"rail_preset": preset}, chat_open=True)
    app._sync_with_kompas_loop()
    assert app._last_krect == (L, T, R, B)
    x, y = L + dx, (T if dy >= 0 else B) + dy
    x_display.xdotool("mousemove", "--sync", x, y)
    x_display.xdotool("mousedown", 1)
    try:
        # No toolkit events are handled meanwhile: the press lands on the rail in some cases.
        app._sync_with_kompas_loop()
        assert app._lbtn_was_down is True
        assert app.chat_open is (not closes)
        assert app.dock_win.state() == ("withdrawn" if closes else "normal")
    finally:
        x_display.xdotool("mouseup", 1)
    if not closes:
        app._sync_with_kompas_loop()
        assert app._lbtn_was_down is False


def test_splitter_release_writes_the_settings_file(make_app, panel):
    import json
    app = make_app(start_open=True)
    app._last_krect = WS
    app._position_windows()
    pump(app, 0.05)
    app._start_splitter_resize(Ev(500))
    app._do_splitter_resize(Ev(650))
    assert not os.path.exists(panel.SETTINGS_PATH)  # motion changes the record only
    app._end_splitter_resize(Ev(650))
    with open(panel.SETTINGS_PATH, encoding="utf-8") as f:
        assert json.load(f)["dock_width"] == 466


def test_a_wrong_width_stays_in_the_file_while_placement_uses_316(make_app, panel):
    import json
    with open(panel.SETTINGS_PATH, "w", encoding="utf-8") as f:
        json.dump({"dock_width": "широкий", "rail_dx": [1], "rail_dy": None}, f)
    app = make_app(start_open=True)
    app._last_krect = WS
    app._set_rail_preset("bottom_rail")
    assert (geometry(app.root), geometry(app.dock_win)) == ("30x28+196+998", "316x848+100+150")
    app._set_rail_preset("custom")
    assert geometry(app.root) == "30x32+100+280"
    with open(panel.SETTINGS_PATH, encoding="utf-8") as f:
        saved = json.load(f)
    assert (saved["dock_width"], saved["rail_dx"], saved["rail_dy"], saved["rail_preset"]) == \
        ("широкий", [1], None, "custom")


def test_shown_again_with_an_unchanged_workspace_without_new_geometry(bare_app, panel, fake_host, monkeypatch):
    h, ws = fake_host
    app = bare_app({}, chat_open=True)
    app._sync_with_kompas_loop()
    assert app._last_krect == ws
    real = panel._get_kompas_workspace_rect
    monkeypatch.setattr(panel, "_get_kompas_workspace_rect", lambda khwnd: None)  # as while minimised
    for _ in range(2):
        app._sync_with_kompas_loop()
        assert app.root.state() == "withdrawn" and app.dock_win.state() == "withdrawn"
    app.root.geometry("30x32+7+7")  # where no placement would put it
    monkeypatch.setattr(panel, "_get_kompas_workspace_rect", real)
    app._sync_with_kompas_loop()
    assert app.root.state() == "normal" and app.dock_win.state() == "normal"
    assert geometry(app.root) == "30x32+7+7" and app._last_krect == ws and app.kompas_hwnd == h
