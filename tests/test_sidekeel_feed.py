"""The chat feed: cards and step rows, their wrap lengths from the dock width setting (a value int() cannot
take counts as 316, and the record keeps it), and the view kept at the newest item."""
import inspect
import math

import pytest

from dock_fixtures import dock_app, panel, pump, x_display  # noqa: F401  (fixtures)


def card_parts(body_label):
    inner = body_label.master
    card = inner.master
    stripe = card.winfo_children()[0]
    title = inner.winfo_children()[0]
    return card, stripe, inner, title


def scroll_region(app):
    return tuple(int(float(v)) for v in str(app.feed_canvas.cget("scrollregion")).split())


WIDTHS = [  # dock_width, card body wrap, step row wrap
    (316, 264, 260),
    (300, 260, 250),  # the floors win
    (680, 628, 624),
    (311, 260, 255),
    ("400", 348, 344),  # the text of a whole number is read
    (" 330 ", 278, 274),
    (330.9, 278, 274),  # a fraction is dropped
    (-500.5, 260, 250),
    (True, 260, 250),
    (10 ** 30, 2 ** 63 - 1 - 52, 2 ** 63 - 1 - 56),  # beyond 64 bits: saturates
]
UNUSABLE = ["abc", "316.5", "", None, [316], {"w": 1}, math.inf, -math.inf, math.nan]


@pytest.mark.parametrize("width, card_wrap, row_wrap", WIDTHS)
def test_wrap_lengths_follow_the_dock_width_at_each_call(dock_app, width, card_wrap, row_wrap):
    app = dock_app()
    app.settings["dock_width"] = width
    body = app._add_chat_card("Вы", "текст")
    row = app._add_step_row(1, "шаг")
    assert int(body.cget("wraplength")) == card_wrap
    assert int(row.cget("wraplength")) == row_wrap


@pytest.mark.parametrize("width", UNUSABLE, ids=repr)
def test_a_width_int_cannot_take_counts_as_316_and_is_kept(dock_app, width):
    app = dock_app()
    app.settings["dock_width"] = width
    body = app._add_chat_card("Вы", "текст")
    row = app._add_step_row(2, "шаг")
    assert int(body.cget("wraplength")) == 264
    assert int(row.cget("wraplength")) == 260
    kept = app.settings["dock_width"]
    assert kept is width or (isinstance(width, float) and math.isnan(width) and math.isnan(kept))


def test_an_absent_width_counts_as_316(dock_app):
    app = dock_app()
    del app.settings["dock_width"]
    assert int(app._add_chat_card("t", "b").cget("wraplength")) == 264
    assert int(app._add_step_row(1, "s").cget("wraplength")) == 260
    assert "dock_width" not in app.settings


def test_a_card_is_a_bordered_frame_with_an_accent_stripe_a_title_and_the_body(dock_app, panel):
    app = dock_app()
    body = app._add_chat_card(title="Ошибка", body="ValueError: нет", accent=panel.K_ERR)
    card, stripe, inner, title = card_parts(body)
    assert card.master is app.feed_inner
    assert (card.cget("bg"), str(card.cget("highlightthickness")), card.cget("highlightbackground")) == \
        (panel.K_CARD_BG, "1", panel.K_BORDER)
    assert card.pack_info()["fill"] == "x" and (card.pack_info()["padx"], card.pack_info()["pady"]) == (6, 3)
    assert (stripe.cget("bg"), str(stripe.cget("width"))) == (panel.K_ERR, "3")
    assert stripe.pack_info()["side"] == "left" and stripe.pack_info()["fill"] == "y"
    assert stripe.winfo_height() == card.winfo_height() - 2  # the full height inside the 1-pixel frame
    assert inner.pack_info()["side"] == "left" and inner.pack_info()["expand"]
    assert (inner.pack_info()["padx"], inner.pack_info()["pady"]) == (7, 5)
    assert (title.cget("text"), title.cget("fg"), title.cget("anchor")) == ("Ошибка", panel.K_MUTED, "w")
    assert (body.cget("text"), body.cget("fg"), body.cget("justify"), body.cget("anchor")) == \
        ("ValueError: нет", panel.K_TEXT, "left", "w")
    assert body.pack_info()["pady"] == (2, 0)
    assert inner.winfo_children() == [title, body]


def test_the_default_accent_is_the_border_colour_taken_when_the_class_was_made(dock_app, panel, monkeypatch):
    assert inspect.signature(panel.KompasNativeAssistantApp._add_chat_card).parameters["accent"].default == "#4a4a4a"
    app = dock_app()
    monkeypatch.setattr(panel, "K_BORDER", "#123456")
    _, stripe, _, _ = card_parts(app._add_chat_card("Система", "текст"))
    assert stripe.cget("bg") == "#4a4a4a"


@pytest.mark.parametrize("title, body", [("", ""), ("", "только текст"), ("Заголовок", "")])
def test_empty_title_or_body_still_make_the_whole_card(dock_app, title, body):
    app = dock_app()
    label = app._add_chat_card(title, body)
    _, _, inner, title_lbl = card_parts(label)
    assert [w.cget("text") for w in inner.winfo_children()] == [title, body]


def test_texts_are_shown_whole(dock_app):
    app = dock_app()
    body = "строка " * 500 + "\nвторая строка"
    label = app._add_chat_card("З" * 300, body)
    assert label.cget("text") == body
    assert card_parts(label)[3].cget("text") == "З" * 300
    assert label.winfo_reqheight() > 20 * app._add_chat_card("t", "одна строка").winfo_reqheight()


@pytest.mark.parametrize("step_idx, summary, text", [
    (7, "Эскиз на плоскости XY", "▸ [7] Эскиз на плоскости XY ..."),
    (1, "", "▸ [1]  ..."),
    ("3a", "строка", "▸ [3a] строка ..."),  # the index is shown as it formats
    (2.5, {"k": 1}, "▸ [2.5] {'k': 1} ..."),
    (True, None, "▸ [True] None ..."),
])
def test_a_step_row_starts_pending(dock_app, panel, step_idx, summary, text):
    app = dock_app()
    label = app._add_step_row(step_idx=step_idx, summary=summary)
    row = label.master
    assert label.cget("text") == text
    assert (label.cget("fg"), label.cget("bg"), label.cget("anchor"), label.cget("justify")) == \
        ("#b8cfd4", "#282828", "w", "left")
    assert (str(label.cget("padx")), str(label.cget("pady"))) == ("6", "3")
    assert row.master is app.feed_inner
    assert (row.cget("bg"), str(row.cget("highlightthickness")), row.cget("highlightbackground")) == \
        ("#282828", "1", "#424242")
    assert (row.pack_info()["padx"], row.pack_info()["pady"]) == (10, 1)
    assert row.winfo_children() == [label]


def test_a_row_label_can_be_marked_done_later(dock_app, panel):
    app = dock_app()
    label = app._add_step_row(4, "Выдавливание")
    label.configure(text="✓ [4] Выдавливание", fg=panel.K_OK)
    pump(app, 0.05)
    assert label.cget("text") == "✓ [4] Выдавливание" and label.master.cget("bg") == "#282828"


def test_items_stack_in_order_and_the_view_follows_the_newest(dock_app):
    app = dock_app()
    made = []
    for i in range(40):
        made.append(app._add_step_row(i, "шаг") if i % 2 else app._add_chat_card("План ИИ", "текст\n" * (i % 5)))
        # After every addition the view is at the very bottom and the region covers the item just added.
        assert app.feed_canvas.yview()[1] == 1.0
        item = made[-1].master if i % 2 else made[-1].master.master
        assert scroll_region(app)[3] >= item.winfo_y() + item.winfo_height()
        if i == 20:
            app.feed_canvas.yview_moveto(0.0)  # the user scrolled up to read: the next addition jumps back
    items = app.feed_inner.winfo_children()
    assert len(items) == 41  # the welcome card first
    ys = [w.winfo_y() for w in items]
    assert ys == sorted(ys)
    assert scroll_region(app) == app.feed_canvas.bbox("all")


def test_scroll_bottom_lays_out_what_was_just_packed(dock_app, panel):
    app = dock_app()
    frame = panel.tk.Frame(app.feed_inner, height=900, width=50)
    frame.pack()
    assert app._scroll_bottom() is None
    assert scroll_region(app)[3] >= frame.winfo_y() + 900
    assert app.feed_canvas.yview()[1] == 1.0
