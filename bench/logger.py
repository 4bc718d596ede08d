# SPDX-License-Identifier: MIT
"""Dataset logger throughput: record_tool_call against a bare append of the same lines.

Each record_tool_call writes the call's line, opens the calls file, locks it, reads its last byte (a line
torn by a killed writer is ended first), appends the line and closes the file again, which releases the
lock. The baseline, measured in the same run, appends the very lines the logger wrote with only
open, write and close per line from Python, so the ratio shows what conversion, serialisation, the
cross-process lock and the check for a torn last line cost per call; it is printed against its target
of at least 0.4. The two files must come out byte-identical. For scale it also times
json.dumps of the same records followed by the same bare append, the cost of serialising in Python.
"""
import json
import os
import statistics
import sys
import tempfile
import time

from orvela.trailkeep import DatasetTrajectoryLogger

RECORDS = 20000
ROUNDS = 5
TARGET = 0.4


def call(i):
    arguments = {"operation": "add_box_3d", "x": 0.0, "y": -15.0, "z": 0.0, "width": 40.0 + i % 7,
                 "depth": 30.0, "height": 12.5, "name": f"Корпус_{i}", "ref": None, "align": ["center", "top"]}
    result = {"success": True, "feature": f"BaseExtrude_{40 + i % 7}x30x12.5", "volume_mm3": 15000.0 + i,
              "bounds": {"min": [0.0, -15.0, 0.0], "max": [40.0, 15.0, 12.5]}}
    return "add_box_3d", arguments, result, True, 12.345 + i / 1000


def run_logger(folder, calls):
    logger = DatasetTrajectoryLogger(folder)
    start = time.perf_counter()
    for c in calls:
        logger.record_tool_call(*c)
    return time.perf_counter() - start, logger.calls_log_path


def run_bare(path, lines):
    flags = os.O_WRONLY | os.O_APPEND | os.O_CREAT | os.O_CLOEXEC
    start = time.perf_counter()
    for line in lines:
        fd = os.open(path, flags, 0o666)
        os.write(fd, line)
        os.close(fd)
    return time.perf_counter() - start


def run_dumps_and_bare(path, calls, stamps):
    flags = os.O_WRONLY | os.O_APPEND | os.O_CREAT | os.O_CLOEXEC
    start = time.perf_counter()
    for (tool, arguments, result, success, duration), stamp in zip(calls, stamps):
        line = json.dumps({"timestamp": stamp, "tool": tool, "arguments": arguments, "success": success,
                           "duration_ms": round(duration, 2), "error": None, "result": result},
                          ensure_ascii=False) + "\n"
        fd = os.open(path, flags, 0o666)
        os.write(fd, line.encode("utf-8"))
        os.close(fd)
    return time.perf_counter() - start


def main():
    calls = [call(i) for i in range(RECORDS)]
    logger_times, bare_times, dumps_times = [], [], []
    with tempfile.TemporaryDirectory(prefix="bench-logger-") as tmp:
        for r in range(ROUNDS):
            t_logger, calls_path = run_logger(os.path.join(tmp, f"logger{r}"), calls)
            with open(calls_path, "rb") as f:
                written = f.read()
            lines = written.splitlines(keepends=True)
            bare_path = os.path.join(tmp, f"bare{r}.jsonl")
            t_bare = run_bare(bare_path, lines)
            with open(bare_path, "rb") as f:
                if f.read() != written:
                    sys.exit("bench/logger: the bare append wrote different bytes")
            # The answer: every line is what CPython's json writes for the same call.
            stamps = [json.loads(line)["timestamp"] for line in lines]
            dumps_path = os.path.join(tmp, f"dumps{r}.jsonl")
            t_dumps = run_dumps_and_bare(dumps_path, calls, stamps)
            with open(dumps_path, "rb") as f:
                if f.read() != written:
                    sys.exit("bench/logger: a logged line differs from json.dumps")
            logger_times.append(t_logger)
            bare_times.append(t_bare)
            dumps_times.append(t_dumps)

    logger_rate = RECORDS / statistics.median(logger_times)
    bare_rate = RECORDS / statistics.median(bare_times)
    dumps_rate = RECORDS / statistics.median(dumps_times)
    print(f"bench/logger: {RECORDS} records x {ROUNDS} rounds, {len(lines[0])} bytes a line")
    print(f"  record_tool_call      {logger_rate:10.0f} records/s")
    print(f"  bare append (baseline){bare_rate:10.0f} records/s")
    print(f"  ratio logger/bare     {logger_rate / bare_rate:10.2f}  (target >= {TARGET})")
    print(f"  for scale: json.dumps + bare append {dumps_rate:.0f} records/s, "
          f"ratio logger/that {logger_rate / dumps_rate:.2f}")


if __name__ == "__main__":
    main()
