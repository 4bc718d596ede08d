# SPDX-License-Identifier: MIT
"""A seeded fuzz run of every public tool against the real simulated host (the harness is tests/fuzzing.py;
scripts/fuzz-long runs it longer). The run happens once, in a child interpreter, and each test reads one
kind of fault from its journal: an interpreter or host that died (named with the call that killed it), a
call that never answered, an exception kind no tool documents, a failure message not in the documented
form. Each finding comes with a reproducer line."""
import inspect

import pytest

import fuzzing

SEED = 20261226
CALLS = 2000
SEQUENCES = 20


@pytest.fixture(scope="module")
def report(tmp_path_factory):
    return fuzzing.run_supervised(SEED, CALLS, SEQUENCES, scratch=tmp_path_factory.mktemp("fuzz"))


def listing(items):
    return "\n".join(fuzzing.distinct(items))


def test_every_public_tool_is_fuzzed(report):
    import orvela.lorebook as lb
    import orvela.matebench as mb
    import orvela.partwright as pw
    import orvela.shapesmith as ss
    import orvela.sheetlens as sl
    import orvela.topology as topo
    for short, mod in (("partwright", pw), ("topology", topo), ("lorebook", lb), ("shapesmith", ss),
                       ("matebench", mb), ("sheetlens", sl)):
        public = {n for n in dir(mod) if not n.startswith("_") and inspect.isroutine(getattr(mod, n))
                  and (short != "matebench" or getattr(mod, n).__module__ == "orvela.matebench")}
        assert public, short
        assert {f"{short}.{n}" for n in public} <= set(report.tools)
    assert {"trailkeep.DatasetTrajectoryLogger(...).record_tool_call", "hostlink.session.cast_to",
            "hostlink.discover_kompas_bin"} <= set(report.tools)
    # The run reached the end and the host: calls succeeded and host tools failed for real reasons.
    assert report.calls >= CALLS
    assert report.outcomes.get("ok", 0) > CALLS // 10


def test_no_interpreter_or_host_crash(report):
    assert not report.crashes + report.host_deaths, listing(report.crashes + report.host_deaths)


def test_no_call_hangs(report):
    assert not report.hangs, listing(report.hangs)


def test_only_documented_exception_types(report):
    assert not report.undocumented, listing(report.undocumented)


def test_failure_messages_have_the_documented_form(report):
    assert not report.malformed, listing(report.malformed)


MESSAGES = [
    ("partwright", "ValueError", "Неизвестная плоскость 'Q'. Допустимые: XOY, XOZ, YOZ.", False),
    ("partwright", "TypeError", "create_sketch() got an unexpected keyword argument 'bogus'", False),
    ("partwright", "ValueError", "could not convert string to float: 'abc'", False),
    ("partwright", "KeyError", "'y2'", False),
    ("partwright", "TypeError", "Unable to cast Python instance of type <class 'list'> to C++ type 'double'", True),
    ("lorebook", "TypeError", "search_kompas_sdk(): incompatible function arguments. The following argument "
                              "types are supported:", True),
    ("partwright", "RuntimeError", "Ошибка <orvela.Proxy object at 0x7f12ab34cd56>", True),
    ("partwright", "RuntimeError", "The RPC server is unavailable.", True),
    ("partwright", "RuntimeError", "Не удалось построить: " + "ж" * 2000, True),
    ("partwright", "RuntimeError", "operation failed", True),
    ("trailkeep", "TypeError", "Object of type Opaque is not JSON serializable", False),
    ("partwright", "TypeError", "'<=' not supported between instances of 'str' and 'int'", False),
    ("partwright", "com_error", "(-2147352571, 'Type mismatch.', None, None)", True),
    ("partwright", "AttributeError", "'int' object has no attribute 'strip'", True),
    ("partwright", "AttributeError", "Метод Name недоступен", False),
    ("partwright", "RuntimeError", "Файл 'a.m3d' повреждён: [json.exception.type_error.302] type must be boolean",
     True),
    ("partwright", "ValueError", "could not convert string to float: '" + "x" * 199 + "…", False),
    ("partwright", "ValueError", "could not convert string to float: '" + "x" * 2000 + "'", True),
    ("lorebook", "TypeError", "query must be str or None, not float", False),
    ("lorebook", "ValueError", "query must be str or None, not float", True),
    ("partwright", "RuntimeError", "Unable to cast Python instance to C++ type (#define "
                                   "PYBIND11_DETAILED_ERROR_MESSAGES or compile in debug mode for details)", True),
]


@pytest.mark.parametrize("module, kind, message, bad", MESSAGES, ids=[str(i) for i in range(len(MESSAGES))])
def test_message_check_tells_good_from_bad(module, kind, message, bad):
    # The harness must not pass badly formed texts, nor fail CPython's own binding and conversion texts.
    assert bool(fuzzing.message_faults(module, kind, message)) is bad
