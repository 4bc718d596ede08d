# SPDX-License-Identifier: MIT
"""Every symbol of the panel drawn as its glyph on the test display, in the panel's own fonts: none comes
out as the missing-glyph box (the pixels a character no font holds gets), each leaves ink; and the
approval card's three buttons fit their row at the dock's first width of 316."""
import threading

import pytest

import _winlayer_probe as wl
from dock_fixtures import dock_app, panel, x_display  # noqa: F401  (fixtures)
from panel_fixtures import pump
from sidekeel_loop import run_until

SYMBOLS = ["📄", "🛡", "📎", "📐", "💾", "⏹", "⚡", "✕", "✓", "▶", "⚙", "↺"]
NO_GLYPH = "\U000f0000"  # a character of the private-use plane: no font of the machine holds it


def ink(app, panel, text, font):
    """The pixels of `text` drawn alone, black on white, in `font` (a Label's window read back)."""
    label = panel.tk.Label(app.dock_win, text=text, font=font, bg="#ffffff", fg="#000000", padx=2, pady=2)
    label.place(x=0, y=0)
    pump(app, 0.1)
    width, height, rgb = wl.pixels(label.winfo_id())
    label.destroy()
    return width, rgb


@pytest.mark.parametrize("font", ["FONT_MAIN", "FONT_SMALL", "FONT_BOLD"])
def test_no_symbol_is_drawn_as_the_missing_glyph_box(dock_app, panel, font):
    app = dock_app()
    box = ink(app, panel, NO_GLYPH, getattr(panel, font))
    blank = ink(app, panel, " ", getattr(panel, font))
    for symbol in SYMBOLS:
        drawn = ink(app, panel, symbol, getattr(panel, font))
        assert drawn != box, f"{symbol!r} is drawn as the missing-glyph box"
        assert drawn[1] != b"\xff" * len(drawn[1]) and drawn != blank, f"{symbol!r} leaves no ink"


def test_approval_buttons_fit_their_row_at_the_first_dock_width(dock_app):
    app = dock_app(width=316)
    answers = []
    threading.Thread(target=lambda: answers.append(app._show_approval_card_sync(
        "add_box_3d", {"dx": 40}, "Параллелепипед 40×30×20 мм")), daemon=True).start()
    assert run_until(app.root, lambda: app.approval_slot.winfo_children(), 20), "no card"
    pump(app, 0.2)
    (card,) = app.approval_slot.winfo_children()
    row = card.winfo_children()[-1]
    buttons = {b.cget("text"): b for b in row.winfo_children()}
    allow, turbo, refuse = buttons["✓ Разрешить"], buttons["⚡ В Турбо"], buttons["✕ Отклонить"]
    # Each button is given the whole width its text asks for, and none covers another.
    for b in (allow, turbo, refuse):
        assert b.winfo_width() >= b.winfo_reqwidth(), b.cget("text")
    assert allow.winfo_x() + allow.winfo_width() <= turbo.winfo_x()
    assert turbo.winfo_x() + turbo.winfo_width() <= refuse.winfo_x()
    assert refuse.winfo_x() + refuse.winfo_width() <= row.winfo_width()
    app._resolve_approval("reject")
    assert run_until(app.root, lambda: answers, 20) == ["reject"]
