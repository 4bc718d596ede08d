"""The rail button: its icon in each state and variant (items, coordinates and colours on the canvas), the
pointer and click handlers, the preset menu entries, and the right-button gesture (menu or drag into the
"custom" preset, saved once per drag)."""
import pytest

from panel_fixtures import bare_app, make_app, panel, pump, x_display  # noqa: F401  (fixtures)

WS = (100, 150, 1700, 1050)
CUBE = [14, 5, 22, 9, 22, 18, 14, 22, 6, 18, 6, 9]
TOP = [6, 9, 14, 13, 22, 9]
EDGE = [14, 13, 14, 22]
SPARK_V, SPARK_H = [22, 3, 22, 7], [20, 5, 24, 5]


def shift(points, ox, oy):
    return [float(v + (ox if i % 2 == 0 else oy)) for i, v in enumerate(points)]


def drawing(app):
    c = app.rail_canvas
    items = []
    for i in c.find_all():
        kind = c.type(i)
        colour = c.itemcget(i, "outline") if kind == "polygon" else c.itemcget(i, "fill")
        extra = c.itemcget(i, "fill") if kind in ("polygon", "rectangle") else None
        if kind == "rectangle":
            extra = (extra, c.itemcget(i, "outline"))
        items.append((kind, colour if kind != "rectangle" else None, extra, c.coords(i)))
    return c["bg"], items


def expected(bg, lit, bottom):
    ox, oy = (1, 0) if bottom else (1, 2)
    cube, spark = ("#ffffff", "#36b2c6") if lit else ("#cccccc", "#dcdcdc")
    items = []
    if lit:
        bar = [0.0, 26.0, 30.0, 28.0] if bottom else [0.0, 0.0, 2.0, 32.0]
        items.append(("rectangle", None, ("#36b2c6", ""), bar))
    items += [("polygon", cube, "", shift(CUBE, ox, oy)), ("line", cube, None, shift(TOP, ox, oy)),
              ("line", cube, None, shift(EDGE, ox, oy)), ("line", spark, None, shift(SPARK_V, ox, oy)),
              ("line", spark, None, shift(SPARK_H, ox, oy))]
    return bg, items


@pytest.mark.parametrize("preset, chat_open, hover, bg, lit, bottom", [
    ("left_rail", False, False, "#1e1e1e", False, False),
    ("left_rail", False, True, "#303030", True, False),
    ("left_rail", True, False, "#383838", True, False),
    ("left_rail", True, True, "#383838", True, False),
    ("bottom_rail", False, False, "#1e1e1e", False, True),
    ("bottom_rail", False, True, "#303030", True, True),
    ("bottom_rail", True, False, "#383838", True, True),
    ("custom", False, False, "#1e1e1e", False, False),
    ("другое", True, False, "#383838", True, False),
    (None, False, True, "#303030", True, False),
])
def test_icon_per_state_and_variant(bare_app, preset, chat_open, hover, bg, lit, bottom):
    app = bare_app({} if preset is None else {"rail_preset": preset}, chat_open=chat_open)
    app._draw_rail_icon(hover=hover)
    assert drawing(app) == expected(bg, lit, bottom)


def test_idle_icon_corners(bare_app):
    # The cube's top corner at (15, 7), the sparkle centred on (23, 7) in the side variant.
    app = bare_app({})
    bg, items = drawing(app)
    assert items[0][3][:2] == [15.0, 7.0]
    assert items[-1][3] == [21.0, 7.0, 25.0, 7.0] and items[-2][3] == [23.0, 5.0, 23.0, 9.0]
    app.settings["rail_preset"] = "bottom_rail"
    app._draw_rail_icon()
    assert drawing(app)[1][0][3][:2] == [15.0, 5.0]


def test_canvas_fills_the_rail_and_is_a_hand(bare_app):
    app = bare_app({})
    c = app.rail_canvas
    assert [str(c[k]) for k in ("width", "height", "highlightthickness", "bd", "cursor", "bg")] == \
        ["30", "32", "0", "0", "hand2", "#1e1e1e"]
    assert c.pack_info()["fill"] == "both" and str(c.pack_info()["expand"]) in ("1", "True")


def test_pointer_and_click_handlers(bare_app):
    app = bare_app({})
    app._last_krect = WS
    c = app.rail_canvas
    pump(app, 0.1)

    def send(sequence):
        c.event_generate(sequence, x=10, y=10)
        pump(app, 0.05)
    send("<Enter>")
    assert drawing(app) == expected("#303030", True, False)
    send("<Leave>")
    assert drawing(app) == expected("#1e1e1e", False, False)
    send("<ButtonRelease-1>")
    assert app.chat_open is True and app.dock_win.state() == "normal"
    send("<ButtonRelease-1>")
    assert app.chat_open is False and app.dock_win.state() == "withdrawn"


@pytest.fixture
def saves(panel, monkeypatch):
    got = []
    monkeypatch.setattr(panel, "_save_settings", lambda data: got.append(dict(data)))
    return got


def test_menu_entries_and_their_commands(bare_app, saves):
    app = bare_app({"rail_dx": 5, "rail_dy": 6})
    app._last_krect = WS
    m = app.rail_menu
    labels = [m.type(i) == "separator" and "-" or m.entrycget(i, "label") for i in range(m.index("end") + 1)]
    assert labels == ["Открыть / скрыть ИИ-чат", "-", "Закрепить слева под вкладками (Фото 1)",
                      "Закрепить снизу рядом с fx (Фото 2)", "-", "Настройки ИИ (⚙)...", "Закрыть ИИ-помощник"]
    assert [str(m[k]) for k in ("tearoff", "bg", "fg", "activebackground", "activeforeground")] == \
        ["0", "#262626", "#e0e0e0", "#236e7a", "#fff"]
    m.invoke(3)
    assert app.settings == {"rail_preset": "bottom_rail", "rail_dx": 5, "rail_dy": 6}
    assert saves == [app.settings]
    app.root.update_idletasks()
    assert app.root.geometry() == "30x28+196+998"
    assert drawing(app) == expected("#1e1e1e", False, True)
    m.invoke(2)
    app.root.update_idletasks()
    assert app.root.geometry() == "30x32+100+280" and app.settings["rail_preset"] == "left_rail"
    assert len(saves) == 2
    m.invoke(0)
    assert app.chat_open is True
    m.invoke(6)
    with pytest.raises(Exception):
        app.root.winfo_exists()


class Ev:
    def __init__(self, x_root, y_root):
        self.x_root, self.y_root = x_root, y_root


@pytest.mark.parametrize("path, preset, offsets, rail", [
    # |dx| = 3, |dy| = 4: no move, the menu on release.
    ([(503, 404)], "left_rail", None, "30x32+100+280"),
    ([(505, 400)], "custom", (390, 234), "30x32+490+384"),
    # Offsets are measured from the press point; the rail's place keeps to the workspace's top-left.
    ([(90, 100)], "custom", (0, 0), "30x32+100+150"),
    ([(2000, 120)], "custom", (1885, 0), "30x32+1985+150"),
    # Back within 4 pixels of the press: the rail stays where the last move put it.
    ([(520, 420), (502, 401)], "custom", (405, 254), "30x32+505+404"),
])
def test_right_drag(bare_app, saves, path, preset, offsets, rail):
    app = bare_app({"rail_preset": "left_rail"})
    app._last_krect = WS
    app._position_windows()
    app._on_rail_rpress(Ev(500, 400))
    assert (app._rail_drag_start, app._rail_dragged) == ((500, 400), False)
    for x, y in path:
        app._on_rail_rmotion(Ev(x, y))
    app.root.update_idletasks()
    assert app.root.geometry() == rail
    assert app.settings.get("rail_preset") == preset
    if offsets:
        assert (app.settings["rail_dx"], app.settings["rail_dy"]) == offsets
    app._on_rail_rrelease(Ev(*path[-1]))
    posted = app.rail_menu.winfo_ismapped()
    app.rail_menu.unpost()
    assert app._rail_drag_start is None
    if offsets:
        assert saves == [{"rail_preset": "custom", "rail_dx": offsets[0], "rail_dy": offsets[1]}]
        assert not posted and app._rail_dragged is True
    else:
        assert saves == [] and posted
        assert app.settings == {"rail_preset": "left_rail"}


def test_drag_before_any_placement_does_nothing_and_shows_the_menu(bare_app, saves):
    app = bare_app({})
    app.root.update_idletasks()
    before = app.root.geometry()
    app._on_rail_rpress(Ev(500, 400))
    app._on_rail_rmotion(Ev(600, 500))
    app.root.update_idletasks()
    assert app.root.geometry() == before and app.settings == {} and app._rail_dragged is False
    app._on_rail_rrelease(Ev(600, 500))
    assert app.rail_menu.winfo_ismapped()
    app.rail_menu.unpost()
    assert saves == []


def test_dragged_rail_follows_the_workspace(bare_app, saves):
    app = bare_app({})
    app._last_krect = WS
    app._on_rail_rpress(Ev(500, 400))
    app._on_rail_rmotion(Ev(505, 400))
    app._on_rail_rrelease(Ev(505, 400))
    app._last_krect = (300, 200, 1900, 1100)
    app._position_windows()
    app.root.update_idletasks()
    assert app.root.geometry() == "30x32+690+434"


def test_drag_release_writes_the_settings_file(make_app, panel):
    import json
    app = make_app()
    app._last_krect = WS
    app._on_rail_rpress(Ev(500, 400))
    app._on_rail_rmotion(Ev(505, 400))
    app._on_rail_rrelease(Ev(505, 400))
    with open(panel.SETTINGS_PATH, encoding="utf-8") as f:
        saved = json.load(f)
    assert (saved["rail_preset"], saved["rail_dx"], saved["rail_dy"]) == ("custom", 390, 234)
