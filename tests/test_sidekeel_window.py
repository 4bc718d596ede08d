"""Host-window discovery and ownership (the panel's four lookups) on windows of another process, the
panel's own windows and the real simulated host's window; and the panel following that window under the
window manager: moved, raised, minimised, hidden, restarted, and the press on its tab strip that closes
the chat."""
import os
import subprocess

import pytest

import _winlayer_probe as wl
import orvela.hostlink as hl
from conftest import kill_hosts
from hostjobs import job
from orvela import _automation as com
from panel_fixtures import bare_app, make_app, panel, pump, x_display  # noqa: F401  (fixtures)
from x11_display import wait_for
from x11_windows import ForeignWindows
from test_host_window import host, windowed  # noqa: F401  (fixtures: the visible host on the display)

BOX = "ZU-Dizozivor КОМПАС-3D (MCP)"


# ---- the host search ----

@pytest.mark.parametrize("titles, found", [
    (["Блокнот", "Без названия"], None),
    (["КОМПАС-3D - [Деталь1.m3d]"], 0),
    # Another program's window whose title holds the text passes for the host.
    (["Справка: КОМПАС-3D в браузере"], 0),
    (["компас-3d - [деталь]"], None),
    (["КОМПАС-3D ИИ-ассистент"], None),
    # The exact titles of the panel's windows and of the plug-in's error box are passed over, whichever
    # process shows them; a title that only resembles one is not.
    (["КОМПАС-3D × ZO-Zivizu", "КОМПАС-3D × ZU-Dizozivor (MCP)", BOX], None),
    (["КОМПАС-3D × ZO-Zivizu "], 0),
    # The top-most match is taken; the error box above the host does not hide it.
    (["КОМПАС-3D - [A]", "КОМПАС-3D - [B]"], 1),
    (["КОМПАС-3D - [A]", BOX], 0),
])
def test_host_search(panel, titles, found):
    with ForeignWindows(titles) as handles:
        assert wait_for(lambda: all(wl.visible(h) for h in handles))
        expected = 0 if found is None else handles[found]
        assert panel._find_kompas_hwnd_fast() == expected


def test_host_search_passes_over_the_panels_own_windows(bare_app, panel):
    app = bare_app({}, chat_open=True)
    own = panel.tk.Toplevel(app.root)
    own.title("КОМПАС-3D - [окно самой панели]")
    pump(app, 0.2)
    mine = wait_for(lambda: wl.find_window("КОМПАС-3D - [окно самой панели]"))
    assert mine and wl.visible(mine) and wl.pid(mine) == os.getpid()
    assert wl.visible(wl.find_window(panel.RAIL_WIN_TITLE)) and wl.visible(wl.find_window(panel.DOCK_WIN_TITLE))
    assert panel._find_kompas_hwnd_fast() == 0
    with ForeignWindows(["КОМПАС-3D - [Деталь1.m3d]"]) as (host,):
        assert wait_for(lambda: panel._find_kompas_hwnd_fast() == host)
        assert wl.pid(host) != os.getpid()


def test_hidden_and_untitled_windows_are_not_taken(panel, x_display):
    with ForeignWindows(["КОМПАС-3D - [скрытое]"]) as (h,):
        assert wait_for(lambda: panel._find_kompas_hwnd_fast() == h)
        x_display.xdotool("windowunmap", "--sync", h)
        assert wait_for(lambda: not wl.visible(h))
        assert panel._find_kompas_hwnd_fast() == 0


# ---- the rectangles ----

@pytest.fixture
def other_host(panel):
    with ForeignWindows(["КОМПАС-3D - [Деталь1.m3d]"], workspace=True) as (h,):
        assert wait_for(lambda: panel._get_kompas_workspace_rect(h))
        yield h


def mdihost_of(h):
    return [c for c in wl.children(h) if wl.class_name(c) == "mdihost"]


def test_workspace_is_the_visible_mdihost_over_200_by_200(panel, other_host, x_display):
    h = other_host
    (mdi,) = mdihost_of(h)
    ox, oy = wl.client_origin(h)
    assert panel._get_kompas_workspace_rect(h) == (ox, oy + 145, ox + 600, oy + 545) == wl.rect(mdi)
    assert panel._get_window_rect(h) == wl.rect(h)
    # 200 wide is not more than 200: the client area less its top band stands in.
    x_display.xdotool("windowsize", "--sync", mdi, 200, 400)
    assert wait_for(lambda: panel._get_kompas_workspace_rect(h) == (ox, oy + 145, ox + 800, oy + 600))
    x_display.xdotool("windowsize", "--sync", mdi, 600, 200)
    assert wait_for(lambda: panel._get_kompas_workspace_rect(h) == (ox, oy + 145, ox + 800, oy + 600))
    x_display.xdotool("windowsize", "--sync", mdi, 601, 201)
    assert wait_for(lambda: panel._get_kompas_workspace_rect(h) == (ox, oy + 145, ox + 601, oy + 346))
    # A hidden one is skipped.
    x_display.xdotool("windowunmap", "--sync", mdi)
    assert wait_for(lambda: panel._get_kompas_workspace_rect(h) == (ox, oy + 145, ox + 800, oy + 600))


def test_workspace_falls_back_to_the_outer_rectangle_on_a_flat_window(panel, other_host, x_display):
    h = other_host
    (mdi,) = mdihost_of(h)
    x_display.xdotool("windowunmap", "--sync", mdi)
    x_display.xdotool("windowsize", "--sync", h, 1600, 200)
    assert wait_for(lambda: (lambda r: r and r[3] - r[1] > 200 and r == wl.rect(h))(
        panel._get_kompas_workspace_rect(h)))


def test_minimised_window_is_found_but_has_no_rectangles(panel, other_host, x_display):
    h = other_host
    x_display.xdotool("windowminimize", "--sync", h)
    assert wait_for(lambda: wl.iconic(h))
    assert panel._find_kompas_hwnd_fast() == h
    assert panel._get_kompas_workspace_rect(h) is None and panel._get_window_rect(h) is None
    x_display.xdotool("windowactivate", "--sync", h)
    assert wait_for(lambda: panel._get_kompas_workspace_rect(h))


@pytest.mark.parametrize("value", [0, None, -5, 4242424])
def test_rectangles_of_no_window(panel, value):
    assert panel._get_window_rect(value) is None
    assert panel._get_kompas_workspace_rect(value) is None


# ---- ownership ----

class Recorder:
    """A stand-in for a toolkit window that records what is asked of it."""

    def __init__(self):
        self.calls = []

    def __getattr__(self, name):
        return lambda *a, **k: self.calls.append(name)


@pytest.mark.parametrize("owner", [0, None, False])
def test_owner_none_does_nothing_at_all(panel, owner):
    child = Recorder()
    assert panel._set_win32_owner(child, owner) is None
    assert child.calls == []


def transient_for(title):
    out = subprocess.run(["xprop", "-id", str(wl.find_window(title)), "WM_TRANSIENT_FOR"], capture_output=True,
                         text=True, env=dict(os.environ), check=True, timeout=20).stdout
    return int(out.rsplit("#", 1)[1].strip(), 16) if "#" in out else None


def above(a, b):
    """Whether window a lies above window b (top-level handles)."""
    order = wl.toplevels()
    return a in order and b in order and order.index(a) < order.index(b)


def test_owned_windows_stay_above_their_owner(bare_app, panel, other_host, x_display):
    h = other_host
    app = bare_app({}, chat_open=True)
    pump(app, 0.2)
    for win in (app.root, app.dock_win):
        assert panel._set_win32_owner(win, h) is None
        assert transient_for(win.title()) == h
        assert str(win.attributes("-topmost")) in ("0", "False")
    rail, dock = wl.find_window(panel.RAIL_WIN_TITLE), wl.find_window(panel.DOCK_WIN_TITLE)
    x_display.xdotool("windowactivate", "--sync", h)
    x_display.xdotool("windowraise", h)
    # The layer restacks owned windows on each enumeration, the panel's search every tick.
    assert wait_for(lambda: (panel._find_kompas_hwnd_fast(), above(rail, h) and above(dock, h))[1])


# ---- the real host's window ----

def visible_host():
    """The window of this process's host made visible with no documents (test_host_window's `host`)."""
    pid = job(lambda s: (s.ensure_connected(visible=True), com.test_control(s.api7, action="pid"))[1])
    job(lambda s: setattr(s.api7, "Visible", True))
    h = wait_for(lambda: (lambda h: h if h and wl.pid(h) == pid else 0)(wl.find_host()))
    assert h, "the host's window was not found"
    return h


def workspace_of(h):
    (mdi,) = [c for c in wl.children(h) if wl.class_name(c) == "mdihost" and wl.visible(c)]
    return wl.rect(mdi)


@pytest.fixture
def following(make_app, host):
    """The panel as its constructor builds it, chat open, its timers running beside the host."""
    app = make_app(start_open=True)
    assert settle(app, lambda: app.kompas_hwnd == host and app._last_krect == workspace_of(host))
    return app


def settle(app, pred, timeout=15):
    return wait_for(lambda: (pump(app, 0.05), pred())[1], timeout)


def placed(app, ws):
    L, T, R, B = ws
    app.root.update_idletasks()
    got = (app.root.geometry(), app.dock_win.geometry())
    return got == (f"30x32+{L}+{T + 130}", f"316x{max(320, B - T - 24)}+{L + 30}+{T}")


def test_rail_and_dock_follow_the_moving_host(following, host, windowed, panel):
    app = following
    assert placed(app, workspace_of(host))
    assert transient_for(panel.RAIL_WIN_TITLE) == host and transient_for(panel.DOCK_WIN_TITLE) == host
    windowed.xdotool("windowmove", "--sync", host, 350, 120)
    assert settle(app, lambda: app._last_krect == workspace_of(host) and workspace_of(host)[0] >= 350)
    assert placed(app, workspace_of(host))
    windowed.xdotool("windowsize", "--sync", host, 1100, 760)
    assert settle(app, lambda: app._last_krect == workspace_of(host)
                  and workspace_of(host)[2] - workspace_of(host)[0] == 1100)
    assert placed(app, workspace_of(host))
    # Raised, the host does not cover them.
    rail, dock = wl.find_window(panel.RAIL_WIN_TITLE), wl.find_window(panel.DOCK_WIN_TITLE)
    windowed.xdotool("windowactivate", "--sync", host)
    assert settle(app, lambda: above(rail, host) and above(dock, host))


def test_withdrawn_while_minimised_or_hidden_and_back_after(following, host, windowed):
    app = following
    windowed.xdotool("windowminimize", "--sync", host)
    assert settle(app, lambda: app.root.state() == "withdrawn" and app.dock_win.state() == "withdrawn")
    assert app.chat_open is True and app.kompas_hwnd == host
    windowed.xdotool("windowactivate", "--sync", host)
    assert settle(app, lambda: app.root.state() == "normal" and app.dock_win.state() == "normal")
    # The window manager may put the restored window elsewhere; the panel stands by it wherever it is.
    assert settle(app, lambda: app._last_krect == workspace_of(host) and placed(app, workspace_of(host)))
    job(lambda s: setattr(s.api7, "Visible", False))
    assert settle(app, lambda: app.root.state() == "withdrawn" and app.dock_win.state() == "withdrawn")
    job(lambda s: setattr(s.api7, "Visible", True))
    assert settle(app, lambda: app.root.state() == "normal" and app.dock_win.state() == "normal")
    # A closed chat comes back with the rail only.
    app.close_chat()
    windowed.xdotool("windowminimize", "--sync", host)
    assert settle(app, lambda: app.root.state() == "withdrawn")
    windowed.xdotool("windowactivate", "--sync", host)
    assert settle(app, lambda: app.root.state() == "normal")
    pump(app, 0.3)
    assert app.dock_win.state() == "withdrawn"


def test_come_back_owned_by_a_restarted_host(following, host, panel):
    app = following
    old_pid = wl.pid(host)
    kill_hosts()
    assert settle(app, lambda: app.root.state() == "withdrawn" and app.dock_win.state() == "withdrawn")
    try:
        job(lambda s: s.ensure_connected())
    except hl.HostConnectionLost:
        pass
    new = visible_host()
    assert wl.pid(new) != old_pid
    assert settle(app, lambda: app.kompas_hwnd == new and app.root.state() == "normal"
                  and app.dock_win.state() == "normal")
    assert transient_for(panel.RAIL_WIN_TITLE) == new and transient_for(panel.DOCK_WIN_TITLE) == new
    assert settle(app, lambda: placed(app, workspace_of(new)))


def test_press_on_the_tab_strip_closes_the_chat(following, host, windowed):
    app = following
    L, T, R, B = app._last_krect
    try:
        # A press below the tab zone (on the workspace) leaves the chat open.
        windowed.xdotool("mousemove", "--sync", L + 300, T + 300)
        windowed.xdotool("mousedown", 1)
        assert settle(app, lambda: app._lbtn_was_down is True)
        windowed.xdotool("mouseup", 1)
        assert settle(app, lambda: app._lbtn_was_down is False)
        assert app.chat_open is True
        # A fresh press in the zone closes it, once: reopened while the button stays down, it stays open.
        windowed.xdotool("mousemove", "--sync", L + 10, T + 20)
        windowed.xdotool("mousedown", 1)
        assert settle(app, lambda: app.chat_open is False and app.dock_win.state() == "withdrawn")
        assert app.root.state() == "normal"
        app.open_chat()
        pump(app, 0.4)
        assert app.chat_open is True
    finally:
        windowed.xdotool("mouseup", 1)
    assert settle(app, lambda: app._lbtn_was_down is False)
    # With the chat closed presses are not tested and the remembered state stays.
    app.close_chat()
    windowed.xdotool("mousedown", 1)
    try:
        pump(app, 0.4)
        assert app._lbtn_was_down is False
    finally:
        windowed.xdotool("mouseup", 1)


def test_typing_reaches_the_prompt(following, host, windowed):
    app = following
    app.close_chat()
    app.open_chat()
    pump(app, 0.3)
    windowed.xdotool("type", "--delay", 20, "abc")
    assert settle(app, lambda: app.prompt_text.get("1.0", "end-1c") == "abc", 10)
