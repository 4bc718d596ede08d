# SPDX-License-Identifier: MIT
# Saving the panel's conversation to the dataset: the record the real logger writes (in the test's
# scratch folder) after real turns, the message that says where it went, the empty conversation, the
# model named at the moment of saving, a logger that cannot write, and a save while a turn still runs.
import json
import os
import types

import pytest

import chat_script as cs
from dock_fixtures import Recorder, dock_app, panel, x_display  # noqa: F401  (fixtures)
from orvela.trailkeep import DatasetTrajectoryLogger
from sidekeel_loop import run_until

TITLE = "Датасет QLoRA"
EMPTY = "В текущем чате ещё нет шагов для сохранения."


@pytest.fixture
def boxes(panel, monkeypatch):
    """The information boxes shown, as (title, text, parent)."""
    shown = []
    monkeypatch.setattr(panel, "messagebox", types.SimpleNamespace(
        showinfo=lambda title, message, parent=None: shown.append((title, message, parent))))
    return shown


@pytest.fixture
def logger(panel, monkeypatch, tmp_path):
    lg = DatasetTrajectoryLogger(str(tmp_path / "data"))
    monkeypatch.setattr(panel, "trajectory_logger", lg)
    return lg


def records(lg):
    if not os.path.exists(lg.trajectories_path):
        return []
    with open(lg.trajectories_path, encoding="utf-8") as f:
        return [json.loads(line) for line in f]


@pytest.fixture
def app(dock_app, chat_server):
    a = dock_app(settings={"base_url": chat_server.base_url, "api_key": "k", "model": "vendor/обученная",
                           "vision_enabled": False, "execution_mode": "turbo"},
                 _refresh_active_doc_once=Recorder(), _approval_pending_id=None)
    return a


def run_turn(app, prompt):
    app._execute_agent_turn(prompt, None, prompt)
    assert run_until(app.root, lambda: not app._busy, timeout=120)


def test_a_saved_conversation_is_the_last_turns_whole_record(app, chat_server, clean_host, logger, boxes):
    chat_server.push(cs.calls(("create_part", {"name": "Кронштейн"})), cs.answer("Готово"))
    run_turn(app, "Создай деталь «Кронштейн»")
    app.settings["model"] = "другая/модель"          # the model named is the one set when saving
    app.save_to_dataset()
    app.save_to_dataset()                             # every press appends a record
    first, second = records(logger)
    for rec in (first, second):
        assert rec["messages"] == json.loads(json.dumps(app.history_messages, ensure_ascii=False))
        assert rec["tools"] == app.last_tools_schema and rec["tools"]
        assert list(rec["metadata"].items()) == [("model", "другая/модель"), ("source", "kompas_native_dock")]
    assert first["id"] != second["id"]
    assert boxes == [(TITLE, "Сессия сохранена:\n" + logger.trajectories_path, app.dock_win)] * 2


@pytest.mark.parametrize("history, schemas", [
    ([], []),
    ([], [{"type": "function"}]),      # schemas of an earlier turn do not count
    (None, None),
])
def test_an_empty_conversation_is_not_saved(app, logger, boxes, history, schemas):
    app.history_messages, app.last_tools_schema = history, schemas
    app.save_to_dataset()
    assert boxes == [(TITLE, EMPTY, app.dock_win)] and records(logger) == []
    assert not os.path.exists(logger.log_dir)


def test_a_failed_first_turn_leaves_nothing_to_save(app, chat_server, logger, boxes):
    chat_server.push(cs.status(500, "boom"))
    run_turn(app, "Построй")
    app.save_to_dataset()
    assert boxes == [(TITLE, EMPTY, app.dock_win)] and records(logger) == []


def test_without_a_model_setting_the_metadata_names_the_empty_text(app, logger, boxes):
    app.history_messages = [{"role": "user", "content": "привет"}]
    del app.settings["model"]
    app.save_to_dataset()
    (rec,) = records(logger)
    assert rec["metadata"] == {"model": "", "source": "kompas_native_dock"} and rec["tools"] == []


def test_a_logger_that_cannot_write_shows_no_box_and_keeps_the_conversation(app, panel, tmp_path, monkeypatch,
                                                                            boxes):
    blocker = tmp_path / "занято"
    blocker.write_text("файл, а не папка")
    monkeypatch.setattr(panel, "trajectory_logger", DatasetTrajectoryLogger(str(blocker)))
    app.history_messages = kept = [{"role": "user", "content": "привет"}]
    with pytest.raises(OSError):
        app.save_to_dataset()
    assert boxes == [] and app.history_messages is kept


def test_a_save_during_a_turn_stores_the_turns_finished_before_it(app, chat_server, clean_host, logger, boxes):
    chat_server.push(cs.answer("Первый ответ"))
    run_turn(app, "Первый")
    before = app.history_messages
    app.settings["execution_mode"] = "ask"
    chat_server.push(cs.calls(("create_part", {"name": "Ждёт"})), cs.answer("Второй ответ"))
    app._execute_agent_turn("Второй", None, "Второй")
    saved = []

    def save_while_waiting():
        if app._approval_pending_id is not None and not saved:
            app.save_to_dataset()
            saved.append(True)
            app._resolve_approval("approve")
    assert run_until(app.root, lambda: not app._busy, timeout=120, every=save_while_waiting)
    (rec,) = records(logger)
    assert rec["messages"] == before and app.history_messages != before
    app.save_to_dataset()
    assert records(logger)[1]["messages"] == app.history_messages
