"""The agent's turn as its processes see it. Job latency: the COM worker runs a full garbage collection
after every job, and that collection walks every tracked object of the process, so an empty job beside a
million live objects costs a few hundred milliseconds unless the process froze what its loading made.
The tool server's entry does (orvela.server._freeze_loaded, the step main() takes first). Timed here in one
process: an empty job in the small process, then beside a million live objects before and after that
step; prints the medians and the ratio of the frozen big process to the small one (target: within 5 ms).

The turn: a 50-step scripted turn of cheap tool calls (one `get_bounding_box` per model reply) through the
agent, the tool server and the host, against its parts alone in the same run: the same 50 calls through
`kompas_worker` plus 50 bare HTTP round trips to the scripted endpoint carrying the turn's own request
bodies (kept as the bytes sent, so that the recording adds nothing for the worker's collection to walk).
Nine pairs of runs, a turn and then its parts; the figure is the median of the pairs' ratios (target:
at most 1.5). A run takes about a tenth of a second, and this shared machine's speed changes by a
factor of two within seconds: the two runs of a pair see the same machine, and the median drops the
pairs that a burst of load hit on one side only."""
import gc
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

scratch = pathlib.Path(tempfile.mkdtemp(prefix="orvela-bench-"))
os.environ["ORVELA_COM_DIR"] = str(scratch / "com")
# The tool server records every call; the records go to the run's scratch folder, not the installation.
os.environ["ORVELA_DATA_DIR"] = str(scratch / "data")
build = pathlib.Path(os.environ.get("ORVELA_BUILD_DIR", pathlib.Path(__file__).resolve().parents[1] / "build"))
os.environ.setdefault("KOMPAS_BIN", str(pathlib.Path(os.environ.get("ORVELA_HOST_INSTALL", build / "kompas")) / "Bin"))
subprocess.run([os.path.join(os.environ["KOMPAS_BIN"], "KOMPAS.Exe"), "--regserver"], check=True)

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests"))
import asyncio  # noqa: E402
import http.client  # noqa: E402
import json  # noqa: E402
import socket  # noqa: E402

import chat_script as cs  # noqa: E402
from orvela import hostlink, partwright, server, thinkwire  # noqa: E402

LIVE_OBJECTS = 1_000_000
TARGET_MS = 5.0


def empty_job_ms(rounds):
    times = []
    for i in range(rounds):
        t0 = time.perf_counter()
        assert hostlink.kompas_worker.execute(lambda s, i=i: i, 60.0) == i
        times.append((time.perf_counter() - t0) * 1000)
    return statistics.median(times)


def job_latency():
    empty_job_ms(5)  # starts the worker
    small = empty_job_ms(50)
    loaded = [[i] for i in range(LIVE_OBJECTS)]  # lists stay tracked by the collector
    assert len(gc.get_objects()) > LIVE_OBJECTS
    unfrozen = empty_job_ms(5)
    server._freeze_loaded()
    frozen = empty_job_ms(50)
    verdict = "within" if frozen <= TARGET_MS else "OVER"
    print(f"job latency: empty job {small:.2f} ms in a small process; beside {LIVE_OBJECTS:,} live objects "
          f"{unfrozen:.1f} ms unfrozen, {frozen:.2f} ms after the server entry's freeze ({verdict} the "
          f"{TARGET_MS:.0f} ms target); ratio frozen/small {frozen / small:.2f}")
    del loaded


STEPS = 50
PAIRS = 9
TURN_TARGET = 1.5


def scripted_turn(chat):
    # The replies are queued as their bytes: fifty queued messages would otherwise be walked by every one of
    # the worker's collections during the turn, a cost of the scripted endpoint, not of the agent.
    chat.push(*[cs.encoded(cs.calls(("get_bounding_box", {}, f"call_{i}"))) for i in range(STEPS)],
              cs.encoded(cs.answer("Готово.")))
    agent = thinkwire.UniversalKompasAgent(base_url=chat.base_url, api_key="bench", model="scripted",
                                           max_steps=STEPS + 10)
    first = len(chat.requests)
    t0 = time.perf_counter()
    result = asyncio.run(agent.run_turn("Измерь деталь", include_active_doc_context=False))
    elapsed = time.perf_counter() - t0
    tools = [m for m in result["messages"] if m["role"] == "tool"]
    assert len(tools) == STEPS and all('"size"' in m["content"] for m in tools), tools[:1]
    return elapsed, [r["body"] for r in chat.requests[first:]]


def bare_parts(chat, bodies):
    # Headers and body go out in two writes; without TCP_NODELAY (which the agent's client sets, as libcurl
    # does) each body would wait for the server's delayed ACK.
    conn = http.client.HTTPConnection("127.0.0.1", chat.port)
    conn.connect()
    conn.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    t0 = time.perf_counter()
    for i, body in enumerate(bodies[:STEPS]):
        hostlink.kompas_worker.execute(lambda s: partwright.get_bounding_box(s), 60.0)
        chat.push(cs.encoded(cs.calls(("get_bounding_box", {}, f"call_{i}"))))
        conn.request("POST", "/v1/chat/completions", body,
                     {"Content-Type": "application/json", "Authorization": "Bearer bench"})
        reply = conn.getresponse()
        assert reply.status == 200
        reply.read()
    elapsed = time.perf_counter() - t0
    conn.close()
    return elapsed


def turn_ratio():
    hostlink.kompas_worker.execute(lambda s: partwright.create_part(s, name="bench"), 60.0)
    hostlink.kompas_worker.execute(lambda s: partwright.add_box_3d(s, 0, 0, 0, 10, 20, 30), 60.0)
    chat = cs.ScriptedChatServer(decode_bodies=False)
    try:
        scripted_turn(chat)  # warms the tool list, the client and the host
        turns, bares = [], []
        for _ in range(PAIRS):
            t, bodies = scripted_turn(chat)
            turns.append(t)
            bares.append(bare_parts(chat, bodies))
    finally:
        chat.close()
    turn, bare = statistics.median(turns), statistics.median(bares)
    ratio = statistics.median(t / b for t, b in zip(turns, bares))
    verdict = "within" if ratio <= TURN_TARGET else "OVER"
    print(f"agent turn: {STEPS} steps in {turn * 1000:.0f} ms; the same calls on the worker plus {STEPS} bare "
          f"HTTP round trips {bare * 1000:.0f} ms (medians of {PAIRS} runs); median ratio of the pairs {ratio:.2f} "
          f"({verdict} the {TURN_TARGET} target)")


job_latency()
turn_ratio()
hostlink.kompas_worker.execute(lambda s: s.api7.Quit(), 30.0)  # the host it started ends with it
sys.exit(0)
