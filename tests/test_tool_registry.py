"""The process-wide tool registry against the modules themselves: every public tool of the package is
declared exactly once, and what the module shows of it (its signature as inspect reads it, its
documentation text, the input schema the tool server publishes) is made from that one declaration. The
registry is read through orvela._automation._tool_registry(), which copies what the C++ side lists."""
import importlib
import inspect
import json
import os
import subprocess
import sys
import typing
from typing import Any, Dict, List, Optional, Sequence, Tuple, Union

import pytest

from orvela import _automation
from orvela.hostlink import KompasSession

MODULES = ["orvela.partwright", "orvela.topology", "orvela.lorebook", "orvela.sheetlens", "orvela.trailkeep"]
for _name in MODULES:
    importlib.import_module(_name)

REGISTRY = [t for t in _automation._tool_registry() if t["module"] in MODULES]


def public_functions(module_name):
    m = sys.modules[module_name]
    return [n for n, v in vars(m).items()
            if not n.startswith("_") and (inspect.isfunction(v) or inspect.isbuiltin(v))]


def tool_id(t):
    return f'{t["module"].rsplit(".", 1)[1]}.{t["name"]}'


def compiled_from(tool):
    """A Python function compiled from the registry's signature text alone, by the interpreter itself."""
    namespace = {"Any": Any, "Optional": Optional, "Union": Union, "List": List, "Dict": Dict, "Tuple": Tuple,
                 "Sequence": Sequence, "KompasSession": KompasSession}
    exec(f'def {tool["name"]}{tool["signature"]}:\n    pass\n', namespace)
    return namespace[tool["name"]]


@pytest.mark.parametrize("module", MODULES)
def test_every_public_function_is_a_declared_tool(module):
    declared = [t["name"] for t in REGISTRY if t["module"] == module]
    assert {n: declared.count(n) for n in public_functions(module)} == {n: 1 for n in public_functions(module)}


def test_registry_lists_each_tool_of_the_package_once():
    keys = [(t["module"], t["name"]) for t in REGISTRY]
    assert len(keys) == len(set(keys))
    for module, name in keys:
        f = getattr(sys.modules[module], name)
        assert (f.__name__, f.__qualname__, f.__module__) == (name, name, module)


@pytest.mark.parametrize("tool", REGISTRY, ids=tool_id)
def test_signature_and_documentation_are_the_declarations(tool):
    f = getattr(sys.modules[tool["module"]], tool["name"])
    declared = inspect.signature(compiled_from(tool))
    shown = inspect.signature(f)
    assert shown == declared
    assert str(shown) == str(declared)
    # Signatures compare defaults with ==, under which 0 and 0.0 are one value; the declaration keeps them apart.
    assert [type(p.default) for p in shown.parameters.values()] == \
        [type(p.default) for p in declared.parameters.values()]
    assert all(p.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD for p in shown.parameters.values())
    assert f.__doc__ == tool["doc"]


def schema_of(annotation):
    """The JSON schema of an evaluated annotation, read through typing as the interpreter sees the type."""
    if annotation is Any or annotation is object:
        return {}
    scalars = {str: "string", int: "integer", float: "number", bool: "boolean", type(None): "null"}
    if annotation in scalars:
        return {"type": scalars[annotation]}
    origin, args = typing.get_origin(annotation), typing.get_args(annotation)
    if origin is Union:
        return {"anyOf": [schema_of(a) for a in args]}
    if origin in (list, Sequence) or annotation is list:
        return {"type": "array", **({"items": schema_of(args[0])} if args else {})}
    if origin is dict or annotation is dict:
        extra = {"additionalProperties": schema_of(args[1])} if args and args[1] is not Any else {}
        return {"type": "object", **extra}
    if origin is tuple:
        if len(args) == 2 and args[1] is Ellipsis:
            return {"type": "array", "items": schema_of(args[0])}
        return {"type": "array", "prefixItems": [schema_of(a) for a in args], "minItems": len(args),
                "maxItems": len(args)}
    raise AssertionError(f"no JSON form for {annotation!r}")


@pytest.mark.parametrize("tool", REGISTRY, ids=tool_id)
def test_input_schema_is_made_from_the_declaration(tool):
    if tool["input_schema"] is None:
        # Only a private helper over a host object of ours may go without one: it is never published.
        assert tool["name"].startswith("_")
        return
    schema = json.loads(tool["input_schema"])
    params = [p for p in inspect.signature(compiled_from(tool)).parameters.values() if p.name != "session"]
    assert list(schema) == ["type", "properties", "required"] and schema["type"] == "object"
    assert list(schema["properties"]) == [p.name for p in params]
    assert schema["required"] == [p.name for p in params if p.default is inspect.Parameter.empty]
    for p in params:
        prop = dict(schema["properties"][p.name])
        if p.default is not inspect.Parameter.empty:
            default = prop.pop("default")
            assert (default, type(default)) == (p.default, type(p.default)), p.name
        else:
            assert "default" not in prop
        if p.annotation is not inspect.Parameter.empty:
            assert prop == schema_of(p.annotation), p.name


IMPORT_PROBE = """
import importlib, inspect, json, sys
from orvela import _automation
name = sys.argv[1]
before = {t["name"] for t in _automation._tool_registry() if t["module"] == name}
m = importlib.import_module(name)
after = {t["name"] for t in _automation._tool_registry() if t["module"] == name}
functions = [n for n, v in vars(m).items() if inspect.isfunction(v) or inspect.isbuiltin(v)]
print(json.dumps([sorted(before), sorted(after), functions]))
"""


@pytest.mark.parametrize("module", MODULES)
def test_tools_reach_the_registry_when_their_module_is_imported(module):
    # A fresh interpreter, so the import under test is the module's first.
    out = subprocess.run([sys.executable, "-c", IMPORT_PROBE, module], capture_output=True, text=True,
                         env=os.environ, check=True).stdout
    before, after, functions = json.loads(out)
    assert before == []
    assert set(after) <= set(functions)
    assert set(n for n in functions if not n.startswith("_")) <= set(after)
