# SPDX-License-Identifier: MIT
# `python -m orvela.server` as a peer sees it: MCP over the standard streams, driven byte by byte from
# here (malformed messages, notifications, version negotiation, nothing but protocol on the output) and by
# the official MCP TypeScript SDK client (tests/mcp-peer), against the real host.
import base64
import json
import os
import pathlib
import select
import signal
import subprocess
import sys

import pytest

from hostjobs import control
from pidhold import hold_host
from orvela import server

ROOT = pathlib.Path(__file__).resolve().parents[1]
PEER = ROOT / "tests" / "mcp-peer"
SERVER = [sys.executable, "-m", "orvela.server"]


ANSWER_WAIT_S = 300  # an answer that never comes fails the test instead of holding it


def read_line(proc, pending):
    """The next line of proc's output (bytes, with its line end), read through `pending` (a bytearray of
    what came after the last line); fails when none comes within ANSWER_WAIT_S or the output ends."""
    fd = proc.stdout.fileno()
    while b"\n" not in pending:
        ready, _, _ = select.select([fd], [], [], ANSWER_WAIT_S)
        assert ready, "no answer"
        chunk = os.read(fd, 65536)
        assert chunk, "the output ended"
        pending += chunk
    end = pending.index(b"\n") + 1
    line = bytes(pending[:end])
    del pending[:end]
    return line


class Peer:
    """A raw JSON-RPC peer of the server: writes lines, reads the answer lines."""

    def __init__(self, env=None):
        self.proc = subprocess.Popen(SERVER, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, env=env or os.environ.copy(), bufsize=0)
        self.lines = []  # every line the server wrote, for the protocol-only check
        self.pending = bytearray()

    def send_raw(self, data: bytes):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def send(self, msg):
        self.send_raw(json.dumps(msg, ensure_ascii=False).encode() + b"\n")

    def read(self):
        line = read_line(self.proc, self.pending)
        self.lines.append(line)
        return json.loads(line)

    def request(self, method, params=None, id=1):
        msg = {"jsonrpc": "2.0", "id": id, "method": method}
        if params is not None:
            msg["params"] = params
        self.send(msg)
        return self.read()

    def close(self):
        self.proc.stdin.close()
        status = self.proc.wait(timeout=ANSWER_WAIT_S)
        rest = bytes(self.pending) + self.proc.stdout.read()
        self.lines += rest.splitlines(keepends=True)
        return status


def end(proc):
    """Kills a peer process a failed test left running."""
    if proc.poll() is None:
        proc.kill()
        proc.wait()


@pytest.fixture
def peer():
    p = Peer()
    yield p
    end(p.proc)


INIT = {"protocolVersion": "2025-06-18", "capabilities": {}, "clientInfo": {"name": "t", "version": "1"}}


@pytest.mark.parametrize("asked, agreed", [
    ("2025-06-18", "2025-06-18"),
    ("2025-03-26", "2025-03-26"),
    ("2024-11-05", "2024-11-05"),
    ("2031-01-01", "2025-06-18"),
])
def test_initialize_negotiates_the_protocol_version(peer, asked, agreed):
    r = peer.request("initialize", {**INIT, "protocolVersion": asked})
    assert r["id"] == 1 and r["result"]["protocolVersion"] == agreed
    assert r["result"]["capabilities"] == {"tools": {"listChanged": False}}
    assert r["result"]["instructions"] == server.SYSTEM_INSTRUCTIONS
    assert peer.close() == 0


@pytest.mark.parametrize("raw, code, answered_id", [
    (b"not json", -32700, None),
    (b"{\"jsonrpc\": \"2.0\", \"id\": 3, \"method\": ", -32700, None),
    (b"\xff\xfe{}", -32700, None),
    (b"[]", -32600, None),
    (b"[{\"jsonrpc\": \"2.0\", \"id\": 3, \"method\": \"ping\"}]", -32600, None),
    (b"42", -32600, None),
    (b"{\"id\": 3, \"method\": \"ping\"}", -32600, 3),
    (b"{\"jsonrpc\": \"1.0\", \"id\": 3, \"method\": \"ping\"}", -32600, 3),
    (b"{\"jsonrpc\": \"2.0\", \"id\": 3}", -32600, 3),
    (b"{\"jsonrpc\": \"2.0\", \"id\": 3, \"method\": 7}", -32600, 3),
    (b"{\"jsonrpc\": \"2.0\", \"id\": null, \"method\": \"ping\"}", -32600, None),
    (b"{\"jsonrpc\": \"2.0\", \"id\": 1.5, \"method\": \"ping\"}", -32600, None),
    (b"{\"jsonrpc\": \"2.0\", \"id\": [1], \"method\": \"ping\"}", -32600, None),
    (b"{\"jsonrpc\": \"2.0\", \"id\": 3, \"method\": \"tools/lisst\"}", -32601, 3),
    (b"{\"jsonrpc\": \"2.0\", \"id\": 3, \"method\": \"ping\\ud800\"}", -32601, 3),
    (b"{\"jsonrpc\": \"2.\\udc000\", \"id\": 3, \"method\": \"ping\"}", -32600, 3),
    (b"{\"jsonrpc\": \"2.0\", \"id\": 3, \"method\": \"tools/call\", "
     b"\"params\": {\"name\": \"create_part\\ud800\"}}", -32602, 3),
    (b"{\"jsonrpc\": \"2.0\", \"id\": 3, \"method\": \"ping\", \"params\": [1]}", -32602, 3),
    (b"{\"jsonrpc\": \"2.0\", \"id\": 3, \"method\": \"initialize\", \"params\": {}}", -32602, 3),
    (b"{\"jsonrpc\": \"2.0\", \"id\": \"a\", \"method\": \"tools/call\", \"params\": {}}", -32602, "a"),
    (b"{\"jsonrpc\": \"2.0\", \"id\": 3, \"method\": \"tools/call\", \"params\": {\"name\": 5}}", -32602, 3),
    (b"{\"jsonrpc\": \"2.0\", \"id\": 3, \"method\": \"tools/call\", \"params\": {\"name\": \"nope\"}}", -32602, 3),
    (b"{\"jsonrpc\": \"2.0\", \"id\": 3, \"method\": \"tools/call\", \"params\": {\"name\": \"_doc_key\"}}", -32602, 3),
    (b"{\"jsonrpc\": \"2.0\", \"id\": 3, \"method\": \"tools/call\", "
     b"\"params\": {\"name\": \"create_part\", \"arguments\": [1]}}", -32602, 3),
])
def test_a_malformed_message_gets_its_error_and_the_server_stays_up(peer, raw, code, answered_id):
    peer.send_raw(raw + b"\n")
    r = peer.read()
    assert r["jsonrpc"] == "2.0" and r["error"]["code"] == code and r["id"] == answered_id
    assert isinstance(r["error"]["message"], str)
    assert peer.request("ping", id=99) == {"jsonrpc": "2.0", "id": 99, "result": {}}
    assert peer.close() == 0


HUGE_NAME = "м" * 5_000_000


@pytest.mark.parametrize("method, params, code, message", [
    (HUGE_NAME, None, -32601, "Method not found: " + "м" * 200 + "…"),
    ("tools/call", {"name": HUGE_NAME}, -32602, "Unknown tool: '" + "м" * 199 + "…"),
], ids=["method", "tool"])
def test_an_echoed_name_is_cut_to_two_hundred_characters(peer, method, params, code, message):
    assert peer.request(method, params)["error"] == {"code": code, "message": message}
    assert peer.close() == 0


def test_a_failing_call_quotes_a_huge_argument_cut_short(peer):
    r = peer.request("tools/call", {"name": "open_document", "arguments": {"file_path": "ж" * 1_000_000}})
    text = r["result"]["content"][0]["text"]
    assert r["result"]["isError"] is True
    assert text.startswith("FileNotFoundError: Файл не найден: /") and text.endswith("ж…")
    assert len(text) == len("FileNotFoundError: Файл не найден: ") + 201
    assert peer.close() == 0


def test_notifications_and_stray_responses_get_no_answer(peer):
    peer.send({"jsonrpc": "2.0", "method": "notifications/initialized"})
    peer.send({"jsonrpc": "2.0", "method": "notifications/no_such_thing", "params": 5})
    peer.send({"jsonrpc": "2.0", "method": "tools/call"})  # a notification, however wrong
    peer.send({"jsonrpc": "2.0", "id": 8, "result": {}})
    peer.send_raw(b"\n  \n")
    assert peer.request("ping", id="last") == {"jsonrpc": "2.0", "id": "last", "result": {}}
    assert peer.close() == 0
    assert len(peer.lines) == 1


def test_tools_list_publishes_what_the_in_process_server_lists(peer):
    import asyncio

    async def listed():
        return await server.mcp.list_tools()
    expected = [{"name": t.name, "description": t.description, "inputSchema": t.inputSchema}
                for t in asyncio.run(listed())]
    assert peer.request("tools/list", {})["result"] == {"tools": expected}
    assert peer.close() == 0


def test_calls_answer_content_or_is_error_and_run_in_their_order(peer, clean_host):
    # Pipelined: the part must be made before the box, whatever the threads do.
    peer.send({"jsonrpc": "2.0", "id": 1, "method": "tools/call",
               "params": {"name": "create_part", "arguments": {"name": "Плита"}}})
    peer.send({"jsonrpc": "2.0", "id": 2, "method": "tools/call",
               "params": {"name": "add_box_3d", "arguments": {"x": 0, "y": 0, "z": 0, "dx": 40, "dy": 30, "dz": 5}}})
    peer.send({"jsonrpc": "2.0", "id": 3, "method": "tools/call",
               "params": {"name": "add_box_3d", "arguments": {"x": 0}}})
    answers = {r["id"]: r["result"] for r in (peer.read(), peer.read(), peer.read())}
    assert answers[1]["isError"] is False and json.loads(answers[1]["content"][0]["text"])["part_name"] == "Плита"
    box = json.loads(answers[2]["content"][0]["text"])
    assert box["status"] == "ok" and box["bounding_box"]["size"] == [40.0, 30.0, 5.0]
    assert answers[3]["isError"] is True
    assert answers[3]["content"] == [{"type": "text", "text": "TypeError: Аргументы не подходят к схеме "
                                      "инструмента add_box_3d: не заданы обязательные аргументы «y», «z», «dx», "
                                      "«dy», «dz». Инструмент не выполнялся. Его аргументы: x, y, z, dx, dy, dz, "
                                      "corner_radius_xy, operation_name."}]
    assert peer.close() == 0


def test_a_call_running_at_the_end_of_input_is_still_answered(peer, clean_host):
    peer.send({"jsonrpc": "2.0", "id": 1, "method": "tools/call", "params": {"name": "create_part"}})
    assert peer.close() == 0
    answer = json.loads(peer.lines[-1])
    assert answer["id"] == 1 and answer["result"]["isError"] is False


@pytest.fixture
def private_host_env(tmp_path):
    """An environment whose running-object folder holds no host yet, so the server starts its own."""
    env = os.environ.copy()
    env["ORVELA_COM_DIR"] = str(tmp_path / "com")
    env.pop("ORVELA_HOST_STDERR", None)
    exe = pathlib.Path(env["KOMPAS_BIN"]) / "KOMPAS.Exe"
    subprocess.run([str(exe), "--regserver"], check=True, timeout=30, env=env)
    yield env
    for f in (tmp_path / "com" / "rot").glob("*.json"):
        try:
            host = hold_host(int(json.loads(f.read_text())["pid"]), tmp_path / "com")
        except (OSError, ValueError, KeyError):
            continue
        if host:
            host.signal(signal.SIGKILL)
            host.close()


def test_only_protocol_reaches_the_output_even_from_a_host_the_server_starts(private_host_env):
    p = Peer(private_host_env)
    try:
        assert p.request("initialize", INIT)["result"]["serverInfo"]["name"] == "orvela"
        r = p.request("tools/call", {"name": "create_part", "arguments": {}}, id=2)
        assert r["result"]["isError"] is False
        r = p.request("tools/call", {"name": "get_kompas_status", "arguments": {}}, id=3)
        assert r["result"]["isError"] is False
        assert p.close() == 0
    finally:
        end(p.proc)
    assert len(p.lines) == 3
    for line in p.lines:
        assert json.loads(line)["jsonrpc"] == "2.0"


# ---- the official TypeScript SDK client as the peer

class TsPeer:
    def __init__(self):
        if not (PEER / "node_modules" / "@modelcontextprotocol" / "sdk").is_dir():
            pytest.fail("the MCP peer is not installed: run scripts/install-deps")
        self.proc = subprocess.Popen(["node", str(PEER / "peer.mjs"), *SERVER], cwd=PEER, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=os.environ.copy(),
                                     bufsize=0)
        self.pending = bytearray()

    def ask(self, op, **kw):
        self.proc.stdin.write(json.dumps({"op": op, **kw}, ensure_ascii=False).encode() + b"\n")
        reply = json.loads(read_line(self.proc, self.pending))
        assert not (isinstance(reply, dict) and "error" in reply and len(reply) == 1), reply
        return reply

    def close(self):
        self.proc.stdin.close()
        return self.proc.wait(timeout=ANSWER_WAIT_S)


@pytest.fixture
def ts_peer():
    p = TsPeer()
    yield p
    end(p.proc)


def test_the_sdk_client_lists_every_tool_builds_renders_and_hears_a_refusal(ts_peer, clean_host):
    import asyncio

    info = ts_peer.ask("info")
    assert info["server"]["name"] == "orvela" and info["instructions"] == server.SYSTEM_INSTRUCTIONS

    async def listed():
        return await server.mcp.list_tools()
    expected = [{"name": t.name, "description": t.description, "inputSchema": t.inputSchema}
                for t in asyncio.run(listed())]
    tools = ts_peer.ask("list")
    assert [{k: t.get(k) for k in ("name", "description", "inputSchema")} for t in tools] == expected

    r = ts_peer.ask("call", name="create_part", arguments={"name": "Брусок"})
    assert r.get("isError", False) is False
    r = ts_peer.ask("call", name="add_box_3d", arguments={"x": -10, "y": -5, "z": 0, "dx": 20, "dy": 10, "dz": 8})
    assert json.loads(r["content"][0]["text"])["bounding_box"]["size"] == [20.0, 10.0, 8.0]

    r = ts_peer.ask("call", name="render_model_preview", arguments={"projection": "front"})
    kinds = [b["type"] for b in r["content"]]
    assert kinds == ["text", "image"] and r["content"][1]["mimeType"] == "image/png"
    picture = base64.b64decode(r["content"][1]["data"])
    assert picture[:8] == b"\x89PNG\r\n\x1a\n"
    assert picture == pathlib.Path(json.loads(r["content"][0]["text"])["image_path"]).read_bytes()

    control(action="refuse", member="Create", code=0)
    r = ts_peer.ask("call", name="add_box_3d", arguments={"x": 30, "y": 0, "z": 0, "dx": 5, "dy": 5, "dz": 5})
    control(action="reset")
    assert r["isError"] is True and r["content"][0]["text"].startswith("RuntimeError: ")
    r = ts_peer.ask("call", name="add_box_3d", arguments={"x": 0, "y": 0, "z": 0, "dx": 5, "dy": 5, "dz": "десять"})
    assert r["isError"] is True and r["content"][0]["text"] == (
        "TypeError: Аргументы не подходят к схеме инструмента add_box_3d: «dz» — ожидается число, получено: "
        "строка \"десять\". Инструмент не выполнялся.")
    assert ts_peer.ask("ping") == {}
    assert ts_peer.close() == 0


# ---- the package's entry shim

@pytest.mark.parametrize("module, status, err", [
    ("orvela.server", 0, ""),
    ("orvela.trailkeep", 1, "orvela.trailkeep cannot be run: it has no main()"),
])
def test_python_m_runs_a_modules_entry_through_the_shim(module, status, err):
    r = subprocess.run([sys.executable, "-m", module], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                       timeout=120)
    assert (r.returncode, r.stdout) == (status, "")
    assert err in r.stderr


def test_the_shim_leaves_imports_of_other_runs_alone():
    # Imported by a script, the server module is the extension module itself.
    code = "import orvela.server as s, importlib.machinery as m; print(type(s.__spec__.loader).__name__)"
    r = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert r.stdout.strip() == "ExtensionFileLoader"
