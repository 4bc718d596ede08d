# SPDX-License-Identifier: MIT
# The agent's turn through the real tool server and host, driven by the scripted chat endpoint: native and
# text-written calls, Stop, the step budget, approvals, the duplicate guard, arguments that are no object,
# a failing endpoint carrying the partial turn, the conversation each request carries, and the threads
# and cancellation around a turn.
import asyncio
import json
import threading

import pytest

import chat_script as cs
from hostjobs import control, volume
from orvela import server
from orvela import thinkwire as tw

STOPPED = "Выполнение остановлено пользователем."


def box(x=0, dx=10, dy=20, dz=30, **kw):
    return {"x": x, "y": 0, "z": 0, "dx": dx, "dy": dy, "dz": dz, **kw}


def make_agent(chat_server, **kw):
    return tw.UniversalKompasAgent(base_url=chat_server.base_url, api_key="test-key", model="scripted", **kw)


class Events(list):
    """The callbacks of a turn, recorded in the order they come."""

    def __init__(self, decisions=()):
        super().__init__()
        self.decisions = list(decisions)

    def callbacks(self, approvals=True):
        cb = dict(on_thought=lambda t: self.append(("thought", t)),
                  on_tool_start=lambda *a: self.append(("start", *a)),
                  on_tool_end=lambda *a: self.append(("end", *a)),
                  on_mode_changed=lambda m: self.append(("mode", m)))
        if approvals:
            cb["approval_callback"] = self.approve
        return cb

    def approve(self, name, args, summary):
        self.append(("ask", name, summary))
        return self.decisions.pop(0)

    def kinds(self):
        return [e[0] for e in self]


def turn(agent, prompt="Построй деталь", **kw):
    return asyncio.run(agent.run_turn(prompt, **kw))


def tool_messages(result):
    return [m for m in result["messages"] if m["role"] == "tool"]


def statuses(result):
    return [json.loads(m["content"]).get("status") for m in tool_messages(result)]


def test_native_calls_build_in_the_host_and_the_turn_returns_its_ten_keys(chat_server, clean_host):
    chat_server.push(cs.calls(("create_part", {"name": "Плита"})),
                     cs.calls(("add_box_3d", box(operation_name="Основа")), content="Ставлю блок"),
                     cs.answer("Готово"))
    ev = Events()
    result = turn(make_agent(chat_server), **ev.callbacks())
    assert list(result) == ["answer", "tool_trace", "messages", "tools_schema", "preview_data_url",
                            "drawing_summary", "active_drawing_img_path", "reached_step_limit", "cancelled",
                            "execution_mode"]
    assert result["answer"] == "Готово" and not result["cancelled"] and not result["reached_step_limit"]
    assert volume() == pytest.approx(10 * 20 * 30)
    assert [t["tool"] for t in result["tool_trace"]] == ["create_part", "add_box_3d"]
    assert [t["is_error"] for t in result["tool_trace"]] == [False, False]
    assert ev.kinds() == ["start", "end", "thought", "start", "end"]
    assert ev[0] == ("start", 1, "create_part", {"name": "Плита"}, False)
    assert ev[3][:3] == ("start", 2, "add_box_3d")
    roles = [m["role"] for m in result["messages"]]
    assert roles == ["system", "user", "assistant", "tool", "assistant", "tool", "assistant"]
    first = result["messages"][2]
    assert first["content"] is None and first["tool_calls"][0]["function"] == {
        "name": "create_part", "arguments": json.dumps({"name": "Плита"}, ensure_ascii=False)}
    assert result["messages"][3]["tool_call_id"] == "call_1"
    assert json.loads(result["messages"][5]["content"])["status"] == "ok"
    assert result["messages"][-1] == {"role": "assistant", "content": "Готово"}
    assert result["tools_schema"] == asyncio.run(tw.get_openai_tools_schema())


def test_each_request_carries_the_whole_conversation_and_the_current_system_prompt(chat_server, clean_host):
    history = [{"role": "user", "content": "раньше"}, {"role": "assistant", "content": "ответ"},
               {"role": "system", "content": "старый промпт"}]
    kept = list(history)
    chat_server.push(cs.calls(("list_feature_layout", {})), cs.answer("ok"))
    agent = make_agent(chat_server, temperature=0.3)
    result = turn(agent, "  Сделай  ", history=history, include_active_doc_context=False)
    assert history == kept[:2] + [{"role": "system", "content": server.SYSTEM_INSTRUCTIONS}]
    assert result["messages"][:3] == history and result["messages"][3] == {"role": "user", "content": "Сделай"}
    bodies = chat_server.bodies()
    assert len(bodies) == 2
    for n, body in enumerate(bodies):
        assert set(body) == {"model", "messages", "tools", "tool_choice", "temperature"}
        assert body["model"] == "scripted" and body["tool_choice"] == "auto" and body["temperature"] == 0.3
        assert body["tools"] == result["tools_schema"]
        assert body["messages"] == result["messages"][:len(body["messages"])]
    # Prompt lengths: the second request adds exactly the reply with its call and the tool's answer.
    lengths = [len(json.dumps(b["messages"], ensure_ascii=False)) for b in bodies]
    assert len(bodies[1]["messages"]) == len(bodies[0]["messages"]) + 2 and lengths[1] > lengths[0]
    assert bodies[0]["messages"][2]["content"] == server.SYSTEM_INSTRUCTIONS


@pytest.mark.parametrize("history, roles", [
    (None, ["system", "user"]),
    ([], ["system", "user"]),
    ([{"role": "user", "content": "a"}, {"role": "assistant", "content": "b"}],
     ["system", "user", "assistant", "user"]),
    ([{"role": "system", "content": "s1"}, {"role": "system", "content": "s2"}], ["system", "system", "user"]),
])
def test_the_conversation_a_turn_starts_with(chat_server, history, roles):
    kept = [dict(m) for m in history or []]
    chat_server.push(cs.answer("ok"))
    result = turn(make_agent(chat_server), "  ", history=history, include_active_doc_context=False)
    msgs = result["messages"][:-1]
    assert [m["role"] for m in msgs] == roles and msgs[-1]["content"].startswith("Внимательно проанализируй")
    assert [m["content"] for m in msgs if m["role"] == "system"][0] == server.SYSTEM_INSTRUCTIONS
    if history:
        assert len(history) == len(kept) and history[0] in msgs      # the same dictionaries, the list unchanged
        assert [m["content"] for m in history[1:]] == [m["content"] for m in kept[1:]]


def test_the_open_document_goes_into_the_request(chat_server, clean_host, part, monkeypatch):
    chat_server.push(cs.answer("ok"), cs.answer("ok"), cs.answer("ok"))
    agent = make_agent(chat_server)
    snap = tw._safe_get_active_context()
    result = turn(agent, "Доработай")
    assert result["messages"][1]["content"] == (
        "Доработай\n\n[ТЕКУЩИЙ ОТКРЫТЫЙ ФАЙЛ ПОЛЬЗОВАТЕЛЯ В ОКНЕ КОМПАС-3D]:\n```json\n"
        + json.dumps(snap, ensure_ascii=False) + "\n```\n(Если пользователь просит изменить/доработать текущую "
        "модель — редактируй ЭТОТ открытый документ без вызова create_part!)")
    monkeypatch.setattr(tw, "_safe_get_active_context", lambda: pytest.fail("no snapshot is to be taken"))
    assert turn(agent, "Без", include_active_doc_context=False)["messages"][1]["content"] == "Без"
    monkeypatch.setattr(tw, "_safe_get_active_context", lambda: {"has_active_document": False, "x": 1})
    assert turn(agent, "Пусто")["messages"][1]["content"] == "Пусто"


def test_calls_written_in_the_reply_text_run_and_keep_the_text(chat_server, clean_host):
    chat_server.push(cs.text_calls(("create_part", {"name": "Т"}), ("add_box_3d", box()), before="Начинаю"),
                     cs.answer("Построено"))
    ev = Events()
    result = turn(make_agent(chat_server), **ev.callbacks())
    assert result["answer"] == "Построено" and volume() == pytest.approx(6000)
    reply = result["messages"][2]
    assert reply["content"].startswith("Начинаю") and "<tool_call>" in reply["content"]
    assert [c["id"] for c in reply["tool_calls"]] == ["qwen_tc_1", "qwen_tc_2"]
    assert reply["tool_calls"][1]["function"]["arguments"] == json.dumps(box(), ensure_ascii=False)
    assert ev[0] == ("thought", "Начинаю")
    assert [m["tool_call_id"] for m in tool_messages(result)] == ["qwen_tc_1", "qwen_tc_2"]


def test_stop_before_the_first_step_makes_no_model_call(chat_server, clean_host):
    stop = threading.Event()
    stop.set()
    result = turn(make_agent(chat_server), cancel_event=stop, include_active_doc_context=False)
    assert result["answer"] == STOPPED and result["cancelled"] and result["tool_trace"] == []
    assert [m["role"] for m in result["messages"]] == ["system", "user"] and chat_server.requests == []


def test_stop_during_the_first_of_three_calls_skips_the_others(chat_server, clean_host):
    stop = threading.Event()
    chat_server.push(cs.calls(("create_part", {}), ("add_box_3d", box()), ("add_box_3d", box(x=50))))
    ev = Events()
    cb = ev.callbacks()
    cb["on_tool_start"] = lambda *a: (ev.append(("start", *a)), stop.set())
    result = turn(make_agent(chat_server), cancel_event=stop, **cb)
    assert result["cancelled"] and result["answer"] == STOPPED
    assert [t["tool"] for t in result["tool_trace"]] == ["create_part"]
    assert statuses(result) == ["ok", "cancelled_by_user", "cancelled_by_user"]
    assert ev.kinds() == ["start", "end"] and len(chat_server.requests) == 1


@pytest.mark.parametrize("reply, answer, cancelled", [
    (cs.calls(("create_part", {}), ("add_box_3d", box()), content="Думаю"), STOPPED, True),
    (cs.answer("Успел ответить"), "Успел ответить", False),
])
def test_stop_pressed_while_the_model_writes(chat_server, clean_host, reply, answer, cancelled):
    stop = threading.Event()

    def pressing(body):
        stop.set()
        return reply

    chat_server.push(pressing)
    ev = Events()
    result = turn(make_agent(chat_server), cancel_event=stop, include_active_doc_context=False, **ev.callbacks())
    assert result["answer"] == answer and result["cancelled"] is cancelled and result["tool_trace"] == []
    if cancelled:
        # The reply and its thought still come; each call is answered with the skip text.
        assert ev == [("thought", "Думаю")] and statuses(result) == ["cancelled_by_user"] * 2
        assert result["messages"][2]["role"] == "assistant" and len(result["messages"][2]["tool_calls"]) == 2
    assert len(chat_server.requests) == 1


def test_the_step_budget_ends_the_turn_with_its_answer(chat_server, clean_host):
    chat_server.push(*[cs.calls(("list_feature_layout", {})) for _ in range(10)])
    result = turn(make_agent(chat_server, max_steps=3))
    assert result["reached_step_limit"] and not result["cancelled"]
    assert result["answer"] == ("Выполнено 10 шагов рассуждений (10 операций MCP). Нажмите «Продолжить», "
                                "чтобы агент довёл построение до конца.")
    assert len(chat_server.requests) == 10 and result["messages"][-1]["role"] == "tool"


@pytest.mark.parametrize("mode, decisions, expect_kinds, ran, final_mode", [
    # approve: asked once per modelling call; the read-only call never asks.
    ("ask", ["approve", "approve"], ["start", "end", "ask", "start", "end", "ask", "start", "end"], 2, "ask"),
    # turbo on the first modelling call: the mode switches, the second call does not ask.
    ("ask", ["turbo"], ["start", "end", "ask", "mode", "start", "end", "start", "end"], 2, "turbo"),
    # reject: an end callback only, nothing reaches the host; the next call asks again.
    ("ask", ["reject", "approve"], ["start", "end", "ask", "end", "ask", "start", "end"], 1, "ask"),
    # a decision outside the three words refuses the call
    ("ask", ["maybe", "APPROVE"], ["start", "end", "ask", "end", "ask", "end"], 0, "ask"),
    # the mode is read trimmed and lower-cased: any word but turbo asks
    (" ASK ", ["approve", "reject"], ["start", "end", "ask", "start", "end", "ask", "end"], 1, " ASK "),
    ("manual", ["reject", "reject"], ["start", "end", "ask", "end", "ask", "end"], 0, "manual"),
    (" Turbo\n", [], ["start", "end", "start", "end", "start", "end"], 2, " Turbo\n"),
])
def test_approval_modes_and_decisions(chat_server, clean_host, part, mode, decisions, expect_kinds, ran,
                                      final_mode):
    chat_server.push(cs.calls(("list_feature_layout", {}), ("add_box_3d", box()), ("add_box_3d", box(x=50))),
                     cs.answer("конец"))
    ev = Events(decisions)
    agent = make_agent(chat_server, execution_mode=mode)
    result = turn(agent, include_active_doc_context=False, **ev.callbacks())
    assert ev.kinds() == expect_kinds
    assert sum(1 for t in result["tool_trace"] if not t["is_error"]) == 1 + ran
    assert volume() == pytest.approx(6000 * ran)
    assert result["execution_mode"] == final_mode == agent.execution_mode
    assert ev.decisions == []
    asks = [e for e in ev if e[0] == "ask"]
    if asks:
        assert asks[0] == ("ask", "add_box_3d", tw.format_tool_summary_ru("add_box_3d", box()))
    for t, m in zip(result["tool_trace"], tool_messages(result)):
        if t.get("rejected"):
            assert t["is_error"] and list(t) == ["tool", "arguments", "result", "is_error", "rejected"]
            body = json.loads(m["content"])
            assert m["content"] == t["result"] and body["status"] == "rejected_by_user"
            assert body["message"].startswith("Пользователь отклонил выполнение действия '")


def test_mode_ask_without_an_approval_callback_runs_every_call(chat_server, clean_host):
    chat_server.push(cs.calls(("create_part", {}), ("add_box_3d", box())), cs.answer("ok"))
    ev = Events()
    result = turn(make_agent(chat_server, execution_mode="ask"), **ev.callbacks(approvals=False))
    assert [t["is_error"] for t in result["tool_trace"]] == [False, False] and volume() == pytest.approx(6000)


@pytest.mark.parametrize("second, blocked", [
    (box(operation_name="Другое имя"), True),       # the name alone does not make a new feature
    (box(dx=10.0), False),                          # 10 and 10.0 are different texts
    (box(dy=21), False),
])
def test_the_guard_blocks_a_repeated_builder_call(chat_server, clean_host, second, blocked):
    chat_server.push(cs.calls(("create_part", {}), ("add_box_3d", box(operation_name="Первый")),
                              ("add_box_3d", second)), cs.answer("ok"))
    ev = Events()
    result = turn(make_agent(chat_server), **ev.callbacks())
    st = statuses(result)
    if blocked:
        assert st == ["ok", "ok", "blocked_duplicate_call"]
        err = json.loads(tool_messages(result)[2]["content"])["error"]
        assert err.startswith("СТОП-ПОВТОР: операция `add_box_3d` с точно такими же координатами/размерами")
        assert ev.kinds() == ["start", "end"] * 3 and ev[-1][4:] == (tool_messages(result)[2]["content"], True)
        assert volume() == pytest.approx(6000)
    else:
        assert st == ["ok", "ok", "ok"]


def test_the_guard_compares_with_the_last_four_and_resets_on_a_new_part(chat_server, clean_host):
    boxes = [box(x=40 * i) for i in range(5)]
    chat_server.push(cs.calls(("create_part", {}), *[("add_box_3d", b) for b in boxes],
                              ("add_box_3d", boxes[0]),       # five back: runs again
                              ("add_box_3d", boxes[4]),       # just done: blocked
                              ("create_part", {}),
                              ("add_box_3d", boxes[4])),      # a new part forgets the boxes
                     cs.answer("ok"))
    result = turn(make_agent(chat_server))
    assert statuses(result) == ["ok"] * 7 + ["blocked_duplicate_call", "ok", "ok"]


def test_a_builder_call_the_host_refused_may_be_retried(chat_server, clean_host, part):
    control(action="refuse", member="Create", code=0)
    chat_server.push(cs.calls(("add_box_3d", box())), cs.calls(("add_box_3d", box())), cs.answer("ok"))
    result = turn(make_agent(chat_server), include_active_doc_context=False)
    assert statuses(result) == ["error", "ok"] and volume() == pytest.approx(6000)


def test_a_builder_call_that_timed_out_on_the_worker_is_not_repeated(chat_server, clean_host, part, monkeypatch):
    chat_server.push(cs.calls(("add_box_3d", box())), cs.calls(("add_box_3d", box())), cs.answer("ok"))
    control(action="slow", member="CalcMassInertiaProperties", ms=1500)
    monkeypatch.setenv("ORVELA_TOOL_TIMEOUT", "0.3")
    try:
        result = turn(make_agent(chat_server), include_active_doc_context=False)
    finally:
        monkeypatch.delenv("ORVELA_TOOL_TIMEOUT")
        control(action="reset")
    assert statuses(result) == ["error", "blocked_duplicate_call"]
    # The timed-out job still ran to its end on the worker: one box, not two.
    assert volume() == pytest.approx(6000)


@pytest.mark.parametrize("arguments, words", [
    ("[1, 2]", "массив"),
    ("5", "число"),
    ('"x"', "строка"),
    ("null", "null"),
    ("{not json", "не корректный JSON"),
])
def test_arguments_that_are_no_object_run_nothing(chat_server, clean_host, arguments, words):
    chat_server.push(cs.calls(("create_part", arguments), ("create_part", "")), cs.answer("ok"))
    ev = Events(["approve"])
    result = turn(make_agent(chat_server, execution_mode="ask"), **ev.callbacks())
    first = tool_messages(result)[0]
    body = json.loads(first["content"])
    assert list(body) == ["status", "error"] and body["status"] == "error" and words in body["error"]
    assert result["tool_trace"][0]["is_error"] and result["tool_trace"][1]["is_error"] is False
    # Counted, with both progress callbacks, and no approval asked; the echo is the model's own text.
    assert ev.kinds() == ["start", "end", "ask", "start", "end"] and ev[0][1] == 1 and ev[2][1] == "create_part"
    assert result["messages"][2]["tool_calls"][0]["function"]["arguments"] == arguments
    # Empty arguments are an empty object: that call ran.
    assert result["messages"][2]["tool_calls"][1]["function"]["arguments"] == "{}"


@pytest.mark.parametrize("name", [None, 42, ["create_part"], {"n": 1}])
def test_a_native_call_without_a_text_name_runs_nothing(chat_server, clean_host, name):
    chat_server.push(cs.calls((name, {"name": "X"})), cs.answer("ok"))
    ev = Events()
    result = turn(make_agent(chat_server), **ev.callbacks())
    body = json.loads(tool_messages(result)[0]["content"])
    assert body["status"] == "error" and "вызов не выполнялся" in body["error"]
    assert ev.kinds() == ["start", "end"] and isinstance(ev[0][2], str)
    assert isinstance(result["messages"][2]["tool_calls"][0]["function"]["name"], str)
    # The model reads its own value back, never a class of the client.
    assert "ChatRecord" not in json.dumps(chat_server.bodies()[-1], ensure_ascii=False)


def object_calls(*specs):
    """Native calls whose arguments come as JSON objects, as some endpoints send them."""
    return {"kind": "message", "finish": "tool_calls", "message": {"role": "assistant", "content": None, "tool_calls": [
        {"id": f"call_{n}", "type": "function", "function": {"name": name, "arguments": arguments}}
        for n, (name, arguments) in enumerate(specs, 1)]}}


def test_arguments_sent_as_an_object_are_taken_as_the_arguments(chat_server, clean_host):
    chat_server.push(object_calls(("create_part", {"name": "Плита"}), ("add_box_3d", box(dz=5))), cs.answer("Готово"))
    result = turn(make_agent(chat_server))
    assert statuses(result) == ["ok", "ok"] and volume() == pytest.approx(10 * 20 * 5)
    assert [t["is_error"] for t in result["tool_trace"]] == [False, False]
    # The conversation carries them as JSON text, as every endpoint reads them.
    sent = chat_server.bodies()[-1]["messages"][2]["tool_calls"]
    assert [json.loads(c["function"]["arguments"]) for c in sent] == [{"name": "Плита"}, box(dz=5)]
    assert "ChatRecord" not in json.dumps(chat_server.bodies(), ensure_ascii=False)


def test_a_wrong_typed_argument_is_mended_from_the_servers_answer_alone(chat_server, clean_host):
    def mend(body):
        # The scripted model sees only the request: it retries with the number the refusal asks for.
        refusal = json.loads(body["messages"][-1]["content"])["error"]
        if "«dz» — ожидается число, получено: строка \"десять\"" not in refusal:
            return cs.answer("Не понял ответа: " + refusal)
        return cs.calls(("add_box_3d", box(dz=10)))
    chat_server.push(cs.calls(("create_part", {})), cs.calls(("add_box_3d", box(dz="десять"))), mend,
                     cs.answer("Готово"))
    result = turn(make_agent(chat_server))
    assert statuses(result) == ["ok", "error", "ok"] and result["answer"] == "Готово"
    assert volume() == pytest.approx(10 * 20 * 10)


@pytest.mark.parametrize("failure", [cs.status(500, "boom"), cs.no_choices(), cs.raw(b"not json")])
def test_a_failed_model_request_carries_the_turn_so_far(chat_server, clean_host, failure):
    chat_server.push(cs.calls(("create_part", {"name": "Успела"})), failure)
    with pytest.raises(Exception) as e:
        turn(make_agent(chat_server))
    partial = e.value.turn_result
    assert [t["tool"] for t in partial["tool_trace"]] == ["create_part"]
    assert partial["messages"][-1]["role"] == "tool" and not partial["cancelled"]
    assert "test-key" not in str(e.value)


def test_an_error_of_the_set_up_carries_no_turn(chat_server, clean_host, tmp_path):
    with pytest.raises(FileNotFoundError) as e:
        turn(make_agent(chat_server), drawing_path=str(tmp_path / "нет.pdf"))
    assert not hasattr(e.value, "turn_result") and chat_server.requests == []


def test_another_thread_runs_while_a_model_call_waits(chat_server, clean_host):
    released = threading.Event()
    progress = []

    def other():
        for i in range(1000):
            progress.append(i)
        released.set()

    def reply(body):
        threading.Thread(target=other).start()
        assert released.wait(30), "the other thread never ran while the model call waited"
        return cs.answer("дождался")

    chat_server.push(reply)
    result = turn(make_agent(chat_server), include_active_doc_context=False)
    assert result["answer"] == "дождался" and len(progress) == 1000


def test_wait_for_cancels_a_turn_inside_a_tool_call_and_closes_it(chat_server, clean_host, part):
    seen = []
    real_call = server.mcp.call_tool

    class Watching:
        async def list_tools(self):
            return await server.mcp.list_tools()

        def call_tool(self, name, args):
            seen.append(real_call(name, args))
            return seen[-1]

    chat_server.push(cs.calls(("add_box_3d", box())))
    control(action="slow", member="CalcMassInertiaProperties", ms=1500)
    agent = make_agent(chat_server)
    saved = tw.mcp
    tw.mcp = Watching()
    try:
        async def main():
            with pytest.raises(asyncio.TimeoutError):
                await asyncio.wait_for(agent.run_turn("x", include_active_doc_context=False), 0.6)
        asyncio.run(main())
    finally:
        tw.mcp = saved
        control(action="reset")
    assert len(seen) == 1 and len(chat_server.requests) == 1
    with pytest.raises(RuntimeError, match="cannot reuse"):
        seen[0].send(None)   # the inner awaitable was ended by the cancellation
    # The job on the worker ran to its end; the host is usable and the next turn runs.
    chat_server.push(cs.calls(("list_feature_layout", {})), cs.answer("ok"))
    assert turn(agent)["answer"] == "ok" and volume() == pytest.approx(6000)


def test_fuzz_of_model_calls_gives_one_tool_message_per_call(chat_server, clean_host):
    import random
    rng = random.Random(1729)
    names = ["list_feature_layout", "get_bounding_box", "no_such_tool", "", None, 7, "reset_part",
             "create_part", "add_box_3d", "render_quad_view_preview"]
    argument_kinds = [lambda: {}, lambda: "", lambda: "[]", lambda: "{", lambda: "3.5", lambda: "null",
                      lambda: {"name": rng.choice(["А", 1, None, [1]])}, lambda: {"dx": "десять"},
                      lambda: box(dx=rng.choice([1, -1, 0, 1e300, "x"])), lambda: {"x": {"y": [1, {"z": None}]}},
                      lambda: "\"" + "я" * 300 + "\""]
    replies = []
    for _ in range(12):
        n = rng.randint(1, 4)
        replies.append(cs.calls(*[(rng.choice(names), rng.choice(argument_kinds)(), f"c{rng.random()}")
                                  for _ in range(n)]))
    replies.append(cs.answer("конец"))
    chat_server.push(*replies)
    result = turn(make_agent(chat_server, max_steps=40), include_active_doc_context=False)
    assert result["answer"] == "конец"
    msgs = result["messages"]
    for i, m in enumerate(msgs):
        if m["role"] == "assistant" and m.get("tool_calls"):
            answers = msgs[i + 1:i + 1 + len(m["tool_calls"])]
            assert [a["tool_call_id"] for a in answers] == [c["id"] for c in m["tool_calls"]]
            assert all(a["role"] == "tool" and isinstance(a["content"], str) for a in answers)
    assert len(tool_messages(result)) == len(result["tool_trace"])


@pytest.mark.parametrize("reply, words", [(cs.status(401, "bad key"), "401"), (cs.never(), "")])
def test_a_failing_or_silent_endpoint_ends_the_turn_with_an_error(chat_server, monkeypatch, reply, words):
    # The client's time-outs are settings, read when the client is made: a few seconds here.
    monkeypatch.setenv("ORVELA_CHAT_TIMEOUT", "2")
    chat_server.push(reply)
    agent = make_agent(chat_server)
    with pytest.raises(Exception) as e:
        turn(agent, include_active_doc_context=False)
    assert e.value.turn_result["tool_trace"] == [] and e.value.turn_result["messages"][-1]["role"] == "user"
    assert words in str(e.value) and "test-key" not in str(e.value)


# ---- a task with a drawing ------------------------------------------------------------------------------

@pytest.fixture
def sheet_png(tmp_path):
    """A framed drawing sheet picture written by the drawing reader's native fixture writer."""
    import os
    import pathlib
    import subprocess
    build = pathlib.Path(os.environ.get("ORVELA_BUILD_DIR", pathlib.Path(__file__).resolve().parents[1] / "build"))
    path = tmp_path / "лист.png"
    subprocess.run([str(build / "native" / "sheetlens" / "sheetlens_fixtures"), "sheet", str(path),
                    *map(str, (900, 640, 40, 40, 860, 600))], check=True, timeout=120)
    return path


def is_vision(body):
    return "tools" not in body


def texts_of(message):
    content = message["content"]
    return [content] if isinstance(content, str) else [p["text"] for p in content if p["type"] == "text"]


def pictures_of(message):
    content = message["content"]
    return [] if isinstance(content, str) else [p["image_url"]["url"] for p in content if p["type"] == "image_url"]


def test_a_drawing_task_with_plan_two_rejections_self_check_and_one_reminder(chat_server, clean_host, sheet_png):
    quad = ("render_quad_view_preview", {})
    chat_server.push(cs.answer("ПЛАН: блок 10×20×30"),                          # the plan (vision)
                     cs.calls(("create_part", {}), ("add_box_3d", box())),
                     cs.answer("Готово без проверки"),                         # -> the reminder
                     cs.calls(quad), cs.answer("VERDICT: FAIL\nпаз не там"),    # first rejection
                     cs.calls(quad), cs.answer("verdict: fail — всё ещё"),      # second (lower case)
                     cs.calls(quad),                                           # no inspector any more
                     cs.answer("Готово окончательно"))
    ev = Events()
    agent = make_agent(chat_server, vision_enabled=True)
    result = turn(agent, "Построй по чертежу", drawing_path=str(sheet_png), **ev.callbacks())
    assert result["answer"] == "Готово окончательно" and chat_server.pending == 0
    bodies = chat_server.bodies()
    assert [is_vision(b) for b in bodies] == [True, False, False, False, True, False, True, False, False]
    assert all(b["temperature"] == 0.0 for b in bodies if is_vision(b))
    thoughts = [e[1] for e in ev if e[0] == "thought"]
    assert thoughts[0].startswith("📐 Фаза 0") and thoughts[1] == "📋 Инженерный план чертежа:\nПЛАН: блок 10×20×30"
    assert thoughts.count("🔍 ОТК сравнивает построенную 3D-модель с исходным чертежом (бок о бок)...") == 2

    msgs = result["messages"]
    first = msgs[1]
    text = texts_of(first)[0]
    assert text.startswith("Построй по чертежу") and "[ДАННЫЕ ЗАГРУЖЕННОГО ЧЕРТЕЖА `лист.png`]:\n```json\n" in text
    assert "rendered_images" not in text and text.count("ПЛАН: блок 10×20×30") == 1
    assert pictures_of(first) and all(u.startswith("data:image/png;base64,") for u in pictures_of(first))
    assert result["drawing_summary"]["rendered_images"][0] == result["active_drawing_img_path"]

    users = [m for m in msgs[2:] if m["role"] == "user"]
    assert users[0]["content"].startswith("СТОП: ты ещё не сделал обязательную 4-видовую проверку!")
    assert texts_of(users[1])[0].startswith("[ОТК ЗАБРАКОВАЛ МОДЕЛЬ — ИТЕРАЦИЯ ИСПРАВЛЕНИЯ 1/2]:\nVERDICT: FAIL")
    assert texts_of(users[2])[0].startswith("[ОТК ЗАБРАКОВАЛ МОДЕЛЬ — ИТЕРАЦИЯ ИСПРАВЛЕНИЯ 2/2]:\nverdict: fail")
    self_check = texts_of(users[3])[0]
    assert self_check.startswith("[ВИЗУАЛЬНАЯ САМОПРОВЕРКА 4 ПРОЕКЦИЙ КОМПАС-3D]:\nПроверь `bodies_count == 1`")
    assert "Заключение ОТК" not in self_check
    assert [len(pictures_of(u)) for u in users] == [0, 1, 1, 1]
    # The fix requests and the self-check show the same comparison picture, not the bare four-view sheet.
    assert pictures_of(users[1]) == pictures_of(users[3])
    assert result["preview_data_url"] != pictures_of(users[3])[0]
    # The reply answered by the reminder stays in the conversation.
    assert {"role": "assistant", "content": "Готово без проверки"} in msgs
    # The inspector saw the comparison picture and the four-view tool's measured data.
    inspector = bodies[4]["messages"][0]["content"]
    assert inspector[1]["image_url"]["url"] == pictures_of(users[1])[0]


def test_a_drawing_task_without_vision_keeps_the_picture_and_asks_nothing_more(chat_server, clean_host,
                                                                              sheet_png):
    chat_server.push(cs.calls(("create_part", {})), cs.answer("Готово"))
    result = turn(make_agent(chat_server), "", drawing_path=str(sheet_png), include_active_doc_context=False)
    assert result["answer"] == "Готово" and len(chat_server.requests) == 2
    first = result["messages"][1]["content"]
    assert isinstance(first, str) and first.startswith("Внимательно проанализируй все виды")
    assert "[ПРЕДВАРИТЕЛЬНЫЙ ИНЖЕНЕРНЫЙ РАЗБОР" not in first
    assert result["active_drawing_img_path"] == result["drawing_summary"]["rendered_images"][0]


def test_a_session_picture_serves_the_comparison_of_a_follow_up(chat_server, clean_host, sheet_png):
    chat_server.push(cs.calls(("create_part", {}), ("add_box_3d", box()), ("render_quad_view_preview", {})),
                     cs.answer("VERDICT: PASS"), cs.answer("Принято"))
    result = turn(make_agent(chat_server, vision_enabled=True), "Проверь",
                  session_drawing_img_path=str(sheet_png), include_active_doc_context=False)
    assert result["answer"] == "Принято" and result["active_drawing_img_path"] == str(sheet_png)
    check = result["messages"][-2]
    assert texts_of(check)[0].startswith("[ВИЗУАЛЬНАЯ САМОПРОВЕРКА 4 ПРОЕКЦИЙ КОМПАС-3D]:\nЗаключение ОТК:\n"
                                         "VERDICT: PASS\n\n")
    assert len(pictures_of(check)) == 1
