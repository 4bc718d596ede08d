# SPDX-License-Identifier: MIT
# The agent's bridge to the tool server and the host: the awaitables its asynchronous functions return
# (the coroutine protocol as asyncio and `await` use it, cancellation reaching the awaitable inside),
# the function schemas of the real tool list, one tool call split into text and pictures, the snapshot
# of the open document, and the calls a model writes into its reply text.
import asyncio
import collections.abc
import inspect
import re
import types

import pytest

from hostjobs import tool
from orvela import server
from orvela import thinkwire as tw


def run(awaitable):
    async def main():
        return await awaitable
    return asyncio.run(main())


class Obj:
    """An attribute object, as the tool server answers."""

    def __init__(self, **kw):
        self.__dict__.update(kw)


class FakeServer:
    """A tool server whose answers a test gives; replaces thinkwire.mcp for one test."""

    def __init__(self, tools=(), answer=None, hold=None):
        self.tools, self.answer, self.hold, self.calls, self.finished = list(tools), answer, hold, [], []

    async def list_tools(self):
        await asyncio.sleep(0)
        return self.tools

    async def call_tool(self, name, args):
        self.calls.append((name, args))
        try:
            if self.hold is not None:
                await self.hold.wait()
            await asyncio.sleep(0)
            if isinstance(self.answer, BaseException):
                raise self.answer
            return self.answer
        finally:
            self.finished.append(name)


@pytest.fixture
def fake_mcp(monkeypatch):
    def install(**kw):
        fake = FakeServer(**kw)
        monkeypatch.setattr(tw, "mcp", fake)
        return fake
    return install


# ---- the awaitables ----------------------------------------------------------------------------------

@pytest.mark.parametrize("make", [
    lambda: tw.get_openai_tools_schema(),
    lambda: tw._execute_mcp_tool("get_kompas_status", {}),
    lambda: tw.UniversalKompasAgent.run_turn(object(), "x"),
])
def test_the_asynchronous_functions_return_coroutines(make):
    co = make()
    try:
        assert isinstance(co, collections.abc.Coroutine) and isinstance(co, collections.abc.Awaitable)
        assert not isinstance(co, collections.abc.Generator)
        assert co.__await__() is co and callable(co.send) and callable(co.throw)
        assert asyncio.iscoroutine(co)
    finally:
        co.close()
    co.close()  # a second close is no error
    with pytest.raises(RuntimeError, match="cannot reuse already awaited coroutine"):
        co.send(None)


def test_a_coroutine_keeps_the_protocol_of_python_coroutines(fake_mcp):
    fake_mcp(answer=[Obj(type="text", text="a")])
    co = tw._execute_mcp_tool("t", {})
    with pytest.raises(TypeError, match="can't send non-None value to a just-started coroutine"):
        co.send(1)
    assert co.__name__ == "_execute_mcp_tool" and co.__qualname__ == "_execute_mcp_tool"
    assert co.cr_await is None and co.cr_running is False
    # throw() into a coroutine that has not started raises there and ends it.
    with pytest.raises(KeyError):
        co.throw(KeyError("k"))
    with pytest.raises(RuntimeError, match="cannot reuse"):
        co.send(None)
    assert tw.UniversalKompasAgent.run_turn(object(), "x").__qualname__ == "UniversalKompasAgent.run_turn"


def test_awaiting_forwards_what_the_inner_awaitable_yields_and_returns(fake_mcp):
    fake = fake_mcp(answer=[Obj(type="text", text="готово")])
    co = tw._execute_mcp_tool("t", {"a": 1})
    first = co.send(None)        # asyncio.sleep(0) inside the server yields a bare None
    assert first is None and co.cr_await is not None
    with pytest.raises(StopIteration) as stop:
        while True:
            co.send(None)
    assert stop.value.value == ("готово", []) and fake.calls == [("t", {"a": 1})]


def test_an_object_that_cannot_be_awaited_is_a_type_error(monkeypatch):
    monkeypatch.setattr(tw, "mcp", Obj(list_tools=lambda: [1, 2]))
    with pytest.raises(TypeError, match="'list' object can't be awaited"):
        run(tw.get_openai_tools_schema())


def test_throw_and_close_reach_the_awaitable_inside(fake_mcp):
    fake = fake_mcp(hold=asyncio.Event())

    async def main():
        task = asyncio.ensure_future(tw._execute_mcp_tool("t", {}))
        await asyncio.sleep(0.05)
        assert fake.calls and not fake.finished
        task.cancel()
        with pytest.raises(asyncio.CancelledError):
            await task
        assert fake.finished == ["t"]
    asyncio.run(main())

    async def closing():
        fake.hold = asyncio.Event()
        co = tw._execute_mcp_tool("u", {})
        co.send(None)                # now waiting inside the server's call
        co.close()
        assert fake.finished == ["t", "u"]
        with pytest.raises(RuntimeError):
            co.send(None)
    asyncio.run(closing())


def test_wait_for_cancels_a_real_tool_call_at_once(clean_host, part):
    from hostjobs import control
    control(action="slow", member="CalcMassInertiaProperties", ms=1200)
    try:
        async def main():
            with pytest.raises(asyncio.TimeoutError):
                await asyncio.wait_for(tw._execute_mcp_tool("add_box_3d", {"x": 0, "y": 0, "z": 0, "dx": 1,
                                                                            "dy": 1, "dz": 1}), 0.2)
        asyncio.run(main())
    finally:
        control(action="reset")


# ---- tool schemas ------------------------------------------------------------------------------------

def test_the_schemas_are_the_servers_tools_in_its_order():
    tools = run(server.mcp.list_tools())
    schemas = run(tw.get_openai_tools_schema())
    assert [s["function"]["name"] for s in schemas] == [t.name for t in tools]
    for s, t in zip(schemas, tools):
        assert list(s) == ["type", "function"] and s["type"] == "function"
        assert list(s["function"]) == ["name", "description", "parameters"]
        assert s["function"]["description"] == (t.description or "")
        assert s["function"]["parameters"] == t.inputSchema


def test_the_schemas_stay_out_of_the_collectors_walks():
    # The list lives through a turn, and the worker collects after every job: none of its containers is
    # walked, and it is still an ordinary list of dictionaries a caller may change.
    import gc
    schemas = run(tw.get_openai_tools_schema())

    def containers(o):
        if isinstance(o, dict):
            yield o
            for v in o.values():
                yield from containers(v)
        elif isinstance(o, list):
            yield o
            for v in o:
                yield from containers(v)

    found = list(containers(schemas))
    assert len(found) > 3 * len(schemas) and not any(gc.is_tracked(c) for c in found)
    first = schemas[0]["function"]["parameters"]
    first["x-own"] = {"note": [1]}
    assert gc.is_tracked(first)  # a dictionary given a container is walked again
    schemas.append({"type": "function"})
    assert schemas[-1] == {"type": "function"} and len(gc.get_referents(schemas)) == len(schemas)
    assert run(tw.get_openai_tools_schema())[0]["function"]["parameters"] != first  # made afresh


def test_schema_rules_for_missing_and_empty_parts(fake_mcp):
    filled = {"type": "object", "properties": {"a": {"type": "integer"}}}
    fake_mcp(tools=[Obj(name="a", description=None, inputSchema={}, input_schema=filled),
                    Obj(name="b", description="", inputSchema=None),
                    Obj(name="c", description="Д", inputSchema=filled),
                    Obj(name="d", description="x")])
    schemas = run(tw.get_openai_tools_schema())
    assert [s["function"]["parameters"] for s in schemas] == [filled, {"type": "object", "properties": {}},
                                                             filled, {"type": "object", "properties": {}}]
    assert schemas[1]["function"]["parameters"] is not schemas[3]["function"]["parameters"]
    assert [s["function"]["description"] for s in schemas] == ["", "", "Д", "x"]


@pytest.mark.parametrize("tools, error", [
    ([{"name": "dict", "description": ""}], AttributeError),
    ([Obj(name="no description")], AttributeError),
    ([Obj(description="no name")], AttributeError),
])
def test_a_tool_that_is_no_attribute_object_fails_the_schemas(fake_mcp, tools, error):
    fake_mcp(tools=tools)
    with pytest.raises(error):
        run(tw.get_openai_tools_schema())


# ---- one tool call -----------------------------------------------------------------------------------

@pytest.mark.parametrize("answer, text, pictures", [
    ([], "{}", []),
    (Obj(content=[]), "{}", []),
    ([Obj(type="text", text="")], "", []),
    ([Obj(type="text", text="a"), Obj(type="text", text="b")], "a\nb", []),
    ([Obj(type="text")], "", []),
    ("просто текст", "просто текст", []),
    (("кортеж", Obj(type="text", text="x")), "кортеж\nx", []),
    (Obj(content=Obj(type="text", text="один блок")), "один блок", []),
    ([Obj(type="image", data="QUJD")], "{}", ["data:image/png;base64,QUJD"]),
    ([Obj(type="image", data="QUJD", mimeType="", mime_type="image/jpeg")], "{}", ["data:image/jpeg;base64,QUJD"]),
    ([Obj(type="image", data="QUJD", mimeType="image/webp", mime_type="image/jpeg")], "{}",
     ["data:image/webp;base64,QUJD"]),
    ([Obj(type="image", data="", mimeType="image/png")], "{}", []),
    ([Obj(type="image", data="1"), Obj(type="text", text="t"), Obj(type="image", data="2")], "t",
     ["data:image/png;base64,1", "data:image/png;base64,2"]),
    ([{"type": "text", "text": "словарь"}, Obj(type="resource", text="r"), 5], "{}", []),
])
def test_a_tool_answer_becomes_text_and_pictures(fake_mcp, answer, text, pictures):
    fake_mcp(answer=answer)
    assert run(tw._execute_mcp_tool("t", {})) == (text, pictures)


@pytest.mark.parametrize("answer, error", [
    (ValueError("плохо"), ValueError),
    ([Obj(type="text", text=5)], TypeError),
])
def test_a_failing_tool_call_raises(fake_mcp, answer, error):
    fake_mcp(answer=answer)
    with pytest.raises(error):
        run(tw._execute_mcp_tool("t", {}))


def test_a_real_render_comes_back_as_a_picture(clean_host, part):
    import json
    tool("add_box_3d", x=0, y=0, z=0, dx=10, dy=10, dz=10)
    text, pictures = run(tw._execute_mcp_tool("render_model_preview", {}))
    assert json.loads(text)["status"] == "ok"
    assert len(pictures) == 1 and pictures[0].startswith("data:image/png;base64,iVBOR")
    with pytest.raises(ValueError):
        run(tw._execute_mcp_tool("add_box_3d", {"x": 0, "y": 0, "z": 0, "dx": -1, "dy": 1, "dz": 1}))


def test_the_module_name_mcp_is_read_at_call_time(fake_mcp):
    co = tw._execute_mcp_tool("t", {})      # made before the replacement
    fake = fake_mcp(answer="поздно")
    assert run(co) == ("поздно", []) and fake.calls == [("t", {})]


# ---- the open document --------------------------------------------------------------------------------

def test_the_snapshot_of_the_open_document(clean_host, part):
    snap = tw._safe_get_active_context()
    assert snap["has_active_document"] is True


def test_the_snapshot_is_none_on_any_failure(monkeypatch):
    class Failing:
        def execute(self, fn, timeout=120.0):
            assert timeout == 4.0 and fn is tw.partwright.get_active_document_snapshot
            raise TimeoutError

    monkeypatch.setattr(tw, "kompas_worker", Failing())
    assert tw._safe_get_active_context() is None


# ---- calls written in reply text ----------------------------------------------------------------------

def call(name, args='{"a": 1}'):
    return '<tool_call>{"name": ' + name + ', "arguments": ' + args + '}</tool_call>'


@pytest.mark.parametrize("text, expected", [
    (None, []),
    ("", []),
    ('{"name": "x", "arguments": {}}', []),
    ("<tool_call>{\"name\": \"x\"}", []),
    (call('"a"'), [("qwen_tc_1", "a", {"a": 1})]),
    ("<tool_call>{bad}</tool_call>" + call('"b"'), [("qwen_tc_2", "b", {"a": 1})]),
    ('<tool_call>{"arguments": {}}</tool_call>', []),
    (call("12"), [("qwen_tc_1", "12", {"a": 1})]),
    (call('"s"', '"{\\"k\\": [1, 2]}"'), [("qwen_tc_1", "s", {"k": [1, 2]})]),
    (call('"s"', '"{nope"'), []),
    (call('"s"', "[1, 2]") + call('"t"', "3") + call('"u"', "null"),
     [("qwen_tc_1", "s", {}), ("qwen_tc_2", "t", {}), ("qwen_tc_3", "u", {})]),
    ('<tool_call>{"name": "m"}</tool_call>', [("qwen_tc_1", "m", {})]),
    ('<tool_call>{"name": "n", "arguments": {"p": {"q": 1}}}</tool_call>', [("qwen_tc_1", "n", {"p": {"q": 1}})]),
    ('<tool_call>\n  {"name": "w",\n "arguments": {"z": 2}}\n</tool_call>', [("qwen_tc_1", "w", {"z": 2})]),
    ('<TOOL_CALL>{"name": "w"}</TOOL_CALL>', []),
    (call('"a"') + "текст" + call('"b"') + call('"c"'),
     [("qwen_tc_1", "a", {"a": 1}), ("qwen_tc_2", "b", {"a": 1}), ("qwen_tc_3", "c", {"a": 1})]),
])
def test_calls_written_in_text(text, expected):
    got = tw._parse_qwen_xml_tool_calls(text)
    assert [(r["id"], r["name"], r["arguments"]) for r in got] == expected
    assert all(list(r) == ["id", "name", "arguments"] for r in got)


def test_the_tag_pattern_is_a_compiled_dot_all_expression():
    assert isinstance(tw._TOOL_CALL_TAG_RE, re.Pattern)
    assert tw._TOOL_CALL_TAG_RE.pattern == r"<tool_call>\s*(\{.*?\})\s*</tool_call>"
    assert tw._TOOL_CALL_TAG_RE.flags & re.DOTALL
    # Numbers start again with every reply.
    assert tw._parse_qwen_xml_tool_calls(call('"x"'))[0]["id"] == "qwen_tc_1"


@pytest.mark.parametrize("f, params", [
    (tw.get_openai_tools_schema, []),
    (tw._execute_mcp_tool, ["tool_name", "arguments"]),
    (tw._parse_qwen_xml_tool_calls, ["text"]),
    (tw._safe_get_active_context, []),
    (tw.format_tool_summary_ru, ["tool_name", "args"]),
])
def test_the_functions_have_python_signatures(f, params):
    assert list(inspect.signature(f).parameters) == params
    assert isinstance(f, types.FunctionType)
    with pytest.raises(TypeError, match="unexpected keyword argument 'bogus'"):
        f(bogus=1)
