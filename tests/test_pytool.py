"""The tool machinery of native/common: functions made from one declaration behave as the equivalent
Python function does (binding, defaults, TypeError texts, signature, documentation), their JSON input
schemas, the process-wide registry and result dictionaries. Declarations are made through the test-only
module _orvela_probe."""
import inspect
from typing import Any, Optional

import pytest

from orvela.hostlink import KompasSession

import _orvela_probe as probe

DOC = "Создаёт смещённую плоскость.\n   с отступом во второй строке\nи третья строка"
PARAMS = [("session", "KompasSession"), ("offset", "float"), ("base_plane", "str", "XOY"),
          ("direction", "bool", True), ("name", "Optional[str]", None), ("count", "int", 3),
          ("scale", "float", 0.5), ("label", "str", "Деталь")]


def probe_tool(session: KompasSession, offset: float, base_plane: str = "XOY", direction: bool = True,
               name: Optional[str] = None, count: int = 3, scale: float = 0.5,
               label: str = "Деталь") -> dict[str, Any]:
    """Создаёт смещённую плоскость.
       с отступом во второй строке
    и третья строка"""


TOOL = probe.declare("probe_tool", PARAMS, "dict[str, Any]", DOC)


def test_function_looks_like_the_python_function():
    assert inspect.isfunction(TOOL)
    assert (TOOL.__name__, TOOL.__qualname__, TOOL.__module__) == ("probe_tool", "probe_tool", "_orvela_probe")
    assert probe.probe_tool is TOOL
    assert TOOL.__doc__ == DOC == probe_tool.__doc__
    assert str(inspect.signature(TOOL)) == str(inspect.signature(probe_tool))
    assert inspect.signature(TOOL) == inspect.signature(probe_tool)
    assert TOOL.__defaults__ == probe_tool.__defaults__
    assert type(TOOL.__defaults__[3]) is int and type(TOOL.__defaults__[4]) is float


CALLS = [
    ((), {}),
    ((1,), {}),
    ((1, 2), {}),
    ((1, 2, "XOZ", False, "P", 7, 1.5, "L"), {}),
    ((1, 2, "XOZ", False, "P", 7, 1.5, "L", 9), {}),
    ((1,), {"offset": 2}),
    ((), {"session": 1, "offset": 2, "scale": 3}),
    ((1, 2), {"offset": 3}),
    ((1, 2), {"bogus": 3}),
    ((), {"offset": 2}),
    ((), {"name": "x"}),
    ((1,), {"label": None, "offset": 0}),
    ((), {"session": None, "offset": None, "base_plane": None, "direction": None, "name": None, "count": None,
          "scale": None, "label": None}),
]


@pytest.mark.parametrize("args, kwargs", CALLS)
def test_arguments_bind_as_python_binds_them(args, kwargs):
    try:
        bound = inspect.signature(probe_tool).bind(*args, **kwargs)
        bound.apply_defaults()
        expect = tuple(bound.arguments.items())
    except TypeError:
        with pytest.raises(TypeError) as theirs:
            probe_tool(*args, **kwargs)
        with pytest.raises(TypeError) as mine:
            TOOL(*args, **kwargs)
        assert str(mine.value) == str(theirs.value)
        return
    got = TOOL(*args, **kwargs)
    assert got == expect
    assert [type(v) for _, v in got] == [type(v) for _, v in expect]


def test_arguments_reach_the_implementation_as_passed():
    session, offset, name = object(), "12.5", ["not", "text"]
    got = dict(TOOL(session, offset, name=name))
    assert got["session"] is session and got["offset"] is offset and got["name"] is name


CONVERTING = probe.declare("probe_converting", [
    ("name", "str"), ("count", "int", 0), ("x", "float", 0.0), ("ids", "Optional[list[int]]", None),
    ("data", "dict[str, Any]", None), ("anything", "Any", None)])
I64 = "от -9223372036854775808 до 9223372036854775807"
UTF8 = "такой текст нельзя записать в UTF-8."


@pytest.mark.parametrize("kwargs, message", [
    (dict(name="\ud800"), "Параметр name содержит непарный суррогат '\\ud800' (позиция 0): " + UTF8),
    (dict(name="ok\U0001f600 \udfff"), "Параметр name содержит непарный суррогат '\\udfff' (позиция 4): " + UTF8),
    (dict(name="a", count=2 ** 63), f"Параметр count должен быть целым числом {I64} (получено 9223372036854775808)."),
    (dict(name="a", count=-2 ** 63 - 1),
     f"Параметр count должен быть целым числом {I64} (получено -9223372036854775809)."),
    # a huge integer is described by its size, never written out
    (dict(name="a", count=10 ** 100_000),
     f"Параметр count должен быть целым числом {I64} (получено целое число из "
     f"{(10 ** 100_000).bit_length()} двоичных разрядов)."),
    (dict(name="a", ids=[1, 2, 2 ** 64]), f"Параметр ids[2] должен быть целым числом {I64} (получено 18446744073709551616)."),
    (dict(name="a", x=2 ** 1024),
     "Параметр x вне диапазона чисел с плавающей точкой (получено целое число из 1025 двоичных разрядов)."),
])
def test_unconvertible_arguments_are_refused_naming_the_parameter(kwargs, message):
    with pytest.raises(ValueError) as e:
        CONVERTING(**kwargs)
    assert str(e.value) == message


@pytest.mark.parametrize("kwargs", [
    dict(name="я\U0001f600"), dict(name="a", count=2 ** 63 - 1), dict(name="a", count=-2 ** 63),
    dict(name="a", count=True), dict(name="a", x=2 ** 1023), dict(name="a", x=10 ** 300),
    dict(name="a", ids=(1, -2 ** 63)),
    # values of other types and inside dictionaries and Any are the tool's to judge
    dict(name=b"\xff", count="2" * 30, x="1e999"), dict(name="a", data={"k\ud800": 2 ** 99}, anything=["\ud800"]),
])
def test_convertible_and_undeclared_values_reach_the_implementation(kwargs):
    got = dict(CONVERTING(**kwargs))
    assert all(got[k] is v for k, v in kwargs.items())


def test_function_without_documentation_has_none():
    f = probe.declare("probe_plain", [("x", "Any")])
    assert f.__doc__ is None and f(5) == (("x", 5),)
    assert str(inspect.signature(f)) == "(x: Any)"


def test_a_second_declaration_replaces_the_first_in_the_registry():
    probe.declare("probe_again", [("a", "int")])
    probe.declare("probe_again", [("a", "int"), ("b", "int", 2)])
    names = [n for m, n in probe.registered() if m == "_orvela_probe"]
    assert names.count("probe_again") == 1
    assert probe.input_schema("_orvela_probe", "probe_again")["required"] == ["a"]
    assert probe.probe_again(1) == (("a", 1), ("b", 2))


@pytest.mark.parametrize("name, params, returns, error", [
    ("bad_order", [("a", "int", 1), ("b", "int")], "", ValueError),
    ("bad_twice", [("a", "int"), ("a", "str")], "", ValueError),
    ("bad_type", [("a", "Optional[int")], "", ValueError),
    ("bad-name", [("a", "int")], "", ValueError),
    ("bad_param", [("1a", "int")], "", ValueError),
    ("bad_schema", [("a", "KompasSession")], "", ValueError),  # a public tool's argument must have a JSON form
    ("_bad_annotation", [("a", "Unknown")], "", NameError),  # private: no schema needed, still evaluated
    ("bad_return", [("a", "int")], "Optional[", ValueError),
])
def test_faulty_declarations_are_refused(name, params, returns, error):
    with pytest.raises(error):
        probe.declare(name, params, returns)
    assert not hasattr(probe, name)
    assert ("_orvela_probe", name) not in probe.registered()


def test_implementation_of_another_arity_is_refused():
    with pytest.raises(RuntimeError, match="takes 1 arguments, the declaration has 2"):
        probe.declare_arity_mismatch()


# --- input schemas ---------------------------------------------------------------------------------------

def test_input_schema_of_a_tool():
    assert probe.input_schema("_orvela_probe", "probe_tool") == {
        "type": "object",
        "properties": {
            "offset": {"type": "number"},
            "base_plane": {"type": "string", "default": "XOY"},
            "direction": {"type": "boolean", "default": True},
            "name": {"anyOf": [{"type": "string"}, {"type": "null"}], "default": None},
            "count": {"type": "integer", "default": 3},
            "scale": {"type": "number", "default": 0.5},
            "label": {"type": "string", "default": "Деталь"},
        },
        "required": ["offset"],
    }
    schema = probe.input_schema("_orvela_probe", "probe_tool")
    assert list(schema["properties"]) == [p[0] for p in PARAMS[1:]]
    assert type(schema["properties"]["count"]["default"]) is int


@pytest.mark.parametrize("text, schema", [
    ("str", {"type": "string"}),
    ("int", {"type": "integer"}),
    ("float", {"type": "number"}),
    ("bool", {"type": "boolean"}),
    ("Any", {}),
    ("None", {"type": "null"}),
    ("list", {"type": "array"}),
    ("list[int]", {"type": "array", "items": {"type": "integer"}}),
    ("List[Dict[str, Any]]", {"type": "array", "items": {"type": "object"}}),
    ("Optional[List[Dict[str, Any]]]", {"anyOf": [{"type": "array", "items": {"type": "object"}}, {"type": "null"}]}),
    ("Optional[list[float]]", {"anyOf": [{"type": "array", "items": {"type": "number"}}, {"type": "null"}]}),
    ("dict", {"type": "object"}),
    ("dict[str, float]", {"type": "object", "additionalProperties": {"type": "number"}}),
    ("Union[str, int]", {"anyOf": [{"type": "string"}, {"type": "integer"}]}),
    ("str | None", {"anyOf": [{"type": "string"}, {"type": "null"}]}),
    ("tuple[float, float]", {"type": "array", "prefixItems": [{"type": "number"}, {"type": "number"}],
                             "minItems": 2, "maxItems": 2}),
    ("tuple[int, ...]", {"type": "array", "items": {"type": "integer"}}),
])
def test_type_schemas(text, schema):
    assert probe.type_schema(text) == schema


@pytest.mark.parametrize("text", ["KompasSession", "Optional[]", "list[int", "Optional[int, str]", ""])
def test_types_without_a_schema_are_refused(text):
    with pytest.raises(ValueError):
        probe.type_schema(text)


# --- results -----------------------------------------------------------------------------------------------

def test_result_dictionary_keeps_status_first_and_replaced_keys_in_place():
    r = probe.tool_result("ok", [("sketch_name", "Эскиз:1"), ("depth", 10), ("bounding_box", {}),
                                 ("depth", 12.5), ("warning", ""), ("auto_snapped_micro_gaps", 0)])
    assert list(r.items()) == [("status", "ok"), ("sketch_name", "Эскиз:1"), ("depth", 12.5), ("bounding_box", {})]
    r = probe.tool_result("ok", [("auto_snapped_micro_gaps", 2), ("warning", "Разрыв контура")])
    assert list(r) == ["status", "auto_snapped_micro_gaps", "warning"]
    assert list(probe.tool_result(None, [("connected", True)])) == ["connected"]
