"""The part-modelling core's tools against the real simulated host, through the COM worker: the module's
catalogue of signatures, part documents, the host status report, the feature-bounds registry and layout
listing, reference bounds, name lookup, planes and axes, body probes, part reset and the bounding box."""
import inspect
import math
import ntpath
import types

import pytest

import orvela.hostlink as hl
import orvela.partwright as pw
from orvela import _automation as com

import _partwright_probe as probe

K_PART, K_DRAWING = 4, 1
EMPTY_BOX = {"min": [0.0, 0.0, 0.0], "max": [0.0, 0.0, 0.0], "size": [0.0, 0.0, 0.0], "empty": True}


from hostjobs import close_all, control, job, tool  # noqa: E402

pytestmark = pytest.mark.usefixtures("clean_host")


def active(s):
    doc = s.api7.ActiveDocument
    return None if doc is None else (doc.Name, doc.PathName)


# --- the catalogue ---------------------------------------------------------------------------------------

# The module's functions of the part-modelling core in module order, then the box query: the parameter
# list and result as inspect shows them, and the first line of the documentation text (None: no text).
CATALOGUE = [
    ("_doc_key", "(doc7: Any) -> str", "Устойчивый строковый ключ активного документа КОМПАС-3D."),
    ("_clear_doc_layout", "(doc7: Any) -> None", None),
    ("_record_feature_bounds",
     "(doc7: Any, op_name: str, x0: float, x1: float, y0: float, y1: float, z0: float, z1: float, kind: str, "
     "cut: bool = False) -> dict[str, typing.Any]", None),
    ("_get_bodies_count", "(session: orvela.hostlink.KompasSession, doc7: Any) -> int",
     "Безопасно возвращает количество отдельных твёрдых тел в детали (1 = цельное тело, >1 = есть оторванные "
     "куски)."),
    ("_get_solid_volume_mm3", "(part5: Any) -> float",
     "Быстро вычисляет объём твёрдого тела детали в мм³ (0.0 если тело пустое)."),
    ("_resolve_ref_bounds",
     "(session: orvela.hostlink.KompasSession, ref: Optional[str] = None) -> tuple[dict[str, typing.Any], str]",
     "Возвращает мировой бокс `{x0, x1, y0, y1, z0, z1, cx, cy, cz, dx, dy, dz}` опорного элемента:"),
    ("_compute_aligned_span",
     "(ref_min: float, ref_max: float, size: float, align: str, offset: float = 0.0) -> float",
     "Вычисляет начальную координату `start` отрезка `[start .. start + size]` относительно опорного "
     "`[ref_min .. ref_max]`:"),
    ("_compute_aligned_point", "(ref_min: float, ref_max: float, align: str, offset: float = 0.0) -> float",
     "Вычисляет мировую координату ТОЧКИ (например, центра цилиндра/отверстия) относительно "
     "`[ref_min .. ref_max]`:"),
    ("_estimate_shapes_world_bbox",
     "(plane_axis: str, plane_coord: float, shapes: list[dict[str, typing.Any]], extent: float, "
     "symmetric: bool = False) -> tuple[float, float, float, float, float, float]",
     "Оценивает мировой бокс `[x0, x1, y0, y1, z0, z1]` набора 2D-фигур до преобразования в плоскость КОМПАС."),
    ("list_feature_layout", "(session: orvela.hostlink.KompasSession) -> dict[str, typing.Any]",
     "Возвращает пространственную карту всех построенных элементов активной детали:"),
    ("reset_part", "(session: orvela.hostlink.KompasSession) -> dict[str, typing.Any]",
     "Чисто очищает текущую открытую 3D-деталь (удаляет все операции, эскизы и смещённые плоскости"),
    ("_resolve_base_plane_entity",
     "(session: orvela.hostlink.KompasSession, part5: Any, plane: str = 'XOY', face_id: Optional[int] = None, "
     "face_selector: Optional[str] = None) -> tuple[typing.Any, str]",
     "Находит базовую плоскость (XOY, XOZ, YOZ), созданную смещённую/наклонную плоскость по имени,"),
    ("_resolve_axis_entity",
     "(session: orvela.hostlink.KompasSession, part5: Any, axis: str = 'OZ', "
     "cylinder_face_id: Optional[int] = None) -> tuple[typing.Any, str]",
     "Возвращает ось для кругового массива или наклонной плоскости:"),
    ("_has_solid_body", "(session: orvela.hostlink.KompasSession, part5: Any) -> bool",
     "Проверяет, есть ли уже базовое твёрдое тело в детали."),
    ("_normalize_cad_name", "(raw: str) -> str",
     "Нормализует имена элементов дерева (например 'Sketch_3', 'Эскиз:3', 'Эскиз 3' -> 'sketch:3')."),
    ("_find_sketch_entity",
     "(session: orvela.hostlink.KompasSession, part5: Any, sketch_name: Optional[str] = None) -> Any",
     "Находит эскиз по имени (включая 'Sketch_N' <-> 'Эскиз:N') или возвращает последний созданный эскиз."),
    ("_find_operations_by_names",
     "(session: orvela.hostlink.KompasSession, part5: Any, operation_names: Optional[list[str]] = None) "
     "-> list[typing.Any]",
     "Находит операции для массивов/зеркала (по списку имён или последнюю выполненную операцию)."),
    ("get_kompas_status", "(session: orvela.hostlink.KompasSession) -> dict[str, typing.Any]",
     "Возвращает состояние подключения к КОМПАС-3D и список открытых документов."),
    ("create_part",
     "(session: orvela.hostlink.KompasSession, name: str = 'Деталь', marking: str = '', "
     "material: Optional[str] = None, density_g_cm3: Optional[float] = None, visible: bool = True) "
     "-> dict[str, typing.Any]",
     "Создаёт новый 3D-документ детали (.m3d)."),
    ("open_document",
     "(session: orvela.hostlink.KompasSession, file_path: str, visible: bool = True) -> dict[str, typing.Any]",
     "Открывает существующий файл КОМПАС-3D (.m3d, .a3d, .cdw, .frw, .dxf, .step, .stl)."),
    ("save_document",
     "(session: orvela.hostlink.KompasSession, file_path: Optional[str] = None) -> dict[str, typing.Any]",
     "Сохраняет активный документ КОМПАС-3D."),
    ("close_document",
     "(session: orvela.hostlink.KompasSession, save_changes: bool = False) -> dict[str, typing.Any]",
     "Безопасно закрывает активный документ КОМПАС-3D с предварительной очисткой COM-ссылок."),
    ("create_offset_plane",
     "(session: orvela.hostlink.KompasSession, offset: float, base_plane: str = 'XOY', direction: bool = True, "
     "name: Optional[str] = None, face_id: Optional[int] = None, face_selector: Optional[str] = None) "
     "-> dict[str, typing.Any]",
     "Создаёт (или переиспользует существующую) смещённую конструктивную плоскость параллельно базовой "
     "плоскости или плоской грани."),
    ("create_angled_plane",
     "(session: orvela.hostlink.KompasSession, angle_deg: float, base_plane: str = 'XOY', axis: str = 'OX', "
     "name: Optional[str] = None) -> dict[str, typing.Any]",
     "Создаёт наклонную плоскость под углом к базовой плоскости вокруг выбранной оси."),
    ("get_bounding_box", "(session: orvela.hostlink.KompasSession, part5: Any = None) -> dict[str, typing.Any]",
     "Возвращает габаритный параллелепипед 3D-модели (мм). Отсекает мусорные значения 1e+300 для пустой детали."),
]


def test_catalogue_in_module_order():
    names = [n for n in vars(pw) if not n.startswith("__") and inspect.isfunction(getattr(pw, n))]
    assert [n for n in names if n in dict((c[0], c) for c in CATALOGUE)] == [c[0] for c in CATALOGUE]


@pytest.mark.parametrize("name, signature, first_line", CATALOGUE, ids=[c[0] for c in CATALOGUE])
def test_signature_and_documentation(name, signature, first_line):
    f = getattr(pw, name)
    assert str(inspect.signature(f)) == signature
    assert all(p.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD for p in inspect.signature(f).parameters.values())
    assert (f.__doc__ if first_line is None else f.__doc__.split("\n")[0]) == first_line


def test_reset_part_and_layout_documentation_in_full():
    assert pw.reset_part.__doc__.split("\n")[1] == (
        "и сбрасывает реестр координат), сохраняя имя и материал детали, чтобы перестроить модель с нуля без мусора "
        "в дереве!")
    assert pw.list_feature_layout.__doc__.split("\n")[1:] == [
        "точные мировые интервалы `X=[x0..x1]`, `Y=[y0..y1]`, `Z=[z0..z1]`, центры,",
        "общее количество твёрдых тел (`bodies_count`) и габариты модели."]


# --- part documents ----------------------------------------------------------------------------------------

PLANES = {
    "XOY": "Горизонтальная плоскость (XY, нормаль +Z) — вид сверху/основание",
    "XOZ": "Фронтальная плоскость (XZ, нормаль -Y/+Y) — вид спереди",
    "YOZ": "Профильная плоскость (YZ, нормаль +X) — вид слева/справа",
}


def test_create_part_with_defaults():
    r = tool("create_part")
    assert list(r) == ["status", "document_type", "document_name", "part_name", "marking", "material",
                       "density_g_cm3", "coordinate_planes"]
    assert r["status"] == "ok" and r["document_type"] == "part_3d"
    assert r["document_name"].startswith("Деталь БЕЗ ИМЕНИ")
    assert (r["part_name"], r["marking"]) == ("Деталь", "")
    # The host gives a new part its own material and density, which stay.
    assert (r["material"], r["density_g_cm3"]) == ("Сталь 10", 7.85)
    assert r["coordinate_planes"] == PLANES and list(r["coordinate_planes"]) == list(PLANES)


@pytest.mark.parametrize("kwargs, part_name, marking, material, density", [
    ({"name": "Плита", "marking": "АБВГ.001", "material": "Латунь", "density_g_cm3": 8.5},
     "Плита", "АБВГ.001", "Латунь", 8.5),
    ({"name": "Вал", "material": "Латунь", "density_g_cm3": 8.123456}, "Вал", "", "Латунь", 8.1235),
    ({"material": "Латунь"}, "Деталь", "", "Сталь 10", 7.85),
    ({"material": "Латунь", "density_g_cm3": 0}, "Деталь", "", "Сталь 10", 7.85),
    ({"material": "Латунь", "density_g_cm3": -1.0}, "Деталь", "", "Сталь 10", 7.85),
    ({"name": "", "density_g_cm3": 2.7}, "Деталь", "", "Сталь 10", 7.85),
])
def test_create_part_name_marking_and_material(kwargs, part_name, marking, material, density):
    r = tool("create_part", **kwargs)
    assert (r["part_name"], r["marking"], r["material"], r["density_g_cm3"]) == (part_name, marking, material, density)


def test_create_part_density_is_compared_as_given():
    with pytest.raises(TypeError):
        tool("create_part", material="Латунь", density_g_cm3="8.5")


class KeepsEarlierPartActive(hl.KompasSession):
    """A session on the real host whose active part stays the earlier one, as a host shows it that does
    not switch to a document it has just added."""

    def __init__(self, earlier):
        super().__init__()
        self._earlier = earlier

    def get_top_part(self):
        return self._earlier


def test_create_part_writes_only_into_the_document_the_host_added():
    def fn(s):
        pw.create_part(s, name="Корпус", marking="КРП.01")
        earlier = s.get_top_part()
        with pytest.raises(RuntimeError) as info:
            pw.create_part(KeepsEarlierPartActive(earlier), name="Крышка", marking="КРШ.02")
        added = s.get_top_part()[2]
        return (str(info.value), s.api7.Documents.Count, (earlier[2].name, earlier[2].marking),
                (added.name, added.marking))
    message, count, earlier, added = job(fn)
    assert message == ("КОМПАС-3D не сделал новый документ 3D-детали активным; имя, обозначение и материал не "
                       "заданы.")
    assert count == 2 and earlier == ("Корпус", "КРП.01") and added == ("Деталь", "")


def test_create_part_reports_a_document_the_host_did_not_add():
    control(action="refuse", member="Add", code=0)
    with pytest.raises(RuntimeError, match="^КОМПАС-3D не смог создать новый документ 3D-детали.$"):
        tool("create_part")


def test_open_document(tmp_path, monkeypatch):
    saved = tool("create_part", name="Фланец") and tool("save_document", str(tmp_path / "Фланец.m3d"))
    tool("close_document")
    monkeypatch.chdir(tmp_path)
    r = tool("open_document", "Фланец.m3d")
    assert r == {"status": "ok", "path": saved["saved_path"], "name": "Фланец.m3d", "document_type_code": 4}
    assert list(r) == ["status", "path", "name", "document_type_code"] and list(saved) == ["status", "saved_path"]
    assert job(active) == ("Фланец.m3d", saved["saved_path"])


def test_open_document_of_a_missing_file_never_reaches_the_host(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    session = hl.KompasSession()
    with pytest.raises(FileNotFoundError) as info:
        pw.open_document(session, "нет/такого.m3d")
    assert str(info.value) == "Файл не найден: " + str(tmp_path / "нет" / "такого.m3d")
    assert session.api7 is None


@pytest.mark.parametrize("refusal, text", [
    ({"code": 0}, "Неизвестная ошибка открытия файла."),
    ({"code": 5, "description": "Файл занят", "api": 7}, "[КОМПАС-3D ошибка 5] Файл занят"),
])
def test_open_document_refused(tmp_path, refusal, text):
    path = tmp_path / "не_документ.m3d"
    path.write_text("текст")
    if refusal:
        control(action="refuse", member="Open", **refusal)
    with pytest.raises(RuntimeError) as info:
        tool("open_document", str(path))
    assert str(info.value) == f"Не удалось открыть документ '{path}': " + text


def test_open_document_of_a_file_that_is_no_document_says_it_is_damaged(tmp_path):
    path = tmp_path / "не_документ.m3d"
    path.write_text("текст")
    with pytest.raises(RuntimeError) as info:
        tool("open_document", str(path))
    # The host's error code follows the tool's text; the host's own words repeat it, then its reader's.
    assert str(info.value) == f"Файл '{path}' повреждён или не является документом КОМПАС-3D. [КОМПАС-3D ошибка 1002]"


# --- saving -------------------------------------------------------------------------------------------------

SAVE_REFUSED = "КОМПАС-3D вернул False при сохранении в '{}'. {}"


def folder_listing(folder):
    return sorted(p.name for p in folder.iterdir())


def test_save_document_creates_the_folder_and_saves_again_in_place(tmp_path):
    tool("create_part", name="Плита")
    target = tmp_path / "новая" / "папка" / "Плита.m3d"
    assert tool("save_document", file_path=str(target)) == {"status": "ok", "saved_path": str(target)}
    for again in (None, "", str(target)):
        assert tool("save_document", again) == {"status": "ok", "saved_path": str(target)}
    assert folder_listing(target.parent) == ["Плита.m3d"]
    assert job(active) == ("Плита.m3d", str(target))


@pytest.mark.parametrize("file_path", [None, ""])
def test_save_document_without_a_path_for_a_new_document(file_path):
    tool("create_part")
    with pytest.raises(ValueError, match="^Документ ещё не имел пути файла. Передайте file_path для сохранения.$"):
        tool("save_document", file_path)


def test_save_document_with_nothing_open():
    with pytest.raises(ValueError, match="^Нет активного открытого документа для сохранения.$"):
        tool("save_document", "x.m3d")


def test_save_document_replaces_another_file_only_once_saved(tmp_path):
    target = tmp_path / "Чужой.m3d"
    target.write_text("прежний файл")
    tool("create_part", name="Плита")
    r = tool("save_document", str(target))
    assert r == {"status": "ok", "saved_path": str(target)}
    assert "прежний файл" not in target.read_text() and folder_listing(tmp_path) == ["Чужой.m3d"]
    assert job(active) == ("Чужой.m3d", str(target))


@pytest.mark.parametrize("refusal, host_text", [
    ({"code": 0}, ""),
    ({"code": 5, "description": "Диск переполнен", "api": 7}, "[КОМПАС-3D ошибка 5] Диск переполнен"),
])
def test_failed_save_keeps_the_file_at_the_target(tmp_path, refusal, host_text):
    target = tmp_path / "Чертёж заказчика.m3d"
    target.write_text("работа пользователя")
    tool("create_part", name="Плита")
    # Both the document's SaveAs and that of the API5 document the tool tries next are refused.
    control(action="refuse", member="SaveAs", **refusal)
    control(action="refuse", member="SaveAs", **refusal)
    with pytest.raises(RuntimeError) as info:
        tool("save_document", str(target))
    assert str(info.value) == SAVE_REFUSED.format(target, host_text)
    assert target.read_text() == "работа пользователя" and folder_listing(tmp_path) == [target.name]
    assert job(active)[1] == ""


def test_save_in_place_refused(tmp_path):
    target = tmp_path / "Плита.m3d"
    tool("create_part")
    tool("save_document", str(target))
    control(action="refuse", member="Save", code=0)
    with pytest.raises(RuntimeError) as info:
        tool("save_document")
    assert str(info.value) == SAVE_REFUSED.format(target, "")


# --- closing ------------------------------------------------------------------------------------------------

def test_close_document_with_nothing_open():
    pw._FEATURE_LAYOUT_REGISTRY["__active__"] = {}
    assert tool("close_document", True) == {"status": "no_active_document"}
    assert pw._FEATURE_LAYOUT_REGISTRY == {"__active__": {}}


def test_close_document_discards_changes_and_restores_the_message_mode(tmp_path):
    target = tmp_path / "Плита.m3d"
    tool("create_part", name="Плита")
    tool("save_document", str(target))
    job(lambda s: setattr(s.get_top_part()[2], "name", "Изменённая"))
    r = tool("close_document")
    assert r == {"status": "closed", "closed_document": "Плита.m3d"} and list(r) == ["status", "closed_document"]
    assert job(lambda s: (s.api7.Documents.Count, s.api7.HideMessage)) == (0, 1)
    tool("open_document", str(target))
    assert job(lambda s: s.get_top_part()[2].name) == "Плита"


def test_close_document_saving_changes(tmp_path):
    target = tmp_path / "Плита.m3d"
    tool("create_part", name="Плита")
    tool("save_document", str(target))
    job(lambda s: setattr(s.get_top_part()[2], "name", "Изменённая"))
    assert tool("close_document", save_changes=True) == {"status": "closed", "closed_document": "Плита.m3d"}
    tool("open_document", str(target))
    assert job(lambda s: s.get_top_part()[2].name) == "Изменённая"


def test_close_document_saving_a_document_without_a_file_keeps_it_open():
    tool("create_part", name="Плита")
    key = job(lambda s: pw._doc_key(s.api7.ActiveDocument))
    pw._FEATURE_LAYOUT_REGISTRY[key] = {"Основание": {}}
    with pytest.raises(ValueError) as info:
        tool("close_document", True)
    assert str(info.value) == ("Документ ещё не имел пути файла: изменения нельзя сохранить при закрытии. Сначала "
                               "сохраните его через save_document с file_path, затем закройте.")
    assert job(lambda s: s.api7.Documents.Count) == 1 and key in pw._FEATURE_LAYOUT_REGISTRY


def test_close_document_whose_save_the_host_refuses_keeps_it_open(tmp_path):
    target = tmp_path / "Плита.m3d"
    tool("create_part", name="Плита")
    tool("save_document", str(target))
    job(lambda s: setattr(s.get_top_part()[2], "name", "Изменённая"))
    control(action="refuse", member="Save", code=5, description="Файл заблокирован", api=7)
    with pytest.raises(RuntimeError) as info:
        tool("close_document", save_changes=True)
    assert str(info.value) == SAVE_REFUSED.format(target, "[КОМПАС-3D ошибка 5] Файл заблокирован")
    assert job(lambda s: (s.api7.Documents.Count, s.get_top_part()[2].name)) == (1, "Изменённая")


# --- state of a part that is created, reset or closed ----------------------------------------------------

def test_creating_resetting_and_closing_a_part_drop_only_its_own_state(tmp_path):
    def keys(s):
        return pw._doc_key(s.api7.ActiveDocument)
    tool("create_part", name="Первая")
    first = job(keys)
    tool("create_part", name="Вторая")
    second = job(keys)
    for key, sketch in ((first, "Эскиз:1"), (second, "Эскиз:2")):
        pw._FEATURE_LAYOUT_REGISTRY[key] = {"Основание": {}}
        probe.set_sketch_contour_warning(key, sketch, "Контур не замкнут")
    # A name shared by both parts holds the warning last written, here for the second part.
    probe.set_sketch_contour_warning(first, "Эскиз:3", "Разрыв 0.1 мм")
    probe.set_sketch_contour_warning(second, "Эскиз:3", "Разрыв 0.2 мм")
    # An entry the module did not write for any part stays whatever happens.
    pw._SKETCH_CONTOUR_WARNINGS["Ручной"] = "Записано вручную"

    tool("reset_part")  # the second part is active
    assert list(pw._FEATURE_LAYOUT_REGISTRY) == [first]
    assert pw._SKETCH_CONTOUR_WARNINGS == {"Эскиз:1": "Контур не замкнут", "Ручной": "Записано вручную"}

    probe.set_sketch_contour_warning(second, "Эскиз:2", "Контур не замкнут")
    tool("close_document")
    assert pw._SKETCH_CONTOUR_WARNINGS == {"Эскиз:1": "Контур не замкнут", "Ручной": "Записано вручную"}
    tool("close_document")
    assert pw._SKETCH_CONTOUR_WARNINGS == {"Ручной": "Записано вручную"} and pw._FEATURE_LAYOUT_REGISTRY == {}


def test_creating_a_part_drops_what_an_earlier_part_of_its_key_left():
    # The host numbers untitled parts on, so the next part's key is known from the last one's title.
    title = job(lambda s: s.api7.Documents.Add(K_PART, True).Name)
    number = int(title.rsplit("ИМЕНИ", 1)[1])
    key = f"деталь без имени{number + 1}"
    pw._FEATURE_LAYOUT_REGISTRY[key] = {"Старый": {}}
    probe.set_sketch_contour_warning(key, "Эскиз:1", "Контур не замкнут")
    assert tool("create_part")["document_name"].lower() == key
    assert pw._FEATURE_LAYOUT_REGISTRY == {} and pw._SKETCH_CONTOUR_WARNINGS == {}


# --- feature-bounds registry ---------------------------------------------------------------------------

DOC = types.SimpleNamespace(PathName="C:/Work/Плита.m3d", Name="Плита")
OTHER = types.SimpleNamespace(PathName="", Name="Корпус")


@pytest.mark.parametrize("bounds, expect", [
    ((30.25, -20, 0, 10, 5, 5), {"x0": -20.0, "x1": 30.25, "dx": 50.25, "cx": 5.125, "dz": 0.0, "cz": 5.0}),
    ((2.0004, 0.0006, 0, 1, 0, 1), {"x0": 0.001, "x1": 2.0, "dx": 1.999, "cx": 1.0}),
    (("12.5", 0, 1.0005, 0.0005, 0, 1), {"x0": 0.0, "x1": 12.5, "y0": 0.001, "y1": 1.0, "dy": 0.999}),
])
def test_record_feature_bounds(bounds, expect):
    r = pw._record_feature_bounds(DOC, "Плита", *bounds, kind="world_boss")
    assert list(r) == ["name", "kind", "cut", "x0", "x1", "y0", "y1", "z0", "z1", "dx", "dy", "dz", "cx", "cy", "cz"]
    assert {k: r[k] for k in expect} == expect and r["cut"] is False
    assert pw._FEATURE_LAYOUT_REGISTRY["c:\\work\\плита.m3d"]["Плита"] is r


def test_registry_order_replacement_and_failures():
    pw._record_feature_bounds(DOC, "Плита", 0, 1, 0, 1, 0, 1, kind="world_boss")
    pw._record_feature_bounds(DOC, "Башня", 0, 1, 0, 1, 0, 1, kind="world_cut", cut=1)
    pw._record_feature_bounds(DOC, "Плита", 0, 2, 0, 1, 0, 1, kind="world_boss")
    pw._record_feature_bounds(DOC, "плита", 0, 3, 0, 1, 0, 1, kind="world_boss")
    entries = pw._FEATURE_LAYOUT_REGISTRY["c:\\work\\плита.m3d"]
    assert list(entries) == ["Плита", "Башня", "плита"] and entries["Плита"]["x1"] == 2.0
    assert entries["Башня"]["cut"] is True
    with pytest.raises(ValueError):
        pw._record_feature_bounds(OTHER, "Ось", 0, "много", 0, 1, 0, 1, kind="world_boss")
    with pytest.raises(TypeError):
        pw._record_feature_bounds(OTHER, "Ось", 0, None, 0, 1, 0, 1, kind="world_boss")
    assert "корпус" not in pw._FEATURE_LAYOUT_REGISTRY
    pw._clear_doc_layout(OTHER)
    assert pw._clear_doc_layout(DOC) is None and pw._FEATURE_LAYOUT_REGISTRY == {}
    pw._record_feature_bounds(doc7=DOC, op_name="Новая", x0=0, x1=1, y0=0, y1=1, z0=0, z1=1, kind="loft")
    assert list(pw._FEATURE_LAYOUT_REGISTRY["c:\\work\\плита.m3d"]) == ["Новая"]


# --- host status ----------------------------------------------------------------------------------------

def test_kompas_status(tmp_path, host_bin):
    assert tool("get_kompas_status")["open_documents"] == []
    tool("create_part")
    tool("save_document", str(tmp_path / "Плита.m3d"))
    job(lambda s: s.api7.Documents.Add(K_DRAWING, True))
    r = tool("get_kompas_status")
    assert list(r) == ["connected", "application", "build", "visible", "kompas_bin", "open_documents_count",
                       "open_documents"]
    assert r["connected"] is True and r["application"].startswith("КОМПАС-3D") and r["build"]
    assert r["visible"] is True and r["kompas_bin"] == str(host_bin) and r["open_documents_count"] == 2
    part, drawing = r["open_documents"]
    assert part == {"index": 0, "name": "Плита.m3d", "path": str(tmp_path / "Плита.m3d"), "type_code": 4,
                    "type": "part_3d (.m3d)", "active": False, "changed": False}
    assert (drawing["index"], drawing["path"], drawing["type"], drawing["active"]) == (
        1, "", "drawing_2d (.cdw)", True)


def test_kompas_status_of_a_document_without_a_type():
    tool("create_part")
    control(action="hide", member="DocumentType")
    [doc] = tool("get_kompas_status")["open_documents"]
    assert (doc["type_code"], doc["type"]) == (0, "unknown(0)")


# --- layout, reference bounds --------------------------------------------------------------------------

def test_layout_of_a_part_without_a_body_lists_its_records_in_order():
    tool("create_part", name="Плита")
    key = job(lambda s: pw._doc_key(s.api7.ActiveDocument))
    doc = types.SimpleNamespace(PathName="", Name=key)
    pw._record_feature_bounds(doc, "Основание", 0, 100, 0, 60, 0, 20, kind="world_boss")
    pw._record_feature_bounds(doc, "Паз", 40, 60, -1, 61, 15, 20, kind="world_cut", cut=True)
    pw._record_feature_bounds(OTHER, "Чужой", 0, 1, 0, 1, 0, 1, kind="world_boss")
    r = tool("list_feature_layout")
    assert list(r) == ["document_name", "model_bounding_box_mm", "bodies_count", "volume_mm3", "features_count",
                       "features"]
    assert r["model_bounding_box_mm"] == EMPTY_BOX and list(r["model_bounding_box_mm"]) == list(EMPTY_BOX)
    assert (r["bodies_count"], r["volume_mm3"], r["features_count"]) == (0, 0.0, 2)
    assert r["features"][1] == {"name": "Паз", "kind": "world_cut", "cut": True, "X": [40.0, 60.0], "Y": [-1.0, 61.0],
                                "Z": [15.0, 20.0], "size": [20.0, 62.0, 5.0], "center": [50.0, 30.0, 17.5]}
    assert [f["name"] for f in r["features"]] == ["Основание", "Паз"]


REF_MISSING = "Опорный элемент ref='{}' не найден. Доступные опорные элементы: {}"


def test_reference_bounds():
    tool("create_part")
    key = job(lambda s: pw._doc_key(s.api7.ActiveDocument))
    doc = types.SimpleNamespace(PathName="", Name=key)
    zeros = dict.fromkeys(["x0", "x1", "y0", "y1", "z0", "z1", "dx", "dy", "dz", "cx", "cy", "cz"], 0.0)
    for ref in (None, "", "  ", " Model ", "ДЕТАЛЬ", "Body", "all"):
        box, label = tool("_resolve_ref_bounds", ref)
        assert (box, label) == (zeros, "origin(0,0,0)") and list(box) == list(zeros)
    with pytest.raises(ValueError) as info:
        tool("_resolve_ref_bounds", " Стойка ")
    assert str(info.value) == REF_MISSING.format(" Стойка ", "['model']")

    for name in ("Плита_2", "Плита", "Башня_левая", "Башня_правая", "It's"):
        pw._record_feature_bounds(doc, name, 0, 1, 0, 1, 0, 1, kind="world_boss")
    for ref, label in ((" плита ", "Плита"), ("ПЛИТА_2", "Плита_2"), ("башня", "Башня_левая"), ("'s", "It's")):
        box, got = tool("_resolve_ref_bounds", ref=ref)
        assert got == label and box == pw._FEATURE_LAYOUT_REGISTRY[key][label]
        assert box is not pw._FEATURE_LAYOUT_REGISTRY[key][label]
    with pytest.raises(ValueError) as info:
        tool("_resolve_ref_bounds", "Стойка")
    assert str(info.value) == REF_MISSING.format(
        "Стойка", "['model', 'Плита_2', 'Плита', 'Башня_левая', 'Башня_правая', \"It's\"]")


def test_reference_bounds_need_an_active_part():
    with pytest.raises(ValueError, match="Нет открытого активного 3D-документа"):
        tool("_resolve_ref_bounds", "Плита")


# --- names ---------------------------------------------------------------------------------------------

@pytest.mark.parametrize("raw, normal", [
    ("Sketch_3", "sketch:3"), ("Эскиз:3", "sketch:3"), ("Эскиз 3", "sketch:3"), ("ЭСКИЗ №3", "sketch:3"),
    ("SKETCH#3", "sketch:3"), ("эскиз3", "sketch:3"), ("Эскиз:007", "sketch:007"), ("sketch:3", "sketch:3"),
    ("Эскиз\u3000_:№# 12", "sketch:12"), ("Эскиз:٣", "sketch:٣"), ("Эскиз", "эскиз"), ("Эскиз-3", "эскиз-3"),
    ("  Выдавливание :  Плита  ", "выдавливание_плита"), ("a::b\t c", "a_b_c"), ("", ""), (None, ""),
    ("sketch_3x", "sketch_3x"),
])
def test_normalize_cad_name(raw, normal):
    assert pw._normalize_cad_name(raw) == normal
    assert pw._normalize_cad_name(normal) == normal


# --- bounding box and probes on part objects ------------------------------------------------------------

class Part:
    """A part object that answers GetGabarit and the mass properties as given."""

    def __init__(self, gabarit=None, volume=None, error=None):
        self._gabarit, self._volume, self._error = gabarit, volume, error

    def GetGabarit(self, a, b):
        assert (a, b) == (True, True)
        if self._error:
            raise self._error
        return self._gabarit

    def CalcMassInertiaProperties(self, unit):
        assert unit == 17
        if self._error:
            raise self._error
        return self._volume


@pytest.mark.parametrize("gabarit, box", [
    ((True, 0.0004, 0, -5, 10.0006, 60, 20), {"min": [0.0, 0.0, -5.0], "max": [10.001, 60.0, 20.0],
                                              "size": [10.001, 60.0, 25.0]}),
    ([1, 1, 2, 3, 1, 2, 3, "extra"], {"min": [1.0, 2.0, 3.0], "max": [1.0, 2.0, 3.0], "size": [0.0, 0.0, 0.0]}),
    ((True, "-999999999.5", 0, 0, 999999999.9, 1, 1), {"min": [-999999999.5, 0.0, 0.0],
                                                       "max": [999999999.9, 1.0, 1.0],
                                                       "size": [1999999999.4, 1.0, 1.0]}),
    ((True, 1e300, 1e300, 1e300, -1e300, -1e300, -1e300), EMPTY_BOX),
    ((False, 0, 0, 0, 1, 1, 1), EMPTY_BOX),
    ((True, 0, 0, 0, 1, 1), EMPTY_BOX),
    ("True000111", EMPTY_BOX),
    ((True, 0, 0, 0, 1e9, 1, 1), EMPTY_BOX),
    ((True, -1e9, 0, 0, 1, 1, 1), EMPTY_BOX),
    ((True, 0, 0, 0, float("nan"), 1, 1), EMPTY_BOX),
    ((True, 0, 0, 0, float("inf"), 1, 1), EMPTY_BOX),
    ((True, 1, 0, 0, 0.9999, 1, 1), EMPTY_BOX),
    ((True, 0, 0, 0, "много", 1, 1), EMPTY_BOX),
    (None, EMPTY_BOX),
])
def test_bounding_box_of_the_hosts_answer(gabarit, box):
    got = pw.get_bounding_box(None, Part(gabarit))
    assert got == box and list(got) == list(box)
    assert all(type(v) is float for k in ("min", "max", "size") for v in got[k])


def test_bounding_box_failures():
    assert pw.get_bounding_box(None, part5=Part(error=com.com_error(-2147467259, "отказ", None, None))) == EMPTY_BOX
    with pytest.raises(KeyboardInterrupt):
        pw.get_bounding_box(None, Part(error=KeyboardInterrupt()))
    with pytest.raises(ValueError, match="Нет открытого активного 3D-документа"):
        tool("get_bounding_box")


@pytest.mark.parametrize("volume, expect", [
    (types.SimpleNamespace(v=120000), 120000.0), (types.SimpleNamespace(v=-5.0), -5.0),
    (types.SimpleNamespace(v=9.999999e19), 9.999999e19), (types.SimpleNamespace(v=1e20), 0.0),
    (types.SimpleNamespace(v=float("nan")), 0.0), (types.SimpleNamespace(v=float("-inf")), 0.0),
    (types.SimpleNamespace(v=None), 0.0), (types.SimpleNamespace(v=0), 0.0), (types.SimpleNamespace(), 0.0),
    (types.SimpleNamespace(v="много"), 0.0), (None, 0.0),
])
def test_solid_volume_of_the_hosts_answer(volume, expect):
    got = pw._get_solid_volume_mm3(Part(volume=volume))
    assert type(got) is float and got == expect


# --- planes and axes ------------------------------------------------------------------------------------

XOY, XOZ, YOZ = "XOY (горизонтальная XY, Z=0)", "XOZ (фронтальная XZ, Y=0)", "YOZ (профильная YZ, X=0)"
PLANE_MISSING = ("Плоскость '{}' не найдена. Используйте XOY (XY), XOZ (XZ), YOZ (YZ), имя ранее созданной "
                 "конструктивной плоскости или параметры face_id / face_selector.")


def resolve_plane(**kwargs):
    def fn(s):
        entity, label = pw._resolve_base_plane_entity(s, s.get_top_part()[2], **kwargs)
        return label
    return job(fn)


def offset_planes(s):
    planes = s.get_top_part()[2].EntityCollection(s.c3d.o3d_planeOffset)
    return [(p.name, p.GetDefinition().offset, p.GetDefinition().direction)
            for p in (planes.GetByIndex(i) for i in range(planes.GetCount()))]


@pytest.mark.parametrize("offset, direction, ending, host", [
    (10, True, "p10", (10.0, True)), (-10, False, "p10", (10.0, True)),
    (-10, True, "m10", (10.0, False)), (10.0, False, "m10", (10.0, False)),
    (0, True, "p0", (0.0, True)), (0, False, "m0", (0.0, False)),
    (0.00001, 1, "p1e-05", (0.00001, True)), (1234567, True, "p1.23457e+06", (1234567.0, True)),
    (120.1234567, True, "p120.123", (120.1234567, True)),
])
def test_offset_plane_default_names_and_sides(offset, direction, ending, host):
    tool("create_part")
    r = tool("create_offset_plane", offset, direction=direction)
    assert list(r) == ["status", "plane_name", "base", "signed_offset", "reused"]
    sign = 1.0 if ending[0] == "p" else -1.0
    assert r == {"status": "ok", "plane_name": "Plane_XOY_" + ending, "base": XOY,
                 "signed_offset": sign * abs(float(offset)), "reused": False}
    assert job(offset_planes) == [("Plane_XOY_" + ending, *host)]


def test_offset_planes_are_reused_by_default_name_only():
    tool("create_part")
    first = tool("create_offset_plane", 25)
    again = tool("create_offset_plane", offset=25.0, base_plane="XOY", direction=True, name="")
    assert (first["reused"], again["reused"], again["plane_name"]) == (False, True, "Plane_XOY_p25")
    # Reuse goes by the name alone: the same name for another base or side is the plane already there.
    assert tool("create_offset_plane", -25, direction=False)["reused"] is True
    xy = tool("create_offset_plane", 25, base_plane="xy")
    assert (xy["plane_name"], xy["base"], xy["reused"]) == ("Plane_XY_p25", XOY, False)
    named = [tool("create_offset_plane", 25, name="Уровень") for _ in range(2)]
    assert [r["reused"] for r in named] == [False, False]
    assert [p[0] for p in job(offset_planes)] == ["Plane_XOY_p25", "Plane_XY_p25", "Уровень", "Уровень"]
    front = tool("create_offset_plane", -5, base_plane=" Front ")
    assert (front["plane_name"], front["base"], front["signed_offset"]) == ("Plane_ FRONT _m5", XOZ, -5.0)


def test_offset_plane_on_a_construction_plane_and_its_refusal():
    tool("create_part")
    tool("create_offset_plane", 10, name="Уровень 1")
    r = tool("create_offset_plane", 5, base_plane="  уровень 1 ")
    assert (r["plane_name"], r["base"]) == ("Plane_  УРОВЕНЬ 1 _p5", "plane:Уровень 1")
    for refusal, text in (({"code": 0}, ""), ({"code": 5, "api": 7}, "[КОМПАС-3D ошибка 5] ")):
        control(action="refuse", member="Create", **refusal)
        with pytest.raises(RuntimeError) as info:
            tool("create_offset_plane", 7)
        assert str(info.value).startswith("Не удалось создать смещённую плоскость 'Plane_XOY_p7'. " + text)
    with pytest.raises(TypeError):
        tool("create_offset_plane", "7")


@pytest.mark.parametrize("plane, label", [
    (None, XOY), ("", XOY), (" top ", XOY), ("Xy", XOY), ("xoy", XOY), ("front", XOZ), ("XZ", XOZ),
    ("XOZ", XOZ), ("yz", YOZ), ("RIGHT", YOZ), ("rıght", YOZ), ("yoz\t", YOZ),
])
def test_base_plane_words(plane, label):
    tool("create_part")
    assert resolve_plane(plane=plane) == label


def test_construction_planes_by_name():
    tool("create_part")
    tool("create_offset_plane", 10, name="Опора")
    tool("create_angled_plane", 30, name="Опора")
    tool("create_angled_plane", 45, name="Наклон")
    tool("create_offset_plane", 20, name="face_top")
    tool("create_offset_plane", 30, name="")
    assert resolve_plane(plane=" ОПОРА ") == "plane:Опора"
    assert job(lambda s: pw._resolve_base_plane_entity(s, s.get_top_part()[2], " опора ")[0].GetDefinition().offset) == 10
    assert resolve_plane(plane="наклон") == "plane:Наклон"
    assert resolve_plane(plane="FACE_TOP") == "plane:face_top"
    for missing in ("   ", "bottom", "Нет такой", "XOY2"):
        with pytest.raises(ValueError) as info:
            resolve_plane(plane=missing)
        assert str(info.value) == PLANE_MISSING.format(missing)


def test_base_plane_the_host_does_not_give():
    tool("create_part")
    control(action="refuse", member="GetDefaultEntity", code=0)
    with pytest.raises(RuntimeError, match=r"^Не удалось получить базовую плоскость XOZ \(фронтальная XZ, Y=0\)\.$"):
        resolve_plane(plane="front")


AXIS_MISSING = "Ось '{}' не найдена. Используйте OX, OY, OZ или укажите cylinder_face_id."


def resolve_axis(**kwargs):
    return job(lambda s: pw._resolve_axis_entity(s, s.get_top_part()[2], **kwargs)[1])


def axes(s):
    found = []
    for kind in ("o3d_axis2Planes", "o3d_axisConeFace"):
        c = s.get_top_part()[2].EntityCollection(getattr(s.c3d, kind))
        found += [c.GetByIndex(i).name for i in range(c.GetCount())]
    return found


@pytest.mark.parametrize("axis, label", [(None, "Ось OZ"), ("", "Ось OZ"), (" x ", "Ось X"), ("oy", "Ось OY"),
                                         ("Z", "Ось Z"), ("OX", "Ось OX")])
def test_base_axis_words(axis, label):
    tool("create_part")
    assert resolve_axis(axis=axis) == label
    assert job(axes) == []


def without_constant(name):
    """The session's 3D constant set without one name, for the duration of a job."""
    def wrap(fn):
        def run(s):
            full = s.c3d
            s.c3d = type("Constants3D", (), {k: getattr(full, k) for k in dir(full)
                                             if not k.startswith("__") and k != name})
            try:
                return fn(s)
            finally:
                s.c3d = full
        return run
    return wrap


def test_base_axis_built_from_two_planes_when_the_host_has_none():
    tool("create_part")

    @without_constant("o3d_axisOX")
    def fn(s):
        part = s.get_top_part()[2]
        labels = [pw._resolve_axis_entity(s, part, axis)[1] for axis in ("OX", "x", "OY")]
        plane = pw.create_angled_plane(s, 30)
        return labels, plane
    labels, plane = job(fn)
    assert labels == ["Ось OX", "Ось X", "Ось OY"] and plane["axis"] == "Ось OX"
    assert job(axes) == ["Axis_OX", "Axis_X", "Axis_OX"]
    hidden = job(lambda s: [s.get_top_part()[2].EntityCollection(s.c3d.o3d_axis2Planes).GetByIndex(i).hidden
                            for i in range(3)])
    assert hidden == [True, True, True]
    assert resolve_axis(axis=" axis_x ") == "axis:Axis_X"

    control(action="refuse", member="Create", code=0)
    with pytest.raises(RuntimeError, match="^Не удалось создать конструктивную ось OX.$"):
        job(without_constant("o3d_axisOX")(lambda s: pw._resolve_axis_entity(s, s.get_top_part()[2], "OX")))


def test_axis_not_found():
    tool("create_part")
    for missing in ("OW", " Ось ", "XY"):
        with pytest.raises(ValueError) as info:
            resolve_axis(axis=missing)
        assert str(info.value) == AXIS_MISSING.format(missing)


@pytest.mark.parametrize("angle, ending", [(30, "30deg"), (22.5, "22.5deg"), (-15, "-15deg"), (1e-05, "1e-05deg")])
def test_angled_plane(angle, ending):
    tool("create_part")
    r = tool("create_angled_plane", angle)
    assert r == {"status": "ok", "plane_name": "Plane_Angle_XOY_" + ending, "base": XOY, "axis": "Ось OX",
                 "angle_deg": float(angle)}
    assert list(r) == ["status", "plane_name", "base", "axis", "angle_deg"]
    again = tool("create_angled_plane", angle_deg=angle, base_plane="yz", axis="z")
    assert (again["plane_name"], again["base"], again["axis"]) == ("Plane_Angle_yz_" + ending, YOZ, "Ось Z")
    angled = job(lambda s: (lambda c: [(c.GetByIndex(i).name, c.GetByIndex(i).GetDefinition().angle)
                                       for i in range(c.GetCount())])(
        s.get_top_part()[2].EntityCollection(s.c3d.o3d_planeAngle)))
    assert angled == [("Plane_Angle_XOY_" + ending, float(angle)), ("Plane_Angle_yz_" + ending, float(angle))]


def test_angled_plane_refused():
    tool("create_part")
    control(action="refuse", member="Create", code=0)
    with pytest.raises(RuntimeError) as info:
        tool("create_angled_plane", 30, name="Скос")
    assert str(info.value) == "Не удалось создать наклонную плоскость 'Скос'. "


# --- lookup and probes on a part without a body ----------------------------------------------------------

def test_lookup_and_probes_of_a_part_without_a_body():
    tool("create_part")
    tool("create_offset_plane", 10)

    def fn(s):
        doc5, doc7, part = s.get_top_part()
        out = [pw._has_solid_body(s, part), pw._get_bodies_count(s, doc7), pw._get_solid_volume_mm3(part)]
        for call in (lambda: pw._find_sketch_entity(s, part), lambda: pw._find_sketch_entity(s, part, "Эскиз:1"),
                     lambda: pw._find_operations_by_names(s, part, ["Выдавливание:1"])):
            with pytest.raises(ValueError) as info:
                call()
            out.append(str(info.value))
        return out
    assert job(fn) == [False, 0, 0.0,
                       "В детали нет ни одного эскиза. Сначала создайте эскиз через create_sketch.",
                       "В детали нет ни одного эскиза. Сначала создайте эскиз через create_sketch.",
                       "В детали не найдено операций для копирования массивом."]


def test_bodies_count_of_a_document_that_is_no_feature():
    assert pw._get_bodies_count(None, types.SimpleNamespace()) == 0
    tool("create_part")
    assert job(lambda s: pw._get_bodies_count(s, types.SimpleNamespace(TopPart=s.api7))) == 0


# --- part reset -------------------------------------------------------------------------------------------

def test_reset_part_deletes_every_feature_but_the_origin(tmp_path):
    tool("create_part", name="Плита", marking="ПЛ.01")
    tool("save_document", str(tmp_path / "Плита.m3d"))
    tool("create_offset_plane", 10, name="Уровень")
    tool("create_offset_plane", 5, base_plane="Уровень")  # depends on the first
    job(without_constant("o3d_axisOY")(lambda s: pw.create_angled_plane(s, 30, axis="OY")))
    r = tool("reset_part")
    assert list(r) == ["status", "part_name", "marking", "material", "density_g_cm3", "path", "deleted_items",
                       "bodies_count"]
    assert r == {"status": "ok", "part_name": "Плита", "marking": "ПЛ.01", "material": "Сталь 10",
                 "density_g_cm3": 7.85, "path": str(tmp_path / "Плита.m3d"), "deleted_items": 4, "bodies_count": 0}
    tree = job(lambda s: [f.Name for f in s.get_top_part()[1].TopPart.SubFeatures(0, True, False)])
    assert tree == ["Начало координат"]
    assert tool("reset_part")["deleted_items"] == 0


def test_a_part_without_a_density():
    assert tool("create_part", material="Латунь", density_g_cm3=8.5)["density_g_cm3"] == 8.5
    assert tool("reset_part")["density_g_cm3"] == 8.5
    control(action="hide", member="density")
    assert tool("reset_part")["density_g_cm3"] == 7.85
    assert tool("create_part")["density_g_cm3"] is None


# --- parts with bodies --------------------------------------------------------------------------------------

def block(s, x=0, y=0, width=100, height=60, depth=20, plane="XOY"):
    pw.create_sketch(s, [{"type": "rect", "x": x, "y": y, "width": width, "height": height}], plane=plane)
    return pw.extrude_sketch(s, depth)


def test_box_volume_and_bodies_of_a_block():
    def fn(s):
        pw.create_part(s)
        block(s)
        doc5, doc7, part = s.get_top_part()
        return (pw.get_bounding_box(s), pw.get_bounding_box(s, part), pw._get_solid_volume_mm3(part),
                pw._get_bodies_count(s, doc7), pw._has_solid_body(s, part), pw.list_feature_layout(s),
                pw._resolve_ref_bounds(s, None))
    box, same, volume, bodies, solid, layout, ref = job(fn)
    assert box == same == {"min": [0.0, 0.0, 0.0], "max": [100.0, 60.0, 20.0], "size": [100.0, 60.0, 20.0]}
    assert volume == pytest.approx(120000.0, rel=1e-6) and (bodies, solid) == (1, True)
    assert layout["model_bounding_box_mm"] == box and layout["volume_mm3"] == pytest.approx(120000.0, rel=1e-6)
    assert (layout["bodies_count"], "warning" in layout) == (1, False)
    assert ref == ({"x0": 0.0, "x1": 100.0, "y0": 0.0, "y1": 60.0, "z0": 0.0, "z1": 20.0, "dx": 100.0, "dy": 60.0,
                    "dz": 20.0, "cx": 50.0, "cy": 30.0, "cz": 10.0}, "model")


def zero_signs(value):
    """The signs of every number in a result (nested lists and dictionaries), 1.0 or -1.0 each."""
    if isinstance(value, dict):
        return [sign for v in value.values() for sign in zero_signs(v)]
    if isinstance(value, list):
        return [sign for v in value for sign in zero_signs(v)]
    return [math.copysign(1.0, value)] if isinstance(value, float) and value == 0.0 else []


def box_a_hair_below_zero():
    tool("add_box_3d", -1e-9, -4e-4, -1e-12, 80, 40, 10)   # from zero as far as 3 decimals tell


def cylinders_round_the_axis():
    for x in (-30, 30):
        tool("create_sketch", shapes=[{"type": "circle", "x": x, "y": 0, "radius": 7}])
        tool("extrude_sketch", depth=5)


@pytest.mark.parametrize("build, read", [
    (box_a_hair_below_zero, lambda: tool("get_bounding_box")),
    (box_a_hair_below_zero, lambda: tool("list_feature_layout")),
    (box_a_hair_below_zero, lambda: tool("get_mass_properties")["bounding_box_mm"]),
    (box_a_hair_below_zero, lambda: tool("inspect_model_tree", include_topology=False)["bounding_box_mm"]),
    (cylinders_round_the_axis, lambda: tool("get_mass_properties")["center_of_mass"]),
], ids=["box", "layout", "mass box", "tree box", "centre of mass"])
def test_a_number_a_hair_below_zero_is_reported_as_zero(build, read):
    tool("create_part")
    build()
    r = read()
    assert zero_signs(r) and set(zero_signs(r)) == {1.0}


def test_layout_warns_of_bodies_that_do_not_touch():
    def fn(s):
        pw.create_part(s)
        block(s, width=10, height=10, depth=5)
        block(s, x=50, width=10, height=10, depth=5)
        return pw.list_feature_layout(s)
    r = job(fn)
    assert r["bodies_count"] == 2 and list(r)[-1] == "warning"
    assert r["warning"] == ("В детали 2 несвязных твёрдых тел! Какие-то элементы висят в воздухе и не касаются "
                            "друг друга.")
    assert r["volume_mm3"] == pytest.approx(1000.0, rel=1e-6)
    assert r["model_bounding_box_mm"] == {"min": [0.0, 0.0, 0.0], "max": [60.0, 10.0, 5.0], "size": [60.0, 10.0, 5.0]}


def test_sketches_by_name_position_and_last():
    def fn(s):
        pw.create_part(s)
        for i in range(3):
            pw.create_sketch(s, [{"type": "circle", "xc": 0, "yc": 0, "radius": 1 + i}])
        doc5, doc7, part = s.get_top_part()
        sketches = part.EntityCollection(s.c3d.o3d_sketch)
        sketches.GetByIndex(1).name = "Паз"
        sketches.GetByIndex(2).name = "Паз"
        found = {q: pw._find_sketch_entity(s, part, q) for q in (None, "", "Sketch_1", "sketch 1", " ПАЗ ",
                                                                 "Эскиз:3", "Эскиз №2", "эскиз#001")}
        out = {q: [i for i in range(3) if sketches.GetByIndex(i) == e] for q, e in found.items()}
        for missing in ("Эскиз:4", "Эскиз:0", "#1", "Паз_2"):
            with pytest.raises(ValueError) as info:
                pw._find_sketch_entity(s, part, sketch_name=missing)
            out[missing] = str(info.value)
        return out
    out = job(fn)
    assert {q: v for q, v in out.items() if isinstance(v, list)} == {
        None: [2], "": [2], "Sketch_1": [0], "sketch 1": [0], " ПАЗ ": [2], "Эскиз:3": [2], "Эскиз №2": [1],
        "эскиз#001": [0]}
    for missing in ("Эскиз:4", "Эскиз:0", "#1", "Паз_2"):
        assert out[missing] == f"Эскиз '{missing}' не найден. Доступные эскизы: ['Sketch_1', 'Паз', 'Паз']"


def test_operations_to_copy():
    def fn(s):
        pw.create_part(s)
        block(s)
        pw.create_sketch(s, [{"type": "circle", "xc": 50, "yc": 30, "radius": 10}], plane="face_top")
        pw.extrude_sketch(s, 15, operation_name="Бобышка")
        pw.create_sketch(s, [{"type": "circle", "xc": 20, "yc": 20, "radius": 5}], plane="face_top")
        pw.extrude_sketch(s, 5, operation_name="бобышка")
        part = s.get_top_part()[2]
        names = lambda ops: [o.name for o in ops]  # noqa: E731
        out = [names(pw._find_operations_by_names(s, part)), names(pw._find_operations_by_names(s, part, [])),
               names(pw._find_operations_by_names(s, part, operation_names=[" БОБЫШКА ", "нет", "бобышка"])),
               names(pw._find_operations_by_names(s, part, ["baseextrude_20"]))]
        with pytest.raises(ValueError) as info:
            pw._find_operations_by_names(s, part, ["Паз", "Эскиз:1"])
        return out, str(info.value)
    out, message = job(fn)
    assert out == [["BaseExtrude_20"], ["BaseExtrude_20"], ["Бобышка", "бобышка"], ["BaseExtrude_20"]]
    assert message == ("Операции ['Паз', 'Эскиз:1'] не найдены. Доступные операции: ['Бобышка', 'бобышка', "
                       "'BaseExtrude_20']")


def test_planes_on_faces_of_the_body():
    def fn(s):
        pw.create_part(s)
        block(s)
        part = s.get_top_part()[2]
        labels = [pw._resolve_base_plane_entity(s, part, w)[1] for w in ("FACE_TOP", "top_face", "bottom_face")]
        labels.append(pw._resolve_base_plane_entity(s, part, plane="XOZ", face_id=1)[1])
        on_face = [pw.create_offset_plane(s, 5, face_selector="top") for _ in range(2)]
        on_id = pw.create_offset_plane(s, 10, base_plane="xz", face_id=3)
        return labels, on_face, on_id, offset_planes(s)
    labels, on_face, on_id, planes = job(fn)
    assert labels == ["face#6(top)", "face#6(top)", "face#5(bottom)", "face#1(planar,front)"]
    assert [r["reused"] for r in on_face] == [False, False]
    assert on_face[0] == {"status": "ok", "plane_name": "Plane_XOY_p5", "base": "face#6(planar,top)",
                          "signed_offset": 5.0, "reused": False}
    assert (on_id["plane_name"], on_id["base"]) == ("Plane_XZ_p10", "face#3(planar,back)")
    assert [p[0] for p in planes] == ["Plane_XOY_p5", "Plane_XOY_p5", "Plane_XZ_p10"]


def test_axis_of_a_cylindrical_face():
    def fn(s):
        pw.create_part(s)
        block(s)
        pw.create_sketch(s, [{"type": "circle", "xc": 50, "yc": 30, "radius": 10}], plane="face_top")
        pw.extrude_sketch(s, 15)
        part = s.get_top_part()[2]
        entity, label = pw._resolve_axis_entity(s, part, axis="OX", cylinder_face_id=7)
        plane = pw.create_angled_plane(s, 45, base_plane="XOZ", axis="Axis_Face_7")
        com.test_control(s.api7, action="refuse", member="Create", code=0)
        with pytest.raises(RuntimeError) as info:
            pw._resolve_axis_entity(s, part, cylinder_face_id="7")
        return label, (entity.name, entity.hidden), plane["axis"], axes(s), str(info.value)
    label, entity, plane_axis, built, message = job(fn)
    assert (label, entity, plane_axis) == ("axis_of_face#7", ("Axis_Face_7", True), "axis:Axis_Face_7")
    assert built == ["Axis_Face_7"]  # the refused one is not kept by the host
    assert message == "Не удалось построить ось по цилиндрической грани #7."


def test_reset_part_removes_the_solid():
    def fn(s):
        pw.create_part(s)
        block(s)
        pw.create_offset_plane(s, 5, face_selector="top")
        r = pw.reset_part(s)
        part = s.get_top_part()[2]
        return r, pw._has_solid_body(s, part), pw.get_bounding_box(s)
    r, solid, box = job(fn)
    assert (r["deleted_items"], r["bodies_count"], solid, box) == (3, 0, False, EMPTY_BOX)


def test_close_document_that_the_host_keeps_open():
    name = tool("create_part", name="Плита")["document_name"]
    control(action="refuse", member="Close", code=5, description="Документ занят", api=7)
    with pytest.raises(RuntimeError) as info:
        tool("close_document")
    assert str(info.value) == f"КОМПАС-3D не закрыл документ '{name}'. [КОМПАС-3D ошибка 5] Документ занят"
    assert job(lambda s: (s.api7.Documents.Count, s.api7.HideMessage)) == (1, 1)


# --- numbers that are no finite number --------------------------------------------------------------------

def planes_count():
    def fn(s):
        part = s.get_top_part()[2]
        return sum(part.EntityCollection(getattr(s.c3d, k)).GetCount() for k in ("o3d_planeOffset", "o3d_planeAngle"))
    return job(fn)


@pytest.mark.parametrize("value, shown", [(float("nan"), "nan"), (float("inf"), "inf"), (float("-inf"), "-inf")])
@pytest.mark.parametrize("name, call, parameter", [
    ("create_offset_plane", lambda v: tool("create_offset_plane", offset=v), "offset"),
    ("create_angled_plane", lambda v: tool("create_angled_plane", angle_deg=v), "angle_deg"),
    ("set_material", lambda v: tool("set_material", "Алюминий", v), "density_g_cm3"),
    ("create_part", lambda v: tool("create_part", material="Алюминий", density_g_cm3=v), "density_g_cm3"),
], ids=lambda x: x if isinstance(x, str) else None)
def test_a_number_that_is_not_finite_reaches_no_host(name, call, parameter, value, shown):
    tool("create_part", name="Плита", material="Сталь 10", density_g_cm3=7.85)
    documents = job(lambda s: s.api7.Documents.Count)
    if name == "set_material" and value == float("-inf"):
        shown_error = "Плотность материала density_g_cm3 должна быть > 0 (например, Сталь = 7.85, Алюминий = 2.7)."
    else:
        shown_error = f"Параметр {parameter} должен быть конечным числом (получено {shown})."
    with pytest.raises(ValueError) as e:
        call(value)
    assert str(e.value) == shown_error
    assert job(lambda s: s.api7.Documents.Count) == documents and planes_count() == 0
    mass = tool("get_mass_properties")
    assert (mass["material"], mass["density_g_cm3"]) == ("Сталь 10", 7.85)
