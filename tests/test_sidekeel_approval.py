# SPDX-License-Identifier: MIT
# Approval cards: the card a waiting step shows, the three answers and what each does to the settings,
# and the request ids that keep a late card, a stale button or a stray event from settling a request
# that is not theirs, down to 1,000 requests answered by buttons, Stop and the turbo switch at random
# moments. The worker is a real thread blocked in _show_approval_card_sync; the GUI side runs on the real
# toolkit.
import json
import random
import threading
import types

import pytest

from panel_fixtures import panel, x_display  # noqa: F401  (fixtures)
from sidekeel_loop import run_until

CARD_BG = "#252b2e"


class Bare:
    """What an approval request needs of the application, on an object made without the constructor."""

    def __init__(self, sk, root):
        self.app = app = sk.KompasNativeAssistantApp.__new__(sk.KompasNativeAssistantApp)
        app.root = root
        app.approval_slot = sk.tk.Frame(root)
        app.approval_slot.pack(fill="x")
        app._approval_event = threading.Event()
        app._approval_result = "approve"
        app._approval_pending_id = None
        app.settings = {"execution_mode": "ask", "model": "m"}
        self.badges = 0

        def badges():
            self.badges += 1
        app.update_header_badges = badges


@pytest.fixture
def saved(panel, monkeypatch):
    """The settings records written, in order (copies)."""
    records = []
    monkeypatch.setattr(panel, "_save_settings", lambda data: records.append(dict(data)))
    return records


@pytest.fixture
def gui_errors(panel):
    return []


@pytest.fixture
def bare(panel, saved, gui_errors):
    root = panel.tk.Tk()
    root.report_callback_exception = lambda kind, value, tb: gui_errors.append(value)
    b = Bare(panel, root)
    yield b
    root.destroy()


class Request:
    """One approval request on a worker thread of its own."""

    def __init__(self, app, tool="add_box_3d", args=None, summary="Блок"):
        self.result = None
        self.thread = threading.Thread(target=self._run, args=(app, tool, args or {}, summary), daemon=True)
        self.thread.start()

    def _run(self, app, tool, args, summary):
        self.result = app._show_approval_card_sync(tool, args, summary)

    @property
    def done(self):
        return not self.thread.is_alive()


def card_of(app):
    cards = app.approval_slot.winfo_children()
    return cards[0] if cards else None


def card_parts(card):
    heading, summary, arguments, row = card.winfo_children()
    return heading, summary, arguments, row.winfo_children()


def shown(app):
    return lambda: card_of(app) is not None


def test_the_card_and_its_widgets(bare, panel):
    app = bare.app
    req = Request(app, args={"x": 0, "name": "Плита"}, summary="Добавить блок 10×20×30")
    assert run_until(app.root, shown(app))
    card = card_of(app)
    assert len(app.approval_slot.winfo_children()) == 1
    assert (card["bg"], int(card["highlightthickness"]), card["highlightbackground"]) == (CARD_BG, 1, panel.K_WARN)
    heading, summary, arguments, buttons = card_parts(card)
    assert heading["text"] == "🛡 Разрешить действие в КОМПАС-3D?" and heading["fg"] == panel.K_WARN
    assert summary["text"] == "Добавить блок 10×20×30" and summary["justify"] == "left"
    assert int(summary["wraplength"]) == 320 and summary["fg"] == panel.K_TEXT
    assert arguments["text"] == '{"x": 0, "name": "Плита"}' and arguments["fg"] == panel.K_MUTED
    assert arguments["justify"] == "center"  # the toolkit's default: no justify given
    assert [(b["text"], b["bg"], b["fg"], b["relief"], b["cursor"]) for b in buttons] == [
        ("✓ Разрешить", panel.K_ACCENT_DARK, "#fff", "flat", "hand2"),
        ("⚡ В Турбо", panel.K_CARD_BG, panel.K_ACCENT, "flat", "hand2"),
        ("✕ Отклонить", "#4a2626", "#f2b8b8", "flat", "hand2")]
    assert [b.pack_info()["side"] for b in buttons] == ["left", "left", "right"]
    assert app._approval_pending_id is not None and not app._approval_event.is_set() and not req.done
    buttons[0].invoke()
    assert run_until(app.root, lambda: req.done)
    assert req.result == "approve" and app._approval_result == "approve"
    assert app.approval_slot.winfo_children() == [] and app._approval_event.is_set()
    assert app._approval_pending_id is None


@pytest.mark.parametrize("value_len, text", [
    (131, '{"a": "' + "x" * 131 + '"}'),                        # exactly 140 characters: whole
    (132, '{"a": "' + "x" * 130 + "..."),                        # 141: 137 characters and "..."
    (400, '{"a": "' + "x" * 130 + "..."),
])
def test_argument_preview_is_cut_at_140_characters(bare, value_len, text):
    app = bare.app
    req = Request(app, args={"a": "x" * value_len})
    assert run_until(app.root, shown(app))
    shown_text = card_parts(card_of(app))[2]["text"]
    assert shown_text == text and len(shown_text) <= 140
    app._resolve_approval("approve")
    assert run_until(app.root, lambda: req.done)


def test_argument_preview_keeps_letters_and_key_order(bare):
    app = bare.app
    args = {"имя": "Фланец", "b": [1, 2.5, None, True], "a": {"z": "ё"}}
    req = Request(app, args=args)
    assert run_until(app.root, shown(app))
    assert card_parts(card_of(app))[2]["text"] == json.dumps(args, ensure_ascii=False)
    app._resolve_approval("reject")
    assert run_until(app.root, lambda: req.done) and req.result == "reject"


@pytest.mark.parametrize("button, decision, mode_after, saves, badges", [
    (0, "approve", "ask", 0, 0),
    (1, "turbo", "turbo", 1, 1),
    (2, "reject", "ask", 0, 0),
])
def test_each_button_answers_its_decision(bare, saved, button, decision, mode_after, saves, badges):
    app = bare.app
    req = Request(app)
    assert run_until(app.root, shown(app))
    card_parts(card_of(app))[3][button].invoke()
    assert run_until(app.root, lambda: req.done)
    assert req.result == decision == app._approval_result
    assert app.settings["execution_mode"] == mode_after
    assert len(saved) == saves and bare.badges == badges
    if saves:
        assert saved[0]["execution_mode"] == "turbo"


def test_a_second_request_shows_a_fresh_card(bare):
    app = bare.app
    first = Request(app, args={"n": 1}, summary="Первый")
    assert run_until(app.root, shown(app))
    app._resolve_approval("approve")
    assert run_until(app.root, lambda: first.done)
    second = Request(app, args={"n": 2}, summary="Второй")
    assert run_until(app.root, shown(app))
    assert len(app.approval_slot.winfo_children()) == 1
    _, summary, arguments, _ = card_parts(card_of(app))
    assert (summary["text"], arguments["text"]) == ("Второй", '{"n": 2}')
    app._resolve_approval("reject")
    assert run_until(app.root, lambda: second.done) and second.result == "reject"


class Posts:
    """A root window stand-in that keeps the worker's posts so a test runs them when it chooses; the real
    root's loop runs while a test waits."""

    def __init__(self, root):
        self.root = root
        self.queue = []
        self.lock = threading.Lock()

    def after(self, ms, fn):
        assert ms == 0
        with self.lock:
            self.queue.append(fn)

    def wait_for(self, n, timeout=30):
        return self.until(lambda: len(self.queue) >= n, timeout)

    def until(self, cond, timeout=30):
        return run_until(self.root, cond, timeout)


@pytest.fixture
def held(bare, panel, monkeypatch):
    """The bare application with its posts held back, and the command of every button made."""
    commands = []

    class Button(panel.tk.Button):
        def __init__(self, master, **kw):
            commands.append((kw["text"], kw["command"]))
            super().__init__(master, **kw)

    monkeypatch.setattr(panel, "tk", types.SimpleNamespace(Frame=panel.tk.Frame, Label=panel.tk.Label,
                                                           Button=Button, TclError=panel.tk.TclError))
    posts = Posts(bare.app.root)
    bare.app.root = posts
    bare.posts, bare.commands = posts, commands
    yield bare
    bare.app.root = posts.root


def test_a_card_drawn_after_its_request_was_answered_stays_away(held):
    app, posts = held.app, held.posts
    first = Request(app, summary="Первый")
    assert posts.wait_for(1)
    app._resolve_approval("reject")       # Stop, before the card could be drawn
    assert posts.until(lambda: first.done) and first.result == "reject"
    second = Request(app, summary="Второй")
    assert posts.wait_for(2)
    posts.queue[0]()                     # the first card, late, while the second request waits
    assert app.approval_slot.winfo_children() == []
    posts.queue[1]()
    assert card_parts(card_of(app))[1]["text"] == "Второй"
    app._resolve_approval("approve")
    assert posts.until(lambda: second.done) and second.result == "approve"


def test_a_stale_button_settles_nothing(held):
    app, posts = held.app, held.posts
    first = Request(app, summary="Первый")
    assert posts.wait_for(1)
    posts.queue[0]()
    stale = dict(held.commands)
    stale["✕ Отклонить"]()
    assert posts.until(lambda: first.done) and first.result == "reject"
    second = Request(app, summary="Второй")
    assert posts.wait_for(2)
    posts.queue[1]()
    pending = app._approval_pending_id
    for text in ("✓ Разрешить", "⚡ В Турбо", "✕ Отклонить"):
        stale[text]()                    # the first card's buttons, pressed again
    assert app._approval_pending_id == pending and not second.done and held.badges == 0
    assert card_parts(card_of(app))[1]["text"] == "Второй"
    dict(held.commands[3:])["⚡ В Турбо"]()
    assert posts.until(lambda: second.done) and second.result == "turbo"


def test_an_answer_while_nothing_waits_is_not_taken_by_the_next_request(held):
    app, posts = held.app, held.posts
    app._resolve_approval("reject")      # as Stop did before any request: result stored, event set
    assert app._approval_result == "reject" and app._approval_event.is_set()
    req = Request(app)
    assert posts.wait_for(1)
    app._approval_event.set()            # a stray wake-up: the worker looks and waits on
    assert not posts.until(lambda: req.done, timeout=0.3)
    assert app._approval_pending_id is not None
    posts.queue[0]()
    card_parts(card_of(app))[3][0].invoke()
    assert posts.until(lambda: req.done) and req.result == "approve"


@pytest.mark.parametrize("breakage", ["badges", "slot"])
def test_a_failing_answer_still_wakes_the_worker(held, breakage):
    app, posts = held.app, held.posts
    req = Request(app)
    assert posts.wait_for(1)
    if breakage == "badges":
        def broken():
            raise RuntimeError("badge")
        app.update_header_badges = broken
    else:
        del app.approval_slot
    with pytest.raises((RuntimeError, AttributeError)):
        app._resolve_approval("turbo")
    assert posts.until(lambda: req.done) and req.result == "turbo"
    assert app._approval_pending_id is None


def test_a_card_that_cannot_be_drawn_leaves_the_request_to_stop(held):
    app, posts = held.app, held.posts
    req = Request(app, args={"bad": object()})
    assert posts.wait_for(1)
    with pytest.raises(TypeError):
        posts.queue[0]()
    assert app._approval_pending_id is not None and not req.done
    app._resolve_approval("reject")
    assert posts.until(lambda: req.done) and req.result == "reject"


def test_a_thousand_requests_answered_at_random_moments(bare, gui_errors):
    """Buttons, Stop and the turbo switch (the dock's own handlers) at random moments against 1,000
    requests on one worker: every request returns once, with the answer that settled it, no card of an
    answered request is ever shown, stale buttons and stray wake-ups settle nothing, nothing deadlocks."""
    app = bare.app
    app._busy = True                      # Stop refuses the waiting card only while a turn runs
    app._cancel_event = threading.Event()
    app.stop_or_cont_btn_mode = "stop"
    rng = random.Random(20)
    total = 1000
    current = {"i": None}
    returned = []
    expected = {}
    old_buttons = []

    def worker():
        for i in range(total):
            current["i"] = i
            returned.append((i, app._show_approval_card_sync("add_box_3d", {"i": i}, f"шаг {i}")))

    thread = threading.Thread(target=worker, daemon=True)
    thread.start()

    def act(decision, how):
        """Runs one action; `decision` is what it answers a waiting request with (None: nothing)."""
        before = app._approval_pending_id
        i = current["i"]
        how()
        if before is None:
            return   # nothing waited (the worker may meanwhile have posted its next request)
        if decision is None:
            assert app._approval_pending_id == before, "an action that answers nothing settled a request"
            return
        # settled: the id has gone (the worker may already have posted its next request)
        assert app._approval_pending_id != before
        assert i not in expected, f"request {i} settled twice"
        expected[i] = decision

    def stale_press():
        try:
            rng.choice(old_buttons).invoke()                        # a button of an answered card
        except Exception:
            pass

    def step():
        card = card_of(app)
        if card is not None:
            # a shown card belongs to the request now waiting
            assert app._approval_pending_id is not None
            assert card_parts(card)[1]["text"] == f"шаг {current['i']}"
        action = rng.random()
        if action < 0.35 and card is not None:
            n = rng.randrange(3)
            button = card_parts(card)[3][n]
            old_buttons.append(button)
            act(("approve", "turbo", "reject")[n], button.invoke)
        elif action < 0.45:
            act("reject", app._on_stop_or_continue)                 # Stop
        elif action < 0.55:
            to_turbo = app.settings["execution_mode"] != "turbo"
            act("turbo" if to_turbo else None, app._toggle_execution_mode)
        elif action < 0.60:
            act(None, app._approval_event.set)                      # a stray wake-up
        elif action < 0.70 and old_buttons:
            act(None, stale_press)

    assert run_until(app.root, lambda: not thread.is_alive(), timeout=600, every=step)
    assert gui_errors == []
    assert [i for i, _ in returned] == list(range(total))
    assert dict(returned) == expected
    assert {d for _, d in returned} == {"approve", "turbo", "reject"}
