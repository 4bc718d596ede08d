# SPDX-License-Identifier: MIT
# The tool server's modelling calls on the way to the COM worker: calls started together reach the host
# in the order they started, one at a time; a call cancelled while it waits for its turn never runs; each
# call's time-out counts from its own turn, not from the moment it was started; the record of a call is
# there when its awaiter wakes; a quick call (over while its first step waits awake) and a slower one
# (awaited through its future) deliver the same outcomes and leave no timer behind; and a worker object
# put in kompas_worker's place is used as it is.
import asyncio
import json
import signal

import pytest

from hostjobs import control, job
from orvela import _automation as com
from orvela import hostlink, server, trailkeep
from pidhold import hold_host

TIMED_OUT = "КОМПАС-3D не ответил за {} с; вызов может ещё завершиться в КОМПАС-3D."


def box(**kw):
    return {"x": 0, "y": 0, "z": 0, "dx": 10, "dy": 20, "dz": 30, **kw}


def call(name, args):
    async def main():
        return await server.mcp.call_tool(name, args)
    return asyncio.run(main())


async def started(name, args):
    return await server.mcp.call_tool(name, args)


def tree_text():
    return call("inspect_model_tree", {}).content[0].text


def run_slowed(main, monkeypatch, ms, timeout="120"):
    """Runs main() in a part holding a 10x20x30 box whose mass properties take `ms` each time, with the
    modelling tools' time-out `timeout` (seconds, as the setting is written)."""
    call("create_part", {})
    call("add_box_3d", box())
    control(action="slow", member="CalcMassInertiaProperties", ms=ms)
    monkeypatch.setenv("ORVELA_TOOL_TIMEOUT", timeout)
    try:
        return asyncio.run(main())
    finally:
        monkeypatch.delenv("ORVELA_TOOL_TIMEOUT", raising=False)
        control(action="reset")


def test_calls_started_together_run_in_their_order_and_a_cancelled_waiting_one_never_runs(clean_host, monkeypatch):
    async def main():
        first = asyncio.create_task(started("get_mass_properties", {}))
        await asyncio.sleep(0)  # its job is with the worker now
        dropped = asyncio.create_task(started("add_box_3d", box(x=100, operation_name="Отменённая")))
        second = asyncio.create_task(started("add_box_3d", box(x=50, operation_name="Вторая")))
        third = asyncio.create_task(started("get_bounding_box", {}))
        await asyncio.sleep(0)
        dropped.cancel()
        return await asyncio.gather(first, second, third, return_exceptions=True)

    mass, second, bbox = run_slowed(main, monkeypatch, ms=400)
    recent = trailkeep.trajectory_logger.get_recent_calls(3)
    assert json.loads(mass.content[0].text)["volume_mm3"] == pytest.approx(6000.0)
    assert json.loads(second.content[0].text)["status"] == "ok"
    # The box asked for after the second one sees it: the calls reached the host in their order.
    assert json.loads(bbox.content[0].text)["max"][0] == pytest.approx(60.0)
    assert "Вторая" in tree_text() and "Отменённая" not in tree_text()
    assert [c["tool"] for c in recent] == ["get_mass_properties", "add_box_3d", "get_bounding_box"]
    assert recent[1]["arguments"]["operation_name"] == "Вторая"


def test_each_calls_time_out_counts_from_its_own_turn(clean_host, monkeypatch):
    # Two jobs of about a second each, started together, each within its 1.6 s: the second, waiting for
    # the first, would be over its time-out if the wait counted.
    async def main():
        return await asyncio.gather(started("get_mass_properties", {}), started("get_mass_properties", {}),
                                    return_exceptions=True)

    results = run_slowed(main, monkeypatch, ms=1000, timeout="1.6")
    assert [json.loads(r.content[0].text)["volume_mm3"] for r in results] == [pytest.approx(6000.0)] * 2


def test_a_timed_out_call_lets_the_next_one_have_its_turn(clean_host, monkeypatch):
    async def main():
        slow = asyncio.create_task(started("get_mass_properties", {}))
        await asyncio.sleep(0)
        monkeypatch.setenv("ORVELA_TOOL_TIMEOUT", "30")
        after = asyncio.create_task(started("add_box_3d", box(x=50, operation_name="После")))
        return await asyncio.gather(slow, after, return_exceptions=True)

    slow, after = run_slowed(main, monkeypatch, ms=1200, timeout="0.2")
    assert isinstance(slow, TimeoutError) and str(slow) == TIMED_OUT.format("0.2")
    assert json.loads(after.content[0].text)["status"] == "ok"
    last_two = trailkeep.trajectory_logger.get_recent_calls(2)
    assert [(c["tool"], c["success"], c["error"]) for c in last_two] == [
        ("get_mass_properties", False, "TimeoutError: " + TIMED_OUT.format("0.2")), ("add_box_3d", True, None)]


def test_a_host_lost_under_a_timed_out_call_is_told_to_the_next_call(clean_host, monkeypatch):
    host = hold_host(job(lambda s: com.test_control(s.api7, action="pid")))

    async def main():
        with pytest.raises(TimeoutError):
            await started("get_mass_properties", {})
        host.signal(signal.SIGKILL)  # the timed-out call's job is still in its slowed host call
        with pytest.raises(hostlink.HostConnectionLost) as told:
            await started("get_bounding_box", {})
        monkeypatch.setenv("ORVELA_TOOL_TIMEOUT", "60")  # time to start a new host
        return told.value, await started("create_part", {})

    told, made = run_slowed(main, monkeypatch, ms=8000, timeout="0.2")
    assert told.host_ended and len(told.documents) == 1
    assert json.loads(made.content[0].text)["status"] == "ok"
    assert [(c["tool"], c["success"]) for c in trailkeep.trajectory_logger.get_recent_calls(3)] == [
        ("get_mass_properties", False), ("get_bounding_box", False), ("create_part", True)]


def live_timers(loop):
    return [h for h in loop._scheduled if not h.cancelled()]


@pytest.mark.parametrize("ms, timeout, outcome", [
    (0, "120", "answer"),        # over while its first step still waits awake
    (30, "120", "answer"),       # past that wait: delivered through call_soon_threadsafe
    (30, "0.001", "time-out"),   # a time-out shorter than the awake wait ends the wait with it
    (0, "120", "refusal"),       # a quick failure comes the same way as a quick answer
])
def test_quick_and_slower_calls_deliver_their_outcome_and_leave_no_timer(clean_host, monkeypatch, ms, timeout,
                                                                          outcome):
    async def main():
        loop = asyncio.get_running_loop()
        args = box(dx=-1) if outcome == "refusal" else {}
        name = "add_box_3d" if outcome == "refusal" else "get_mass_properties"
        try:
            answer = await started(name, args)
        except Exception as e:  # noqa: BLE001 - the outcome under test
            answer = e
        return answer, live_timers(loop), trailkeep.trajectory_logger.get_recent_calls(1)[0]

    answer, timers, record = run_slowed(main, monkeypatch, ms=ms, timeout=timeout)
    assert timers == []
    if outcome == "answer":
        assert json.loads(answer.content[0].text)["volume_mm3"] == pytest.approx(6000.0)
        assert record["tool"] == "get_mass_properties" and record["success"] is True
    elif outcome == "time-out":
        assert isinstance(answer, TimeoutError) and record["error"] == "TimeoutError: " + TIMED_OUT.format("0.001")
    else:
        assert isinstance(answer, ValueError) and record["tool"] == "add_box_3d" and record["success"] is False


def test_a_call_cancelled_while_it_runs_still_runs_to_its_end_and_is_recorded(clean_host, monkeypatch):
    async def main():
        task = asyncio.create_task(started("add_box_3d", box(x=70, operation_name="Брошенная")))
        await asyncio.sleep(0.005)  # handed over, past the first step's wait, the job still running
        task.cancel()
        with pytest.raises(asyncio.CancelledError):
            await task
        # The job ran to its end on the worker; the next call waits behind it and sees its box.
        return await started("get_bounding_box", {})

    bbox = run_slowed(main, monkeypatch, ms=50)
    # The box is made with its mass properties slowed by 50 ms, so it is still running when cancelled.
    assert json.loads(bbox.content[0].text)["max"][0] == pytest.approx(80.0)
    assert [c["tool"] for c in trailkeep.trajectory_logger.get_recent_calls(2)] == ["add_box_3d", "get_bounding_box"]


class StandInWorker:
    """A worker object in kompas_worker's place, handing each job on to the real worker."""

    def __init__(self, real):
        self.real = real
        self.jobs = 0

    def execute(self, fn, timeout=120.0):
        self.jobs += 1
        return self.real.execute(fn, timeout)


def test_a_worker_object_put_in_place_runs_the_calls(clean_host, monkeypatch):
    stand_in = StandInWorker(hostlink.kompas_worker)
    monkeypatch.setattr(hostlink, "kompas_worker", stand_in)
    call("create_part", {})

    async def main():
        return await asyncio.gather(started("add_box_3d", box(operation_name="Через замену")),
                                    started("get_bounding_box", {}))

    made, bbox = asyncio.run(main())
    assert stand_in.jobs == 3
    assert json.loads(made.content[0].text)["status"] == "ok"
    assert json.loads(bbox.content[0].text)["size"] == [10.0, 20.0, 30.0]
    assert trailkeep.trajectory_logger.get_recent_calls(1)[0]["tool"] == "get_bounding_box"
    with pytest.raises(ValueError):
        call("add_box_3d", box(dx=-1))
    assert stand_in.jobs == 4 and trailkeep.trajectory_logger.get_recent_calls(1)[0]["success"] is False
