"""format_tool_summary_ru: the Russian one-line summary of every known tool call, as the approval question,
the command line's progress line and the panel's step cards show it. Arguments are written as JSON text,
as a model sends them, so whole and fractional numbers keep their own form."""
import json

import pytest

from orvela import thinkwire

summary = thinkwire.format_tool_summary_ru

# One row per known tool, every argument it reads given: (tool, arguments as JSON text, line).
FULL_ROWS = [
    ("create_part", '{"name": "Вал"}', "Создать новую деталь «Вал»"),
    ("create_assembly", '{"name": "Редуктор"}', "Создать сборку «Редуктор»"),
    ("open_document", r'{"file_path": "C:\\Work\\Вал.m3d"}', "Открыть файл Вал.m3d"),
    ("save_document", r'{"file_path": "C:\\Work\\Вал.m3d"}', r"Сохранить документ C:\Work\Вал.m3d"),
    ("close_document", '{}', "Закрыть активный документ"),
    ("activate_document", '{"name_or_index": 2}', "Переключить вкладку -> 2"),
    ("create_sketch", '{"face_selector": "top", "plane": "XOZ", "shapes": [{}, {}, {}]}',
     "Создать эскиз на top (3 эл.)"),
    ("edit_sketch", '{"sketch_name": "Эскиз:1", "mode": "append"}', "Изменить эскиз Эскиз:1 [append]"),
    ("edit_feature_params", '{"feature_name": "Бобышка"}', "Изменить операцию «Бобышка»"),
    ("delete_feature", '{"feature_name": "Фаска:1"}', "Удалить из дерева «Фаска:1»"),
    ("extrude_sketch", '{"depth": 10}', "Выдавить эскиз на 10 мм"),
    ("cut_extrude_sketch", '{"through_all": false, "depth": 5}', "Вырезать эскиз (5 мм)"),
    ("revolve_sketch", '{"angle_deg": 180}', "Вращение эскиза на 180°"),
    ("add_box_3d", '{"dx": 40, "dy": 20, "dz": 5.5, "x": 0, "y": -10, "z": 0}',
     "Добавить 3D-блок 40×20×5.5 мм в (0,-10,0)"),
    ("cut_box_3d", '{"dx": 4, "dy": 2, "dz": 1, "x": 1, "y": 2, "z": 3}', "Вырезать 3D-блок 4×2×1 мм в (1,2,3)"),
    ("add_cylinder_3d", '{"diameter": 12, "length": 30, "axis": "X"}', "Добавить цилиндр ⌀12 L=30 по оси X"),
    ("cut_cylinder_3d", '{"diameter": 6.5, "axis": "Y"}', "Вырезать цилиндр ⌀6.5 по оси Y"),
    ("place_box_relative", '{"cut": true, "dx": 5, "dy": 6, "dz": 7, "ref": "Основание"}',
     "Вырезать блок 5×6×7 относительно «Основание»"),
    ("place_cylinder_relative", '{"cut": false, "diameter": 8, "axis": "X", "ref": "Стойка"}',
     "Поставить цилиндр ⌀8 по X отн. «Стойка»"),
    ("cut_arch_3d", '{"radius": 10, "leg_height": 15, "axis": "X", "ref": "Стенка"}',
     "Арочный проём R10 + ноги 15 мм по X отн. «Стенка»"),
    ("add_rib_3d", '{"thickness": 4, "run": 20, "rise": 15, "side": "+Y", "ref": "Стойка"}',
     "Ребро жёсткости 4×20×15 к +Y «Стойка»"),
    ("list_feature_layout", '{}', "Проверить карту координат элементов"),
    ("reset_part", '{}', "Очистить деталь для перестроения с нуля"),
    ("create_spiral_3d", '{"diameter": 20, "turns": 5}', "3D-спираль ⌀20 × 5 вит."),
    ("create_curve_3d", '{"curve_type": "polyline", "points": [[0,0,0],[1,1,1]]}', "3D-polyline (2 точек)"),
    ("loft_sections", '{"cut": true}', "Вырез по сечениям (Loft)"),
    ("sweep_along_path", '{"cut": false, "path_name": "Траектория:1"}', "Протяжка по траектории Траектория:1"),
    ("apply_draft", '{"angle_deg": 3}', "Уклон граней 3°"),
    ("create_gear_3d", '{"module": 2, "teeth": 24, "width": 15}', "Шестерня ГОСТ m=2 z=24 b=15 мм"),
    ("create_spring_3d", '{"diameter": 20, "wire_diameter": 2, "turns": 8}', "3D-пружина D=20 d=2 (8 вит.)"),
    ("create_physical_thread_3d", '{"diameter": 10, "pitch": 1.5, "length": 20}',
     "Физическая 3D-резьба M10×1.5 L=20"),
    ("create_pipe_3d", '{"outer_diameter": 25, "points": [[0,0,0],[0,0,50],[50,0,50]]}', "3D-труба ⌀25 (3 точек)"),
    ("create_keyway_3d", '{"shaft_diameter": 30, "kind": "shaft"}', "Шпоночный паз ГОСТ (d=30, shaft)"),
    ("extrude_world_profile", '{"cut": true, "plane_axis": "Y", "plane_coord": 5, "extent": 10}',
     "Вырез профиля в плоскости Y=5 на 10 мм"),
    ("create_hole", '{"diameter": 8, "x": 10, "y": -5}', "Отверстие ⌀8 в (10, -5)"),
    ("apply_fillet", '{"radius": 2}', "Скругление R2 мм"),
    ("apply_chamfer", '{"distance1": 1.0}', "Фаска 1.0 мм"),
    ("add_thread", '{"pitch": 1.25}', "Резьба шаг 1.25"),
    ("apply_shell", '{"thickness": 2}', "Оболочка толщина 2 мм"),
    ("circular_pattern", '{"count": 6, "axis": "OX"}', "Круговой массив ×6 вокруг OX"),
    ("linear_pattern", '{"count1": 3, "count2": 2}', "Линейный массив 3×2"),
    ("set_variable", '{"name": "L", "expression": "2*H", "value": 5}', "Переменная L = 2*H"),
    ("set_material", '{"material_name": "Сталь 45", "density_g_cm3": 7.85}', "Материал «Сталь 45» (7.85 г/см³)"),
    ("add_assembly_component", '{"file_path": "/home/u/parts/Вал.m3d"}', "Вставить в сборку Вал.m3d"),
    ("add_assembly_mate", '{"mate_type": "coaxial", "component1_index": 0, "component2_index": 1}',
     "Сопряжение coaxial между комп. #0 и #1"),
    ("search_kompas_sdk", '{"query": "ksEntity", "source": "sdk"}', "Поиск по KOMPAS SDK/справке: «ksEntity» (sdk)"),
    ("inspect_sdk_interface", '{"interface_name": "IPart7"}', "Методы интерфейса SDK «IPart7»"),
    ("get_kompas_help_article", '{"page_or_query": "Фаска"}', "Статья справки КОМПАС-3D: «Фаска»"),
    ("zoom_drawing_region", '{"x1_pct": 10, "x2_pct": 55.5, "y1_pct": 0, "y2_pct": 100}',
     "Увеличить участок чертежа [10..55.5%]"),
]

# The same tools with no arguments at all: defaults and "None" where a row gives no default.
EMPTY_ROWS = {
    "create_part": "Создать новую деталь «Деталь»",
    "create_assembly": "Создать сборку «Сборка»",
    "open_document": "Открыть файл ",
    "save_document": "Сохранить документ (текущий файл)",
    "close_document": "Закрыть активный документ",
    "activate_document": "Переключить вкладку -> None",
    "create_sketch": "Создать эскиз на XOY (0 эл.)",
    "edit_sketch": "Изменить эскиз (последний) [replace]",
    "edit_feature_params": "Изменить операцию «None»",
    "delete_feature": "Удалить из дерева «None»",
    "extrude_sketch": "Выдавить эскиз на None мм",
    "cut_extrude_sketch": "Вырезать эскиз (None мм)",
    "revolve_sketch": "Вращение эскиза на 360°",
    "add_box_3d": "Добавить 3D-блок None×None×None мм в (None,None,None)",
    "cut_box_3d": "Вырезать 3D-блок None×None×None мм в (None,None,None)",
    "add_cylinder_3d": "Добавить цилиндр ⌀None L=None по оси Z",
    "cut_cylinder_3d": "Вырезать цилиндр ⌀None по оси Z",
    "place_box_relative": "Поставить блок None×None×None относительно «model»",
    "place_cylinder_relative": "Поставить цилиндр ⌀None по Z отн. «model»",
    "cut_arch_3d": "Арочный проём RNone + ноги 0 мм по Y отн. «model»",
    "add_rib_3d": "Ребро жёсткости None×None×None к -X «model»",
    "list_feature_layout": "Проверить карту координат элементов",
    "reset_part": "Очистить деталь для перестроения с нуля",
    "create_spiral_3d": "3D-спираль ⌀None × None вит.",
    "create_curve_3d": "3D-spline (0 точек)",
    "loft_sections": "Построение по сечениям (Loft)",
    "sweep_along_path": "Протяжка по траектории None",
    "apply_draft": "Уклон граней None°",
    "create_gear_3d": "Шестерня ГОСТ m=None z=None b=None мм",
    "create_spring_3d": "3D-пружина D=None d=None (None вит.)",
    "create_physical_thread_3d": "Физическая 3D-резьба MNone×None L=None",
    "create_pipe_3d": "3D-труба ⌀None (0 точек)",
    "create_keyway_3d": "Шпоночный паз ГОСТ (d=None, hub)",
    "extrude_world_profile": "Выдавливание профиля в плоскости None=None на None мм",
    "create_hole": "Отверстие ⌀None в (0, 0)",
    "apply_fillet": "Скругление RNone мм",
    "apply_chamfer": "Фаска None мм",
    "add_thread": "Резьба шаг авто",
    "apply_shell": "Оболочка толщина None мм",
    "circular_pattern": "Круговой массив ×None вокруг OZ",
    "linear_pattern": "Линейный массив None×1",
    "set_variable": "Переменная None = None",
    "set_material": "Материал «None» (None г/см³)",
    "add_assembly_component": "Вставить в сборку ",
    "add_assembly_mate": "Сопряжение None между комп. #None и #None",
    "search_kompas_sdk": "Поиск по KOMPAS SDK/справке: «» (all)",
    "inspect_sdk_interface": "Методы интерфейса SDK «»",
    "get_kompas_help_article": "Статья справки КОМПАС-3D: «»",
    "zoom_drawing_region": "Увеличить участок чертежа [None..None%]",
}


def test_the_table_knows_49_tools():
    assert len(FULL_ROWS) == 49 and len({r[0] for r in FULL_ROWS}) == 49
    assert set(EMPTY_ROWS) == {r[0] for r in FULL_ROWS}


@pytest.mark.parametrize("tool, arguments, line", FULL_ROWS, ids=[r[0] for r in FULL_ROWS])
def test_summary_of_every_known_tool(tool, arguments, line):
    assert summary(tool, json.loads(arguments)) == line
    assert summary(tool_name=tool, args=json.loads(arguments)) == line


@pytest.mark.parametrize("tool", list(EMPTY_ROWS))
def test_summary_without_arguments(tool):
    assert summary(tool, {}) == EMPTY_ROWS[tool]


@pytest.mark.parametrize("tool, arguments, line", [
    ("create_part", '{"name": null}', "Создать новую деталь «None»"),
    ("extrude_sketch", '{"depth": 10.0}', "Выдавить эскиз на 10.0 мм"),
    ("extrude_sketch", '{"depth": 2.50}', "Выдавить эскиз на 2.5 мм"),
    ("extrude_sketch", '{"depth": 1e3}', "Выдавить эскиз на 1000.0 мм"),
    ("extrude_sketch", '{"depth": 1e-5}', "Выдавить эскиз на 1e-05 мм"),
    ("extrude_sketch", '{"depth": 1.5e16}', "Выдавить эскиз на 1.5e+16 мм"),
    ("extrude_sketch", '{"depth": 0.30000000000000004}', "Выдавить эскиз на 0.30000000000000004 мм"),
    ("extrude_sketch", '{"depth": -7}', "Выдавить эскиз на -7 мм"),
    ("extrude_sketch", '{"depth": Infinity}', "Выдавить эскиз на inf мм"),
    ("extrude_sketch", '{"depth": NaN}', "Выдавить эскиз на nan мм"),
    ("extrude_sketch", '{"depth": "10 мм\\nещё"}', "Выдавить эскиз на 10 мм\nещё мм"),
    ("extrude_sketch", '{"depth": true}', "Выдавить эскиз на True мм"),
    ("cut_extrude_sketch", '{"through_all": true, "depth": 5}', "Вырезать эскиз (насквозь)"),
    ("cut_extrude_sketch", '{"through_all": 0, "depth": 5}', "Вырезать эскиз (5 мм)"),
    ("create_sketch", '{"face_selector": "", "plane": "YOZ", "shapes": [1]}', "Создать эскиз на YOZ (1 эл.)"),
    ("create_sketch", '{"face_selector": null, "plane": null}', "Создать эскиз на None (0 эл.)"),
    ("create_sketch", '{"shapes": {"a": 1, "b": 2}}', "Создать эскиз на XOY (2 эл.)"),
    ("create_sketch", '{"shapes": "абв"}', "Создать эскиз на XOY (3 эл.)"),
    ("open_document", r'{"file_path": "D:\\a\\b\\"}', "Открыть файл "),
    ("open_document", '{"file_path": "C:чертёж.cdw"}', "Открыть файл чертёж.cdw"),
    ("open_document", '{"file_path": "plain.m3d"}', "Открыть файл plain.m3d"),
    ("save_document", '{"file_path": ""}', "Сохранить документ (текущий файл)"),
    ("place_box_relative", '{"cut": 0, "dx": 1, "dy": 2, "dz": 3}', "Поставить блок 1×2×3 относительно «model»"),
    ("add_thread", '{"pitch": 0}', "Резьба шаг авто"),
    ("create_hole", '{"diameter": 8}', "Отверстие ⌀8 в (0, 0)"),
    ("linear_pattern", '{"count1": 3}', "Линейный массив 3×1"),
    ("set_variable", '{"name": "L", "expression": "", "value": 5}', "Переменная L = 5"),
    ("revolve_sketch", '{"angle_deg": null}', "Вращение эскиза на None°"),
    ("extrude_sketch", '{"depth": [1, 2]}', "Выдавить эскиз на [1, 2] мм"),
    ("create_part", '{"name": {"a": "б"}}', "Создать новую деталь «{'a': 'б'}»"),
    ("create_part", '{"name": "\\ud800"}', "Создать новую деталь «\\ud800»"),
])
def test_edge_cases(tool, arguments, line):
    assert summary(tool, json.loads(arguments)) == line


@pytest.mark.parametrize("tool, arguments, line", [
    # Values with nothing to count count 0 instead of ending the turn.
    ("create_sketch", {"shapes": None}, "Создать эскиз на XOY (0 эл.)"),
    ("create_sketch", {"shapes": 5}, "Создать эскиз на XOY (0 эл.)"),
    ("create_sketch", {"shapes": 2.5}, "Создать эскиз на XOY (0 эл.)"),
    ("create_curve_3d", {"points": True}, "3D-spline (0 точек)"),
    ("create_pipe_3d", {"outer_diameter": 10, "points": False}, "3D-труба ⌀10 (0 точек)"),
    ("create_pipe_3d", {"points": object}, "3D-труба ⌀None (0 точек)"),
    # Arguments that are not a dictionary read as an empty one.
    ("extrude_sketch", None, "Выдавить эскиз на None мм"),
    ("create_sketch", [1, 2], "Создать эскиз на XOY (0 эл.)"),
    ("create_part", "name=Вал", "Создать новую деталь «Деталь»"),
    ("create_hole", 42, "Отверстие ⌀None в (0, 0)"),
])
def test_wrong_types_never_raise(tool, arguments, line):
    assert summary(tool, arguments) == line


@pytest.mark.parametrize("tool, line", [
    ("get_bounding_box", "get_bounding_box"),
    ("Create_Part", "Create_Part"),
    ("", ""),
    (None, "None"),
    (7, "7"),
])
def test_unknown_tools_are_shown_by_name(tool, line):
    assert summary(tool, {"name": "x"}) == line


def test_both_parameters_are_required():
    with pytest.raises(TypeError):
        summary("create_part")
    with pytest.raises(TypeError):
        summary()
