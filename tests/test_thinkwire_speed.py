"""What the agent's speed-ups must not change: the chat client reuses the JSON text of each message and
tool it sent before while that item is unchanged, yet every request body is json.dumps of the keyword
arguments byte for byte, however the conversation or the tool list was changed in place between two
requests; values json refuses are refused as json refuses them."""
import enum
import json
import math

import pytest

import _thinkwire_probe as probe
from chat_script import answer

KEY = "sk-test-7f3a9c1e5b2d4086"


class Text(str):
    pass


class Number(float):
    pass


class Colour(enum.IntEnum):
    RED = 1


def _conversation():
    return [{"role": "system", "content": "Ты — инженер-конструктор."},
            {"role": "user", "content": "Сделай куб 10×10×10"},
            {"role": "assistant", "content": None, "tool_calls": [
                {"id": "call_1", "type": "function",
                 "function": {"name": "add_box_3d", "arguments": '{"dx": 10, "dy": 10.0}'}}]},
            {"role": "tool", "tool_call_id": "call_1", "content": '{"status": "ok"}'},
            {"role": "user", "content": [{"type": "text", "text": "Сравни с чертежом"},
                                         {"type": "image_url", "image_url": {"url": "data:image/png;base64,AAAA"}}]}]


def _tools():
    return [{"type": "function", "function": {"name": "add_box_3d", "description": "Строит брусок",
                                              "parameters": {"type": "object", "properties": {
                                                  "dx": {"type": "number", "default": 0}},
                                                  "required": ["dx"]}}}]


def _reorder(d, key):
    d[key] = d.pop(key)


# Each change is made in place between the second and the third request.
@pytest.mark.parametrize("change", [
    lambda m, t: None,
    lambda m, t: m.append({"role": "user", "content": "Ещё"}),
    lambda m, t: m.pop(),
    lambda m, t: m.clear(),
    lambda m, t: m.insert(0, {"role": "system", "content": "Новый промпт"}),
    lambda m, t: m.__setitem__(1, {"role": "user", "content": "Сделай куб 10×10×10"}),
    lambda m, t: m[1].__setitem__("content", "Сделай шар"),
    lambda m, t: m[1].__setitem__("content", Text("Сделай куб 10×10×10")),
    lambda m, t: _reorder(m[1], "role"),
    lambda m, t: m[1].update(name=m[1].pop("content")),
    lambda m, t: m[2]["tool_calls"][0]["function"].__setitem__("arguments", "{}"),
    lambda m, t: m[2]["tool_calls"].append(dict(m[2]["tool_calls"][0], id="call_2")),
    lambda m, t: m[2].__setitem__("content", 0),
    lambda m, t: m[2].__setitem__("content", 0.0),
    lambda m, t: m[2].__setitem__("content", False),
    lambda m, t: m[2].__setitem__("content", Number(2.5)),
    lambda m, t: m[2].__setitem__("content", Colour.RED),
    lambda m, t: m[2].__setitem__("content", ("a", 1)),
    lambda m, t: m[2].__setitem__(7, "ключ-число"),
    lambda m, t: m[3].__setitem__("content", m[3]["content"][:-1] + "}"),
    lambda m, t: m[4]["content"][0].__setitem__("text", "Сравни"),
    lambda m, t: m[4]["content"][1]["image_url"].__setitem__("url", "data:image/png;base64,BBBB"),
    lambda m, t: m[4]["content"].append({"type": "text", "text": "ещё"}),
    lambda m, t: m[4]["content"].reverse(),
    lambda m, t: m[4]["content"][1]["image_url"].update(url=m[4]["content"][1]["image_url"].pop("url")),
    lambda m, t: m.append(m[4]),
    lambda m, t: m.append(t[0]),
    lambda m, t: t[0]["function"].__setitem__("extra", m[4]["content"]),
    lambda m, t: t[0]["function"]["parameters"]["properties"]["dx"].__setitem__("default", 0.0),
    lambda m, t: t[0]["function"]["parameters"]["required"].append("dy"),
    lambda m, t: _reorder(t[0], "type"),
    lambda m, t: t.append(t[0]),
    lambda m, t: t.clear(),
])
def test_each_body_is_json_of_the_arguments_as_they_are_at_that_request(chat_server, change):
    chat_server.decode_bodies = False
    client = probe.make_chat_client(base_url=chat_server.base_url, api_key=KEY)
    messages, tools = _conversation(), _tools()
    sent_kwargs = []
    for step in range(3):
        if step == 2:
            change(messages, tools)
        kwargs = {"model": "qwen", "messages": messages, "tools": tools, "tool_choice": "auto",
                  "temperature": 0.1, "max_tokens": 512, "stream": False, "stop": None}
        chat_server.push(answer("ok"))
        client.chat.completions.create(**kwargs)
        sent_kwargs.append(json.dumps(kwargs, ensure_ascii=False))
    sent = [r["body"].decode("utf-8") for r in chat_server.requests]
    assert sent == sent_kwargs


@pytest.mark.parametrize("value, kind, message", [
    (math.nan, ValueError, "Out of range float values are not JSON compliant: nan"),
    (math.inf, ValueError, "Out of range float values are not JSON compliant: inf"),
    (object, TypeError, "Object of type type is not JSON serializable"),
    ({1, 2}, TypeError, "Object of type set is not JSON serializable"),
])
def test_a_value_json_refuses_is_refused_and_later_requests_are_whole(chat_server, value, kind, message):
    chat_server.decode_bodies = False
    client = probe.make_chat_client(base_url=chat_server.base_url, api_key=KEY)
    messages = _conversation()
    chat_server.push(answer("ok"))
    client.chat.completions.create(model="qwen", messages=messages)
    for where in ("messages", "temperature"):
        bad = dict(messages[1], extra=value) if where == "messages" else None
        kwargs = {"model": "qwen", "messages": [messages[0], bad] if bad else messages}
        if where == "temperature":
            kwargs["temperature"] = value
        with pytest.raises(kind) as e:
            client.chat.completions.create(**kwargs)
        assert str(e.value) == message
    chat_server.push(answer("ok"))
    client.chat.completions.create(model="qwen", messages=messages)
    sent = [r["body"].decode("utf-8") for r in chat_server.requests]
    assert len(sent) == 2 and sent[1] == sent[0] == json.dumps({"model": "qwen", "messages": messages},
                                                              ensure_ascii=False)


def test_a_conversation_referring_to_itself_is_refused_as_json_refuses_it(chat_server):
    client = probe.make_chat_client(base_url=chat_server.base_url, api_key=KEY)
    messages = _conversation()
    messages[1]["content"] = messages
    with pytest.raises(ValueError) as e:
        client.chat.completions.create(model="qwen", messages=messages)
    assert str(e.value) == "Circular reference detected"
    assert chat_server.requests == []


def test_an_item_nested_deeper_than_any_message_is_written_anew_each_time(chat_server):
    chat_server.decode_bodies = False
    client = probe.make_chat_client(base_url=chat_server.base_url, api_key=KEY)
    innermost = ["дно"]
    nested = innermost
    for _ in range(100):
        nested = [nested]
    messages = [{"role": "user", "content": "Сделай куб", "deep": nested}]
    expected = []
    for word in ("дно", "новое дно"):
        innermost[0] = word
        chat_server.push(answer("ok"))
        client.chat.completions.create(model="qwen", messages=messages)
        expected.append(json.dumps({"model": "qwen", "messages": messages}, ensure_ascii=False))
    assert [r["body"].decode("utf-8") for r in chat_server.requests] == expected
