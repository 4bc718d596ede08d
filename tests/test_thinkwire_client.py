"""The agent's chat-completions client against the scripted endpoint: the request it sends (URL, key,
body as the caller gave it), the attribute objects it answers with, and how a failing, silent or
malformed endpoint is reported (status and message, never the key, within the time-outs)."""
import math
import socket
import threading

import pytest

import _thinkwire_probe as probe
from chat_script import answer, calls, late, never, no_choices, raw, status

KEY = "sk-test-7f3a9c1e5b2d4086"


@pytest.fixture
def client(chat_server):
    return probe.make_chat_client(base_url=chat_server.base_url, api_key=KEY)


def ask(client, **extra):
    body = {"model": "qwen", "messages": [{"role": "user", "content": "Сделай куб"}], **extra}
    return client.chat.completions.create(**body)


def test_native_tool_calls_read_as_attributes(client, chat_server):
    chat_server.push(calls(("create_part", {"name": "Вал"}), ("extrude_sketch", '{"depth": 10.0}', "c7")))
    resp = ask(client)
    choice = resp.choices[0]
    assert choice.finish_reason == "tool_calls"
    assert choice.message.content is None
    assert choice.message.role == "assistant"
    first, second = choice.message.tool_calls
    assert (first.id, first.type, first.function.name, first.function.arguments) == (
        "call_1", "function", "create_part", '{"name": "Вал"}')
    assert (second.id, second.function.arguments) == ("c7", '{"depth": 10.0}')
    dumped = resp.model_dump()
    assert dumped["choices"][0]["message"]["tool_calls"][1]["function"]["name"] == "extrude_sketch"
    dumped["choices"].clear()  # a copy: the reply itself is untouched
    assert len(resp.choices) == 1


def test_text_answer_has_no_tool_calls(client, chat_server):
    chat_server.push(answer("Готово: деталь построена"))
    message = ask(client).choices[0].message
    assert message.content == "Готово: деталь построена"
    assert message.tool_calls is None
    with pytest.raises(AttributeError, match="no_such_field"):
        message.no_such_field


@pytest.mark.parametrize("suffix", ["", "/", "//"])
def test_request_goes_to_one_endpoint_with_the_key(chat_server, suffix):
    c = probe.make_chat_client(base_url=chat_server.base_url + suffix, api_key=KEY)
    chat_server.push(answer("ok"))
    ask(c)
    request = chat_server.requests[-1]
    assert request["path"] == "/v1/chat/completions"
    assert request["headers"]["authorization"] == "Bearer " + KEY
    assert request["headers"]["content-type"] == "application/json"


def test_body_is_the_keyword_arguments_as_given(client, chat_server):
    chat_server.push(answer("ok"))
    tools = [{"type": "function", "function": {"name": "extrude_sketch", "parameters": {"type": "object"}}}]
    ask(client, tools=tools, tool_choice="auto", temperature=0.1, extra={"depth": 10, "width": 10.0, "b": True})
    body = chat_server.requests[-1]["body"]
    assert list(body) == ["model", "messages", "tools", "tool_choice", "temperature", "extra"]
    assert body["messages"][0]["content"] == "Сделай куб"
    assert body["tools"] == tools
    assert type(body["extra"]["depth"]) is int and type(body["extra"]["width"]) is float
    assert body["extra"]["b"] is True


def _tool(name, default=0):
    return {"type": "function", "function": {"name": name, "description": "Строит тело",
                                             "parameters": {"type": "object", "properties": {
                                                 "depth": {"type": "number", "default": default}}}}}


# The tool list's text is reused while the very same list goes out unchanged; each change in place,
# however small (0 for 0.0 compares equal but is written otherwise), is written anew.
@pytest.mark.parametrize("change", [
    lambda tools: None,
    lambda tools: tools.append(_tool("cut")),
    lambda tools: tools.pop(),
    lambda tools: tools[0]["function"].__setitem__("description", "Вырезает"),
    lambda tools: tools[0]["function"]["parameters"]["properties"]["depth"].__setitem__("default", 0.0),
    lambda tools: tools[0]["function"]["parameters"]["properties"]["depth"].__setitem__("default", False),
    lambda tools: tools[0]["function"].update(extra=[1, 2]),
    lambda tools: tools[0]["function"].__setitem__("name", "x" * 3),
    lambda tools: tools.__setitem__(0, {"type": "function", "function": {"name": "b", "description": "d"}}),
])
def test_body_follows_the_tool_list_as_it_is_at_each_request(chat_server, change):
    import json
    chat_server.decode_bodies = False
    client = probe.make_chat_client(base_url=chat_server.base_url, api_key=KEY)
    tools = [_tool("extrude"), _tool("boss", 1)]
    for _ in range(2):
        chat_server.push(answer("ok"))
        ask(client, tools=tools, temperature=0.1)
    change(tools)
    chat_server.push(answer("ok"))
    ask(client, tools=tools, temperature=0.1)
    sent = [r["body"].decode("utf-8") for r in chat_server.requests]
    expected = json.dumps({"model": "qwen", "messages": [{"role": "user", "content": "Сделай куб"}],
                           "tools": tools, "temperature": 0.1}, ensure_ascii=False)
    assert sent[-1] == expected
    assert sent[0] == sent[1]


def _depth(tools):
    return tools[0]["function"]["parameters"]["properties"]["depth"]


# The next turn sends a copy of the list (new objects, the same contents), through the same client or
# through the next one (a client made for each turn takes over what the last one kept): written as the
# list before it where the copy is the same JSON, anew wherever it is not, however equal its values compare.
@pytest.mark.parametrize("next_client", [False, True])
@pytest.mark.parametrize("change", [
    lambda tools: None,
    lambda tools: _depth(tools).__setitem__("default", 0.0),
    lambda tools: _depth(tools).__setitem__("default", False),
    lambda tools: tools[1]["function"]["parameters"]["properties"]["depth"].__setitem__("default", True),
    lambda tools: tools[0].update(type=tools[0].pop("type")),  # the same keys, in another order
    lambda tools: tools[0]["function"].__setitem__("description", "Строит тело!"),
    lambda tools: _depth(tools).__setitem__("enum", [1, 2]),
])
def test_a_copy_of_the_tool_list_is_written_as_json_writes_it(chat_server, change, next_client):
    import copy
    import gc
    import json
    chat_server.decode_bodies = False
    client = probe.make_chat_client(base_url=chat_server.base_url, api_key=KEY)
    first = [_tool("extrude"), _tool("boss", 1)]
    _depth(first)["enum"] = [1, 2.0]
    chat_server.push(answer("ok"))
    ask(client, tools=first, temperature=0.1)
    if next_client:
        del client
        gc.collect()
        client = probe.make_chat_client(base_url=chat_server.base_url, api_key=KEY)
    tools = copy.deepcopy(first)
    change(tools)
    chat_server.push(answer("ok"))
    ask(client, tools=tools, temperature=0.1)
    expected = json.dumps({"model": "qwen", "messages": [{"role": "user", "content": "Сделай куб"}],
                           "tools": tools, "temperature": 0.1}, ensure_ascii=False)
    assert chat_server.requests[-1]["body"].decode("utf-8") == expected


def test_a_float_copied_with_another_sign_of_zero_is_written_anew(chat_server):
    import json
    chat_server.decode_bodies = False
    client = probe.make_chat_client(base_url=chat_server.base_url, api_key=KEY)
    for default in (0.0, -0.0):
        chat_server.push(answer("ok"))
        ask(client, tools=[_tool("extrude", default)], temperature=0.1)
    assert json.loads(chat_server.requests[-1]["body"])["tools"][0]["function"]["parameters"]["properties"][
        "depth"]["default"] == 0.0
    assert b'"default": -0.0' in chat_server.requests[-1]["body"]


@pytest.mark.parametrize("reply, needles", [
    (status(401, "Incorrect API key"), ["401", "Incorrect API key"]),
    (status(500, "internal failure"), ["500", "internal failure"]),
    (raw(b'{"detail": "model not found"}', 404), ["404", "model not found"]),
    (raw(b"<html>bad gateway</html>", 502), ["502", "<html>bad gateway</html>"]),
    (no_choices(), ["choices", "200"]),
    (raw(b'{"error": {"message": "upstream provider failed", "code": 502}}', 200), ["upstream provider failed"]),
    (raw(b"not json at all", 200), ["JSON", "not json at all"]),
    (raw(b"[1, 2]", 200), ["JSON"]),
])
def test_failed_reply_raises_with_status_and_message(client, chat_server, reply, needles):
    chat_server.push(reply)
    with pytest.raises(RuntimeError) as info:
        ask(client)
    text = str(info.value)
    for needle in needles:
        assert needle in text
    assert KEY not in text


def test_key_quoted_by_the_endpoint_is_blotted_out(client, chat_server):
    chat_server.push(status(401, f"Incorrect API key provided: {KEY}. Check it."))
    with pytest.raises(RuntimeError) as info:
        ask(client)
    assert KEY not in str(info.value)
    assert "Incorrect API key provided: ***. Check it." in str(info.value)
    assert KEY not in repr(client)


@pytest.mark.parametrize("reply", [late(5.0, answer("поздно")), never()])
def test_silent_endpoint_times_out(chat_server, monkeypatch, reply):
    monkeypatch.setenv("ORVELA_CHAT_TIMEOUT", "0.5")
    c = probe.make_chat_client(base_url=chat_server.base_url, api_key=KEY)
    assert c.timeout == 0.5 and c.connect_timeout == 10.0
    chat_server.push(reply)
    with pytest.raises(TimeoutError) as info:
        ask(c)
    assert "/v1/chat/completions" in str(info.value) and KEY not in str(info.value)


def test_the_next_client_of_an_endpoint_takes_over_the_connection_of_the_last(chat_server, monkeypatch):
    import gc

    def one_request(key, reply=None):
        c = probe.make_chat_client(base_url=chat_server.base_url, api_key=key)
        chat_server.push(reply or answer("ok"))
        try:
            ask(c)
        except TimeoutError:
            pass
        del c
        gc.collect()
        return chat_server.requests[-1]["peer"]

    first = one_request(KEY)
    assert one_request(KEY) == first
    assert one_request("sk-another-key-0123456789") != first  # another key: a connection of its own
    # A request that failed leaves its connection to nobody.
    monkeypatch.setenv("ORVELA_CHAT_TIMEOUT", "0.3")
    timed_out = one_request(KEY, late(2.0, answer("поздно")))
    assert one_request(KEY) != timed_out


def test_late_reply_within_the_time_out_arrives(chat_server, monkeypatch):
    monkeypatch.setenv("ORVELA_CHAT_TIMEOUT", "20")
    c = probe.make_chat_client(base_url=chat_server.base_url, api_key=KEY)
    chat_server.push(late(0.3, answer("успел")))
    assert ask(c).choices[0].message.content == "успел"


def test_endpoint_that_is_not_there_is_a_connection_error():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]  # closed again before the request: nobody listens there
    c = probe.make_chat_client(base_url=f"http://127.0.0.1:{port}/v1", api_key=KEY)
    with pytest.raises(ConnectionError) as info:
        ask(c)
    assert f"127.0.0.1:{port}" in str(info.value)


def test_another_thread_runs_while_a_request_waits(client, chat_server):
    arrived, other_ran = threading.Event(), threading.Event()

    def other():
        if arrived.wait(10):
            other_ran.set()

    def reply(body):
        arrived.set()
        # Answers only once the other Python thread has run while create() waits.
        return answer("параллельно") if other_ran.wait(10) else status(500, "the other thread never ran")

    worker = threading.Thread(target=other)
    worker.start()
    chat_server.push(reply)
    assert ask(client).choices[0].message.content == "параллельно"
    worker.join()


@pytest.mark.parametrize("value", ["0", "-1", "abc", "nan", "inf", "1e9"])
@pytest.mark.parametrize("name", ["ORVELA_CHAT_TIMEOUT", "ORVELA_CHAT_CONNECT_TIMEOUT"])
def test_bad_time_out_setting_is_refused(chat_server, monkeypatch, name, value):
    monkeypatch.setenv(name, value)
    with pytest.raises(ValueError, match=name):
        probe.make_chat_client(base_url=chat_server.base_url, api_key=KEY)


@pytest.mark.parametrize("base_url, api_key, error", [
    ("", KEY, ValueError),
    ("ftp://127.0.0.1/v1", KEY, ValueError),
    ("127.0.0.1:8000/v1", KEY, ValueError),
    ("file:///etc/passwd", KEY, ValueError),
    ("http://127.0.0.1:1/v1", "sk-abc\r\nX-Injected: 1", ValueError),
    (None, KEY, ValueError),
    (b"http://127.0.0.1:1/v1", KEY, TypeError),
    ("http://127.0.0.1:1/v1", 5, TypeError),
])
def test_bad_client_settings_are_refused(base_url, api_key, error):
    with pytest.raises(error) as info:
        probe.make_chat_client(base_url=base_url, api_key=api_key)
    assert "sk-abc" not in str(info.value)


def test_bad_request_arguments_are_refused_before_sending(client, chat_server):
    with pytest.raises(TypeError):
        client.chat.completions.create("qwen")
    with pytest.raises(ValueError):
        ask(client, temperature=math.nan)
    with pytest.raises(TypeError):
        ask(client, extra=object())
    assert chat_server.requests == []


def test_empty_key_sends_no_authorization(chat_server):
    c = probe.make_chat_client(base_url=chat_server.base_url, api_key="")
    chat_server.push(answer("ok"))
    ask(c)
    assert "authorization" not in chat_server.requests[-1]["headers"]


def test_one_client_from_two_threads(client, chat_server):
    chat_server.push(late(0.2, answer("первый")), late(0.2, answer("второй")))
    results = []
    threads = [threading.Thread(target=lambda: results.append(ask(client).choices[0].message.content))
               for _ in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert sorted(results) == ["второй", "первый"] and len(chat_server.requests) == 2
