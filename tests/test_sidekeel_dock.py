"""The chat dock's layout: its widget tree and the attributes other areas reach it by, the header's glyph
buttons, the flat buttons, the feed's view and the mouse wheel, and the controls kept usable in a small dock.
The dock runs on the test process's X display (dock_fixtures)."""
import pytest

from dock_fixtures import Recorder, dock_app, event, panel, pump, x_display  # noqa: F401  (fixtures)
from panel_fixtures import make_app  # noqa: F401  (fixture)

DOCK_ATTRS = ["hdr_title", "model_short_lbl", "active_doc_lbl", "mode_btn", "feed_canvas", "scrollbar",
              "feed_inner", "_feed_win_id", "approval_slot", "stop_or_cont_btn", "stop_or_cont_btn_mode",
              "attach_lbl", "prompt_text", "send_btn"]


def texts(widget):
    """The texts of a widget's children that show one, in stacking order."""
    return [c.cget("text") for c in widget.winfo_children() if "text" in c.keys()]


def glyph_buttons(app):
    header = app.hdr_title.master
    return {c.cget("text"): c for c in header.winfo_children() if c.cget("text") in ("⚙", "↺", "—")}


def inside(widget, window):
    """Whether a mapped widget lies wholly inside the window's area on the screen."""
    window.update_idletasks()
    x, y = widget.winfo_rootx(), widget.winfo_rooty()
    wx, wy = window.winfo_rootx(), window.winfo_rooty()
    return (widget.winfo_ismapped() and widget.winfo_width() > 1 and widget.winfo_height() > 1
            and wx <= x and x + widget.winfo_width() <= wx + window.winfo_width()
            and wy <= y and y + widget.winfo_height() <= wy + window.winfo_height())


def test_the_tree_keeps_its_widgets_as_attributes_in_their_order(dock_app, panel):
    app = dock_app()
    names = [n for n in vars(app) if n in DOCK_ATTRS]
    assert names == DOCK_ATTRS
    tk = panel.tk
    kinds = {"hdr_title": tk.Label, "model_short_lbl": tk.Label, "active_doc_lbl": tk.Label, "mode_btn": tk.Label,
             "feed_canvas": tk.Canvas, "scrollbar": tk.Scrollbar, "feed_inner": tk.Frame,
             "approval_slot": tk.Frame, "stop_or_cont_btn": tk.Label, "attach_lbl": tk.Label,
             "prompt_text": tk.Text, "send_btn": tk.Button}
    for name, kind in kinds.items():
        assert type(getattr(app, name)) is kind, name
    assert app.hdr_title.cget("text") == "ZU-Dizozivor"
    assert app.active_doc_lbl.cget("text") == "📄 Нет открытого файла"
    assert app.send_btn.cget("text") == "▶"
    assert app.stop_or_cont_btn.cget("text") == "⏹ Стоп"
    assert app.stop_or_cont_btn_mode == "none"
    # Shown later by the controls and the drawing inputs: not packed yet.
    assert app.stop_or_cont_btn.winfo_manager() == ""
    assert app.attach_lbl.winfo_manager() == "" and app.attach_lbl.cget("text") == ""
    assert app.prompt_text.get("1.0", "end") == "\n"
    assert app.approval_slot.winfo_children() == []
    # The feed canvas shows the inner frame through its one item.
    assert app.feed_canvas.find_all() == (app._feed_win_id,)
    assert app.feed_canvas.type(app._feed_win_id) == "window"
    assert str(app.feed_canvas.itemcget(app._feed_win_id, "window")) == str(app.feed_inner)


def test_the_dock_is_built_with_the_welcome_card_and_the_badges_filled(dock_app, panel):
    app = dock_app({"model": "google/gemini-3.8-flash", "execution_mode": "ask"})
    cards = app.feed_inner.winfo_children()
    assert len(cards) == 1
    stripe, inner = cards[0].winfo_children()
    assert stripe.cget("bg") == panel.K_ACCENT
    title, body = inner.winfo_children()
    assert title.cget("text") == "ZU-Dizozivor КОМПАС-3D"
    assert body.cget("text") == "\n".join([
        "Встроенная вкладка ИИ (как «Дерево» — кликните по вкладкам «Дерево / Параметры / fx», чтобы "
        "переключиться обратно).",
        "• Редактирую открытую у вас деталь/сборку на месте;",
        "• Строю по чертежам, шестерни ГОСТ, пружины, Loft, 3D-резьбу и трубы;",
        "• Переключатель «⚡ Турбо / 🛡 Разрешать» — вверху панели."])
    assert app.model_short_lbl.cget("text") == "(gemini-3.8-flash)"
    assert app.mode_btn.cget("text") == "🛡 Разрешать"


def test_structure_the_drawing_inputs_and_the_controls_rely_on(dock_app):
    app = dock_app()
    input_row = app.prompt_text.master
    bottom = input_row.master
    # The attachment label is shown just above the input row by packing it before the prompt's parent.
    assert app.attach_lbl.master is bottom
    app.attach_lbl.pack(fill="x", before=input_row)
    pump(app, 0.05)
    assert bottom.pack_slaves().index(app.attach_lbl) == bottom.pack_slaves().index(input_row) - 1
    assert app.attach_lbl.winfo_rooty() < input_row.winfo_rooty()
    # The stop/continue button belongs to the action row, beside the three flat buttons.
    assert texts(app.stop_or_cont_btn.master) == ["📎 Чертёж", "📐 Из 2D окна", "💾 Датасет", "⏹ Стоп"]
    assert app.stop_or_cont_btn.master.master is bottom


def test_rows_from_top_to_bottom(dock_app):
    app = dock_app()
    header = app.hdr_title.master
    toolbar = app.mode_btn.master
    feed_frame = app.feed_canvas.master
    bottom = app.prompt_text.master.master
    tops = [w.winfo_rooty() for w in (header, toolbar, feed_frame, app.approval_slot, bottom)]
    assert tops == sorted(tops)
    assert header.winfo_height() == 24 and toolbar.winfo_height() == 28
    # The feed takes all the height the other rows leave; the bottom area ends at the dock's bottom edge.
    assert bottom.winfo_rooty() + bottom.winfo_height() == app.dock_win.winfo_rooty() + 760
    assert feed_frame.winfo_height() > 500
    # The splitter strip runs along the right edge over the full height.
    outer = header.master.master
    splitter = [c for c in outer.winfo_children() if c.cget("cursor") == "sb_h_double_arrow"][0]
    assert splitter.winfo_width() == 4 and splitter.winfo_height() == 760
    assert splitter.winfo_rootx() + 4 == app.dock_win.winfo_rootx() + 316


def test_header_and_toolbar_keep_their_heights_and_the_action_row_its_buttons(dock_app):
    app = dock_app()
    app.active_doc_lbl.configure(text="📄 " + "очень длинное имя документа " * 8)
    app.model_short_lbl.configure(text="(" + "m" * 22 + ")")
    pump(app, 0.05)
    assert app.hdr_title.master.winfo_height() == 24
    assert app.mode_btn.master.winfo_height() == 28
    row = app.stop_or_cont_btn.master
    button = row.winfo_children()[0]
    assert row.winfo_height() == button.winfo_reqheight() + 4


def test_glyph_buttons_stand_in_their_order_and_act_alone(dock_app, panel):
    calls = []
    app = dock_app(_open_settings=lambda: calls.append("settings"), close_chat=lambda: calls.append("close"),
                   _reset_chat=lambda: calls.append("reset"))
    glyphs = glyph_buttons(app)
    xs = sorted(glyphs, key=lambda g: glyphs[g].winfo_rootx())
    assert xs == ["—", "↺", "⚙"]
    assert glyphs["⚙"].winfo_rootx() + glyphs["⚙"].winfo_width() == app.hdr_title.master.winfo_rootx() + \
        app.hdr_title.master.winfo_width()
    glyphs["↺"].event_generate("<Enter>")
    assert (glyphs["↺"].cget("fg"), glyphs["↺"].cget("bg")) == ("#ffffff", panel.K_RAIL_HOVER)
    for other in ("⚙", "—"):
        assert (glyphs[other].cget("fg"), glyphs[other].cget("bg")) == (panel.K_MUTED, "#1f1f1f")
    glyphs["↺"].event_generate("<Leave>")
    assert (glyphs["↺"].cget("fg"), glyphs["↺"].cget("bg")) == (panel.K_MUTED, "#1f1f1f")
    for glyph in ("—", "⚙", "↺"):
        glyphs[glyph].event_generate("<ButtonPress-1>")
    assert calls == []  # the press alone does nothing
    for glyph in ("—", "⚙", "↺"):
        glyphs[glyph].event_generate("<ButtonRelease-1>")
    assert calls == ["close", "settings", "reset"]


def test_badge_and_mode_button_act_on_release(dock_app):
    app = dock_app()
    refresh = app._refresh_active_doc_once = Recorder()
    toggle = app._toggle_execution_mode = Recorder()
    app.active_doc_lbl.event_generate("<ButtonPress-1>")
    app.mode_btn.event_generate("<ButtonPress-1>")
    assert refresh.calls == [] and toggle.calls == []
    app.active_doc_lbl.event_generate("<ButtonRelease-1>")
    app.mode_btn.event_generate("<ButtonRelease-1>")
    app.mode_btn.event_generate("<ButtonRelease-1>")
    assert refresh.calls == [((), {})]
    assert toggle.calls == [((), {}), ((), {})]


@pytest.mark.parametrize("text, method", [("📎 Чертёж", "pick_drawing_file"),
                                          ("📐 Из 2D окна", "build_from_active_kompas_drawing"),
                                          ("💾 Датасет", "save_to_dataset"),
                                          ("⏹ Стоп", "_on_stop_or_continue")])
def test_flat_buttons_of_the_action_row_call_their_method_on_release(dock_app, panel, text, method):
    calls = []
    app = dock_app(**{method: lambda: calls.append(method)})
    app._set_aux_action_button("stop")  # events reach only a shown button
    pump(app, 0.05)
    button = [b for b in app.stop_or_cont_btn.master.winfo_children() if b.cget("text") == text][0]
    button.event_generate("<ButtonPress-1>")
    assert calls == []
    button.event_generate("<ButtonRelease-1>")
    assert calls == [method]


def test_make_flat_tool_btn_gives_an_unpacked_label_with_hover_colours(dock_app, panel):
    app = dock_app()
    calls = []
    btn = app._make_flat_tool_btn(parent=app.approval_slot, text="Кнопка", cmd=lambda: calls.append(1))
    assert type(btn) is panel.tk.Label and btn.winfo_manager() == ""
    assert (btn.cget("text"), btn.cget("bg"), btn.cget("fg"), btn.cget("cursor")) == \
        ("Кнопка", panel.K_CARD_BG, panel.K_TEXT, "hand2")
    assert (str(btn.cget("padx")), str(btn.cget("pady"))) == ("6", "2")
    btn.pack()
    pump(app, 0.05)
    btn.event_generate("<Enter>")
    assert (btn.cget("bg"), btn.cget("fg")) == (panel.K_ACCENT_DARK, "#ffffff")
    btn.configure(bg="red", fg="blue")
    btn.event_generate("<Leave>")
    assert (btn.cget("bg"), btn.cget("fg")) == (panel.K_CARD_BG, panel.K_TEXT)
    btn.event_generate("<ButtonRelease-1>")
    assert calls == [1]


def test_leaving_the_stop_button_restores_the_resting_text_colour(dock_app, panel):
    app = dock_app()
    app._set_aux_action_button("stop")
    pump(app, 0.05)
    assert app.stop_or_cont_btn.cget("fg") == "#f2b8b8"
    app.stop_or_cont_btn.event_generate("<Enter>")
    app.stop_or_cont_btn.event_generate("<Leave>")
    assert app.stop_or_cont_btn.cget("fg") == panel.K_TEXT


def fill_feed(app, rows=60):
    for i in range(rows):
        app._add_step_row(i, "строка ленты")
    pump(app, 0.05)


def scrolled_by(app, units):
    """The feed's view after scrolling `units` from the middle, for comparison."""
    app.feed_canvas.yview_moveto(0.5)
    app.feed_canvas.yview_scroll(units, "units")
    return app.feed_canvas.yview()


@pytest.mark.parametrize("delta, units", [(120, -1), (-120, 1), (240, -2), (360, -3), (180, -1), (-180, 1),
                                          (60, 0), (-60, 0), (0, 0)])
def test_wheel_scrolls_whole_notches_and_drops_the_rest(dock_app, delta, units):
    app = dock_app()
    fill_feed(app)
    expected = scrolled_by(app, units)
    app.feed_canvas.yview_moveto(0.5)
    assert app._on_mousewheel(event=event(delta=delta)) is None
    assert app.feed_canvas.yview() == expected
    if units == 0:
        assert app.feed_canvas.yview() == scrolled_by(app, 0)


@pytest.mark.parametrize("sequence, units", [("<MouseWheel>", -2), ("<Button-4>", -1), ("<Button-5>", 1)])
@pytest.mark.parametrize("target", ["prompt_text", "root", "feed_inner", "dialog"])
def test_wheel_events_of_any_window_scroll_the_feed(dock_app, panel, sequence, units, target):
    # X11 reports a notch as a press of button 4 (away from the user) or 5: each counts as a wheel event
    # of delta +120 or -120.
    app = dock_app()
    fill_feed(app)
    if target == "dialog":
        app.dialog = panel.SettingsDialog(app)
        pump(app, 0.1)
    expected = scrolled_by(app, units)
    app.feed_canvas.yview_moveto(0.5)
    widget = getattr(app, target)
    if sequence == "<MouseWheel>":
        widget.event_generate(sequence, delta=240)
    else:
        widget.event_generate(sequence)
    assert app.feed_canvas.yview() == expected


@pytest.mark.parametrize("sequence", ["<MouseWheel>", "<Button-4>", "<Button-5>"])
def test_wheel_does_nothing_while_the_chat_is_closed(dock_app, sequence):
    app = dock_app()
    fill_feed(app)
    app.chat_open = False
    app.feed_canvas.yview_moveto(0.5)
    before = app.feed_canvas.yview()
    app.prompt_text.event_generate(sequence, **({"delta": 120} if sequence == "<MouseWheel>" else {}))
    app._on_mousewheel(event(delta=-360))
    assert app.feed_canvas.yview() == before


def test_inner_frame_follows_the_canvas_width_and_the_scroll_region_its_extent(dock_app):
    app = dock_app()
    assert app.feed_inner.winfo_width() == app.feed_canvas.winfo_width()
    app.dock_win.geometry("480x760+30+145")
    pump(app, 0.1)
    assert app.feed_inner.winfo_width() == app.feed_canvas.winfo_width() > 316
    app._add_chat_card("Вы", "текст")
    pump(app, 0.05)
    region = tuple(int(float(v)) for v in str(app.feed_canvas.cget("scrollregion")).split())
    assert region == app.feed_canvas.bbox("all")
    assert region[3] == app.feed_inner.winfo_height()


def test_prompt_frame_colour_follows_the_keyboard_focus(dock_app, panel):
    app = dock_app()
    assert app.prompt_text.cget("highlightbackground") == panel.K_BORDER
    assert app.prompt_text.cget("highlightcolor") == panel.K_ACCENT
    assert str(app.prompt_text.cget("highlightthickness")) == "1"


@pytest.mark.parametrize("width, height", [(260, 760), (316, 760), (316, 240), (680, 300)])
def test_controls_stay_usable_in_a_small_dock(dock_app, width, height):
    # A long model name, a long document name and a long prompt ask for more room than a narrow dock has;
    # the glyph buttons, the mode button and the send button keep theirs, and so does the bottom area in
    # a short dock.
    app = dock_app({"model": "vendor/" + "m" * 40}, width=width, height=height)
    app.active_doc_lbl.configure(text="📄 " + "Сборочный чертёж редуктора " * 6)
    app.prompt_text.insert("1.0", "длинный запрос " * 40)
    pump(app, 0.1)
    for glyph in glyph_buttons(app).values():
        assert inside(glyph, app.dock_win)
    for widget in (app.mode_btn, app.send_btn, app.prompt_text, app.stop_or_cont_btn.master):
        assert inside(widget, app.dock_win)
    assert app.send_btn.winfo_width() >= app.send_btn.winfo_reqwidth()
    assert app.mode_btn.winfo_width() >= app.mode_btn.winfo_reqwidth()
    # The model badge still starts right of the title.
    assert app.model_short_lbl.winfo_rootx() > app.hdr_title.winfo_rootx() + app.hdr_title.winfo_width()


@pytest.mark.parametrize("width, height", [(260, 300), (316, 420)])
def test_a_waiting_approval_card_and_the_stop_button_both_fit_a_short_dock(dock_app, width, height):
    import threading

    from sidekeel_loop import run_until
    app = dock_app(width=width, height=height)
    for i in range(30):
        app._add_step_row(i, "шаг")
    app._set_aux_action_button("stop")
    answer = {}
    args = {"name": "Корпус редуктора", "dx": 120.5, "dy": 80, "dz": 40, "operation_name": "Основание " * 8}
    worker = threading.Thread(target=lambda: answer.setdefault(
        "r", app._show_approval_card_sync("add_box_3d", args, "Блок 120.5 × 80 × 40 мм")), daemon=True)
    worker.start()
    assert run_until(app.root, lambda: bool(app.approval_slot.winfo_children()))
    pump(app, 0.1)
    buttons = [w for w in app.approval_slot.winfo_children()[0].winfo_children()]
    assert buttons
    for widget in descendants(app.approval_slot) + [app.stop_or_cont_btn, app.send_btn]:
        assert inside(widget, app.dock_win), widget
    app.stop_or_cont_btn.event_generate("<ButtonRelease-1>")  # not busy: nothing happens to the card
    app._resolve_approval("reject")
    assert run_until(app.root, lambda: "r" in answer) and answer["r"] == "reject"


def descendants(widget):
    out = []
    for child in widget.winfo_children():
        out.append(child)
        out.extend(descendants(child))
    return out


@pytest.mark.parametrize("stored, badge, mode, wrap", [
    ({"model": "org/qwen3-coder", "execution_mode": "ask", "dock_width": "400"}, "(qwen3-coder)", "🛡 Разрешать", 348),
    ({"model": "", "dock_width": "широкий"}, "", "⚡ Турбо", 264),  # a width int() cannot take: 316
    ({}, None, "⚡ Турбо", 264),
])
def test_the_constructor_builds_the_dock_from_the_settings_file(make_app, panel, stored, badge, mode, wrap):
    import json
    with open(panel.SETTINGS_PATH, "w", encoding="utf-8") as f:
        json.dump(stored, f, ensure_ascii=False)
    app = make_app(start_open=True)
    assert [n for n in vars(app) if n in DOCK_ATTRS] == DOCK_ATTRS
    cards = app.feed_inner.winfo_children()
    assert len(cards) == 1
    title, body = cards[0].winfo_children()[1].winfo_children()
    assert title.cget("text") == "ZU-Dizozivor КОМПАС-3D" and int(body.cget("wraplength")) == wrap
    if badge is not None:
        assert app.model_short_lbl.cget("text") == badge
    assert app.mode_btn.cget("text") == mode
    assert app.stop_or_cont_btn_mode == "none" and app.stop_or_cont_btn.winfo_manager() == ""
    assert app.settings.get("dock_width") == stored.get("dock_width", 316)
