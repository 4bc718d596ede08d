"""The dock's controls: the prompt's Enter key and send button, stop and continue, the execution-mode and
model badges, and the new dialogue. The turn runner and the approval card are other areas': where a test
needs them, it replaces `_execute_agent_turn` or `_resolve_approval` on the one instance and records the
calls, so what is checked is what these controls hand on."""
import json

import pytest

from dock_fixtures import Recorder, dock_app, event, panel, pump, x_display  # noqa: F401  (fixtures)

CONTINUE_PROMPT = "Продолжай выполнение задачи с того шага, на котором остановился, и доведи построение до конца."


@pytest.fixture
def turns():
    return Recorder()


@pytest.fixture
def app(dock_app, turns):
    made = dock_app()
    made._execute_agent_turn = turns
    return made


# ---- the header badges ----

@pytest.mark.parametrize("model, badge", [
    ("google/gemini-3.8-flash", "(gemini-3.8-flash)"),
    ("qwen2.5-coder", "(qwen2.5-coder)"),
    ("a/b/c/last", "(last)"),
    ("org/" + "x" * 30, "(" + "x" * 22 + ")"),  # cut to 22 characters
    ("x" * 22, "(" + "x" * 22 + ")"),
    ("vendor/", ""),  # nothing after the last "/": no brackets
    ("", ""),
    (None, ""),  # a model that is no text (a hand-edited file) shows no badge
    (42, ""),
])
def test_model_badge(app, model, badge):
    app.settings["model"] = model
    assert app.update_header_badges() is None
    assert app.model_short_lbl.cget("text") == badge
    assert app.settings["model"] == model


def test_model_badge_without_a_model_setting(app):
    del app.settings["model"]
    app.update_header_badges()
    assert app.model_short_lbl.cget("text") == ""


@pytest.mark.parametrize("mode, text, colour", [
    ("turbo", "⚡ Турбо", "K_ACCENT"),
    (None, "⚡ Турбо", "K_ACCENT"),  # absent
    ("ask", "🛡 Разрешать", "K_WARN"),
    ("Turbo", "🛡 Разрешать", "K_WARN"),
    (1, "🛡 Разрешать", "K_WARN"),
])
def test_mode_badge(app, panel, mode, text, colour):
    if mode is None:
        del app.settings["execution_mode"]
    else:
        app.settings["execution_mode"] = mode
    app.update_header_badges()
    expected = getattr(panel, colour)
    assert (app.mode_btn.cget("text"), app.mode_btn.cget("fg"), app.mode_btn.cget("highlightbackground")) == \
        (text, expected, expected)


# ---- the stop/continue button ----

@pytest.mark.parametrize("mode, text, colour", [("stop", "⏹ Стоп", "#f2b8b8"), ("continue", "▶ Продолжить", "K_ACCENT")])
def test_aux_button_shown(app, panel, mode, text, colour):
    assert app._set_aux_action_button(mode=mode) is None
    pump(app, 0.05)
    btn = app.stop_or_cont_btn
    assert app.stop_or_cont_btn_mode == mode
    assert (btn.cget("text"), btn.cget("fg")) == (text, getattr(panel, colour, colour))
    info = btn.pack_info()
    assert (info["side"], info["padx"], info["pady"]) == ("right", 4, 2)
    assert btn.winfo_ismapped()
    # At the right end of the action row, after the three flat buttons.
    others = [w for w in btn.master.winfo_children() if w is not btn]
    assert all(btn.winfo_rootx() > w.winfo_rootx() + w.winfo_width() for w in others)


@pytest.mark.parametrize("width", [260, 316])
@pytest.mark.parametrize("mode", ["stop", "continue"])
def test_aux_button_keeps_its_room_in_a_narrow_dock(dock_app, width, mode):
    # The three flat buttons and "▶ Продолжить" ask for more than a narrow dock's row has: the flat
    # buttons are cut, never the live control at the right end.
    app = dock_app(width=width)
    app._set_aux_action_button("stop")
    app._set_aux_action_button(mode)
    pump(app, 0.05)
    btn = app.stop_or_cont_btn
    assert btn.winfo_width() == btn.winfo_reqwidth()
    row = btn.master
    assert btn.winfo_rootx() + btn.winfo_width() + 4 == row.winfo_rootx() + row.winfo_width()
    assert [w.cget("text") for w in row.winfo_children()][:3] == ["📎 Чертёж", "📐 Из 2D окна", "💾 Датасет"]


@pytest.mark.parametrize("mode", ["none", "", "other", None])
def test_aux_button_hidden_for_any_other_mode(app, mode):
    app._set_aux_action_button("continue")
    app._set_aux_action_button(mode)
    pump(app, 0.05)
    assert app.stop_or_cont_btn_mode == mode
    assert app.stop_or_cont_btn.winfo_manager() == ""


def test_stop_during_a_turn_sets_the_cancel_flag_and_refuses_a_pending_request(app):
    resolve = app._resolve_approval = Recorder()
    app._busy = True
    app._approval_pending_id = 17
    app._on_stop_or_continue()
    assert app._cancel_event.is_set()
    assert resolve.calls == [(("reject",), {})]


@pytest.mark.parametrize("event_set", [False, True])
def test_stop_with_no_request_pending_answers_nothing(app, turns, event_set):
    # The approval event is also unset before the first request and between the worker's clearing it and
    # its card appearing: a refusal recorded then would settle the next request unseen.
    resolve = app._resolve_approval = Recorder()
    app._busy = True
    if event_set:
        app._approval_event.set()
    app._approval_pending_id = None
    app._on_stop_or_continue()
    del app._approval_pending_id  # before the approval card's area exists, no attribute at all
    app._on_stop_or_continue()
    assert app._cancel_event.is_set()
    assert resolve.calls == []
    assert app._approval_event.is_set() is event_set
    assert turns.calls == []


def test_stop_while_busy_never_continues(app, turns):
    app._set_aux_action_button("continue")
    app._busy = True
    app._on_stop_or_continue()
    assert turns.calls == [] and app._cancel_event.is_set()


def test_continue_after_a_step_limit_starts_the_continue_turn(app, turns):
    app._set_aux_action_button("continue")
    app._on_stop_or_continue()
    assert turns.calls == [((CONTINUE_PROMPT, None, "▶ Продолжить построение"), {})]
    assert not app._cancel_event.is_set()


@pytest.mark.parametrize("mode", ["none", "stop"])
def test_idle_button_in_another_mode_does_nothing(app, turns, mode):
    app._set_aux_action_button(mode)
    app._on_stop_or_continue()
    assert turns.calls == [] and not app._cancel_event.is_set()


def test_the_button_press_runs_stop_or_continue(app, turns):
    app._set_aux_action_button("continue")
    pump(app, 0.05)
    app.stop_or_cont_btn.event_generate("<ButtonRelease-1>")
    assert [c[0][0] for c in turns.calls] == [CONTINUE_PROMPT]


# ---- the execution mode ----

def stored(panel):
    with open(panel.SETTINGS_PATH, encoding="utf-8") as f:
        return json.load(f)


@pytest.mark.parametrize("start, new", [("turbo", "ask"), ("ask", "turbo"), ("other", "turbo"), (None, "ask")])
def test_toggle_switches_stores_and_refreshes_the_badge(app, panel, start, new):
    if start is None:
        del app.settings["execution_mode"]
    else:
        app.settings["execution_mode"] = start
    assert app._toggle_execution_mode() is None
    assert app.settings["execution_mode"] == new
    assert stored(panel)["execution_mode"] == new
    assert app.mode_btn.cget("text") == ("⚡ Турбо" if new == "turbo" else "🛡 Разрешать")


@pytest.mark.parametrize("start, pending, answered", [
    ("ask", 3, [(("turbo",), {})]),   # a waiting card is answered "turbo"
    ("ask", None, []),                # nothing waits: nothing is answered
    ("turbo", 3, []),                 # switching to "ask" answers nothing
])
def test_toggle_answers_only_a_pending_request_and_only_with_turbo(app, start, pending, answered):
    resolve = app._resolve_approval = Recorder()
    app.settings["execution_mode"] = start
    app._approval_pending_id = pending
    app._toggle_execution_mode()
    assert resolve.calls == answered


def test_toggling_twice_returns_to_the_first_mode_and_writes_each_time(app, panel):
    app._toggle_execution_mode()
    assert stored(panel)["execution_mode"] == "ask"
    app.mode_btn.event_generate("<ButtonRelease-1>")
    assert stored(panel)["execution_mode"] == "turbo" and app.settings["execution_mode"] == "turbo"
    assert app.mode_btn.cget("text") == "⚡ Турбо"


# ---- the prompt ----

def prompt(app, text):
    app.prompt_text.delete("1.0", "end")
    app.prompt_text.insert("1.0", text)


def test_send_hands_the_trimmed_prompt_to_a_turn_and_empties_the_box(app, turns):
    prompt(app, "\n\n  Построй фланец 100 мм \t\n\n")
    assert app.send_prompt() is None
    assert turns.calls == [(("Построй фланец 100 мм", None, "Построй фланец 100 мм"), {})]
    assert app.prompt_text.get("1.0", "end") == "\n"


@pytest.mark.parametrize("text", ["", "   \n\t\n", "\u3000\u2003"])
def test_send_of_an_empty_prompt_without_a_drawing_does_nothing(app, turns, text):
    prompt(app, text)
    app.send_prompt()
    assert turns.calls == []
    assert app.prompt_text.get("1.0", "end") == text + "\n"


def test_send_during_a_turn_keeps_the_text(app, turns):
    app._busy = True
    app.attached_drawing_path = "/tmp/plate.pdf"
    prompt(app, "ещё запрос")
    app.send_prompt()
    assert turns.calls == []
    assert app.prompt_text.get("1.0", "end") == "ещё запрос\n"
    assert app.attached_drawing_path == "/tmp/plate.pdf"


@pytest.mark.parametrize("text, sent, label", [
    ("  Построй по чертежу ", "Построй по чертежу", "[📎 flange.cdw]\nПострой по чертежу"),
    ("   ", "", "[📎 flange.cdw]"),  # an empty prompt leaves the attachment line alone
])
def test_send_with_an_attached_drawing(app, turns, tmp_path, text, sent, label):
    drawing = str(tmp_path / "drawings" / "flange.cdw")
    app.attached_drawing_path = drawing
    app.attach_lbl.configure(text="📎 flange.cdw")
    app.attach_lbl.pack(fill="x", before=app.prompt_text.master)
    pump(app, 0.05)
    prompt(app, text)
    app.send_prompt()
    assert turns.calls == [((sent, drawing, label), {})]
    assert app.attached_drawing_path is None
    assert app.attach_lbl.winfo_manager() == ""


@pytest.mark.parametrize("state, result, sent", [(0, "break", True), (1, None, False), (5, None, False),
                                                  (4, "break", True)])
def test_on_enter_sends_unless_shift_is_held(app, turns, state, result, sent):
    prompt(app, "запрос")
    assert app._on_enter(event=event(state=state)) == result
    assert bool(turns.calls) is sent


def test_on_enter_in_an_empty_box_sends_nothing_and_inserts_nothing(app, turns):
    app.prompt_text.focus_force()
    pump(app, 0.05)
    app.prompt_text.event_generate("<Return>")
    assert turns.calls == []
    assert app.prompt_text.get("1.0", "end") == "\n"


def test_return_key_sends_and_shift_return_breaks_the_line(app, turns):
    app.prompt_text.focus_force()
    prompt(app, "первая")
    pump(app, 0.05)
    app.prompt_text.mark_set("insert", "end")
    app.prompt_text.event_generate("<Shift-Return>")
    assert turns.calls == []
    assert app.prompt_text.get("1.0", "end") == "первая\n\n"
    app.prompt_text.insert("end", "вторая")
    app.prompt_text.event_generate("<Return>")
    assert turns.calls == [(("первая\nвторая", None, "первая\nвторая"), {})]
    assert app.prompt_text.get("1.0", "end") == "\n"


def test_return_during_a_turn_sends_nothing_and_inserts_nothing(app, turns):
    app._busy = True
    prompt(app, "текст")
    app.prompt_text.mark_set("insert", "end")
    app.prompt_text.event_generate("<Return>")
    assert turns.calls == []
    assert app.prompt_text.get("1.0", "end") == "текст\n"


def test_send_button_sends(app, turns):
    prompt(app, "кнопкой")
    app.send_btn.invoke()
    assert [c[0][0] for c in turns.calls] == ["кнопкой"]


# ---- the new dialogue ----

def test_reset_chat_empties_the_conversation_and_the_feed(app, panel):
    history = app.history_messages
    history.extend([{"role": "user", "content": "x"}])
    app.last_tools_schema = [{"type": "function"}]
    app.session_drawing_img_path = "/tmp/d.png"
    app.attached_drawing_path = "/tmp/next.cdw"
    app._set_aux_action_button("continue")
    prompt(app, "набранный текст")
    for i in range(5):
        app._add_step_row(i, "шаг")
    assert app._reset_chat() is None
    assert app.history_messages is history and history == []
    assert app.session_drawing_img_path is None
    items = app.feed_inner.winfo_children()
    assert len(items) == 1
    stripe, inner = items[0].winfo_children()
    assert stripe.cget("bg") == panel.K_MUTED
    assert [w.cget("text") for w in inner.winfo_children()] == [
        "Система", "Начат новый диалог. Контекст открытого в КОМПАС-3D файла подхватится автоматически."]
    # Left alone: the tool schemas, the attachment, the prompt and the continue button.
    assert app.last_tools_schema == [{"type": "function"}]
    assert app.attached_drawing_path == "/tmp/next.cdw"
    assert app.prompt_text.get("1.0", "end") == "набранный текст\n"
    assert app.stop_or_cont_btn_mode == "continue"


def test_reset_chat_during_a_turn_is_ignored(app):
    app._busy = True
    app.history_messages.append({"role": "user", "content": "x"})
    app._add_step_row(1, "шаг")
    before = app.feed_inner.winfo_children()
    app._reset_chat()
    assert app.history_messages == [{"role": "user", "content": "x"}]
    assert app.feed_inner.winfo_children() == before


def test_continue_after_a_new_dialogue_still_continues(app, turns):
    app._set_aux_action_button("continue")
    app.history_messages.append({"role": "user", "content": "x"})
    app._reset_chat()
    app._on_stop_or_continue()
    assert turns.calls == [((CONTINUE_PROMPT, None, "▶ Продолжить построение"), {})]
    assert app.history_messages == []


def test_open_settings_opens_the_chat_then_the_dialog(app, panel):
    opened = []
    app.open_chat = lambda: opened.append([w for w in app.dock_win.winfo_children()
                                           if isinstance(w, panel.SettingsDialog)])
    assert app._open_settings() is None
    assert opened == [[]]  # the chat first, while no dialog exists yet
    dialogs = [w for w in app.dock_win.winfo_children() if isinstance(w, panel.SettingsDialog)]
    assert len(dialogs) == 1 and dialogs[0].app is app


# ---- with the real turn runner, approval card and scripted model ----

def feed_texts(app):
    """The title and body of every card and the text of every step row, in feed order."""
    out = []
    for item in app.feed_inner.winfo_children():
        kids = item.winfo_children()
        if len(kids) == 2:  # a card: stripe and inner frame
            out.append(tuple(w.cget("text") for w in kids[1].winfo_children()))
        else:
            out.append(kids[0].cget("text"))
    return out


@pytest.fixture
def live(dock_app, chat_server, clean_host):
    """A dock whose turns reach the scripted model and the real host, in mode "ask"."""
    return dock_app({"base_url": chat_server.base_url, "api_key": "test-key", "model": "test/scripted",
                     "execution_mode": "ask", "vision_enabled": False, "max_steps": 80},
                    _refresh_active_doc_once=lambda: None)


def box(x=0):
    return {"x": x, "y": 0, "z": 0, "dx": 10, "dy": 20, "dz": 30}


def card_shown(app):
    return bool(app.approval_slot.winfo_children())


def test_stop_refuses_the_waiting_card_and_ends_the_turn(live, chat_server):
    import chat_script as cs
    from sidekeel_loop import run_until
    app = live
    chat_server.push(cs.calls(("create_part", {"name": "Плита"})))  # the turn stops before asking again
    prompt(app, "Построй плиту")
    app.send_prompt()
    assert app._busy and app.stop_or_cont_btn_mode == "stop"
    assert run_until(app.root, lambda: card_shown(app))
    app.stop_or_cont_btn.event_generate("<ButtonRelease-1>")
    assert run_until(app.root, lambda: not app._busy)
    assert not card_shown(app) and app._approval_pending_id is None
    assert app._cancel_event.is_set()
    assert feed_texts(app)[1:] == [("Вы", "Построй плиту"), ("scripted", "Выполнение остановлено пользователем.")]
    assert app.stop_or_cont_btn_mode == "none" and app.stop_or_cont_btn.winfo_manager() == ""
    assert len(chat_server.requests) == 1
    # Stop again with nothing waiting answers nothing: the next turn's card waits for its own answer.
    app._on_stop_or_continue()
    chat_server.push(cs.calls(("create_part", {"name": "Плита"})), cs.answer("Готово"))
    prompt(app, "Ещё раз")
    app.send_prompt()
    assert run_until(app.root, lambda: card_shown(app))
    assert not run_until(app.root, lambda: not app._busy, timeout=0.5)
    assert card_shown(app)
    approve = [w for w in descendants(app.approval_slot) if w.cget("text") == "✓ Разрешить"]
    approve[0].invoke()
    assert run_until(app.root, lambda: not app._busy)
    assert feed_texts(app)[-1] == ("scripted", "Готово")


def descendants(widget):
    for child in widget.winfo_children():
        if "text" in child.keys():
            yield child
        yield from descendants(child)


def test_switching_to_turbo_answers_the_waiting_card_and_the_turn_goes_on(live, chat_server, panel):
    import chat_script as cs
    from sidekeel_loop import run_until
    app = live
    chat_server.push(cs.calls(("create_part", {"name": "Плита"})), cs.calls(("add_box_3d", box())),
                     cs.answer("Готово"))
    prompt(app, "Построй плиту")
    app.send_prompt()
    assert run_until(app.root, lambda: card_shown(app))
    app.mode_btn.event_generate("<ButtonRelease-1>")
    assert app.settings["execution_mode"] == "turbo" and app.mode_btn.cget("text") == "⚡ Турбо"
    assert run_until(app.root, lambda: not app._busy)
    texts = feed_texts(app)
    assert [t for t in texts if isinstance(t, str)] == ["✓ [1] " + panel.format_tool_summary_ru(
        "create_part", {"name": "Плита"}), "✓ [2] " + panel.format_tool_summary_ru("add_box_3d", box())]
    assert texts[-1] == ("scripted", "Готово")
    assert not card_shown(app)
    with open(panel.SETTINGS_PATH, encoding="utf-8") as f:
        assert json.load(f)["execution_mode"] == "turbo"


def test_continue_after_the_step_limit_asks_the_model_to_go_on(live, chat_server):
    import chat_script as cs
    from sidekeel_loop import run_until
    app = live
    app.settings["max_steps"] = 10  # the agent's least
    chat_server.push(*[cs.calls(("list_feature_layout", {})) for _ in range(10)])
    prompt(app, "Построй")
    app.send_prompt()
    assert run_until(app.root, lambda: not app._busy)
    assert app.stop_or_cont_btn_mode == "continue" and app.stop_or_cont_btn.cget("text") == "▶ Продолжить"
    pump(app, 0.05)
    chat_server.push(cs.answer("Достроено"))
    app.stop_or_cont_btn.event_generate("<ButtonRelease-1>")
    assert run_until(app.root, lambda: not app._busy)
    last = chat_server.requests[-1]["body"]["messages"]
    assert [m for m in last if m["role"] == "user"][-1]["content"] == CONTINUE_PROMPT
    # The carried conversation went with it.
    assert any(m["role"] == "user" and m["content"] == "Построй" for m in last)
    assert feed_texts(app)[-2:] == [("Вы", "▶ Продолжить построение"), ("scripted", "Достроено")]
    assert app.stop_or_cont_btn_mode == "none"
