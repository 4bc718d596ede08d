#!/usr/bin/env python3
"""Repeated host losses against the real simulated host, with the figures they give.

    PYTHONPATH=src python scripts/host_loss_trials.py [--kills 50] [--stops 50] [--between 100]

  kills    the host is killed (SIGKILL) at a random moment of a world-space builder job (its volume
           probes slowed by 150 ms, so that the moments spread over the probes and the feature between
           them); each loss must reach a caller as HostConnectionLost (the job's own or, when the kill
           came after its last call, the next job's), and the job after it must work on a new host
  stops    the host is stopped (SIGSTOP) under a call with a 1 s reply deadline; the call must fail with
           HostConnectionLost within the deadline, and after SIGCONT the next job must work on that host
  between  the host is killed between jobs; the next job reports it, the one after starts a new host;
           at the end no socket file of an ended host may be left
Runs in a private automation folder, as the tests do; needs the build (make build)."""
import argparse
import os
import pathlib
import random
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
BUILD = pathlib.Path(os.environ.get("ORVELA_BUILD_DIR", ROOT / "build"))
BIN = pathlib.Path(os.environ.get("ORVELA_HOST_INSTALL", BUILD / "kompas")) / "Bin"
scratch = pathlib.Path(tempfile.mkdtemp(prefix="orvela-trials-"))
os.environ.update(ORVELA_COM_DIR=str(scratch / "com"), TMPDIR=str(scratch / "tmp"), KOMPAS_BIN=str(BIN),
                  ORVELA_DRIVE_ROOT=str(scratch / "drives"), ORVELA_HOST_TEST_CONTROL="1")
(scratch / "tmp").mkdir(mode=0o700)
(scratch / "drives").mkdir(mode=0o700)
subprocess.run([str(BIN / "KOMPAS.Exe"), "--regserver"], check=True, timeout=30)

import orvela.hostlink as hl  # noqa: E402
import orvela.partwright as pw  # noqa: E402
from orvela import _automation as com  # noqa: E402

RECT = {"type": "rectangle", "width": 40, "height": 30, "centered": True}
BOSS = {"type": "rectangle", "width": 10, "height": 10, "centered": True}


def job(fn, timeout=120):
    return hl.kompas_worker.execute(fn, timeout)


def pid_of():
    return job(lambda s: (s.ensure_connected(), com.test_control(s.api7, action="pid"))[1])


def wait_gone(pid):
    while True:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return
        time.sleep(0.005)


def plate():
    job(lambda s: pw.create_part(s, name="Плита"))
    job(lambda s: pw.extrude_world_profile(s, "Z", 0, [RECT], 10, operation_name="Plate"))


def next_working_job():
    """Seconds until a job works again (it may first have to report the loss), and whether it reported."""
    t0 = time.monotonic()
    reported = False
    for _ in range(3):
        try:
            pid_of()
            return time.monotonic() - t0, reported
        except hl.HostConnectionLost:
            reported = True
    raise RuntimeError("no job worked after three attempts")


def slowed(s):
    com.test_control(s.api7, action="slow", member="CalcMassInertiaProperties", ms=150)


def trial_kills(n):
    plate()
    job(slowed)
    t0 = time.monotonic()
    job(lambda s: pw.extrude_world_profile(s, "Z", 10, [BOSS], 5, operation_name="Probe"))
    span = time.monotonic() - t0
    own = later = bad = 0
    replaced = []
    for i in range(n):
        try:
            plate()
        except hl.HostConnectionLost:
            plate()
        job(slowed)
        pid = pid_of()
        timer = threading.Timer(random.uniform(0, span), os.kill, (pid, signal.SIGKILL))
        timer.start()
        try:
            r = job(lambda s: pw.extrude_world_profile(s, "Z", 10, [BOSS], 5, operation_name="Boss"))
            timer.join()
            wait_gone(pid)
            seconds, reported = next_working_job()
            if reported:
                later += 1
            else:
                bad += 1
                print(f"  kill {i}: answered {r!r} and the loss was never reported")
        except hl.HostConnectionLost:
            timer.join()
            own += 1
            seconds, _ = next_working_job()
        except Exception as e:  # noqa: BLE001
            bad += 1
            print(f"  kill {i}: {type(e).__name__}: {e}")
            timer.join()
            seconds, _ = next_working_job()
        replaced.append(seconds)
    print(f"kills: {n}; reported by the job itself {own}, by the next job {later}, not reported {bad}; "
          f"builder job {span:.2f} s; new host working after {max(replaced):.2f} s at most "
          f"(median {statistics.median(replaced):.2f} s)")


def trial_stops(n):
    os.environ["ORVELA_HOST_REPLY_TIMEOUT"] = "1"
    failed_in_time, resumed, elapsed = 0, 0, []
    for i in range(n):
        pid = pid_of()

        def fn(s):
            os.kill(pid, signal.SIGSTOP)
            return s.api7.ActiveDocument
        t0 = time.monotonic()
        try:
            job(fn, timeout=60)
            print(f"  stop {i}: the call answered")
        except hl.HostConnectionLost as e:
            elapsed.append(time.monotonic() - t0)
            failed_in_time += (not e.host_ended) and elapsed[-1] < 5
        finally:
            os.kill(pid, signal.SIGCONT)
        resumed += pid_of() == pid
    del os.environ["ORVELA_HOST_REPLY_TIMEOUT"]
    print(f"stops: {n}; failed with HostConnectionLost within the deadline {failed_in_time}; "
          f"call failed after {statistics.median(elapsed):.2f} s median, {max(elapsed):.2f} s at most "
          f"(deadline 1 s); next job worked on the same host {resumed}")


def trial_between(n):
    replaced = []
    reported = 0
    for _ in range(n):
        pid = pid_of()
        os.kill(pid, signal.SIGKILL)
        wait_gone(pid)
        try:
            job(lambda s: s.ensure_connected())
        except hl.HostConnectionLost:
            reported += 1
        t0 = time.monotonic()
        pid_of()
        replaced.append(time.monotonic() - t0)
    live = pid_of()
    left = [p.name for p in (scratch / "com").glob("host-*.sock") if p.name != f"host-{live}.sock"]
    print(f"between: {n} kills; reported {reported}; new host working after {max(replaced):.2f} s at most "
          f"(median {statistics.median(replaced):.2f} s); socket files of ended hosts left: {len(left)}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kills", type=int, default=50)
    ap.add_argument("--stops", type=int, default=50)
    ap.add_argument("--between", type=int, default=100)
    a = ap.parse_args()
    try:
        if a.kills:
            trial_kills(a.kills)
        if a.stops:
            trial_stops(a.stops)
        if a.between:
            trial_between(a.between)
    finally:
        try:
            pid = pid_of()
            os.kill(pid, signal.SIGKILL)
        except Exception:  # noqa: BLE001
            pass
        subprocess.run(["rm", "-rf", str(scratch)])


if __name__ == "__main__":
    main()
