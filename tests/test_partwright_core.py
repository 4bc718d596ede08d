"""The host-independent start of orvela.partwright: the module's surface (documentation, state
dictionaries, registration, texts, schemas), the document key, the alignment arithmetic and the world-box
estimate of sketch shapes."""
import inspect
import ntpath
import types

import pytest

import orvela.hostlink as hl
import orvela.partwright as pw

import _orvela_probe as probe

SPAN_ERR = ("Неизвестный режим выравнивания '{}'. Допустимые: center, min, max, from_min, from_max, after/on_top, "
            "before/under, abs.")
POINT_ERR = ("Неизвестный режим выравнивания центра '{}'. Допустимые: center, min/from_min, max/from_max, "
             "after/on_top, before/under, abs.")


# --- module surface ------------------------------------------------------------------------------------

def test_module_documentation():
    lines = pw.__doc__.split("\n")
    assert lines[0] == "Ядро 3D-моделирования деталей (.m3d) в САПР КОМПАС-3D:"
    assert len(lines) == 9 and all(line.startswith("- ") for line in lines[1:])


def test_module_holds_functions_and_exactly_two_dictionaries():
    public = {n: getattr(pw, n) for n in dir(pw) if not n.startswith("__")}
    assert {n for n, v in public.items() if not inspect.isfunction(v)} == {
        "_FEATURE_LAYOUT_REGISTRY", "_SKETCH_CONTOUR_WARNINGS"}
    assert type(pw._FEATURE_LAYOUT_REGISTRY) is dict and type(pw._SKETCH_CONTOUR_WARNINGS) is dict


def test_state_dictionaries_are_the_ones_other_modules_get():
    registry, warnings = probe.partwright_state()
    assert registry is pw._FEATURE_LAYOUT_REGISTRY and warnings is pw._SKETCH_CONTOUR_WARNINGS
    pw._SKETCH_CONTOUR_WARNINGS["Эскиз:1"] = "Разрыв контура"
    try:
        assert probe.partwright_state()[1]["Эскиз:1"] == "Разрыв контура"
    finally:
        del pw._SKETCH_CONTOUR_WARNINGS["Эскиз:1"]


# The signature texts and documentation lines of these functions are asserted with the module's whole
# catalogue in test_partwright_tools.py; here only that each is the module's own registered function.
@pytest.mark.parametrize("name", ["_doc_key", "_compute_aligned_span", "_compute_aligned_point",
                                  "_estimate_shapes_world_bbox"])
def test_functions_are_the_modules_own_and_registered(name):
    f = getattr(pw, name)
    assert (f.__name__, f.__qualname__, f.__module__) == (name, name, "orvela.partwright")
    assert ("orvela.partwright", name) in probe.registered()


def test_alignment_documentation_lists_every_group():
    for f, words in ((pw._compute_aligned_span, ["center", "from_max", "next_to_max", "abs"]),
                     (pw._compute_aligned_point, ["center", "from_max", "after", "abs"])):
        body = f.__doc__.split("\n")[1:]
        assert len(body) == 6 + (f is pw._compute_aligned_span)
        assert all(any(w in line for line in body) for w in words)


def test_private_functions_are_not_published_but_have_schemas():
    assert probe.input_schema("orvela.partwright", "_compute_aligned_span") == {
        "type": "object",
        "properties": {"ref_min": {"type": "number"}, "ref_max": {"type": "number"}, "size": {"type": "number"},
                       "align": {"type": "string"}, "offset": {"type": "number", "default": 0.0}},
        "required": ["ref_min", "ref_max", "size", "align"],
    }


def test_all_arguments_by_keyword_and_by_position():
    assert pw._compute_aligned_span(ref_min=0, ref_max=100, size=20, align="max", offset=5) == 85.0
    assert pw._compute_aligned_span(0, 100, 20, "max", 5) == 85.0
    assert pw._compute_aligned_point(ref_min=0, ref_max=100, align="max", offset=5) == 95.0
    shapes = [{"type": "circle", "radius": 2}]
    assert (pw._estimate_shapes_world_bbox(plane_axis="Z", plane_coord=0, shapes=shapes, extent=1, symmetric=True)
            == pw._estimate_shapes_world_bbox("Z", 0, shapes, 1, True) == (-2.0, 2.0, -2.0, 2.0, -0.5, 0.5))
    assert pw._doc_key(doc7=types.SimpleNamespace(PathName="", Name="A")) == "a"


# --- document key --------------------------------------------------------------------------------------

class Refusing:
    """A document whose property reads fail as a host refusal does."""

    def __init__(self, error, name="Деталь"):
        self._error, self.Name = error, name

    @property
    def PathName(self):
        raise self._error


@pytest.mark.parametrize("doc, key", [
    (types.SimpleNamespace(PathName="C:/Work/Плита.m3d", Name="Плита"), "c:\\work\\плита.m3d"),
    (types.SimpleNamespace(PathName="\u3000 D:\\ΟΔΟΣ/İ.m3d \n", Name="x"), "d:\\οδος\\i\u0307.m3d"),
    (types.SimpleNamespace(PathName="   ", Name=" Деталь БЕЗ ИМЕНИ1 "), "деталь без имени1"),
    (types.SimpleNamespace(PathName=None, Name="ΣΑΣ"), "σας"),
    (types.SimpleNamespace(Name="Корпус"), "корпус"),
    (types.SimpleNamespace(PathName="", Name=""), "__active__"),
    (types.SimpleNamespace(PathName=None, Name=None), "__active__"),
    (object(), "__active__"),
    (types.SimpleNamespace(PathName=5, Name="x"), "__active__"),
    (types.SimpleNamespace(PathName="", Name=["x"]), "__active__"),
    (Refusing(RuntimeError("[КОМПАС-3D ошибка 1] отказ")), "__active__"),
    (Refusing(AttributeError("нет свойства")), "деталь"),
    (None, "__active__"),
])
def test_doc_key(doc, key):
    assert pw._doc_key(doc) == key


def test_doc_key_lets_an_interrupt_through():
    with pytest.raises(KeyboardInterrupt):
        pw._doc_key(Refusing(KeyboardInterrupt()))


def test_doc_key_of_a_host_document_changes_when_it_is_first_saved(tmp_path):
    def fn(s):
        s.ensure_connected()
        docs = s.api7.Documents
        while docs.Count:
            docs.Item(0).Close(0)
        docs.Add(4, False)
        _, doc7, _ = s.get_top_part()
        before = (doc7.Name, pw._doc_key(doc7))
        assert doc7.SaveAs(str(tmp_path / "Плита_1.m3d"))
        return before, (doc7.PathName, pw._doc_key(doc7))
    (name, key_unsaved), (path, key_saved) = hl.kompas_worker.execute(fn, 60)
    assert key_unsaved == name.strip().lower()
    assert path and key_saved == ntpath.normcase(path) and key_saved.endswith("плита_1.m3d")


# --- alignment arithmetic ------------------------------------------------------------------------------

SPAN_GROUPS = {
    45.0: ["center", "middle", "mid"],
    5.0: ["min", "left", "front", "bottom", "flush_min", "flush_bottom", "from_min", "inset_min", "from_bottom",
          "from_left", "from_front", "abs", "world", "absolute"],
    85.0: ["max", "right", "back", "top", "flush_max", "flush_top"],
    75.0: ["from_max", "inset_max", "from_top", "from_back", "from_right"],
    105.0: ["after", "on_top", "outside_max", "above", "next_to_max"],
    -25.0: ["before", "under", "outside_min", "below", "next_to_min"],
}
POINT_GROUPS = {
    55.0: ["center", "middle", "mid"],
    5.0: ["min", "from_min", "inset_min", "left", "front", "bottom", "flush_min", "flush_bottom", "from_bottom",
          "from_left", "from_front", "abs", "world", "absolute"],
    95.0: ["max", "from_max", "inset_max", "right", "back", "top", "flush_max", "flush_top", "from_top",
           "from_back", "from_right"],
    105.0: ["after", "on_top", "outside_max", "above"],
    -5.0: ["before", "under", "outside_min", "below"],
}


@pytest.mark.parametrize("word, start", [(w, v) for v, ws in SPAN_GROUPS.items() for w in ws])
def test_span_words(word, start):
    got = pw._compute_aligned_span(0, 100, 20, word, 5)
    assert type(got) is float and got == start
    assert pw._compute_aligned_span(0, 100, 20, f"  {word.upper()}\t", 5) == start


@pytest.mark.parametrize("word, point", [(w, v) for v, ws in POINT_GROUPS.items() for w in ws])
def test_point_words(word, point):
    got = pw._compute_aligned_point(0, 100, word, 5)
    assert type(got) is float and got == point
    assert pw._compute_aligned_point(0, 100, f"\u3000{word.title()} ", 5) == point


@pytest.mark.parametrize("align", [None, "", 0, False, []])
def test_false_alignment_takes_the_default_word(align):
    assert pw._compute_aligned_span(0, 100, 20, align, 5) == 5.0
    assert pw._compute_aligned_point(0, 100, align, 5) == 55.0


@pytest.mark.parametrize("args, kwargs, result", [
    ((0, 100, 20, "min"), {}, 0.0),
    ((10, 0, 4, "center", 0), {}, 3.0),  # a reversed reference is used as given
    ((0.5, 2.5, 1, "max", "1.5"), {}, 3.0),  # numeric text converts for the offset only
    ((None, None, None, "abs", 7), {}, 7.0),  # a formula reads only its own operands
    ((0, 100, None, "after", 1), {}, 101.0),
])
def test_span_arithmetic(args, kwargs, result):
    got = pw._compute_aligned_span(*args, **kwargs)
    assert type(got) is float and got == result


@pytest.mark.parametrize("f, args, error, message", [
    (pw._compute_aligned_span, (0, 100, 20, " Centre ", 5), ValueError, SPAN_ERR.format(" Centre ")),
    (pw._compute_aligned_point, (0, 100, "next_to_max", 5), ValueError, POINT_ERR.format("next_to_max")),
    (pw._compute_aligned_point, (0, 100, "Centre"), ValueError, POINT_ERR.format("Centre")),
    (pw._compute_aligned_span, (0, 100, 20, 5), AttributeError,
     "Параметр align должен быть текстом (получено значение типа int)."),
    (pw._compute_aligned_span, (0, 100, 20, "nope", None), TypeError,
     "float() argument must be a string or a real number, not 'NoneType'"),
    (pw._compute_aligned_point, (0, 100, "nope", "abc"), ValueError, "could not convert string to float: 'abc'"),
    (pw._compute_aligned_span, ("0", 100, 20, "min"), TypeError, "must be real number, not str"),
    (pw._compute_aligned_point, (0, None, "max"), TypeError, "must be real number, not NoneType"),
])
def test_alignment_failures(f, args, error, message):
    with pytest.raises(error) as info:
        f(*args)
    assert str(info.value) == message


# --- shape world box -----------------------------------------------------------------------------------

RECT = {"type": "rectangle", "x": 0, "y": 0, "width": 20, "height": 10}


@pytest.mark.parametrize("args, box", [
    (("Z", 10, [], 5), (0.0, 0.0, 0.0, 0.0, 10, 15)),
    (("Z", 10, [{"type": "ellipse", "xc": 50, "radius_x": 9}, {"type": "spline", "points": [[1, 2]]}], 5),
     (0.0, 0.0, 0.0, 0.0, 10, 15)),
    (("Z", 10, [], -5), (0.0, 0.0, 0.0, 0.0, 5, 10)),
    (("Z", 0, [], -8, True), (0.0, 0.0, 0.0, 0.0, -4, 4)),
    (("Z", 3, [], 0), (0.0, 0.0, 0.0, 0.0, 3, 3)),
    (("Y", 5, [RECT], 3), (0, 20, 5, 8, 0, 10)),
    (("X", 5, [RECT], 3), (5, 8, 0, 20, 0, 10)),
    (("z", 0, [RECT], 1), (0, 20, 0, 10, 0, 1)),
    (("y", 0, [RECT], 1), (0, 20, 0, 1, 0, 10)),
    ((" Z", 0, [RECT], 1), (0, 1, 0, 20, 0, 10)),  # not trimmed: falls to the X placement
    (("Z", 0, [{"type": "rect", "xc": 10, "y": 4, "width": 4, "height": 2, "centered": False}], 1),
     (8, 12, 3, 5, 0, 1)),
    (("Z", 0, [{"type": "rect", "yc": None, "width": 4, "height": 2}], 1), None),  # yc present but None
    (("Z", 0, [{"type": " Rect ", "x": 1, "y": 1, "width": 4, "height": 2, "centered": True}], 1),
     (-1, 3, 0, 2, 0, 1)),
    (("Z", 0, [{"type": "circle", "x": 1, "y": 2, "diameter": 0, "radius": 4}], 1), (-3, 5, -2, 6, 0, 1)),
    (("Z", 0, [{"type": "CIRCLE", "xc": 1, "yc": 2, "diameter": 10, "radius": 1}], 1), (-4, 6, -3, 7, 0, 1)),
    (("Z", 0, [{"type": "circle", "xc": 7, "yc": -1}], 1), (7, 7, -1, -1, 0, 1)),
    (("Z", 0, [{"type": "polygon", "diameter": "12", "inscribed": False}], 1), (-6, 6, -6, 6, 0, 1)),
    (("Z", 0, [{"type": "slot", "x1": 0, "y1": 0, "x2": 30, "y2": 0, "width": 10}], 1), (0, 30, 0, 0, 0, 1)),
    (("Z", 0, [{"type": "line", "x1": 5, "y1": -1, "x2": -2, "y2": 3}], 1), (-2, 5, -1, 3, 0, 1)),
    (("Z", 0, [{"type": "centerline", "x1": 0, "y1": 0, "x2": 0, "y2": 9}, {"type": "axis", "x1": 1, "y1": 1,
                                                                             "x2": 1, "y2": 1}], 1),
     (0, 1, 0, 9, 0, 1)),
    (("Z", 0, [{"type": "arc_3points", "x1": 0, "y1": 0, "xm": 5, "ym": 5, "x2": 10, "y2": 0}], 1),
     (0, 10, 0, 5, 0, 1)),
    (("Z", 0, [{"type": "arc_center", "xc": 0, "yc": 0, "radius": 5, "x": 100, "start_angle": 0,
                "end_angle": 90}], 1), (-5, 5, -5, 5, 0, 1)),
    (("Z", 0, [{"type": "contour", "points": [[0, 0, 99], (4, -3), ["2.5", "7"]]}], 1), (0, 4, -3, 7, 0, 1)),
    (("Z", 0, [{"type": "polyline", "points": None}, {"type": "polyline"}], 1), (0.0, 0.0, 0.0, 0.0, 0, 1)),
    (("Z", 0, [{"width": 5}, {"type": None}, {"type": 5}], 1), (0.0, 0.0, 0.0, 0.0, 0, 1)),
    (("Z", 0, ({"type": "circle", "radius": r} for r in (1, 3)), 2), (-3, 3, -3, 3, 0, 2)),
    (("Z", 0.0, [{"type": "rect", "x": "12.5", "y": 0, "width": "1_0", "height": 1}], 1),
     (12.5, 22.5, 0, 1, 0, 1)),
])
def test_world_box_estimate(args, box):
    if box is None:
        with pytest.raises(TypeError):
            pw._estimate_shapes_world_bbox(*args)
        return
    got = pw._estimate_shapes_world_bbox(*args)
    assert type(got) is tuple and all(type(v) is float for v in got)
    assert got == box


@pytest.mark.parametrize("shapes, error, message", [
    ([{"type": "rect", "height": 1}], KeyError, "'width'"),
    ([{"type": "arc", "xc": 0, "yc": 0, "x": 1}], KeyError, "'radius'"),
    ([{"type": "line", "x1": 0, "y1": 0, "x2": 1}], KeyError, "'y2'"),
    ([{"type": "circle", "radius": None}], TypeError,
     "float() argument must be a string or a real number, not 'NoneType'"),
    ([{"type": "circle", "radius": "abc"}], ValueError, "could not convert string to float: 'abc'"),
    ([{"type": "contour", "points": [[1]]}], IndexError, "list index out of range"),
    ([["rect", 1, 2]], AttributeError, "'list' object has no attribute 'get'"),
])
def test_world_box_failures(shapes, error, message):
    with pytest.raises(error) as info:
        pw._estimate_shapes_world_bbox("Z", 0, shapes, 1)
    assert str(info.value) == message


def test_world_box_refuses_an_axis_that_is_not_text():
    with pytest.raises(AttributeError):
        pw._estimate_shapes_world_bbox(None, 0, [], 1)
