# SPDX-License-Identifier: MIT
# The dataset logger against CPython itself: every line it writes must be byte for byte what
# json.dumps(record, ensure_ascii=False) writes for the same record, and the files must stay whole when
# several processes and threads append at once.
import collections
import datetime
import enum
import inspect
import json
import math
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import threading
import time

import pytest

from orvela import trailkeep
from orvela.trailkeep import DatasetTrajectoryLogger

from hostjobs import same_type_error

CALLS = "mcp_tool_calls.jsonl"
TRAJECTORIES = "qwen_qlora_trajectories.jsonl"
DEFAULT_DIR = os.path.abspath(os.path.join(os.path.dirname(trailkeep.__file__), "..", "..", "data"))


@pytest.fixture
def log_dir(tmp_path):
    return str(tmp_path / "data")


@pytest.fixture
def logger(log_dir):
    return DatasetTrajectoryLogger(log_dir)


@pytest.fixture
def no_data_dir_env(monkeypatch):
    monkeypatch.delenv("ORVELA_DATA_DIR", raising=False)


def raw_lines(path):
    """The file's lines as bytes, each with its line end; [] when the file is missing."""
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        return f.read().splitlines(keepends=True)


def dumped(record):
    return (json.dumps(record, ensure_ascii=False) + "\n").encode("utf-8")


def expected_call_line(line, tool, arguments, success, duration_ms, error, result):
    """The line CPython writes for this call, taking the timestamp from the logger's own line."""
    timestamp = json.loads(line)["timestamp"]
    return dumped({"timestamp": timestamp, "tool": tool, "arguments": arguments, "success": success,
                   "duration_ms": duration_ms, "error": error, "result": result})


# ---------------------------------------------------------------------------------------------- interface

@pytest.mark.parametrize("func, text", [
    (DatasetTrajectoryLogger, "(log_dir=None)"),
    (DatasetTrajectoryLogger.record_tool_call,
     "(self, tool_name, arguments, result, success, duration_ms, error=None)"),
    (DatasetTrajectoryLogger.save_verified_trajectory, "(self, messages, tools_schema=None, metadata=None)"),
    (DatasetTrajectoryLogger.get_recent_calls, "(self, limit=50)"),
    (trailkeep.trajectory_logger.record_tool_call,
     "(tool_name, arguments, result, success, duration_ms, error=None)"),
])
def test_signatures(func, text):
    assert str(inspect.signature(func)) == text


def test_module_instance_uses_the_environment_or_the_installation_data_folder():
    logger = trailkeep.trajectory_logger
    assert isinstance(logger, DatasetTrajectoryLogger)
    assert logger.log_dir == os.environ.get("ORVELA_DATA_DIR", DEFAULT_DIR)


# ---------------------------------------------------------------------------------------------- folder choice

@pytest.mark.parametrize("given, env, expected", [
    ("some/relative/dir", None, "some/relative/dir"),
    ("/abs/dir/", "/from/env", "/abs/dir/"),
    ("", None, DEFAULT_DIR),
    (None, None, DEFAULT_DIR),
    (None, "/from/env", "/from/env"),
    ("", "relative/env", "relative/env"),
    (None, "", ""),
])
def test_folder_choice(monkeypatch, given, env, expected):
    if env is None:
        monkeypatch.delenv("ORVELA_DATA_DIR", raising=False)
    else:
        monkeypatch.setenv("ORVELA_DATA_DIR", env)
    logger = DatasetTrajectoryLogger(given) if given is not None else DatasetTrajectoryLogger()
    assert logger.log_dir == expected
    assert logger.calls_log_path == os.path.join(expected, CALLS)
    assert logger.trajectories_path == os.path.join(expected, TRAJECTORIES)


def test_environment_is_read_once_at_construction(monkeypatch, tmp_path):
    first, second = str(tmp_path / "first"), str(tmp_path / "second")
    monkeypatch.setenv("ORVELA_DATA_DIR", first)
    logger = DatasetTrajectoryLogger()
    monkeypatch.setenv("ORVELA_DATA_DIR", second)
    logger.record_tool_call("t", {}, "ok", True, 1.0)
    assert len(raw_lines(os.path.join(first, CALLS))) == 1
    assert not os.path.exists(second)


def test_relative_folder_follows_the_current_folder_at_each_write(monkeypatch, tmp_path):
    a, b = tmp_path / "a", tmp_path / "b"
    a.mkdir()
    b.mkdir()
    logger = DatasetTrajectoryLogger("rel/data")
    monkeypatch.chdir(a)
    logger.record_tool_call("t", {}, "ok", True, 1.0)
    monkeypatch.chdir(b)
    path = logger.save_verified_trajectory([{"role": "user", "content": "x"}])
    assert path == os.path.join("rel/data", TRAJECTORIES)
    assert len(raw_lines(a / "rel/data" / CALLS)) == 1
    assert len(raw_lines(b / "rel/data" / TRAJECTORIES)) == 1


def test_constructor_touches_no_file(tmp_path):
    DatasetTrajectoryLogger(str(tmp_path / "never"))
    assert not (tmp_path / "never").exists()


# ---------------------------------------------------------------------------------------------- line format

class Color(enum.IntEnum):
    RED = 3


class Meters(float):
    def __repr__(self):
        return "Meters!"


class Name(str):
    pass


class Items(list):
    pass


def nested(depth):
    value = []
    for _ in range(depth):
        value = [value, {"k": value}] if depth < 20 else [value]
    return value


VALUES = [
    0.0, -0.0, 0.1, 1 / 3, 1e-05, 0.0001, 0.00011, 1e16, 1e15, 9999999999999998.0, 1e22, 1.5e300, 5e-324,
    2.2250738585072014e-308, 1.7976931348623157e308, 123456789.125, -2.5, 100.0, 2.0 ** 53,
    math.inf, -math.inf, math.nan,
    0, -7, 2 ** 63 - 1, 2 ** 63, -2 ** 63, -2 ** 63 - 1, 10 ** 40, True, False, None,
    "", "plain", 'q"uote\\back/slash', "\b\f\n\r\t", "".join(map(chr, range(32))) + "\x7f",
    "\u2028\u2029\u0085", "Привет, мир", "emoji 😀", "\ud7ff\ue000\uffff",
    [], {}, [[], {}], (1, "a", (2,)), {"a": {"b": [1, {"c": None}]}},
    {1: "int", 1.5: "float", None: "none", math.inf: "inf", -0.0: "negzero", 2 ** 70: "big", math.nan: "nan"},
    {True: "t", False: "f"}, {1: "a", "1": "b"},
    collections.OrderedDict([("z", 1), ("a", 2)]), Color.RED, {Color.RED: "enum key"}, Meters(2.5),
    Name("subclassed"), {Name("k"): Items([1, 2])}, nested(5), nested(500),
]


@pytest.mark.parametrize("value", VALUES, ids=[f"v{i}" for i in range(len(VALUES))])
def test_lines_are_what_cpython_writes(logger, value):
    logger.record_tool_call("инструмент", {"v": value, "ключ": "значение"}, [value], True, 1.5, error="ошибка")
    logger.save_verified_trajectory([{"role": "user", "content": value}], [{"type": "function"}], {"m": value})
    (call,) = raw_lines(logger.calls_log_path)
    assert call == expected_call_line(call, "инструмент", {"v": value, "ключ": "значение"}, True, 1.5,
                                      "ошибка", [value])
    # The recent call holds what a reader of the line gets, whichever way the record was kept.
    (recent,) = logger.get_recent_calls()
    assert dumped(recent) == dumped(json.loads(call))
    (traj,) = raw_lines(logger.trajectories_path)
    head = json.loads(traj)
    assert traj == dumped({"id": head["id"], "created_at": head["created_at"], "metadata": {"m": value},
                           "tools": [{"type": "function"}], "messages": [{"role": "user", "content": value}]})


def test_float_text_matches_repr_on_random_doubles(logger):
    rng = random.Random(20240611)
    values = []
    while len(values) < 20000:
        x = struct.unpack("<d", struct.pack("<Q", rng.getrandbits(64)))[0]
        if math.isfinite(x):
            values.append(x)
    values += [round(rng.uniform(-1e6, 1e6), rng.randint(0, 8)) for _ in range(5000)]
    # Around the switch between fixed and exponent notation.
    for edge in (1e-4, 1e-5, 1e15, 1e16, 1e17):
        values += [edge, math.nextafter(edge, 0), math.nextafter(edge, math.inf)]
    logger.record_tool_call("t", {"values": values}, "ok", True, 0.5)
    (line,) = raw_lines(logger.calls_log_path)
    assert line == expected_call_line(line, "t", {"values": values}, True, 0.5, None, "ok")


def test_key_order_and_time_forms(logger):
    before = datetime.datetime.now(datetime.timezone.utc)
    logger.record_tool_call("t", {"b": 1, "a": 2}, "ok", False, 3.0)
    logger.save_verified_trajectory([])
    after = datetime.datetime.now(datetime.timezone.utc)
    call = json.loads(raw_lines(logger.calls_log_path)[0], object_pairs_hook=list)
    traj = json.loads(raw_lines(logger.trajectories_path)[0], object_pairs_hook=list)
    assert [k for k, _ in call] == ["timestamp", "tool", "arguments", "success", "duration_ms", "error", "result"]
    assert [k for k, _ in traj] == ["id", "created_at", "metadata", "tools", "messages"]
    for stamp in (call[0][1], traj[1][1]):
        assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{6})?\+00:00", stamp)
        moment = datetime.datetime.fromisoformat(stamp)
        assert moment.isoformat() == stamp  # the fraction is left out exactly when it is zero
        assert before - datetime.timedelta(seconds=1) <= moment <= after
    assert re.fullmatch(r"traj_\d+", traj[0][1])
    assert before.timestamp() * 1000 - 1 <= int(traj[0][1][5:]) <= after.timestamp() * 1000 + 1


def test_russian_text_is_written_as_utf8_characters(logger):
    logger.save_verified_trajectory([{"role": "user", "content": "Построй вал Ø20"}])
    data = open(logger.trajectories_path, "rb").read()
    assert "Построй вал Ø20".encode("utf-8") in data
    assert b"\\u" not in data


# ---------------------------------------------------------------------------------------------- tool calls

DURATIONS = [12.345, 0.125, 0.135, 2.675, -1.005, 0.005, 0.015, 1e-3, 1e300, -0.001, 123456.785, math.inf, 5,
             True, 10 ** 20, 7.0]
DURATIONS += [random.Random(7).uniform(-1000, 1000) for _ in range(150)]


def test_duration_is_rounded_half_even_as_python_rounds(logger):
    for d in DURATIONS:
        logger.record_tool_call("t", {}, "ok", True, d)
    stored = [r["duration_ms"] for r in logger.get_recent_calls(0)]
    expected = [round(d, 2) for d in DURATIONS]
    assert stored[:2] == [12.35, 0.12]
    assert stored == expected and list(map(type, stored)) == list(map(type, expected))
    for line, d in zip(raw_lines(logger.calls_log_path), DURATIONS, strict=True):
        assert line == expected_call_line(line, "t", {}, True, round(d, 2), None, "ok")


def test_duration_that_is_not_a_number_raises_before_anything_is_stored(logger):
    with pytest.raises(TypeError, match="doesn't define __round__"):
        logger.record_tool_call("t", {}, "ok", True, "12")
    assert logger.get_recent_calls() == []
    assert not os.path.exists(logger.log_dir)


class Display:
    def __str__(self):
        return "показ"


class BrokenDisplay:
    def __str__(self):
        raise RuntimeError("no display")


@pytest.mark.parametrize("result, stored", [
    (None, "None"),
    ((1, 2), "(1, 2)"),
    ({3}, "{3}"),
    (b"x", "b'x'"),
    (Display(), "показ"),
    ("text", "text"),
    (0, 0),
    (2.5, 2.5),
    (False, False),
    ([1, None], [1, None]),
    ({"a": {"b": 1}}, {"a": {"b": 1}}),
])
def test_result_conversion(logger, result, stored):
    logger.record_tool_call("t", {}, result, True, 1.0)
    (record,) = logger.get_recent_calls()
    assert record["result"] == stored and type(record["result"]) is type(stored)
    (line,) = raw_lines(logger.calls_log_path)
    assert line == expected_call_line(line, "t", {}, True, 1.0, None, stored)


def test_result_without_display_text_raises_before_anything_is_stored(logger):
    with pytest.raises(RuntimeError, match="no display"):
        logger.record_tool_call("t", {}, BrokenDisplay(), True, 1.0)
    assert logger.get_recent_calls() == []


def test_error_is_null_unless_given(logger):
    logger.record_tool_call("t", {}, "r", True, 1.0)
    logger.record_tool_call(tool_name="t", arguments={}, result="r", success=False, duration_ms=1.0, error="сбой")
    assert [json.loads(line)["error"] for line in raw_lines(logger.calls_log_path)] == [None, "сбой"]
    assert [r["error"] for r in logger.get_recent_calls()] == [None, "сбой"]


@pytest.mark.parametrize("limit", [50, 0, 1, 3, 199, 200, 201, 500, -1, -150, -200, -300, True, 10 ** 30,
                                   -10 ** 30])
def test_recent_calls_keep_the_newest_200(logger, limit):
    made = []
    for i in range(1, 202):
        logger.record_tool_call("t", {"i": i}, "ok", True, 1.0)
        made.append(i)
    kept = made[-200:]
    assert [r["arguments"]["i"] for r in logger.get_recent_calls(limit)] == kept[-limit:]
    assert len(raw_lines(logger.calls_log_path)) == 201


def test_recent_calls_default_and_zero(logger):
    for i in range(1, 202):
        logger.record_tool_call("t", {"i": i}, "ok", True, 1.0)
    assert [r["arguments"]["i"] for r in logger.get_recent_calls()] == list(range(152, 202))
    assert [r["arguments"]["i"] for r in logger.get_recent_calls(0)] == list(range(2, 202))


def test_recent_calls_are_snapshots_and_start_empty_in_each_logger(logger, log_dir):
    arguments = {"n": [1]}
    logger.record_tool_call("t", arguments, "ok", True, 1.0)
    arguments["n"].append(2)
    logger.get_recent_calls()[0]["arguments"]["n"].append(3)
    assert logger.get_recent_calls()[0]["arguments"] == {"n": [1]}
    assert DatasetTrajectoryLogger(log_dir).get_recent_calls() == []


@pytest.mark.parametrize("limit", [None, 1.5, "3"])
def test_recent_calls_limit_must_be_an_integer(logger, limit):
    with pytest.raises(TypeError):
        logger.get_recent_calls(limit)


# ---------------------------------------------------------------------------------------------- trajectories

@pytest.mark.parametrize("tools, metadata, stored_tools, stored_metadata", [
    (None, None, [], {}),
    ([], {}, [], {}),
    ([{"type": "function", "function": {"name": "add_box_3d"}}], {"model": "qwen", "source": "kompas_native_dock"},
     [{"type": "function", "function": {"name": "add_box_3d"}}], {"model": "qwen", "source": "kompas_native_dock"}),
])
def test_trajectory_defaults(logger, tools, metadata, stored_tools, stored_metadata):
    messages = [{"role": "user", "content": "Сделай куб"}, {"role": "assistant", "content": "Готово"}]
    assert logger.save_verified_trajectory(messages, tools, metadata) == logger.trajectories_path
    (line,) = raw_lines(logger.trajectories_path)
    head = json.loads(line)
    assert line == dumped({"id": head["id"], "created_at": head["created_at"], "metadata": stored_metadata,
                           "tools": stored_tools, "messages": messages})


def test_trajectory_ids_never_repeat(logger):
    per_thread = 300

    def worker():
        for _ in range(per_thread):
            logger.save_verified_trajectory([])

    threads = [threading.Thread(target=worker) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    got = [json.loads(line)["id"] for line in raw_lines(logger.trajectories_path)]
    assert len(got) == 4 * per_thread
    assert len(set(got)) == len(got)
    # A second logger in the same process draws from the same ids.
    other = DatasetTrajectoryLogger(logger.log_dir)
    other.save_verified_trajectory([])
    last = json.loads(raw_lines(logger.trajectories_path)[-1])["id"]
    assert last not in got and int(last[5:]) > max(int(i[5:]) for i in got)


# ---------------------------------------------------------------------------------------------- failures

def deep(depth):
    value = []
    for _ in range(depth):
        value = [value]
    return value


def cyclic():
    value = {"a": []}
    value["a"].append(value)
    return value


UNWRITABLE = [
    ({1, 2}, TypeError),
    (object(), TypeError),
    (cyclic(), ValueError),
    ({(1, 2): 1}, TypeError),
    ({"a": {3}, (1, 2): 1}, TypeError),
    (deep(20000), RecursionError),
    (2 ** 20000, ValueError),
    ({2 ** 20000: 1}, ValueError),
]


@pytest.mark.parametrize("value, error", UNWRITABLE, ids=[f"u{i}" for i in range(len(UNWRITABLE))])
def test_unwritable_values(logger, value, error):
    with pytest.raises(error) as expected:
        json.dumps(value, ensure_ascii=False)

    logger.record_tool_call("t", {"v": value}, "ok", True, 1.0)
    (record,) = logger.get_recent_calls()
    assert record["tool"] == "t" and record["result"] == "ok"
    assert raw_lines(logger.calls_log_path) == [] and os.path.exists(logger.calls_log_path)

    with pytest.raises(error) as got:
        logger.save_verified_trajectory([{"role": "user", "content": value}])
    assert str(got.value) == str(expected.value)
    assert raw_lines(logger.trajectories_path) == []


def test_unwritable_values_are_kept_as_given_and_released_with_their_record(logger):
    odd = {1, 2}
    key = (1, 2)
    refs = sys.getrefcount(odd)
    logger.record_tool_call("t", {"set": odd, "d": {key: "v"}}, "ok", True, 1.0)
    (record,) = logger.get_recent_calls()
    assert record["arguments"]["set"] is odd
    assert list(record["arguments"]["d"]) == [key]
    del record
    for _ in range(200):
        logger.record_tool_call("t", {}, "ok", True, 1.0)
    assert sys.getrefcount(odd) == refs


SMALL_STACK = r"""
import sys, tempfile, threading
from orvela.trailkeep import DatasetTrajectoryLogger

logger = DatasetTrajectoryLogger(tempfile.mkdtemp())
threading.stack_size(1 << 20)
outcome = []

def deep(make):
    value = []
    for _ in range(9000):
        value = make(value)
    return value

def run():
    for make in (lambda v: [v], lambda v: {"k": v}):
        value = deep(make)
        logger.record_tool_call("t", {"v": value}, "ok", True, 1.0)
        outcome.append(logger.get_recent_calls(1)[0]["tool"])
        try:
            logger.save_verified_trajectory([value])
            outcome.append("saved")
        except RecursionError:
            outcome.append("RecursionError")
        for _ in range(200):
            logger.record_tool_call("t", {}, "ok", True, 1.0)

worker = threading.Thread(target=run)
worker.start()
worker.join()
print(outcome)
"""


def test_deep_values_on_a_small_stack_raise_instead_of_crashing():
    # The interpreter's own encoder overflows a 1 MiB thread stack at this depth.
    done = subprocess.run([sys.executable, "-c", SMALL_STACK], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == str(["t", "RecursionError", "t", "RecursionError"])


@pytest.mark.parametrize("text, start, end", [("a\ud800b", 1, 2), ("\udc00\ud800x", 0, 2)])
def test_lone_surrogates_cannot_go_to_utf8(logger, text, start, end):
    logger.record_tool_call("t", {"v": text}, "ok", True, 1.0)
    assert logger.get_recent_calls()[0]["arguments"]["v"] == text
    assert raw_lines(logger.calls_log_path) == []
    with pytest.raises(UnicodeEncodeError) as got:
        logger.save_verified_trajectory([text])
    err = got.value
    line = err.object
    assert err.reason == "surrogates not allowed" and err.encoding == "utf-8"
    assert line[err.start:err.end] == text[start:end]
    head = json.loads(line)
    assert line == json.dumps({"id": head["id"], "created_at": head["created_at"], "metadata": {}, "tools": [],
                               "messages": [text]}, ensure_ascii=False)
    assert raw_lines(logger.trajectories_path) == []


def test_empty_data_dir_variable_is_a_folder_that_cannot_be_made(monkeypatch, tmp_path):
    monkeypatch.setenv("ORVELA_DATA_DIR", "")
    monkeypatch.chdir(tmp_path)
    logger = DatasetTrajectoryLogger()
    logger.record_tool_call("t", {}, "ok", True, 1.0)
    assert len(logger.get_recent_calls()) == 1
    with pytest.raises(FileNotFoundError) as got:
        logger.save_verified_trajectory([])
    assert got.value.errno == 2 and got.value.filename == ""
    assert os.listdir(tmp_path) == []


@pytest.mark.parametrize("layout", ["file_in_place", "file_as_parent"])
def test_folder_blocked_by_a_file(tmp_path, layout):
    blocker = tmp_path / "blocker"
    blocker.write_text("")
    folder = str(blocker if layout == "file_in_place" else blocker / "sub")
    with pytest.raises(OSError) as expected:
        os.makedirs(folder, exist_ok=True)
    logger = DatasetTrajectoryLogger(folder)
    logger.record_tool_call("t", {}, "ok", True, 1.0)
    assert len(logger.get_recent_calls()) == 1
    with pytest.raises(OSError) as got:
        logger.save_verified_trajectory([])
    assert type(got.value) is type(expected.value)
    assert (got.value.errno, got.value.filename) == (expected.value.errno, expected.value.filename)


@pytest.mark.skipif(os.geteuid() == 0, reason="the superuser writes anywhere")
def test_unwritable_folder(tmp_path):
    folder = tmp_path / "ro"
    folder.mkdir()
    folder.chmod(0o500)
    try:
        logger = DatasetTrajectoryLogger(str(folder))
        logger.record_tool_call("t", {}, "ok", True, 1.0)
        with pytest.raises(PermissionError):
            logger.save_verified_trajectory([])
    finally:
        folder.chmod(0o700)


FILE_SIZE_LIMIT = r"""
import os, resource, signal, sys
from orvela.trailkeep import DatasetTrajectoryLogger

logger = DatasetTrajectoryLogger(sys.argv[1])
logger.record_tool_call("t", {"n": 1}, "ok", True, 1.0)
logger.save_verified_trajectory([{"n": 1}])
signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
limit = max(os.path.getsize(logger.calls_log_path), os.path.getsize(logger.trajectories_path)) + 1000
resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
logger.record_tool_call("t", {"n": 2, "pad": "x" * 5000}, "ok", True, 1.0)
try:
    logger.save_verified_trajectory([{"n": 2, "pad": "x" * 5000}])
except OSError as e:
    print(e.errno, e.filename)
logger.record_tool_call("t", {"n": 3}, "ok", True, 1.0)
print(len(logger.get_recent_calls()))
"""


def test_a_write_cut_short_leaves_no_partial_line(tmp_path):
    # The file-size limit lets the first 1000 bytes of the large records through, then fails the write.
    folder = str(tmp_path / "data")
    done = subprocess.run([sys.executable, "-c", FILE_SIZE_LIMIT, folder], capture_output=True, text=True,
                          timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == [str(27), "None", "3"]  # EFBIG, no file named; all three calls kept
    calls = [json.loads(line)["arguments"]["n"] for line in raw_lines(os.path.join(folder, CALLS))]
    trajectories = [json.loads(line)["messages"][0]["n"] for line in raw_lines(os.path.join(folder, TRAJECTORIES))]
    assert calls == [1, 3] and trajectories == [1]


def test_folder_is_made_again_when_removed(tmp_path):
    folder = tmp_path / "deep" / "er" / "data"
    logger = DatasetTrajectoryLogger(str(folder))
    logger.record_tool_call("t", {}, "ok", True, 1.0)
    shutil.rmtree(tmp_path / "deep")
    logger.record_tool_call("t", {}, "ok", True, 1.0)
    logger.save_verified_trajectory([])
    assert len(raw_lines(logger.calls_log_path)) == 1
    assert len(raw_lines(logger.trajectories_path)) == 1


# ---------------------------------------------------------------------------------------------- concurrency

WRITER = r"""
import json, os, sys, threading, time
from orvela.trailkeep import DatasetTrajectoryLogger

folder, proc, threads, per_thread, start_at = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5])
loggers = {"given": DatasetTrajectoryLogger(folder), "env": DatasetTrajectoryLogger()}
assert loggers["env"].log_dir == folder
sizes = [10, 3000, 150000]

def work(name, t):
    logger = loggers[name]
    for i in range(per_thread):
        size = sizes[(i + t) % len(sizes)]
        key = [proc, name, t, i]
        payload = (str(i % 10) + "ж") * size
        logger.record_tool_call("write", {"key": key, "payload": payload}, {"size": size}, True, 0.25)
        if i % 5 == 0:
            logger.save_verified_trajectory([{"key": key, "content": payload}])

while time.time() < start_at:
    time.sleep(0.001)
workers = [threading.Thread(target=work, args=(n, t)) for n in loggers for t in range(threads)]
for w in workers: w.start()
for w in workers: w.join()
order = {n: [r["arguments"]["key"] for r in loggers[n].get_recent_calls(0)] for n in loggers}
print(json.dumps(order))
"""


def test_many_processes_and_threads_append_whole_lines(tmp_path):
    folder = str(tmp_path / "shared")
    procs, threads, per_thread = 4, 3, 30
    env = dict(os.environ, ORVELA_DATA_DIR=folder)
    start_at = time.time() + 1.0
    children = [subprocess.Popen([sys.executable, "-c", WRITER, folder, f"p{p}", str(threads), str(per_thread),
                                  str(start_at)], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                for p in range(procs)]
    orders = {}
    for p, child in enumerate(children):
        out, err = child.communicate(timeout=300)
        assert child.returncode == 0, err.decode()
        orders[f"p{p}"] = json.loads(out)

    expected = {(f"p{p}", n, t, i) for p in range(procs) for n in ("given", "env") for t in range(threads)
                for i in range(per_thread)}

    calls = [json.loads(line) for line in raw_lines(os.path.join(folder, CALLS))]
    keys = [tuple(c["arguments"]["key"]) for c in calls]
    assert len(keys) == len(expected) and set(keys) == expected
    for c in calls:
        i = c["arguments"]["key"][3]
        assert c["arguments"]["payload"] == (str(i % 10) + "ж") * c["result"]["size"]

    trajectories = [json.loads(line) for line in raw_lines(os.path.join(folder, TRAJECTORIES))]
    traj_keys = [tuple(t["messages"][0]["key"]) for t in trajectories]
    assert sorted(traj_keys) == sorted(k for k in expected if k[3] % 5 == 0)
    for t in trajectories:
        i = t["messages"][0]["key"][3]
        assert set(t["messages"][0]["content"]) == {str(i % 10), "ж"}

    # Within one logger, the in-memory order is the order of its lines in the file.
    for proc, by_logger in orders.items():
        for name, order in by_logger.items():
            in_file = [list(k) for k in keys if k[0] == proc and k[1] == name]
            assert order == in_file[-len(order):]


# ------------------------------------------------------------------------------------ wrong calls

class DatasetTrajectoryLoggerTwin:
    """Plain Python methods with the logger's signatures: what CPython itself says to a wrong call."""
    def __init__(self, log_dir=None):
        pass

    def record_tool_call(self, tool_name, arguments, result, success, duration_ms, error=None):
        pass

    def save_verified_trajectory(self, messages, tools_schema=None, metadata=None):
        pass

    def get_recent_calls(self, limit=50):
        pass


DatasetTrajectoryLoggerTwin.__qualname__ = "DatasetTrajectoryLogger"
for _m in ("__init__", "record_tool_call", "save_verified_trajectory", "get_recent_calls"):
    getattr(DatasetTrajectoryLoggerTwin, _m).__qualname__ = "DatasetTrajectoryLogger." + _m

MEGABYTE = "x" * 1_000_000


@pytest.mark.parametrize("call", [
    lambda cls, o: cls(log_dri="/tmp"),
    lambda cls, o: cls("a", "b"),
    lambda cls, o: o.record_tool_call("t", {}, "ok", True, 1.0, eror=None),
    lambda cls, o: o.record_tool_call("t", {}, "ok", True),
    lambda cls, o: o.record_tool_call("t", {}, "ok", True, 1.0, None, MEGABYTE),
    lambda cls, o: o.save_verified_trajectory(messages=[], message=MEGABYTE),
    lambda cls, o: o.save_verified_trajectory([], messages=[]),
    lambda cls, o: o.get_recent_calls(n=5),
    lambda cls, o: cls.get_recent_calls(),
], ids=["init_keyword", "init_too_many", "record_keyword", "record_missing", "record_too_many_huge",
        "save_huge_keyword", "save_twice", "recent_keyword", "unbound_missing_self"])
def test_wrong_calls_get_the_interpreters_own_type_error(log_dir, call):
    same_type_error(lambda pair: call(*pair), (DatasetTrajectoryLogger, DatasetTrajectoryLogger(log_dir)),
                    (DatasetTrajectoryLoggerTwin, DatasetTrajectoryLoggerTwin()))
    assert not os.path.exists(log_dir)


# ------------------------------------------------------------------------------- torn records

def parsed_after_first_fragment(path):
    """The lines of the file after the first one that does not parse, each parsed (raises if one fails)."""
    lines = raw_lines(path)
    bad = [i for i, line in enumerate(lines) if not line.endswith(b"\n") or not is_json(line)]
    start = bad[0] + 1 if bad else 0
    return len(bad), [json.loads(line) for line in lines[start:]]


def is_json(line):
    try:
        json.loads(line)
        return True
    except ValueError:
        return False


@pytest.mark.parametrize("fragment", [b'{"timestamp": "2026', b'{"tool": "x", "arguments": {"pad": "' + b"y" * 100000,
                                      b"\xd0"])
def test_a_fragment_left_by_a_killed_writer_is_ended_before_the_next_record(logger, fragment):
    logger.record_tool_call("t", {"n": 1}, "ok", True, 1.0)
    with open(logger.calls_log_path, "ab") as f:
        f.write(fragment)  # what a writer killed inside its write leaves behind
    logger.record_tool_call("t", {"n": 2}, "ok", True, 1.0)
    logger.record_tool_call("t", {"n": 3}, "ok", True, 1.0)
    lines = raw_lines(logger.calls_log_path)
    assert lines[1] == fragment + b"\n" and len(lines) == 4
    assert [json.loads(line)["arguments"]["n"] for line in (lines[0], lines[2], lines[3])] == [1, 2, 3]


@pytest.mark.parametrize("content", [b"", b'{"a"', b"x" * 5000 + b'\n{"a"'])
def test_a_file_replaced_between_records_is_read_afresh(logger, content):
    # The logger's guess of where the file ends is then wrong: shorter, empty or far longer.
    for n in (1, 2):
        logger.record_tool_call("t", {"n": n}, "ok", True, 1.0)
    os.unlink(logger.calls_log_path)
    with open(logger.calls_log_path, "wb") as f:
        f.write(content)
    logger.record_tool_call("t", {"n": 3}, "ok", True, 1.0)
    lines = raw_lines(logger.calls_log_path)
    assert b"".join(lines[:-1]) == content + (b"\n" if content else b"")
    assert json.loads(lines[-1])["arguments"] == {"n": 3}


BIG_WRITER = r"""
import sys
from orvela.trailkeep import DatasetTrajectoryLogger
logger = DatasetTrajectoryLogger(sys.argv[1])
pad = "ж" * (int(sys.argv[2]) // 2)
print("ready", flush=True)
while True:
    logger.record_tool_call("big", {"pad": pad}, "ok", True, 1.0)
    logger.save_verified_trajectory([{"role": "user", "content": pad}])
"""


def test_records_after_a_writer_killed_mid_write_all_parse(log_dir):
    rng = random.Random(7)
    # A kill lands inside a write only by chance (the writer spends most of its time building the line), and
    # less often on a loaded or instrumented build: enough attempts that a sound logger never misses them all.
    for attempt in range(200):
        child = subprocess.Popen([sys.executable, "-c", BIG_WRITER, log_dir, str(32 << 20)], stdout=subprocess.PIPE)
        assert child.stdout.readline() == b"ready\n"
        time.sleep(rng.uniform(0.05, 0.6))
        child.send_signal(signal.SIGKILL)
        child.wait()
        child.stdout.close()
        logger = DatasetTrajectoryLogger(log_dir)
        logger.record_tool_call("after", {"attempt": attempt}, "ok", True, 1.0)
        logger.save_verified_trajectory([{"attempt": attempt}])
        torn = False
        for name, last in ((CALLS, lambda r: r["arguments"]), (TRAJECTORIES, lambda r: r["messages"][0])):
            fragments, records = parsed_after_first_fragment(os.path.join(log_dir, name))
            assert fragments <= 1 and last(records[-1]) == {"attempt": attempt}
            torn = torn or fragments == 1
        if torn:
            return
        shutil.rmtree(log_dir)
    pytest.fail("no kill landed inside a write")


UNWRITABLE = r"""
import sys
from orvela.trailkeep import DatasetTrajectoryLogger
logger = DatasetTrajectoryLogger(sys.argv[1])
logger.record_tool_call("t", {}, "ok", True, 1.0)
try:
    logger.save_verified_trajectory([])
except PermissionError as e:
    print(e.errno, e.filename == sys.argv[1] + "/" + "qwen_qlora_trajectories.jsonl", len(logger.get_recent_calls()))
"""


def test_unwritable_folder_without_the_superusers_override(tmp_path):
    # The superuser writes anywhere: the child gives up the capabilities that let it, so the check runs
    # in CI (as root) as it runs for a user.
    folder = tmp_path / "ro"
    folder.mkdir()
    folder.chmod(0o500)
    drop = []
    if os.geteuid() == 0:
        caps = "-dac_override,-dac_read_search"
        drop = ["setpriv", f"--inh-caps={caps}", f"--bounding-set={caps}"]
    try:
        done = subprocess.run(drop + [sys.executable, "-c", UNWRITABLE, str(folder)], capture_output=True, text=True,
                              timeout=60)
    finally:
        folder.chmod(0o700)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ["13", "True", "1"]
    assert os.listdir(folder) == []
