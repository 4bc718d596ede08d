"""Screenshots of the screen under Xvfb with its window manager: the simulated host's visible window, and
the panel's rail and dock beside it, read back as the user would see them (the root window's pixels) and
checked by their colours at stated points. Every screenshot is kept as a PNG test artefact: in
$ORVELA_TEST_ARTIFACTS/screens when that is set, else in the run's pytest base folder under screens/."""
import os
import pathlib
import shutil
import sys

import pytest

import _winlayer_probe as wl
from drawing_fixtures import png_pixel, png_size
from sidekeel_loop import run_until
from test_host_window import host, mdihost, windowed  # noqa: F401  (fixtures)
from x11_display import wait_for, x_display  # noqa: F401  (the fixture)

RIBBON = (0x2B, 0x57, 0x9A)
WHITE = (0xFF, 0xFF, 0xFF)
SCREEN = (1920, 1080)  # the test display's screen (x11_display)
RAIL_TITLE = "КОМПАС-3D × ZO-Zivizu"
DOCK_TITLE = "КОМПАС-3D × ZU-Dizozivor (MCP)"


def rgb(text):
    """(r, g, b) of a "#rrggbb" colour."""
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


@pytest.fixture(scope="module")
def shots_dir(tmp_path_factory):
    root = os.environ.get("ORVELA_TEST_ARTIFACTS")
    d = pathlib.Path(root) / "screens" if root else tmp_path_factory.getbasetemp() / "screens"
    d.mkdir(parents=True, exist_ok=True)
    return d


class Shot:
    """One screenshot: its file and its pixels, looked up by screen position."""

    def __init__(self, path, area=None):
        self.path = path
        self.left, self.top = (area or (0, 0))[:2]
        self.width, self.height, self.rgb = wl.screenshot(str(path), area)

    def at(self, x, y):
        i = ((y - self.top) * self.width + (x - self.left)) * 3
        return tuple(self.rgb[i:i + 3])


@pytest.fixture
def shoot(shots_dir, request):
    """shoot(label, area=None): a screenshot named after the test and the label."""
    def fn(label, area=None):
        name = f"{request.node.name}-{label}.png".replace("/", "_").replace("[", "-").replace("]", "")
        return Shot(shots_dir / name, area)
    return fn


# ---- the screenshot itself -----------------------------------------------------------------------------

def test_screenshot_file_holds_the_pixels_read(host, shoot):
    # A piece across the host window's top-left corner: the window manager's frame, the ribbon and the
    # desktop, so the picture has edges for the row filters to work on.
    left, top = wl.client_origin(host)
    area = (left - 20, top - 20, left + 60, top + 30)
    shot = shoot("corner", area)
    assert (shot.width, shot.height) == (80, 50)
    # The file, decoded apart from the library that wrote it, holds the same pixels: across the frame's,
    # the ribbon's and the desktop's edges, and at the corners.
    assert png_size(shot.path) == (80, 50)
    for x, y in [(0, 0), (79, 0), (0, 49), (79, 49), (19, 19), (20, 20), (21, 21), (40, 25), (20, 40), (60, 10)]:
        assert png_pixel(shot.path, x, y) == shot.at(area[0] + x, area[1] + y), (x, y)
    assert shot.at(left + 5, top + 5) == RIBBON
    assert not shot.path.with_name(shot.path.name + ".part").exists()


def test_whole_screen_by_default(host, shoot):
    shot = shoot("screen")
    assert (shot.width, shot.height) == SCREEN
    assert shot.path.stat().st_size > 0


@pytest.mark.parametrize("area", [(-1, 0, 10, 10), (0, -1, 10, 10), (0, 0, 1921, 10), (0, 0, 10, 1081),
                                  (10, 10, 10, 20), (10, 20, 20, 10)])
def test_area_off_the_screen_or_empty_is_refused(windowed, tmp_path, area):
    with pytest.raises(ValueError, match="is not a part of the 1920 x 1080 screen"):
        wl.screenshot(str(tmp_path / "x.png"), area)
    assert list(tmp_path.iterdir()) == []


def test_unwritable_path_is_an_error_and_leaves_nothing(windowed, tmp_path):
    with pytest.raises(RuntimeError, match="was not written"):
        wl.screenshot(str(tmp_path / "no-such-folder" / "x.png"), (0, 0, 4, 4))


# ---- the bare host window -----------------------------------------------------------------------------

def test_bare_host_window_shows_its_ribbon_and_an_empty_workspace(host, shoot):
    (mdi,) = mdihost(host)
    L, T, R, B = wl.rect(mdi)
    # Nothing lies over the host: an empty workspace is white to its edges, the ribbon above it blue.
    shot = wait_for(lambda: (lambda s: s if s.at(L + 1, T + 1) == WHITE else None)(shoot("host")))
    assert shot, "the workspace was not drawn"
    for x, y in [(L, T), (R - 1, T), (L, B - 1), (R - 1, B - 1), ((L + R) // 2, (T + B) // 2)]:
        assert shot.at(x, y) == WHITE, (x, y)
    for x in (L, (L + R) // 2, R - 1):
        assert shot.at(x, T - 1) == RIBBON
        assert shot.at(x, T - 145) == RIBBON
    # The window manager's frame surrounds the client area: the pixel left of the workspace is not white.
    assert shot.at(L - 1, (T + B) // 2) != WHITE


# ---- the panel beside the host ------------------------------------------------------------------------

from panel_fixtures import make_app, panel, pump  # noqa: E402,F401  (fixtures)


@pytest.fixture
def pointer(windowed):
    """The test moves the pointer; it goes back where it was afterwards, so no later test of this display
    finds it resting over a window this test put there."""
    where = dict(kv.split(":") for kv in windowed.xdotool("getmouselocation").split()[:2])
    yield windowed
    windowed.xdotool("mousemove", where["x"], where["y"])


@pytest.fixture
def docked(host, panel, make_app):
    """docked(settings=None, start_open=False): the panel beside the bare host window, built by its
    constructor from a settings file, answered once the sync tick has placed the rail on the host's
    workspace; with the workspace (L, T, R, B)."""
    import json

    def make(settings=None, start_open=False):
        with open(panel.SETTINGS_PATH, "w", encoding="utf-8") as f:
            json.dump(settings or {}, f)
        app = make_app(start_open=start_open)
        (mdi,) = mdihost(host)
        ws = wl.rect(mdi)
        rail = rail_rect(app.settings.get("rail_preset", "left_rail"), ws)
        placed = wait_for(lambda: (pump(app, 0.03), app.root.winfo_ismapped() and
                                   (app.root.winfo_rootx(), app.root.winfo_rooty()) == rail[:2])[1])
        assert placed, f"the rail was not placed at {rail[:2]}"
        pump(app, 0.3)  # the windows' first drawing
        return app, ws

    return make


def rail_rect(preset, ws):
    L, T, R, B = ws
    if preset == "bottom_rail":
        return (L + 96, B - 52, L + 126, B - 24)
    return (L, T + 130, L + 30, T + 162)


def dock_rect(preset, ws, width=316):
    L, T, R, B = ws
    if preset == "bottom_rail":
        return (L, T, L + width, T + max(320, B - 52 - T))
    return (L + 30, T, L + 30 + width, T + max(320, B - T - 24))


def shot_when(shoot, label, pred, timeout=10.0):
    """A screenshot that pred(shot) accepts (the toolkit and the host draw in their own time), or the
    last one taken, for the assertions that follow to name what is wrong."""
    shot = None

    def take():
        nonlocal shot
        shot = shoot(label)
        return pred(shot)
    wait_for(take, timeout)
    return shot


def colours(shot, rect):
    """The set of colours inside rect (left, top, right, bottom)."""
    return {shot.at(x, y) for y in range(rect[1], rect[3]) for x in range(rect[0], rect[2])}


@pytest.mark.parametrize("preset, height, offset", [("left_rail", 32, (1, 2)), ("bottom_rail", 28, (1, 0))])
def test_idle_rail_on_the_workspace_edge(docked, shoot, preset, height, offset):
    app, ws = docked({"rail_preset": preset})
    L, T, R, B = ws
    x0, y0, x1, y1 = rail_rect(preset, ws)
    assert (x1 - x0, y1 - y0) == (30, height)
    idle = rgb("#1e1e1e")
    shot = shot_when(shoot, preset, lambda s: s.at(x0 + 28, y0 + 1) == idle)
    # Chat closed, pointer elsewhere: K_RAIL_BG, no accent bar, the cube in #cccccc, the sparkle in #dcdcdc.
    for x, y in [(x0, y0), (x1 - 1, y0), (x0, y1 - 1), (x1 - 1, y1 - 1), (x0 + 1, y0 + height // 2)]:
        assert shot.at(x, y) == idle, (x, y)
    ox, oy = offset
    cube = colours(shot, (x0 + 6 + ox, y0 + 5 + oy, x0 + 23 + ox, y0 + 23 + oy))
    assert rgb("#cccccc") in cube and rgb("#ffffff") not in cube
    assert rgb("#dcdcdc") in colours(shot, (x0 + 20 + ox, y0 + 3 + oy, x0 + 25 + ox, y0 + 8 + oy))
    # The rail lies on the workspace: white all round it, inside the workspace's edges.
    assert L <= x0 and y1 <= B
    for x, y in [(x1, y0 + 5), (x0 + 5, y0 - 1), (x0 + 5, y1)]:
        assert shot.at(x, y) == WHITE, (x, y)
    if preset == "left_rail":
        assert x0 == L and shot.at(L - 1, y0 + 5) != idle  # the rail's left edge on the workspace's edge


def test_hovered_rail_lights_up_and_goes_back(docked, shoot, pointer):
    app, ws = docked()
    x0, y0, x1, y1 = rail_rect("left_rail", ws)
    pointer.xdotool("mousemove", x0 + 15, y0 + 16)
    hover = rgb("#303030")
    shot = shot_when(shoot, "hover", lambda s: (pump(app, 0.02), s.at(x0 + 28, y0 + 1) == hover)[1])
    assert shot.at(x0 + 28, y0 + 1) == hover
    # The accent bar from (0, 0) to (2, 32), the cube in white, the sparkle in the accent colour.
    assert colours(shot, (x0, y0, x0 + 2, y1)) == {rgb("#36b2c6")}
    assert rgb("#ffffff") in colours(shot, (x0 + 7, y0 + 7, x0 + 24, y0 + 25))
    assert rgb("#36b2c6") in colours(shot, (x0 + 21, y0 + 5, x0 + 26, y0 + 10))
    pointer.xdotool("mousemove", x0 + 400, y0 + 300)
    idle = rgb("#1e1e1e")
    shot = shot_when(shoot, "left", lambda s: (pump(app, 0.02), s.at(x0 + 28, y0 + 1) == idle)[1])
    assert colours(shot, (x0, y0, x0 + 2, y1)) == {idle}


@pytest.mark.parametrize("preset", ["left_rail", "bottom_rail"])
def test_open_dock_stands_beside_the_rail_on_the_workspace(docked, shoot, preset):
    app, ws = docked({"rail_preset": preset})
    app.open_chat()
    L, T, R, B = ws
    x0, y0, x1, y1 = dock_rect(preset, ws)
    header, splitter = rgb("#1f1f1f"), rgb("#222222")
    shot = shot_when(shoot, preset, lambda s: (pump(app, 0.02), s.at(x0 + 2, y0 + 2) == header)[1])
    # Its top edge on the workspace's top edge: the ribbon right above the header bar.
    assert shot.at(x0 + 2, y0) == header and shot.at(x0 + 2, y0 - 1) == RIBBON
    # Its layout from the top: the header 24 high, the toolbar 28, the accent line 2.
    assert shot.at(x0 + 2, y0 + 23) == header and shot.at(x0 + 2, y0 + 24) == rgb("#303030")
    assert colours(shot, (x0, y0 + 52, x1 - 4, y0 + 54)) == {rgb("#36b2c6")}
    # The splitter strip along its right edge, 4 wide; the workspace beyond it.
    assert colours(shot, (x1 - 4, y0, x1, y1)) == {splitter}
    assert shot.at(x1, y0 + 100) == WHITE and shot.at(x1 - 5, y0 + 100) != splitter
    # Its bottom edge 24 above the workspace's (left) or on the rail's top (bottom).
    assert shot.at(x0 + 100, y1 - 1) != WHITE and shot.at(x0 + 100, y1) != rgb("#262626")
    # The rail, lit while the chat is open, beside the dock (left) or below it (bottom).
    r = rail_rect(preset, ws)
    assert shot.at(r[2] - 2, r[1] + 1) == rgb("#383838")
    if preset == "left_rail":
        assert x0 == r[2] and shot.at(L + 5, T + 5) == WHITE
    else:
        assert y1 == r[1] and x0 == L


def test_rail_and_dock_follow_the_moved_host(docked, shoot, host, windowed):
    app, ws = docked(start_open=True)
    old = dock_rect("left_rail", ws)
    windowed.xdotool("windowmove", host, 400, 180)
    moved = wait_for(lambda: (pump(app, 0.02), (lambda r: r if r and r != ws else None)(wl.rect(mdihost(host)[0])))[1])
    assert moved, "the host window did not move"
    x0, y0, x1, y1 = dock_rect("left_rail", moved)
    r = rail_rect("left_rail", moved)
    header, lit = rgb("#1f1f1f"), rgb("#383838")
    shot = shot_when(shoot, "moved", lambda s: (pump(app, 0.02), s.at(x0 + 2, y0 + 2) == header and
                                                 s.at(r[2] - 2, r[1] + 1) == lit)[1])
    assert shot.at(x0 + 2, y0 + 2) == header and shot.at(x0 + 2, y0 - 1) == RIBBON
    assert shot.at(r[2] - 2, r[1] + 1) == lit and shot.at(r[0], r[1] - 1) == WHITE
    assert colours(shot, (x1 - 4, y0, x1, y1)) == {rgb("#222222")}
    # Nothing of the panel is left where it stood: the old place is the host's or the desktop's now.
    assert shot.at(old[0] + 2, old[1] + 2) != header


def widget_rect(w):
    w.update_idletasks()
    x, y = w.winfo_rootx(), w.winfo_rooty()
    return (x, y, x + w.winfo_width(), y + w.winfo_height())


def test_approval_card_colours_and_a_click_on_allow(docked, shoot, pointer):
    import threading
    app, ws = docked(start_open=True)
    answers = []
    worker = threading.Thread(target=lambda: answers.append(app._show_approval_card_sync(
        "add_box_3d", {"x": 0, "y": 0, "z": 0, "dx": 40, "dy": 30, "dz": 20}, "Параллелепипед 40×30×20 мм")),
        daemon=True)
    worker.start()
    assert run_until(app.root, lambda: app.approval_slot.winfo_children(), 20), "no card"
    (card,) = app.approval_slot.winfo_children()
    pump(app, 0.2)
    cx0, cy0, cx1, cy1 = widget_rect(card)
    # The card lies inside the dock, between the feed and the bottom area.
    dx0, dy0, dx1, dy1 = dock_rect("left_rail", ws)
    assert dx0 <= cx0 and cx1 <= dx1 and dy0 + 54 < cy0 and cy1 < dy1
    buttons = [w for row in card.winfo_children() for w in row.winfo_children()]
    allow, turbo, refuse = (next(b for b in buttons if b.cget("text") == t)
                            for t in ("✓ Разрешить", "⚡ В Турбо", "✕ Отклонить"))
    warn, ground = rgb("#d49b38"), rgb("#252b2e")
    shot = shot_when(shoot, "card", lambda s: s.at(cx0 + 3, cy0 + 3) == ground)
    # A 1-pixel frame in K_WARN round the card's own ground colour.
    assert colours(shot, (cx0, cy0, cx1, cy0 + 1)) == {warn}
    assert colours(shot, (cx0, cy0, cx0 + 1, cy1)) == {warn}
    assert colours(shot, (cx0, cy1 - 1, cx1, cy1)) == {warn}
    assert shot.at(cx0 + 1, cy0 + 1) == ground and shot.at(cx1 - 2, cy1 - 2) == ground
    # Its buttons: allow in K_ACCENT_DARK at the left, turbo in K_CARD_BG beside it, refuse at the right.
    for button, colour in [(allow, "#236e7a"), (turbo, "#2c2c2c"), (refuse, "#4a2626")]:
        bx0, by0, bx1, by1 = widget_rect(button)
        assert shot.at(bx0 + 1, by0 + 1) == rgb(colour), button.cget("text")
    # Allow first at the left and turbo beside it, refuse at the right edge (the row's 8-pixel margins).
    assert widget_rect(allow)[0] <= cx0 + 10 and widget_rect(refuse)[2] >= cx1 - 10
    assert widget_rect(allow)[2] <= widget_rect(turbo)[0] < widget_rect(turbo)[2] <= widget_rect(refuse)[0]
    # A real click on allow answers the waiting worker and takes the card away.
    bx0, by0, bx1, by1 = widget_rect(allow)
    pointer.xdotool("mousemove", (bx0 + bx1) // 2, (by0 + by1) // 2, "click", 1)
    assert run_until(app.root, lambda: answers, 20) == ["approve"]
    worker.join(5)
    shot = shot_when(shoot, "answered", lambda s: (pump(app, 0.02), s.at(cx0 + 3, cy0 + 3) != ground)[1])
    assert ground not in colours(shot, (cx0, cy0, cx1, cy1)) and warn not in colours(shot, (cx0, cy0, cx1, cy1))


# ---- the launch from inside the host ------------------------------------------------------------------

@pytest.fixture
def installed(windowed, tmp_path, monkeypatch):
    """The plug-in registered in the user's library registry to start with the host, from an installation
    root whose src/orvela links to the package and whose ini names this interpreter; the registry is
    removed and the host restarted afterwards. Answers the root."""
    import json
    from hostjobs import job
    from test_host_library import FOLDER, REGISTRY
    from test_host_window import restart_host
    from test_plugin import LIBRARY
    root = tmp_path / "install"
    (root / "src" / "orvela").mkdir(parents=True)
    (root / "configs").mkdir()
    package = pathlib.Path(__import__("orvela").__file__).parent
    for f in package.iterdir():
        if f.suffix in (".py", ".so"):
            (root / "src" / "orvela" / f.name).symlink_to(f.resolve())
    (root / "configs" / "user_ai_settings.json").write_text(json.dumps({"rail_preset": "left_rail"}))
    shutil.copy(LIBRARY, root / "Vantrel_MCP.rtw")
    (root / "Vantrel_MCP.ini").write_text(f"[Paths]\nPythonExe={sys.executable}\nSrcDir={root / 'src'}\n")
    # The panel the host starts inherits the host's environment: this display and a key folder of its own.
    monkeypatch.setenv("XDG_DATA_HOME", str(tmp_path / "xdg"))

    def register(s):
        s.ensure_connected()
        mgr = s.api7.LibraryManager
        mgr.AddFolder(FOLDER)
        entry = mgr.ProceduresLibraries.Add(str(root / "Vantrel_MCP.rtw"), FOLDER)
        entry.Attach = True
        entry.Enable = True
        entry.AutoStartStatus = 1
    # Registered as the installer does it from a console: in a host without a display, so the library's
    # load there starts no rail on the test display (a panel it starts has no display and ends at once).
    REGISTRY.unlink(missing_ok=True)
    monkeypatch.delenv("DISPLAY")
    restart_host()
    job(register)
    monkeypatch.setenv("DISPLAY", windowed.name)
    yield root
    REGISTRY.unlink(missing_ok=True)
    restart_host()


def test_restarted_host_starts_the_rail_beside_itself_and_its_command_opens_the_dock(installed, shoot, windowed):
    import signal
    from hostjobs import control, job
    from orvela import _automation as com
    from test_host_window import restart_host
    restart_host()
    pid = job(lambda s: (s.ensure_connected(visible=True), com.test_control(s.api7, action="pid"))[1])
    host = wait_for(lambda: (lambda h: h if h and wl.pid(h) == pid else 0)(wl.find_host()))
    assert host
    rail = dock = 0
    try:
        # 2.5 s after the library loads with the host, its auto-start starts the panel in "rail" mode.
        rail = wait_for(lambda: (lambda h: h if h and wl.visible(h) else 0)(wl.find_window(RAIL_TITLE)), 30)
        log = pathlib.Path(os.environ["TMPDIR"]) / f"orvela-{os.geteuid()}" / "vantrel_panel_stderr.log"
        assert rail, "the rail did not appear; the panel's output: " + (log.read_text() if log.exists() else "none")
        assert wl.pid(rail) not in (0, pid, os.getpid())
        (mdi,) = mdihost(host)
        ws = wl.rect(mdi)
        x0, y0, x1, y1 = rail_rect("left_rail", ws)
        assert wait_for(lambda: wl.rect(rail) == (x0, y0, x1, y1), 20)
        idle = rgb("#1e1e1e")
        shot = shot_when(shoot, "rail", lambda s: s.at(x0 + 28, y0 + 1) == idle)
        assert shot.at(x0 + 28, y0 + 1) == idle and shot.at(x1, y0 + 5) == WHITE
        assert wl.find_window(DOCK_TITLE) and not wl.visible(wl.find_window(DOCK_TITLE))
        # The menu command: a second panel process finds the running one, shows its dock and ends.
        control(action="library_command", index=0)
        dock = wait_for(lambda: (lambda h: h if h and wl.visible(h) else 0)(wl.find_window(DOCK_TITLE)), 30)
        assert dock, "the menu command did not open the dock"
        assert wl.pid(dock) == wl.pid(rail), "no second panel"
        shot = shot_when(shoot, "dock", lambda s: rgb("#1f1f1f") in colours(s, wl.rect(dock)))
        assert rgb("#1f1f1f") in colours(shot, wl.rect(dock))
    finally:
        for h in {h for h in (rail, dock) if h}:
            p = wl.pid(h)
            if p and p != os.getpid():
                os.kill(p, signal.SIGTERM)
