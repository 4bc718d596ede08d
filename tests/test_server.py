# SPDX-License-Identifier: MIT
# The in-process tool server against the real host: the tool list made from the shared registry, calls
# that suspend their awaiter while the COM worker runs the job, answers as attribute objects with JSON
# text and picture blocks, failures raised, the calls' records and the job time-out setting.
import asyncio
import base64
import inspect
import json
import os
import pathlib
import subprocess
import threading

import pytest

import _orvela_probe as probe
from hostjobs import control
from orvela import server, trailkeep

BUILD_DIR = pathlib.Path(os.environ.get("ORVELA_BUILD_DIR", pathlib.Path(__file__).resolve().parents[1] / "build"))
OFFERED_MODULES = ("orvela.partwright", "orvela.shapesmith", "orvela.matebench", "orvela.sheetlens",
                   "orvela.lorebook")
# The help index's maintenance functions and the keyway table's lookup: public, but no tools for the model.
NOT_OFFERED = {("orvela.lorebook", "discover_sdk_sources"), ("orvela.lorebook", "ensure_sdk_index"),
               ("orvela.shapesmith", "lookup_gost_keyway")}
HELP_TOOLS = ["search_kompas_sdk", "inspect_sdk_interface", "get_kompas_help_article"]


def run(awaitable):
    async def main():
        return await awaitable
    return asyncio.run(main())


def call(name, args):
    return run(server.mcp.call_tool(name, args))


def published(module, name):
    return "analyze_drawing" if (module, name) == ("orvela.sheetlens", "analyze_drawing_file") else name


def strip_descriptions(schema):
    out = json.loads(json.dumps(schema))
    for prop in out.get("properties", {}).values():
        prop.pop("description", None)
    return out


def box(**kw):
    return {"x": 0, "y": 0, "z": 0, "dx": 10, "dy": 20, "dz": 30, **kw}


@pytest.fixture
def sheet_png(tmp_path):
    """A framed drawing sheet picture written by the drawing reader's native fixture writer."""
    path = tmp_path / "лист.png"
    subprocess.run([str(BUILD_DIR / "native" / "sheetlens" / "sheetlens_fixtures"), "sheet", str(path),
                    *map(str, (900, 640, 40, 40, 860, 600))], check=True, timeout=120)
    return path


def test_every_public_tool_of_the_offered_modules_is_listed_from_its_declaration():
    import importlib
    tools = run(server.mcp.list_tools())
    # Module by module, whatever order this process imported them in.
    expected = [(m, n) for module in OFFERED_MODULES for m, n in probe.registered()
                if m == module and not n.startswith("_") and (m, n) not in NOT_OFFERED]
    assert [t.name for t in tools] == [published(m, n) for m, n in expected]
    for t, (module, name) in zip(tools, expected):
        assert not isinstance(t, dict)
        # The published text is the documentation laid out as Python lays out a docstring.
        doc = inspect.cleandoc(getattr(importlib.import_module(module), name).__doc__ or "")
        assert t.description == doc or t.name == "export_model" and t.description.startswith(doc + "\n")
        assert strip_descriptions(t.inputSchema) == probe.input_schema(module, name)
        assert "session" not in t.inputSchema["properties"]
    # Each listing is a new set of dictionaries: a caller that changes one changes nothing else.
    tools[0].inputSchema["properties"]["x"] = {}
    assert "x" not in run(server.mcp.list_tools())[0].inputSchema["properties"]


def test_every_published_parameter_is_described_and_every_description_is_laid_out():
    tools = run(server.mcp.list_tools())
    bare = [f"{t.name}.{p}" for t in tools for p, s in t.inputSchema["properties"].items()
            if not s.get("description", "").strip()]
    assert not bare
    assert not [t.name for t in tools if t.description != t.description.strip()]
    export = next(t for t in tools if t.name == "export_model")
    assert "C3D и X_T в этой установке не записываются" in export.description


def test_the_help_index_is_offered_through_its_three_tools_only():
    names = [t.name for t in run(server.mcp.list_tools())]
    assert names[-3:] == HELP_TOOLS
    assert not {n for _, n in NOT_OFFERED} & set(names)


def test_read_only_tools_are_the_queries_renders_drawings_and_help():
    names = {t.name for t in run(server.mcp.list_tools())}
    assert isinstance(server.READ_ONLY_TOOLS, frozenset) and server.READ_ONLY_TOOLS <= names
    for name in ("get_bounding_box", "inspect_model_tree", "list_variables", "render_quad_view_preview",
                 "analyze_drawing", "zoom_drawing_region", "search_kompas_sdk", "get_kompas_help_article"):
        assert name in server.READ_ONLY_TOOLS
    for name in ("create_part", "add_box_3d", "set_variable", "delete_feature", "save_document", "export_model",
                 "activate_document", "reset_part"):
        assert name not in server.READ_ONLY_TOOLS


def test_a_modelling_call_answers_json_text_and_is_recorded(clean_host):
    r = call("create_part", {"name": "Корпус"})
    assert [b.type for b in r.content] == ["text"] and r.isError is False
    assert "Корпус" in r.content[0].text  # non-ASCII written as it is
    r = call("add_box_3d", box())
    result = json.loads(r.content[0].text)
    assert result["status"] == "ok" and result["bounding_box"]["size"] == [10.0, 20.0, 30.0]
    assert r.content[0].text == json.dumps(result, ensure_ascii=False)
    recent = trailkeep.trajectory_logger.get_recent_calls(2)
    assert [(c["tool"], c["success"]) for c in recent] == [("create_part", True), ("add_box_3d", True)]
    assert recent[1]["arguments"] == box() and recent[1]["result"] == result


@pytest.mark.parametrize("name, args, kind, text", [
    ("no_such_tool", {}, ValueError, "Неизвестный инструмент: 'no_such_tool'."),
    ("_doc_key", {}, ValueError, "Неизвестный инструмент: '_doc_key'."),
    (17, {}, ValueError, "Неизвестный инструмент: int."),
    ("add_box_3d", [1, 2], TypeError, "Аргументы инструмента должны быть словарём (объектом JSON), а не list."),
    ("add_box_3d", box(dx=-1), ValueError, None),
])
def test_a_refused_call_raises(clean_host, name, args, kind, text):
    with pytest.raises(kind) as e:
        call(name, args)
    if text:
        assert str(e.value) == text


REFUSED = "Аргументы не подходят к схеме инструмента "
DONE_NOT = "Инструмент не выполнялся."
BOX_NAMES = " Его аргументы: x, y, z, dx, dy, dz, corner_radius_xy, operation_name."


@pytest.mark.parametrize("name, args, text", [
    ("add_box_3d", box(dz="десять"),
     REFUSED + "add_box_3d: «dz» — ожидается число, получено: строка \"десять\". " + DONE_NOT),
    ("add_box_3d", {"x": 0},
     REFUSED + "add_box_3d: не заданы обязательные аргументы «y», «z», «dx», «dy», «dz». " + DONE_NOT + BOX_NAMES),
    ("add_box_3d", box(dx_mm=5),
     REFUSED + "add_box_3d: лишний аргумент «dx_mm»: у инструмента его нет. " + DONE_NOT + BOX_NAMES),
    ("add_box_3d", box(dz=None, operation_name=["Куб"]),
     REFUSED + "add_box_3d: «dz» — ожидается число, получено: null null; «operation_name» — ожидается строка или "
               "null, получено: массив [\"Куб\"]. " + DONE_NOT),
    # A huge value is quoted cut.
    ("add_box_3d", box(dy="9" * 50 + "ж" * 5000),
     REFUSED + "add_box_3d: «dy» — ожидается число, получено: строка \"" + "9" * 50 + "ж" * 149 +
     "…. " + DONE_NOT),
    # A fault inside an item names the item.
    ("create_curve_3d", {"points": [[0, 0, 0], [10, "десять", 0]]},
     REFUSED + "create_curve_3d: «points[1][1]» — ожидается число, получено: строка \"десять\". " + DONE_NOT),
    ("apply_draft", {"angle_deg": 3, "face_ids": 7},
     REFUSED + "apply_draft: «face_ids» — ожидается массив целых чисел или null, получено: число 7. " + DONE_NOT),
])
def test_arguments_against_the_schema_are_refused_naming_each_fault(clean_host, name, args, text):
    before = len(trailkeep.trajectory_logger.get_recent_calls(1000))
    with pytest.raises(TypeError) as e:
        call(name, args)
    assert str(e.value) == text
    assert len(trailkeep.trajectory_logger.get_recent_calls(1000)) == before  # nothing ran


@pytest.mark.parametrize("name, args", [
    # What float() and int() take goes to the tool as it came: its own conversion decides.
    ("add_box_3d", box(dz="30", corner_radius_xy=True)),
    ("linear_pattern", {"count1": 2.7, "step1": "15", "axis1": "OX"}),
    ("render_model_preview", {"dpi": "96", "hide_auxiliary": "да"}),
])
def test_values_the_tools_own_conversion_takes_pass_the_check_unchanged(clean_host, name, args):
    call("create_part", {})
    call("add_box_3d", box())
    try:
        call(name, args)
    except Exception as e:
        assert not str(e).startswith(REFUSED)
    last = trailkeep.trajectory_logger.get_recent_calls(1)[0]
    assert last["tool"] == name and last["arguments"] == args


def test_a_host_refusal_raises_and_is_recorded_as_a_failure(clean_host):
    call("create_part", {})
    control(action="refuse", member="Create", code=0)
    with pytest.raises(RuntimeError) as e:
        call("add_box_3d", box())
    last = trailkeep.trajectory_logger.get_recent_calls(1)[0]
    assert last["tool"] == "add_box_3d" and last["success"] is False
    assert last["error"] == f"RuntimeError: {e.value}" and last["result"] == "None"


def test_a_call_without_arguments_takes_none_as_no_arguments(clean_host):
    r = run(server.mcp.call_tool("get_kompas_status", None))
    assert isinstance(json.loads(r.content[0].text), dict)


def test_a_modelling_call_suspends_its_awaiter_while_the_worker_runs(clean_host):
    call("create_part", {})
    call("add_box_3d", box())
    control(action="slow", member="CalcMassInertiaProperties", ms=600)
    ticks = []

    async def ticker(done):
        while not done.is_set():
            ticks.append(threading.get_ident())
            await asyncio.sleep(0.01)

    async def main():
        done = asyncio.Event()
        t = asyncio.create_task(ticker(done))
        r = await server.mcp.call_tool("get_mass_properties", {})
        done.set()
        await t
        return r

    r = asyncio.run(main())
    control(action="reset")
    assert json.loads(r.content[0].text)["volume_mm3"] == pytest.approx(6000.0)
    assert len(ticks) > 5 and set(ticks) == {threading.get_ident()}


def test_cancelling_a_waiting_call_leaves_the_job_to_finish(clean_host):
    call("create_part", {})
    control(action="slow", member="CalcMassInertiaProperties", ms=800)

    async def main():
        with pytest.raises(asyncio.TimeoutError):
            await asyncio.wait_for(server.mcp.call_tool("add_box_3d", box(operation_name="Коробка")), 0.05)

    asyncio.run(main())
    control(action="reset")
    # The job was already on the worker: it ran to its end, and the box is in the tree.
    tree = call("inspect_model_tree", {})
    assert "Коробка" in tree.content[0].text


def test_the_awaitable_behaves_like_a_coroutine(clean_host):
    aw = server.mcp.call_tool("inspect_sdk_interface", {"interface_name": "ksPart", "limit": 1})
    assert aw.__await__() is aw
    with pytest.raises(TypeError):
        aw.send(1)
    with pytest.raises(StopIteration) as stop:
        aw.send(None)
    assert stop.value.value.content[0].type == "text"
    with pytest.raises(RuntimeError):
        aw.send(None)
    # Thrown into before it starts, it raises what it was given and never runs.
    aw = server.mcp.call_tool("create_part", {})
    with pytest.raises(KeyError):
        aw.throw(KeyError("x"))
    aw.close()
    # Outside a running loop, a modelling call cannot wait.
    with pytest.raises(RuntimeError):
        server.mcp.call_tool("create_part", {}).send(None)


@pytest.mark.parametrize("tool, args", [
    ("render_model_preview", {}),
    ("render_quad_view_preview", {}),
])
def test_render_tools_answer_their_picture_as_an_image_block(clean_host, tool, args):
    call("create_part", {})
    call("add_box_3d", box())
    r = call(tool, args)
    assert [b.type for b in r.content] == ["text", "image"]
    result = json.loads(r.content[0].text)
    image = r.content[1]
    assert image.mimeType == "image/png"
    assert base64.b64decode(image.data, validate=True) == pathlib.Path(result["image_path"]).read_bytes()


def test_drawing_tools_answer_their_picture_as_an_image_block(sheet_png):
    r = call("analyze_drawing", {"file_path": str(sheet_png)})
    result = json.loads(r.content[0].text)
    assert [b.type for b in r.content] == ["text", "image"]
    assert base64.b64decode(r.content[1].data) == pathlib.Path(result["rendered_images"][0]).read_bytes()
    r = call("zoom_drawing_region", {"file_path": str(sheet_png), "x1_pct": 10, "y1_pct": 10,
                                     "x2_pct": 40, "y2_pct": 30})
    result = json.loads(r.content[0].text)
    assert [b.type for b in r.content] == ["text", "image"]
    assert base64.b64decode(r.content[1].data) == pathlib.Path(result["image_path"]).read_bytes()


def test_a_missing_drawing_raises_the_readers_error(tmp_path):
    with pytest.raises(FileNotFoundError) as e:
        call("analyze_drawing", {"file_path": str(tmp_path / "нет.pdf")})
    assert str(e.value).startswith("Файл чертежа не найден: ")


def test_a_help_tool_runs_on_the_callers_thread():
    r = call("search_kompas_sdk", {"query": "ksPart", "limit": 2})
    assert [b.type for b in r.content] == ["text"]
    assert json.loads(r.content[0].text)["query"] == "ksPart"


@pytest.mark.parametrize("value", ["0", "-3", "abc", "nan", "inf"])
def test_a_bad_timeout_setting_is_refused(monkeypatch, value):
    monkeypatch.setenv("ORVELA_TOOL_TIMEOUT", value)
    with pytest.raises(ValueError) as e:
        call("get_kompas_status", {})
    assert str(e.value) == f"ORVELA_TOOL_TIMEOUT должно быть положительным числом секунд, а не '{value}'."


def test_the_timeout_setting_bounds_a_modelling_job(clean_host, monkeypatch):
    call("create_part", {})
    call("add_box_3d", box())
    control(action="slow", member="CalcMassInertiaProperties", ms=1500)
    monkeypatch.setenv("ORVELA_TOOL_TIMEOUT", "0.2")
    with pytest.raises(TimeoutError):
        call("get_mass_properties", {})
    monkeypatch.delenv("ORVELA_TOOL_TIMEOUT")
    control(action="reset")
    assert json.loads(call("get_mass_properties", {}).content[0].text)["volume_mm3"] == pytest.approx(6000.0)
