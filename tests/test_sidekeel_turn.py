# SPDX-License-Identifier: MIT
# The panel's agent turn: prompts in Russian run by the real agent against the scripted chat endpoint and
# the real simulated host, with the feed, the controls and the approval cards of the real dock; the
# conversation carried to the next turn; the step limit; error cards; what the worker builds the agent
# from and stores at the end; a turn whose panel closes while it waits. The worker posts to the GUI
# thread, so the toolkit's main loop runs while a turn does (sidekeel_loop.run_until).
import asyncio
import json
import threading

import pytest

import chat_script as cs
from dock_fixtures import Recorder, dock_app, panel, x_display  # noqa: F401  (fixtures)
from hostjobs import volume
from orvela import thinkwire as tw
from orvela.trailkeep import DatasetTrajectoryLogger
from panel_fixtures import make_app  # noqa: F401  (fixture)
from sidekeel_loop import run_until

STOPPED = "Выполнение остановлено пользователем."
LIMIT = ("Выполнено 10 шагов рассуждений (10 операций MCP). Нажмите «Продолжить», "
         "чтобы агент довёл построение до конца.")


def box(x=0, dx=10, dy=20, dz=30, **kw):
    return {"x": x, "y": 0, "z": 0, "dx": dx, "dy": dy, "dz": dz, **kw}


@pytest.fixture
def gui_errors():
    return []


@pytest.fixture
def turn_app(dock_app, chat_server, gui_errors):
    """A dock with its real feed and controls, set up to talk to the scripted endpoint."""

    def make(**settings):
        cfg = {"base_url": chat_server.base_url, "api_key": "test-key", "model": "vendor/scripted",
               "vision_enabled": False, "max_steps": 80, "execution_mode": "turbo", **settings}
        cfg = {k: v for k, v in cfg.items() if v is not DROP}
        app = dock_app(settings=cfg, _refresh_active_doc_once=Recorder(), _approval_pending_id=None)
        app.settings = cfg        # exactly these keys (the dock's defaults are not wanted here)
        app.root.report_callback_exception = lambda kind, value, tb: gui_errors.append(value)
        app.fed = len(app.feed_inner.winfo_children())   # the welcome card
        return app
    return make


DROP = object()


def feed(app):
    """The feed after the welcome card: ("card", title, body, accent) and ("row", text, colour)."""
    items = []
    for item in app.feed_inner.winfo_children()[app.fed:]:
        parts = item.winfo_children()
        if len(parts) == 1:
            items.append(("row", parts[0]["text"], parts[0]["fg"]))
        else:
            stripe, inner = parts
            title, body = inner.winfo_children()
            items.append(("card", title["text"], body["text"], stripe["bg"]))
    return items


def finish(app, every=None, timeout=120):
    assert run_until(app.root, lambda: not app._busy, timeout=timeout, every=every)


def step_row(n, tool, args, mark="✓"):
    return f"{mark} [{n}] {tw.format_tool_summary_ru(tool, args)}"


def test_a_prompt_builds_in_the_host_and_the_next_turn_carries_the_conversation(turn_app, chat_server, clean_host,
                                                                               panel, gui_errors):
    app = turn_app()
    prompt = "Построй плиту 10×20×30 мм"
    chat_server.push(cs.calls(("create_part", {"name": "Плита"})),
                     cs.calls(("add_box_3d", box(operation_name="Основа")), content="Ставлю основание"),
                     cs.answer("Плита построена"))
    app._execute_agent_turn(prompt, None, prompt)
    # At once, on the GUI thread: the controls say a turn runs and the user's card is there.
    assert app._busy and app.send_btn["state"] == "disabled" and app.send_btn["bg"] == panel.K_CARD_BG
    assert app.stop_or_cont_btn_mode == "stop" and app.stop_or_cont_btn["text"] == "⏹ Стоп"
    assert feed(app) == [("card", "Вы", prompt, "#5b8dd9")]
    finish(app)
    assert feed(app) == [
        ("card", "Вы", prompt, "#5b8dd9"),
        ("row", step_row(1, "create_part", {"name": "Плита"}), panel.K_OK),
        ("card", "План ИИ", "Ставлю основание", panel.K_MUTED),
        ("row", step_row(2, "add_box_3d", box(operation_name="Основа")), panel.K_OK),
        ("card", "scripted", "Плита построена", panel.K_ACCENT)]
    assert volume() == pytest.approx(10 * 20 * 30)
    assert app.send_btn["state"] == "normal" and app.send_btn["bg"] == panel.K_ACCENT_DARK
    assert app.stop_or_cont_btn_mode == "none" and app.stop_or_cont_btn.winfo_manager() == ""
    assert len(app._refresh_active_doc_once.calls) == 1
    first = app.history_messages
    assert [m["role"] for m in first] == ["system", "user", "assistant", "tool", "assistant", "tool", "assistant"]
    assert first[1]["content"].startswith(prompt) and app.last_tools_schema == chat_server.bodies()[0]["tools"]

    chat_server.push(cs.answer("Толщина увеличена"))
    app._execute_agent_turn("Сделай её толще", None, "Сделай её толще")
    finish(app)
    body = chat_server.bodies()[-1]
    assert body["messages"][:len(first)] == first
    assert body["messages"][len(first)]["content"].startswith("Сделай её толще")
    assert app.history_messages[:len(first)] == first and len(app.history_messages) == len(first) + 2
    assert feed(app)[-1] == ("card", "scripted", "Толщина увеличена", panel.K_ACCENT)
    assert gui_errors == []


def test_a_turn_that_uses_up_its_steps_offers_to_continue(turn_app, chat_server, clean_host, panel):
    app = turn_app(max_steps=3)
    chat_server.push(*[cs.calls(("list_feature_layout", {})) for _ in range(10)])
    app._execute_agent_turn("Перечисли элементы", None, "Перечисли элементы")
    finish(app)
    items = feed(app)
    assert items[-1] == ("card", "scripted", LIMIT, panel.K_ACCENT)
    assert [i[0] for i in items].count("row") == 10
    assert app.stop_or_cont_btn_mode == "continue" and app.stop_or_cont_btn["text"] == "▶ Продолжить"
    assert app.stop_or_cont_btn.winfo_manager() == "pack"


@pytest.mark.parametrize("settings, error", [
    ({"base_url": DROP}, "KeyError: 'base_url'"),
    ({"api_key": DROP}, "KeyError: 'api_key'"),
    ({"model": DROP, "base_url": DROP}, "KeyError: 'base_url'"),
    ({"max_steps": "много"}, "ValueError: invalid literal for int() with base 10: 'много'"),
    ({"max_steps": float("nan")}, "ValueError: cannot convert float NaN to integer"),
    ({"max_steps": [80]}, "TypeError: int() argument must be a string, a bytes-like object or a real number, "
                          "not 'list'"),
])
def test_a_turn_that_cannot_start_shows_one_error_card(turn_app, chat_server, panel, settings, error):
    app = turn_app(**settings)
    app.history_messages = kept = [{"role": "user", "content": "раньше"}]
    app._execute_agent_turn("Построй", None, "Построй")
    finish(app)
    assert feed(app) == [("card", "Вы", "Построй", "#5b8dd9"), ("card", "Ошибка", error, panel.K_ERR)]
    assert app.history_messages is kept and chat_server.requests == []
    assert app.stop_or_cont_btn_mode == "none" and app.send_btn["state"] == "normal"


def test_a_failing_endpoint_shows_its_error_without_the_key(turn_app, chat_server, panel):
    app = turn_app(api_key="секрет-ключ")
    chat_server.push(cs.status(401, "bad key"))
    app._execute_agent_turn("Построй", None, "Построй")
    finish(app)
    *_, (kind, title, body, accent) = feed(app)
    assert (kind, title, accent) == ("card", "Ошибка", panel.K_ERR)
    assert ": " in body and "401" in body and "секрет-ключ" not in body
    assert app.history_messages == [] and app.stop_or_cont_btn_mode == "none"


class Built(list):
    """The agents the runner builds, through the real class, with what each run_turn was given."""

    def install(self, monkeypatch, panel):
        built = self

        class Recording(tw.UniversalKompasAgent):
            def __init__(self, **kw):
                built.append({"init": kw})
                super().__init__(**kw)

            def run_turn(self, **kw):
                built[-1]["run_turn"] = kw
                return super().run_turn(**kw)

        monkeypatch.setattr(panel, "UniversalKompasAgent", Recording)
        return self


@pytest.mark.parametrize("settings, expected", [
    ({"api_key": "", "vision_enabled": DROP, "max_steps": DROP, "execution_mode": DROP},
     {"api_key": "ollama", "vision_enabled": True, "max_steps": 80, "execution_mode": "turbo"}),
    ({"api_key": None, "vision_enabled": 0, "max_steps": "25", "execution_mode": "ask"},
     {"api_key": "ollama", "vision_enabled": False, "max_steps": 25, "execution_mode": "ask"}),
    ({"api_key": "k", "vision_enabled": "да", "max_steps": 12.9, "execution_mode": "что-то"},
     {"api_key": "k", "vision_enabled": True, "max_steps": 12, "execution_mode": "что-то"}),
])
def test_the_agent_is_built_from_the_settings_of_the_turns_start(turn_app, chat_server, monkeypatch, panel,
                                                                 settings, expected):
    built = Built().install(monkeypatch, panel)
    app = turn_app(**settings)
    chat_server.push(cs.answer("ok"))
    app._execute_agent_turn("Привет", None, "Привет")
    app.settings["model"] = "changed/later"   # a change during the turn is for the next one
    app.settings["base_url"] = "http://127.0.0.1:9/v1"
    finish(app)
    (record,) = built
    assert record["init"] == {"base_url": chat_server.base_url, "model": "vendor/scripted", **expected}
    assert list(record["init"]) == ["base_url", "api_key", "model", "vision_enabled", "max_steps", "execution_mode"]
    assert chat_server.requests[0]["headers"]["authorization"] == "Bearer " + expected["api_key"]
    given = record["run_turn"]
    assert list(given) == ["user_prompt", "history", "drawing_path", "session_drawing_img_path", "on_thought",
                           "on_tool_start", "on_tool_end", "approval_callback", "cancel_event"]
    assert given["user_prompt"] == "Привет" and given["drawing_path"] is None
    assert given["cancel_event"] is app._cancel_event
    assert given["approval_callback"] == app._show_approval_card_sync
    assert feed(app)[-1][1] == "scripted"


class Scripted:
    """An agent stand-in answering one fixed TurnResult, for the shapes of result the runner must take."""

    def __init__(self, result, seen):
        self.result, self.seen = result, seen

    def __call__(self, **kw):
        return self

    async def run_turn(self, **kw):
        self.seen.append(kw)
        if isinstance(self.result, BaseException):
            raise self.result
        return self.result


@pytest.fixture
def scripted(monkeypatch, panel):
    def install(result):
        seen = []
        monkeypatch.setattr(panel, "UniversalKompasAgent", Scripted(result, seen))
        return seen
    return install


MSGS = [{"role": "user", "content": "x"}, {"role": "assistant", "content": "y"}]


@pytest.mark.parametrize("model, result, title, body", [
    ("a/b/c", {"messages": MSGS, "tools_schema": [], "answer": "Ответ"}, "c", "Ответ"),
    ("plain", {"messages": MSGS, "tools_schema": [], "answer": ""}, "plain", "Готово."),
    ("x/", {"messages": MSGS, "tools_schema": [], "answer": None}, "", "Готово."),
    ("m", {"messages": MSGS, "tools_schema": []}, "m", "Готово."),
])
def test_the_answer_card(turn_app, scripted, panel, model, result, title, body):
    scripted(result)
    app = turn_app(model=model)
    app._execute_agent_turn("p", None, "p")
    finish(app)
    assert feed(app)[-1] == ("card", title, body, panel.K_ACCENT)
    assert app.history_messages is MSGS and app.stop_or_cont_btn_mode == "none"


def test_a_result_without_tool_schemas_keeps_the_messages_and_shows_the_error(turn_app, scripted, panel):
    scripted({"messages": MSGS, "answer": "Ответ", "reached_step_limit": True})
    app = turn_app()
    app.last_tools_schema = old = [{"old": 1}]
    app._execute_agent_turn("p", None, "p")
    finish(app)
    assert feed(app)[-1] == ("card", "Ошибка", "KeyError: 'tools_schema'", panel.K_ERR)
    assert app.history_messages is MSGS and app.last_tools_schema is old
    assert app.stop_or_cont_btn_mode == "none"


@pytest.mark.parametrize("override, given_path, reported, after", [
    ("FILE", "FILE", None, "FILE"),                 # an existing picture becomes the conversation's
    ("MISSING", "OLD", None, "OLD"),                # no such file: the picture stays
    ("", "OLD", "", "OLD"),
    (None, "OLD", "NEW", "NEW"),                    # the turn reports a picture of its own
    ("FOLDER", "OLD", None, "OLD"),                 # a folder is no picture
])
def test_the_drawing_picture_handed_over_and_kept(turn_app, scripted, tmp_path, override, given_path, reported,
                                                  after):
    paths = {"FILE": str(tmp_path / "лист.png"), "MISSING": str(tmp_path / "нет.png"), "OLD": "old.png",
             "NEW": "new.png", "FOLDER": str(tmp_path)}
    (tmp_path / "лист.png").write_bytes(b"png")
    seen = scripted({"messages": MSGS, "tools_schema": [], "answer": "ok",
                     "active_drawing_img_path": paths.get(reported, reported)})
    app = turn_app()
    app.session_drawing_img_path = "old.png"
    app._execute_agent_turn("p", None, "p", override_drawing_img=paths.get(override, override))
    finish(app)
    assert seen[0]["session_drawing_img_path"] == paths[given_path]
    assert app.session_drawing_img_path == paths[after]


def test_a_turn_that_cannot_be_prepared_frees_the_controls(turn_app, panel):
    app = turn_app()

    def broken(*args):
        raise RuntimeError("лента недоступна")
    app._add_chat_card = broken
    with pytest.raises(RuntimeError, match="лента недоступна"):
        app._execute_agent_turn("p", None, "p")
    assert not app._busy and app.send_btn["state"] == "normal" and app.stop_or_cont_btn_mode == "none"
    assert not any(t.name == "sidekeel-turn" for t in threading.enumerate())


def test_the_worker_is_a_daemon_with_its_own_event_loop(turn_app, monkeypatch, panel):
    loops = []

    class Probe(Scripted):
        async def run_turn(self, **kw):
            loops.append((asyncio.get_running_loop(), threading.current_thread()))
            return await super().run_turn(**kw)

    seen = []
    monkeypatch.setattr(panel, "UniversalKompasAgent", Probe({"messages": MSGS, "tools_schema": [], "answer": "ok"},
                                                             seen))
    app = turn_app()
    for _ in range(2):
        app._execute_agent_turn("p", None, "p")
        finish(app)
    (loop1, t1), (loop2, t2) = loops
    assert loop1 is not loop2 and loop1.is_closed() and loop2.is_closed()
    assert t1.daemon and t2.daemon and t1 is not threading.main_thread() and t1 is not t2


# ---- approvals in a running turn ----------------------------------------------------------------------

def card_buttons(app):
    cards = app.approval_slot.winfo_children()
    if not cards:
        return None
    return {b["text"]: b for b in cards[0].winfo_children()[3].winfo_children()}


class Clicks:
    """Presses the buttons of the approval cards as they come, one answer per card, on the GUI thread."""

    def __init__(self, app, answers):
        self.app, self.answers, self.cards = app, list(answers), []

    def __call__(self):
        buttons = card_buttons(self.app)
        if buttons and self.answers:
            card = self.app.approval_slot.winfo_children()[0]
            self.cards.append(card.winfo_children()[1]["text"])
            answer = self.answers.pop(0)
            if answer == "stop":
                self.app._on_stop_or_continue()
            else:
                buttons[answer].invoke()


def test_approval_cards_in_a_turn_refuse_and_switch_to_turbo(turn_app, chat_server, clean_host, part, panel):
    app = turn_app(execution_mode="ask")
    chat_server.push(cs.calls(("list_feature_layout", {}), ("add_box_3d", box()), ("add_box_3d", box(x=50)),
                              ("add_box_3d", box(x=100))),
                     cs.answer("конец"))
    app._execute_agent_turn("Три блока", None, "Три блока")
    clicks = Clicks(app, ["✕ Отклонить", "⚡ В Турбо"])
    finish(app, every=clicks)
    summary = tw.format_tool_summary_ru
    assert clicks.cards == [summary("add_box_3d", box()), summary("add_box_3d", box(x=50))]
    assert [i for i in feed(app) if i[0] == "row"] == [
        ("row", step_row(1, "list_feature_layout", {}), panel.K_OK),
        ("row", step_row(3, "add_box_3d", box(x=50)), panel.K_OK),
        ("row", step_row(4, "add_box_3d", box(x=100)), panel.K_OK)]
    assert volume() == pytest.approx(2 * 6000)
    assert app.settings["execution_mode"] == "turbo" and app.mode_btn["text"] == "⚡ Турбо"
    with open(panel.SETTINGS_PATH, encoding="utf-8") as f:
        assert json.load(f)["execution_mode"] == "turbo"
    assert app.approval_slot.winfo_children() == [] and app._approval_pending_id is None


def test_stop_on_a_waiting_card_refuses_the_step_and_ends_the_turn(turn_app, chat_server, clean_host, part,
                                                                   panel):
    app = turn_app(execution_mode="ask")
    chat_server.push(cs.calls(("add_box_3d", box()), ("add_box_3d", box(x=50))), cs.answer("не дойдёт"))
    app._execute_agent_turn("Два блока", None, "Два блока")
    clicks = Clicks(app, ["stop"])
    finish(app, every=clicks)
    assert len(clicks.cards) == 1 and app.approval_slot.winfo_children() == []
    assert feed(app) == [("card", "Вы", "Два блока", "#5b8dd9"), ("card", "scripted", STOPPED, panel.K_ACCENT)]
    assert volume() == pytest.approx(0) and app.stop_or_cont_btn_mode == "none"
    assert len(chat_server.requests) == 1


def test_a_turn_left_waiting_when_the_panel_closes_is_left_alone(turn_app, chat_server, monkeypatch):
    app = turn_app(execution_mode="ask")
    hooked = []
    monkeypatch.setattr(threading, "excepthook", lambda args: hooked.append(args))
    chat_server.push(cs.calls(("add_box_3d", box())), cs.answer("не дойдёт"))
    app._execute_agent_turn("Блок", None, "Блок")
    assert run_until(app.root, lambda: card_buttons(app) is not None)
    (worker,) = [t for t in threading.enumerate() if t.name == "sidekeel-turn"]
    app.root.destroy()
    assert worker.is_alive() and worker.daemon          # still waiting on its card, nobody joins it
    # Answered after all (as a late Stop would), its last posts find no panel and are dropped.
    app._cancel_event.set()
    with pytest.raises(Exception):
        app._resolve_approval("reject")                 # the card's slot has gone with the window
    worker.join(60)
    assert not worker.is_alive() and hooked == []


def test_a_prompt_typed_into_the_constructed_panel(make_app, panel, chat_server, clean_host, gui_errors, tmp_path,
                                                   monkeypatch):
    """The main road on the panel as its constructor makes it: settings from the file, a Russian prompt
    typed and sent, two approvals, the part in the host, and the conversation saved to the dataset."""
    with open(panel.SETTINGS_PATH, "w", encoding="utf-8") as f:
        json.dump({"base_url": chat_server.base_url, "api_key": "test-key", "model": "vendor/scripted",
                   "vision_enabled": False, "execution_mode": "ask"}, f, ensure_ascii=False)
    app = make_app(start_open=True)
    assert getattr(app, "_approval_pending_id", None) is None and app.history_messages == []
    app.root.report_callback_exception = lambda kind, value, tb: gui_errors.append(value)
    app.fed = len(app.feed_inner.winfo_children())
    chat_server.push(cs.calls(("create_part", {"name": "Втулка"})), cs.calls(("add_box_3d", box())),
                     cs.answer("Втулка готова"))
    app.prompt_text.insert("1.0", "  Построй втулку 10×20×30\n")
    app.send_btn.invoke()
    assert app._busy and app.prompt_text.get("1.0", "end").strip() == ""
    clicks = Clicks(app, ["✓ Разрешить", "✓ Разрешить"])
    finish(app, every=clicks)
    assert feed(app) == [
        ("card", "Вы", "Построй втулку 10×20×30", "#5b8dd9"),
        ("row", step_row(1, "create_part", {"name": "Втулка"}), panel.K_OK),
        ("row", step_row(2, "add_box_3d", box()), panel.K_OK),
        ("card", "scripted", "Втулка готова", panel.K_ACCENT)]
    assert len(clicks.cards) == 2 and volume() == pytest.approx(6000) and gui_errors == []

    logger = DatasetTrajectoryLogger(str(tmp_path / "data"))
    monkeypatch.setattr(panel, "trajectory_logger", logger)
    shown = []
    monkeypatch.setattr(panel.messagebox, "showinfo", lambda *a, **kw: shown.append((a, kw)))
    app.save_to_dataset()
    with open(logger.trajectories_path, encoding="utf-8") as f:
        (record,) = [json.loads(line) for line in f]
    assert record["messages"] == app.history_messages and record["metadata"]["model"] == "vendor/scripted"
    assert shown == [(("Датасет QLoRA", "Сессия сохранена:\n" + logger.trajectories_path), {"parent": app.dock_win})]
