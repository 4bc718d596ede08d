# SPDX-License-Identifier: MIT
"""A seeded fuzzing harness for every public tool of the package, run against the real simulated host.

The tools are found in the modules themselves (public functions and their inspect signatures; host tools
take `session` first), and each call gets arguments drawn from its declared types and parameter names:
mostly plausible values with one odd one, sometimes all junk (NaN, infinities, huge numbers, lone
surrogates, NUL, Cyrillic, nested junk in sketch primitive lists), sometimes a binding fault (a wrong
keyword, a missing argument, too many positional ones). Sequences start from a real part (a box with a
sketch on it) so the tools reach the host.

The tools are those of partwright, topology, lorebook, shapesmith, matebench and sheetlens (the ones the
tool server offers), the dataset logger's methods and a few of the session's. A failure must have a
documented kind and a plain message: Russian (or CPython's own binding and conversion text), at most
2,000 characters, without a library's raw text or the interpreter's and host's words for a value of the
wrong kind.

The calls run in a child process that writes a journal line before and after each call, so a call that
kills the interpreter is still known by name; the parent reads the journal and reports. Each call is
bounded by the host's kernel budget and a second (the COM worker's time-out) and followed by a liveness
check of the host process.

    python tests/fuzzing.py --seed 1 --calls 20000 --sequences 50     (scripts/fuzz-long runs this)
"""
import argparse
import inspect
import json
import math
import os
import pathlib
import random
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent

# --- what a failure may look like ---------------------------------------------------------------------------

# A failure of a host call passes through a tool unchanged: the automation layer's com_error (the host's
# own text) and its AttributeError for a member the host lacks.
DOCUMENTED = ("ValueError", "TypeError", "RuntimeError", "KeyError", "FileNotFoundError", "TimeoutError",
              "AttributeError", "com_error")
# The dataset logger hands json's own serialisation and file errors to its caller.
DOCUMENTED_BY_MODULE = {"trailkeep": DOCUMENTED + ("OSError", "PermissionError", "NotADirectoryError",
                                                   "IsADirectoryError", "UnicodeEncodeError"),
                        # the drawing reader's refusal of a file no picture reader takes, as the picture
                        # library words it (an OSError)
                        "sheetlens": DOCUMENTED + ("OSError",)}
# CPython's float() raises OverflowError for an integer out of a float's range in a value the tool reads
# from inside a list or a dictionary; the tools let that conversion error through as it is. An infinity
# for an integer parameter is the tools' own ValueError.
CONVERSION_OVERFLOW = re.compile(r"^int too large to convert to float$")
MAX_MESSAGE = 2000
CYRILLIC = re.compile("[\u0400-\u04ff]")
FORBIDDEN = [
    ("Unable to cast", re.compile(r"Unable to cast")),
    ("incompatible function arguments", re.compile(r"incompatible function arguments")),
    ("object address", re.compile(r"0x[0-9a-fA-F]{6,}")),
    ("raw RPC text", re.compile(r"The RPC server is unavailable")),
    ("C++ exception text", re.compile(r"std::|basic_string|bad_alloc|stoi|stod|vector::_M")),
    ("raw library text", re.compile(r"\[json\.exception|nlohmann|sqlite3_|fz_|opencv|Standard_[A-Z]")),
    # a value of the wrong kind where text is required, told in the interpreter's or the host's own words
    ("text method of a non-text", re.compile(r"^'\w+' object has no attribute '(strip|lower|upper|startswith|"
                                             r"endswith|split|replace|encode|casefold|lstrip|rstrip)'")),
    ("host type mismatch", re.compile(r"Type mismatch")),
]
# CPython's own texts for argument binding and number conversion, which the tools let through unchanged.
CPYTHON_TEXTS = re.compile(
    r"unexpected keyword argument|missing \d+ required|takes (from )?\d+ (to \d+ )?positional|"
    r"got multiple values|got some positional-only|takes no keyword|"
    r"could not convert string to float|invalid literal for int\(\)|"
    r"(float|int)\(\) argument must be|must be real number|cannot convert float (NaN|infinity) to integer|"
    r"object cannot be interpreted as an integer|is not JSON serializable|Circular reference detected|"
    r"Out of range float values|keys must be str|surrogates not allowed|int too large to convert to float|"
    r"object is not (callable|subscriptable|iterable|a mapping)|argument after \*\* must be a mapping|"
    # CPython's texts for a value of the wrong kind reaching a comparison, a path or a dict
    r"not supported between instances of|expected str, bytes or os\.PathLike object|"
    r"dictionary update sequence element|embedded null byte|"
    # the automation layer's text for a value with no automation form, as the COM client words it
    r"can not be converted to a COM VARIANT")
# A type error naming the argument in the words CPython's own builtins use ("x must be str, not int").
PY_TYPE_ERROR = re.compile(r"^\w+ must be [\w .,|]{1,60}, not [\w.]+$")


def message_faults(module, exc_type, message):
    """What is wrong with a failure's message (empty: it has the documented form)."""
    faults = [label for label, rx in FORBIDDEN if rx.search(message)]
    if len(message) > MAX_MESSAGE:
        faults.append(f"message of {len(message)} characters")
    if exc_type in ("KeyError", "AttributeError", "TimeoutError", "com_error") or module == "trailkeep":
        return faults
    if exc_type == "TypeError" and PY_TYPE_ERROR.match(message):
        return faults
    if not CYRILLIC.search(message) and not CPYTHON_TEXTS.search(message):
        faults.append("no Russian text")
    return faults


# --- values -------------------------------------------------------------------------------------------------

class Opaque:
    """An object no tool knows."""
    def __repr__(self):
        return "Opaque()"


NUMBER_JUNK = [float("nan"), float("inf"), float("-inf"), 1e300, -1e300, 2 ** 70, -2 ** 70, 10 ** 400, 0, -0.0,
               -1, -1e-9, 1e-300, True, False]
TEXT_JUNK = ["", " ", "\ud800", "a\x00b", "Эскиз:1", "Выдавливание", "XOY ", "xoy", "..", "/", "\\", "%s%n",
             "x" * 3000, "'\";--", "\u202e", "1e3", "nan", "-5", "Операция:999"]
SHAPE_JUNK = [[], {}, [[]], [{}], [None], [1, 2], [[0, 0], [1, 1]], [{"type": None}], [{"type": "line"}],
              [{"type": "рисунок"}], [{"type": "circle", "radius": float("nan")}],
              [{"type": "circle", "radius": [1]}], [{"type": "line", "x1": 0, "y1": 0, "x2": "\ud800", "y2": 1}],
              [{"type": "polyline", "points": [[0, 0], ["a"], None, [1e300, -1e300]]}],
              [{"type": "contour", "points": [[0, 0], [1, 0], [1, 1]], "closed": "yes"}],
              [{"type": "spline", "points": [[0, 0]] * 3}], [{"type": "circle", "radius": 2 ** 70}],
              [{"type": "rectangle", "width": 0, "height": -5}], [{"type": "polygon", "sides": 10 ** 9}],
              [{"type": "polygon", "sides": -3, "radius": 5}], [{"type": "arc", "xc": 0}],
              [{"type": "ellipse", "rx": float("inf"), "ry": 1}], [{"type": "slot", "width": float("nan")}],
              [{"type": "contour", "segments": [{"type": "line"}, [], None]}],
              [{"type": "bezier", "points": [[0, 0], [1, {}]]}], [{"type": "circle", "radius": 5, "style": "\x00"}],
              [{"type": "line", "x1": 0, "y1": 0, "x2": 0, "y2": 0}], ["line"], "circle", [[{"type": "circle"}]]]
OTHER_JUNK = [None, [], {}, (), [1, 2, 3], {"a": 1}, [[{}]], Opaque(), b"\xff", 1j, {1, 2}, range(3), object]
PLANES = ["XOY", "XOZ", "YOZ", "xoy", "Z", "top", "front"]
DIRECTIONS = ["normal", "reverse", "both", "middle", "symmetric", "forward", "обратное"]
FACE_SELECTORS = ["top", "bottom", "right", "left", "back", "front", "+z", "-z", "+x", "largest", "smallest",
                  "largest_cylinder", "all", "верх"]
EDGE_SELECTORS = ["top", "bottom", "vertical", "horizontal", "circular", "longest", "all", "all_edges"]
ALIGNS = ["center", "min", "max", "before", "after", "flush_top", "flush_bottom", "from_left", "next_to_max",
          "mid", "left", "right", "top", "bottom", "front", "back"]
MATERIALS = ["Сталь 45", "Алюминий", "steel", "Латунь ЛС59-1"]
EXPORT_EXT = [".step", ".stp", ".stl", ".igs", ".iges", ".wrl", ".x_t", ".c3d", ".png", ".m3d", ".txt", ""]


def rect(w, h):
    from hostjobs import rect as centred_rect
    return centred_rect(w, h)


def good_shapes(rng):
    x, y = rng.uniform(-10, 10), rng.uniform(-10, 10)
    r = rng.choice([1, 2.5, 4, 8])
    kinds = [
        [rect(rng.choice([10, 20, 35]), rng.choice([8, 15, 30]))],
        [{"type": "circle", "xc": x, "yc": y, "radius": r}],
        [{"type": "line", "x1": 0, "y1": 0, "x2": 20, "y2": 0}, {"type": "line", "x1": 20, "y1": 0, "x2": 20, "y2": 10},
         {"type": "line", "x1": 20, "y1": 10, "x2": 0, "y2": 0}],
        [{"type": "polygon", "xc": x, "yc": y, "radius": r + 2, "sides": rng.choice([3, 6, 8])}],
        [{"type": "slot", "x1": 0, "y1": 0, "x2": 20, "y2": 0, "width": 6}],
        [{"type": "ellipse", "xc": x, "yc": y, "rx": 10, "ry": 4, "angle": 30}],
        [{"type": "arc", "xc": 0, "yc": 0, "radius": r, "start_angle_deg": 0, "end_angle_deg": 180},
         {"type": "line", "x1": -r, "y1": 0, "x2": r, "y2": 0}],
        [{"type": "contour", "points": [[0, 0], [15, 0], [15, 10], [0, 10]], "closed": True}],
        [{"type": "line", "x1": 0, "y1": 0, "x2": 0, "y2": 30, "style": 3},
         {"type": "rectangle", "x": 5, "y": 0, "width": 5, "height": 20}],
        [{"type": "spline", "points": [[0, 0], [5, 5], [10, 0]], "closed": False}],
        [{"type": "circle", "xc": 0, "yc": 0, "radius": 10}, {"type": "circle", "xc": 0, "yc": 0, "radius": 4}],
    ]
    return rng.choice(kinds)


def junk(rng):
    pool = rng.choice([NUMBER_JUNK, TEXT_JUNK, OTHER_JUNK, SHAPE_JUNK])
    return rng.choice(pool)


class State:
    """What a sequence has built so far: names to refer to and files it wrote."""
    def __init__(self, scratch):
        self.scratch = pathlib.Path(scratch)
        self.names = ["Эскиз:1", "Sketch_1", "BaseExtrude_40x30x10"]
        self.files = []

    def harvest(self, value, depth=0):
        if depth > 4:
            return
        if isinstance(value, dict):
            for k, v in value.items():
                if isinstance(v, str) and ("name" in str(k) or k in ("sketch", "feature", "plane")) and len(v) < 80:
                    if v not in self.names:
                        self.names.append(v)
                        del self.names[:-40]
                elif isinstance(k, str) and k.endswith("path") and isinstance(v, str):
                    self.files.append(v)
                    del self.files[:-20]
                else:
                    self.harvest(v, depth + 1)
        elif isinstance(value, (list, tuple)):
            for v in value[:20]:
                self.harvest(v, depth + 1)


def plausible(rng, name, annotation, state):
    """A value a caller could mean for this parameter."""
    a = str(annotation)
    n = name.lower()
    if "list[dict" in a or n in ("shapes", "primitives"):
        return good_shapes(rng)
    if n.endswith("path") or n in ("file_path", "path", "zip_path", "db_path"):
        if state.files and rng.random() < 0.4:
            return rng.choice(state.files)
        return str(state.scratch / f"out{rng.randrange(5)}{rng.choice(EXPORT_EXT)}")
    if n in ("plane", "base_plane"):
        return rng.choice(PLANES + state.names[-3:])
    if "direction" in n and "str" in a:
        return rng.choice(DIRECTIONS)
    if n in ("face_selector", "open_face_selector"):
        return rng.choice(FACE_SELECTORS)
    if n == "selector":
        return rng.choice(FACE_SELECTORS + EDGE_SELECTORS)
    if n.startswith("align") or n in ("side", "mode"):
        return rng.choice(ALIGNS)
    if n == "material":
        return rng.choice(MATERIALS)
    if n in ("axis",):
        return rng.choice(["OX", "OY", "OZ", "X", "Z"] + state.names[-3:])
    if n in ("format", "fmt", "file_format"):
        return rng.choice(["step", "stl", "iges", "vrml", "x_t", "c3d", "STEP"])
    if n in ("view", "projection"):
        return rng.choice(["isometric", "front", "top", "right", "iso", "снизу"])
    if n in ("source",):
        return rng.choice(["all", "auto", "api5", "api7", "help", "constants"])
    if n in ("expression",):
        return rng.choice(["20", "h*2", "1/0", "", "Длина+1"])
    if "name" in n or n in ("ref", "feature", "sketch", "target"):
        if n in ("name", "new_name", "operation_name", "part_name", "pattern_name") and rng.random() < 0.5:
            return rng.choice(["Деталь", "Op_" + str(rng.randrange(100)), "Bracket"])
        return rng.choice(state.names)
    if "names" in n or a.startswith("list[str") or a.startswith("Optional[list[str"):
        return rng.sample(state.names, min(len(state.names), rng.randrange(1, 3)))
    if n in ("query", "page_or_query", "interface_name", "method_filter"):
        return rng.choice(["ksPart", "IExtrusion", "выдавливание", "Create", "o3d_bossExtrusion", "IPart7", "Эскиз"])
    if n in ("face_ids", "edge_ids"):
        return [rng.randrange(0, 40) for _ in range(rng.randrange(1, 4))]
    if n in ("face_id", "cylinder_face_id", "edge_id"):
        return rng.randrange(0, 30)
    if n in ("nearest_to", "point", "center", "origin") or "tuple[float" in a or "list[float" in a:
        return [rng.uniform(-30, 30) for _ in range(3)]
    if "bool" in a:
        return rng.random() < 0.5
    if n in ("limit", "max_chars", "dpi", "resolution", "width", "height") and "float" not in a:
        return rng.choice([1, 2, 3, 12, 100, 400])
    if n.startswith("count") or n in ("sides", "points_count"):
        # Pattern sizes a user would ask for; a pattern of thousands of copies is a slow job, not a fault.
        return rng.choice([1, 2, 3, 4, 6, 12])
    if "int" in a and "float" not in a:
        return rng.choice([0, 1, 2, 3, 5, 10])
    if "float" in a or "int" in a:
        if "angle" in n:
            return rng.choice([0, 15, 30, 45, 90, 180, 360, -30])
        return rng.choice([0.5, 1, 2, 3, 5, 10, 12.5, 20, 40, -5, 100])
    if "dict" in a:
        return {"model": "test", "source": "fuzz"}
    if "str" in a:
        return rng.choice(["", "test", "Деталь", "top"])
    return rng.choice([None, 1, "x", [], {}])


# --- the tools ----------------------------------------------------------------------------------------------

class Tool:
    def __init__(self, module, name, fn, host, bound=None):
        self.module, self.name, self.fn, self.host = module, name, fn, host
        self.bound = bound  # for methods: the attribute path shown in reproducers
        sig = inspect.signature(fn)
        self.params = [p for p in sig.parameters.values()
                       if p.name not in ("session", "self") and p.kind not in (p.VAR_POSITIONAL, p.VAR_KEYWORD)]

    @property
    def label(self):
        return f"{self.module}.{self.bound or self.name}"


# Tools left out: ones that end the worker or the process, or that need no fuzzing (no arguments at all and
# no host effect).
SKIPPED = {("hostlink", "kompas_worker.shutdown")}


def discover_tools(scratch):
    """Every public tool of the package's modules, from the modules themselves."""
    import orvela.hostlink as hl
    import orvela.lorebook as lb
    import orvela.matebench as mb
    import orvela.partwright as pw
    import orvela.shapesmith as ss
    import orvela.sheetlens as sl
    import orvela.topology as topo
    import orvela.trailkeep as tk
    tools = []
    for short, mod in (("partwright", pw), ("topology", topo), ("lorebook", lb), ("shapesmith", ss),
                       ("matebench", mb), ("sheetlens", sl)):
        for name in dir(mod):
            fn = getattr(mod, name)
            if name.startswith("_") or not callable(fn) or isinstance(fn, type):
                continue
            # matebench offers topology's and partwright's functions again under its own name
            if short == "matebench" and getattr(fn, "__module__", "") != "orvela.matebench":
                continue
            try:
                params = list(inspect.signature(fn).parameters)
            except (TypeError, ValueError):
                continue
            tools.append(Tool(short, name, fn, host=bool(params) and params[0] == "session"))
    logger = tk.DatasetTrajectoryLogger(str(pathlib.Path(scratch) / "data"))
    for name in ("record_tool_call", "save_verified_trajectory", "get_recent_calls"):
        tools.append(Tool("trailkeep", name, getattr(logger, name), host=False,
                          bound=f"DatasetTrajectoryLogger(...).{name}"))
    tools.append(Tool("hostlink", "discover_kompas_bin", hl.discover_kompas_bin, host=False))
    for name in ("check_last_error", "clear_errors", "get_active_doc3d", "get_top_part", "cast_to"):
        method = getattr(hl.KompasSession, name)
        tools.append(HostMethod(name, method))
    return tools


class HostMethod(Tool):
    """A method of the worker's session, called on it."""
    def __init__(self, name, method):
        self.module, self.name, self.host, self.bound = "hostlink", name, True, f"session.{name}"
        self.fn = lambda session, *a, **k: getattr(session, name)(*a, **k)
        try:
            sig = inspect.signature(method)
            self.params = [p for p in sig.parameters.values() if p.name not in ("self", "session")]
        except (TypeError, ValueError):
            self.params = []


# --- one call -----------------------------------------------------------------------------------------------

def short_repr(value, limit=300):
    text = repr(value)
    return text if len(text) <= limit else text[:limit] + f"...<{len(text)} chars>"


def reproducer(tool, args, kwargs):
    parts = [short_repr(a) for a in args] + [f"{k}={short_repr(v)}" for k, v in kwargs.items()]
    if tool.host:
        parts.insert(0, "session")
    return f"{tool.label}({', '.join(parts)})"


def make_arguments(rng, tool, state):
    """(mode, args, kwargs) for one call of the tool."""
    mode = rng.choices(["plausible", "one_odd", "junk", "binding"], [3, 5, 2, 1])[0]
    kwargs = {}
    for p in tool.params:
        optional = p.default is not inspect.Parameter.empty
        if optional and rng.random() < 0.45 and mode != "junk":
            continue
        value = plausible(rng, p.name, p.annotation, state)
        if mode == "junk" and rng.random() < 0.7:
            value = junk(rng)
        kwargs[p.name] = value
    if mode == "one_odd" and tool.params:
        p = rng.choice(tool.params)
        if "list[dict" in str(p.annotation) or p.name == "shapes":
            kwargs[p.name] = rng.choice(SHAPE_JUNK + [good_shapes(rng) + [junk(rng)]])
        else:
            kwargs[p.name] = junk(rng)
    args = []
    if mode == "binding":
        fault = rng.choice(["wrong_keyword", "missing", "extra_positional", "both_ways"])
        if fault == "wrong_keyword":
            kwargs[rng.choice(["bogus", "Depth", "глубина", "sketch", "session_"])] = 1
        elif fault == "missing" and kwargs:
            kwargs.pop(rng.choice(list(kwargs)))
        elif fault == "extra_positional":
            args = [junk(rng) for _ in range(len(tool.params) + 1)]
        elif kwargs:
            k = next(iter(kwargs))
            args = [kwargs[k]]
    elif rng.random() < 0.15 and kwargs:
        # Some callers pass leading arguments positionally.
        names = [p.name for p in tool.params]
        while kwargs and names and names[0] in kwargs:
            args.append(kwargs.pop(names.pop(0)))
        kwargs = {k: v for k, v in kwargs.items()}
    return mode, args, kwargs


def _host_pid(session):
    from orvela import _automation as com
    session.ensure_connected()
    return com.test_control(session.api7, action="pid")


class Runner:
    """Runs calls one by one, writing the journal; the per-call bound is the COM worker's time-out."""
    def __init__(self, journal, timeout):
        import orvela.hostlink as hl
        self.hl = hl
        self.journal = journal
        self.timeout = timeout
        self.host_pid = None
        self.host_fd = None  # a pidfd of the host: the only handle it is ever signalled through
        self.broken = None  # set when the worker cannot be used any more

    def _write(self, record):
        self.journal.write(json.dumps(record, ensure_ascii=False) + "\n")
        self.journal.flush()

    def host_alive(self):
        """False when the host process is gone or a zombie (the client started it, so it is our child
        until the automation layer reaps it)."""
        if self.host_pid is None:
            return True
        try:
            stat = pathlib.Path(f"/proc/{self.host_pid}/stat").read_text()
        except OSError:
            return False
        return stat.rpartition(")")[2].split()[0] not in ("Z", "X")

    def refresh_host_pid(self):
        self.host_pid = self.hl.kompas_worker.execute(_host_pid, self.timeout)
        if self.host_fd is not None:
            os.close(self.host_fd)
            self.host_fd = None
        try:
            self.host_fd = os.pidfd_open(self.host_pid)
        except OSError:
            pass
        self._write({"event": "host", "pid": self.host_pid})

    def end_hung_host(self):
        """Kills the host that holds the worker in a call past its bound (through the pidfd taken when it was
        seen, so no other process can be hit), so that the run goes on with a new host."""
        if self.host_fd is None:
            return False
        try:
            signal.pidfd_send_signal(self.host_fd, signal.SIGKILL)
            return True
        except OSError:
            return False

    def call(self, tool, args, kwargs, repro, phase):
        self._write({"event": "begin", "call": repro, "phase": phase})
        outcome = {"event": "end", "call": repro, "tool": tool.label, "phase": phase}
        result = None
        try:
            if tool.host:
                result = self.hl.kompas_worker.execute(lambda s: tool.fn(s, *args, **kwargs), self.timeout)
            else:
                result = run_bounded(lambda: tool.fn(*args, **kwargs), self.timeout)
            outcome["outcome"] = "ok"
        except HangError:
            outcome["outcome"] = "hang"
        except TimeoutError as e:
            # The worker's wait ran out: the call is still running (a tool's own TimeoutError would be
            # unusual, and is told apart by the worker still being busy below).
            outcome["outcome"] = "hang" if tool.host and not self._worker_free() else "TimeoutError"
            outcome["message"] = str(e)[:MAX_MESSAGE + 100]
        except BaseException as e:  # noqa: BLE001 - every kind is what we count
            if isinstance(e, KeyboardInterrupt):
                raise
            outcome["outcome"] = type(e).__name__
            try:
                outcome["message"] = str(e)
            except Exception as inner:  # noqa: BLE001
                outcome["message"] = f"<str() failed: {type(inner).__name__}>"
            outcome["message"] = outcome["message"][:MAX_MESSAGE + 100]
            outcome["full_length"] = len(str(e)) if outcome["message"] else 0
        if outcome["outcome"] == "hang":
            # The call is counted as unanswered; the host still working on it is ended and the run goes on.
            outcome["host_killed"] = self.end_hung_host()
            if not self._worker_free(grace=120):
                self.broken = repro
            else:
                # The first job after the loss may be told of it; the next one starts a new host.
                for attempt in range(2):
                    try:
                        self.refresh_host_pid()
                        break
                    except Exception:  # noqa: BLE001
                        if attempt:
                            self.broken = repro
        elif tool.host or tool.module == "partwright":
            if not self.host_alive():
                outcome["host_died"] = True
                try:
                    self.refresh_host_pid()
                except BaseException:  # noqa: BLE001
                    self.broken = repro
        self._write(outcome)
        return outcome, result

    def _worker_free(self, grace=5.0):
        try:
            self.hl.kompas_worker.execute(lambda s: None, grace)
            return True
        except TimeoutError:
            return False


class HangError(Exception):
    pass


def run_bounded(fn, timeout):
    """Runs fn in a thread of its own and waits at most `timeout` seconds (a tool without the COM worker)."""
    box = {}

    def target():
        try:
            box["value"] = fn()
        except BaseException as e:  # noqa: BLE001
            box["error"] = e
    t = threading.Thread(target=target, daemon=True)
    t.start()
    t.join(timeout)
    if t.is_alive():
        raise HangError()
    if "error" in box:
        raise box["error"]
    return box.get("value")


# --- sequences ----------------------------------------------------------------------------------------------

def starting_state(runner, tools, state, rng):
    """A part with a box and a sketch on its top face (built with the tools themselves)."""
    by_name = {t.name: t for t in tools if t.module == "partwright"}
    import orvela.partwright as pw
    steps = [
        ("create_part", {}),
        ("create_sketch", {"shapes": [rect(40, 30)], "plane": "XOY", "name": "Основание"}),
        ("extrude_sketch", {"depth": 10, "operation_name": "Плита"}),
        ("create_sketch", {"shapes": [{"type": "circle", "xc": 5, "yc": 3, "radius": 4}], "plane": "XOY",
                           "name": "Отверстие"}),
    ]
    if rng.random() < 0.5:
        steps.append(("create_sketch", {"shapes": good_shapes(rng), "plane": rng.choice(["XOZ", "YOZ"])}))
    runner.hl.kompas_worker.execute(_close_all, runner.timeout)
    pw._FEATURE_LAYOUT_REGISTRY.clear()
    for name, kwargs in steps:
        tool = by_name.get(name)
        if tool is None:
            continue
        outcome, result = runner.call(tool, [], kwargs, reproducer(tool, [], kwargs), "setup")
        state.harvest(result)
        yield outcome


def _close_all(s):
    from hostjobs import close_all
    s.ensure_connected()
    close_all(s)


# What a call may take before it counts as unanswered: the host's time budget of one kernel operation
# (ORVELA_HOST_KERNEL_BUDGET, default 30 s) and a second.
CALL_BOUND = float(os.environ.get("ORVELA_HOST_KERNEL_BUDGET") or 30) + 1.0


def fuzz(seed, calls, sequences, journal, scratch, timeout=CALL_BOUND):
    """Runs `calls` fuzzed calls split over `sequences` sequences, each from a fresh starting state."""
    rng = random.Random(seed)
    os.environ.setdefault("ORVELA_DATA_DIR", str(pathlib.Path(scratch) / "data"))
    tools = [t for t in discover_tools(scratch) if (t.module, t.bound or t.name) not in SKIPPED]
    runner = Runner(journal, timeout)
    runner._write({"event": "tools", "tools": [t.label for t in tools]})
    runner.refresh_host_pid()
    per_sequence = max(1, calls // max(1, sequences))
    done = 0
    while done < calls and runner.broken is None:
        state = State(scratch)
        for _ in starting_state(runner, tools, state, rng):
            pass
        for _ in range(min(per_sequence, calls - done)):
            if runner.broken is not None:
                break
            tool = rng.choice(tools)
            _, args, kwargs = make_arguments(rng, tool, state)
            _, result = runner.call(tool, args, kwargs, reproducer(tool, args, kwargs), "fuzz")
            state.harvest(result)
            done += 1
    runner._write({"event": "done", "calls": done, "broken": runner.broken})


# --- the supervisor -----------------------------------------------------------------------------------------

def prepare_environment(scratch):
    """The private automation folder and simulated installation the suites use, when not set already."""
    build = pathlib.Path(os.environ.get("ORVELA_BUILD_DIR", ROOT / "build")).resolve()
    install = pathlib.Path(os.environ.get("ORVELA_HOST_INSTALL", build / "kompas"))
    if "ORVELA_COM_DIR" not in os.environ:
        os.environ["ORVELA_COM_DIR"] = str(scratch / "com")
        os.environ["ORVELA_DRIVE_ROOT"] = str(scratch / "drives")
        os.environ["TMPDIR"] = str(scratch / "tmp")
        os.environ["ORVELA_HOST_TEST_CONTROL"] = "1"
        os.environ["KOMPAS_BIN"] = str(install / "Bin")
        os.environ.pop("KOMPAS_VISIBLE", None)
        os.environ.pop("LOCALAPPDATA", None)
        for d in ("drives", "tmp"):
            (scratch / d).mkdir(mode=0o700, exist_ok=True)
        subprocess.run([str(install / "Bin" / "KOMPAS.Exe"), "--regserver"], check=True, timeout=30)
    os.environ.setdefault("KOMPAS_INSTALL_DIR", str(install))
    os.environ.setdefault("KOMPAS_SDK_INDEX_DB", str(scratch / "kompas_sdk_index.db"))
    # setdefault: the suites already name a scratch folder, which modules imported earlier have read.
    os.environ.setdefault("ORVELA_DATA_DIR", str(scratch / "data"))


class Report:
    """Counts and findings read back from a journal."""
    def __init__(self):
        self.calls = 0
        self.outcomes = {}
        self.crashes, self.hangs, self.undocumented, self.malformed, self.host_deaths = [], [], [], [], []
        self.long_messages = self.library_texts = 0  # the figures a run reports, among the malformed
        self.tools = []
        self.host_pids = []
        self.com_dir = None  # the automation folder the run's hosts registered in
        self.finished = False
        self.exit_status = None

    @property
    def faults(self):
        return self.crashes + self.hangs + self.undocumented + self.malformed + self.host_deaths

    def read(self, journal_path, exit_status):
        self.exit_status = exit_status
        pending = None
        for line in pathlib.Path(journal_path).read_text(encoding="utf-8", errors="replace").splitlines():
            try:
                rec = json.loads(line)
            except ValueError:
                continue
            ev = rec.get("event")
            if ev == "tools":
                self.tools = rec["tools"]
            elif ev == "host":
                self.host_pids.append(rec["pid"])
            elif ev == "begin":
                pending = rec
            elif ev == "end":
                pending = None
                self._count(rec)
            elif ev == "done":
                self.finished = True
                if rec.get("broken"):
                    self.hangs.append(f"worker unusable after: {rec['broken']}")
        if pending is not None:
            self.crashes.append(f"interpreter died (exit status {exit_status}) in: {pending['call']}")
        elif not self.finished:
            self.crashes.append(f"interpreter died (exit status {exit_status}) between calls")
        return self

    def _count(self, rec):
        self.calls += 1
        kind = rec["outcome"]
        self.outcomes[kind] = self.outcomes.get(kind, 0) + 1
        repro, msg = rec["call"], rec.get("message", "")
        module = rec["tool"].split(".")[0]
        if rec.get("host_died"):
            self.host_deaths.append(f"host died in: {repro}")
        if kind == "hang":
            self.hangs.append(f"no answer within the time-out: {repro}")
        elif kind != "ok":
            allowed = DOCUMENTED_BY_MODULE.get(module, DOCUMENTED)
            if kind not in allowed and not (kind == "OverflowError" and CONVERSION_OVERFLOW.match(msg)):
                self.undocumented.append(f"{kind}: {msg[:160]!r} <- {repro}")
            else:
                faults = message_faults(module, kind, msg if rec.get("full_length", 0) <= MAX_MESSAGE
                                        else msg + "x" * MAX_MESSAGE)
                self.long_messages += any(f.startswith("message of") for f in faults)
                self.library_texts += "raw library text" in faults
                if faults:
                    self.malformed.append(f"{kind} ({', '.join(faults)}): {msg[:160]!r} <- {repro}")

    def text(self, limit_each=None):
        out = [f"calls: {self.calls}", "by outcome: " + ", ".join(f"{k} {v}" for k, v in sorted(
            self.outcomes.items(), key=lambda kv: -kv[1])),
               f"messages longer than {MAX_MESSAGE} characters: {self.long_messages}, "
               f"raw library texts: {self.library_texts}"]
        for title, items in (("crashes", self.crashes), ("host deaths", self.host_deaths), ("hangs", self.hangs),
                             ("undocumented exception types", self.undocumented),
                             ("badly formed messages", self.malformed)):
            out.append(f"{title}: {len(items)}")
            for item in distinct(items)[:limit_each]:
                out.append("  " + item)
        return "\n".join(out)


def distinct(items):
    """One reproducer per distinct finding: the first call of each tool and failure start."""
    seen, kept = set(), []
    for item in items:
        head, _, repro = item.partition(" <- ")
        key = (re.sub(r"[-0-9.e+]+|'[^']*'", "#", head)[:90], repro.split("(")[0])
        if key not in seen:
            seen.add(key)
            kept.append(item)
    return kept


def run_supervised(seed, calls, sequences, timeout=CALL_BOUND, scratch=None):
    """Runs the fuzzing in a child interpreter and returns the Report read from its journal."""
    scratch = pathlib.Path(scratch or tempfile.mkdtemp(prefix="orvela-fuzz-"))
    scratch.mkdir(parents=True, exist_ok=True)
    # The environment is prepared for the child only: the calling test process keeps its own (its dataset
    # logger's folder, fixed when it loaded, would no longer match ORVELA_DATA_DIR).
    saved = dict(os.environ)
    prepare_environment(scratch)
    journal = scratch / f"journal-{seed}.jsonl"
    cmd = [sys.executable, "-X", "faulthandler", str(pathlib.Path(__file__).resolve()), "--child",
           "--seed", str(seed), "--calls", str(calls), "--sequences", str(sequences), "--timeout", str(timeout),
           "--journal", str(journal), "--scratch", str(scratch)]
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([str(HERE)] + [p for p in sys.path if p] + [env.get("PYTHONPATH", "")])
    os.environ.clear()
    os.environ.update(saved)
    # The overall bound: every call has its own; this catches a child stuck outside any call.
    overall = 120 + calls * (timeout + 1)
    # The child's output goes to a file, not a pipe: a host the child starts may keep its standard error
    # (ORVELA_HOST_STDERR) and outlive it, and a pipe would then never reach its end.
    log = scratch / f"child-{seed}.log"
    with open(log, "wb") as out:
        try:
            status = subprocess.run(cmd, env=env, cwd=scratch, timeout=overall, stdout=out,
                                    stderr=subprocess.STDOUT).returncode
        except subprocess.TimeoutExpired:
            status = "killed after the overall time-out"
    output = log.read_bytes().decode(errors="replace")
    report = Report().read(journal, status) if journal.exists() else Report()
    report.child_output = output[-4000:]
    report.com_dir = env["ORVELA_COM_DIR"]  # the child's automation folder, where its hosts registered
    if not journal.exists():
        report.crashes.append(f"no journal written (exit status {status}): {output[-2000:]}")
    return report


def main(argv=None):
    ap = argparse.ArgumentParser(description="Seeded fuzzing of the package's public tools.")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--calls", type=int, default=20000)
    ap.add_argument("--sequences", type=int, default=50)
    ap.add_argument("--timeout", type=float, default=CALL_BOUND,
                    help="per-call bound in seconds (default: the host's kernel budget and a second)")
    ap.add_argument("--scratch")
    ap.add_argument("--all", action="store_true", help="list every finding, not one per distinct kind")
    ap.add_argument("--child", action="store_true", help=argparse.SUPPRESS)
    ap.add_argument("--journal", help=argparse.SUPPRESS)
    a = ap.parse_args(argv)
    if a.child:
        with open(a.journal, "w", encoding="utf-8", errors="backslashreplace") as journal:
            fuzz(a.seed, a.calls, a.sequences, journal, a.scratch, a.timeout)
        os._exit(0)  # no interpreter teardown: the worker's exit handling is fuzzed elsewhere
    standalone = "ORVELA_COM_DIR" not in os.environ
    report = run_supervised(a.seed, a.calls, a.sequences, a.timeout, a.scratch)
    if standalone:
        from pidhold import hold_host
        for pid in report.host_pids:  # the hosts this run started in its own automation folder, if still up
            host = hold_host(pid, report.com_dir)
            if host:
                host.signal(signal.SIGKILL)
                host.close()
    print(f"seed: {a.seed}, sequences: {a.sequences}")
    print(report.text(None if a.all else 60))
    if report.crashes:
        print("--- child output ---\n" + report.child_output)
    return 1 if report.faults else 0


if __name__ == "__main__":
    sys.exit(main())
