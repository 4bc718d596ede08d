"""How the document, editing, inspection, export and plane tools quote a caller's value in a failure, against
the real simulated host: a long value (a file path too) is quoted cut to its first 200 characters and "…",
so the message stays short while naming the argument; a text holding a lone surrogate, which has no UTF-8 form, is refused with a ValueError naming the argument instead of failing inside the binding; and
a picture path that is a folder or too long a name gives the tools' Russian RuntimeError."""
import os

import pytest

from orvela import _automation as com
from hostjobs import shortened, tool

pytestmark = pytest.mark.usefixtures("clean_host")

LONG = "x" * 3000
BOUND = 2000


@pytest.fixture
def model():
    tool("create_part", name="Проба")
    tool("add_box_3d", 0, 0, 0, 60, 40, 10, operation_name="Plate")
    tool("create_sketch", shapes=[{"type": "circle", "xc": 0, "yc": 0, "radius": 5}], name="Круг")


# --- long values are quoted shortened --------------------------------------------------------------------

LONG_CALLS = [
    ("create_angled_plane", lambda tmp: {"angle_deg": 90, "axis": LONG}, ValueError,
     lambda tmp: f"Ось '{shortened(LONG)}' не найдена. Используйте OX, OY, OZ или укажите cylinder_face_id."),
    ("place_box_relative", lambda tmp: {"dx": False, "dy": LONG, "dz": 1}, ValueError,
     lambda tmp: f"Размеры dx, dy, dz должны быть > 0 (получено False, {shortened(LONG)}, 1)."),
    ("open_document", lambda tmp: {"file_path": str(tmp / LONG)}, FileNotFoundError,
     lambda tmp: "Файл не найден: " + shortened(str(tmp / LONG))),
    ("inspect_sketch", lambda tmp: {"sketch_name": LONG}, ValueError,
     lambda tmp: f"Эскиз '{shortened(LONG)}' не найден. Доступные эскизы: ["),
    ("activate_document", lambda tmp: {"name_or_index": LONG}, ValueError,
     lambda tmp: f"Документ '{shortened(LONG)}' не найден среди открытых вкладок: "),
    # A whole number beyond 64 bits is stopped by the common argument check; written as digits it is a tab
    # number the tool quotes.
    ("activate_document", lambda tmp: {"name_or_index": 10 ** 400}, ValueError,
     lambda tmp: "Параметр name_or_index должен быть целым числом от "),
    ("activate_document", lambda tmp: {"name_or_index": str(10 ** 400)}, ValueError,
     lambda tmp: f"Номер документа {shortened(str(10 ** 400))} вне списка открытых вкладок (0..0): "),
    ("export_model", lambda tmp: {"output_path": str(tmp / "m.step"), "export_format": LONG}, ValueError,
     lambda tmp: f"Формат экспорта '{shortened(LONG.upper())}' не поддерживается. Допустимые: "),
    ("create_angled_plane", lambda tmp: {"angle_deg": 30, "base_plane": LONG, "axis": "OZ"}, ValueError,
     lambda tmp: f"Плоскость '{shortened(LONG)}' не найдена. "),
    ("delete_feature", lambda tmp: {"feature_name": LONG}, ValueError,
     lambda tmp: f"Операция/элемент '{shortened(LONG)}' не найдена в дереве. Доступные: "),
    ("edit_feature_params", lambda tmp: {"feature_name": LONG, "depth": 5}, ValueError,
     lambda tmp: f"Операция '{shortened(LONG)}' не найдена. Операции открытой модели: "),
    ("set_variable", lambda tmp: {"name": LONG, "value": 1}, ValueError,
     lambda tmp: f"Переменная '{shortened(LONG)}' не найдена "),
]


@pytest.mark.parametrize("name, kwargs, kind, head", LONG_CALLS,
                         ids=[f"{c[0]}-{i}" for i, c in enumerate(LONG_CALLS)])
def test_a_long_value_is_quoted_cut_short(model, tmp_path, name, kwargs, kind, head):
    with pytest.raises(kind) as e:
        tool(name, **kwargs(tmp_path))
    text = str(e.value) if kind is not FileNotFoundError else e.value.args[0]
    assert text.startswith(head(tmp_path))
    assert len(text) < BOUND


def test_a_save_under_a_name_too_long_names_the_path_shortened(model, tmp_path):
    target = str(tmp_path / (LONG + ".m3d"))
    with pytest.raises(RuntimeError) as e:
        tool("save_document", file_path=target)
    assert shortened(target) in str(e.value) and len(str(e.value)) < BOUND
    assert os.listdir(tmp_path) == []                      # nothing half-written beside it


@pytest.mark.parametrize("text", ["Плита" * 40, "Ф" * 200, "😀" * 200])
def test_a_value_of_two_hundred_characters_is_quoted_whole(model, text):
    with pytest.raises(ValueError) as e:
        tool("inspect_sketch", sketch_name=text)
    assert str(e.value).startswith(f"Эскиз '{text}' не найден.")


# A value of the wrong kind where text or a whole number is required: an error of the same kind in plain
# words naming the parameter, never the interpreter's "'int' object has no attribute 'strip'", the host's
# "Type mismatch." (an infinite dpi: test_partwright_files); a conversion's own text quotes a huge value cut
# short.
WRONG_KINDS = [
    ("add_box_3d", dict(x=0, y=0, z=0, dx=1, dy=1, dz=1, operation_name=5), com.com_error,
     "(-2147352571, 'Параметр operation_name должен быть текстом (получено значение типа int).', None, None)"),
    ("create_angled_plane", dict(angle_deg=30, axis=7.5), AttributeError,
     "Параметр axis должен быть текстом (получено значение типа float)."),
    ("inspect_sketch", dict(sketch_name=True), AttributeError,
     "Параметр sketch_name должен быть текстом (получено значение типа bool)."),
    ("add_cylinder_3d", dict(x=0, y=0, z=0, diameter=5, length=5, axis=None), AttributeError,
     "Параметр axis должен быть текстом (получено значение типа NoneType)."),
    ("linear_pattern", dict(count1=2, step1=100, operation_names=["Plate", 2]), AttributeError,
     "Параметр operation_names[1] должен быть текстом (получено значение типа int)."),
    ("linear_pattern", dict(count1=2, step1=100, operation_names=range(3)), AttributeError,
     "Параметр operation_names[0] должен быть текстом (получено значение типа int)."),
    ("add_box_3d", dict(x="ж" * 5000, y=0, z=0, dx=1, dy=1, dz=1), ValueError,
     "could not convert string to float: '" + "ж" * 199 + "…"),
]


@pytest.mark.parametrize("name, kwargs, kind, message", WRONG_KINDS, ids=[f"{c[0]}-{i}" for i, c in enumerate(WRONG_KINDS)])
def test_a_value_of_the_wrong_kind_gets_a_plain_error(model, name, kwargs, kind, message):
    with pytest.raises(kind) as e:
        tool(name, **kwargs)
    assert str(e.value) == message


def test_a_primitive_and_its_type_are_quoted_cut_short(model):
    shape = {"type": "ж" * 10_000, "radius": 1}
    with pytest.raises(ValueError) as e:
        tool("create_sketch", shapes=[shape])
    assert str(e.value) == (f"Ошибка в примитиве #0 ({shortened(repr(shape))}): Неподдерживаемый тип "
                            "2D-примитива '" + "ж" * 200 + "…'. Поддерживаются: rectangle, circle, line, centerline, "
                            "polygon, slot, arc_center, arc_3points, polyline.")


@pytest.mark.parametrize("text", ["Ф" * 101, "😀" * 2000, "a" * 99 + "😀" + "b" * 50])
def test_a_long_value_of_wide_characters_is_cut_between_characters(model, text):
    with pytest.raises(ValueError) as e:
        tool("inspect_sketch", sketch_name=text)
    assert str(e.value).startswith(f"Эскиз '{shortened(text)}' не найден.")


# --- a lone surrogate names its argument -----------------------------------------------------------------

def surrogate_message(argument, text, code, position):
    return (f"Параметр {argument} содержит непарный суррогат '\\u{code.lower()}' (позиция {position - 1}): "
            f"такой текст нельзя записать в UTF-8.")


CIRCLE = [{"type": "circle", "xc": 0, "yc": 0, "radius": 3}]
SURROGATE_CALLS = [
    ("activate_document", lambda t, tmp: {"name_or_index": t}, "name_or_index"),
    ("delete_feature", lambda t, tmp: {"feature_name": t}, "feature_name"),
    ("inspect_sketch", lambda t, tmp: {"sketch_name": t}, "sketch_name"),
    ("set_variable", lambda t, tmp: {"name": t, "value": 1}, "name"),
    ("set_variable", lambda t, tmp: {"name": "v", "value": 1, "scope": t}, "scope"),
    ("edit_feature_params", lambda t, tmp: {"feature_name": t, "depth": 5}, "feature_name"),
    ("edit_feature_params", lambda t, tmp: {"feature_name": "Plate", "new_name": t}, "new_name"),
    ("edit_sketch", lambda t, tmp: {"shapes": CIRCLE, "sketch_name": t}, "sketch_name"),
    ("edit_sketch", lambda t, tmp: {"shapes": CIRCLE, "mode": t}, "mode"),
    ("export_model", lambda t, tmp: {"output_path": str(tmp / "m.step"), "export_format": t}, "export_format"),
    ("render_model_preview", lambda t, tmp: {"output_path": str(tmp / "p.png"), "projection": t}, "projection"),
    ("render_model_preview", lambda t, tmp: {"output_path": t}, "output_path"),
    ("render_quad_view_preview", lambda t, tmp: {"output_path": t}, "output_path"),
    ("open_document", lambda t, tmp: {"file_path": t}, "file_path"),
    ("save_document", lambda t, tmp: {"file_path": t}, "file_path"),
    ("create_angled_plane", lambda t, tmp: {"angle_deg": 30, "base_plane": t, "axis": "OZ"}, "base_plane"),
    ("create_offset_plane", lambda t, tmp: {"offset": 5, "base_plane": t}, "base_plane"),
]


@pytest.mark.parametrize("text, code, position", [("\ud800", "D800", 1), ("ab\udc80c", "DC80", 3),
                                                  ("x" * 200 + "\udfff", "DFFF", 201)])
@pytest.mark.parametrize("name, kwargs, argument", SURROGATE_CALLS,
                         ids=[f"{c[0]}-{c[2]}" for c in SURROGATE_CALLS])
def test_a_lone_surrogate_is_refused_naming_the_argument(model, tmp_path, name, kwargs, argument, text, code,
                                                         position):
    with pytest.raises(ValueError) as e:
        tool(name, **kwargs(text, tmp_path))
    assert str(e.value) == surrogate_message(argument, text, code, position)
    assert os.listdir(tmp_path) == []


# --- pictures at a path that cannot be a file ------------------------------------------------------------

@pytest.mark.parametrize("make_path, reason", [
    (lambda tmp: "..", "по этому пути находится папка"),
    (lambda tmp: str(tmp), "по этому пути находится папка"),
    (lambda tmp: str(tmp / (LONG + ".png")), "слишком длинное имя"),
])
def test_a_quad_view_path_that_cannot_be_a_file_is_a_russian_runtime_error(model, tmp_path, make_path, reason):
    with pytest.raises(RuntimeError) as e:
        tool("render_quad_view_preview", output_path=make_path(tmp_path))
    assert reason in str(e.value) and len(str(e.value)) < BOUND


@pytest.mark.parametrize("make_path", [lambda tmp: "..", lambda tmp: str(tmp)])
def test_a_preview_path_that_cannot_be_a_file_is_refused_by_the_host_in_a_short_message(model, tmp_path, make_path):
    path = os.path.abspath(make_path(tmp_path))
    with pytest.raises(RuntimeError) as e:
        tool("render_model_preview", output_path=make_path(tmp_path))
    assert str(e.value).startswith(f"Не удалось сохранить PNG-рендер в '{shortened(path)}'. [КОМПАС-3D ошибка ")
    assert len(str(e.value)) < BOUND


def test_a_preview_under_a_name_too_long_is_refused_before_the_host(model, tmp_path):
    with pytest.raises(RuntimeError) as e:
        tool("render_model_preview", output_path=str(tmp_path / (LONG + ".png")))
    assert str(e.value) == f"Не удалось создать файл в папке '{tmp_path}': слишком длинное имя ([Errno 36] File name too long)"
    assert os.listdir(tmp_path) == []


@pytest.mark.parametrize("visible", ["\ud800", [1], "да"])
def test_documents_are_made_and_opened_with_the_truth_of_visible(tmp_path, visible):
    target = tmp_path / "деталь.m3d"
    assert tool("create_part", name="Видимость", visible=visible)["status"] == "ok"
    tool("save_document", file_path=str(target))
    tool("close_document")
    opened = tool("open_document", file_path=str(target), visible=visible)
    assert opened["status"] == "ok" and opened["path"] == str(target)
