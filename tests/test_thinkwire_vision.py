"""The agent's vision requests against the scripted endpoint: the one-message request (prompt text, the
picture part, temperature 0.0, nothing else), the fall-back from the vision model to the chat model, and
the drawing plan's and the inspector's prompts as the recorded request bodies show them."""
import base64
import json

import pytest

import _thinkwire_probe as probe
from chat_script import answer, raw, status

PLAN_OPENING = ("Ты — главный инженер-конструктор САПР КОМПАС-3D. Внимательно изучи чертёж на изображении "
                "(НЕ вызывай инструменты, дай только точный инженерный разбор!).\nЗадание пользователя: ")
PLAN_TOKENS = "\nИзвлечённые метаданные/текст/токены: "
PLAN_TEXT = "\nТекст с чертежа (если есть): "
PLAN_FIXED = 3061
INSPECTOR_HEAD = "\n".join([
    "Ты — строгий независимый инженер ОТК (отдел технического контроля). Твоя задача — ЗАБРАКОВАТЬ 3D-модель "
    "при ЛЮБОМ отличии от чертежа!",
    "Посмотри на приложенное изображение:",
    "• СЛЕВА — исходный чертёж (ЭТАЛОН).",
    "• СПРАВА — построенная 3D-модель в КОМПАС-3D в 4 видах: Профиль XZ (X→, Z↑), Торец YZ (Y→, Z↑), "
    "Вид сверху XY (X→, Y↑), 3D Изометрия (Z↑).",
    "",
    "[СПЕЦИФИКАЦИЯ ЧЕРТЕЖА ИЗ ФАЗЫ 0]:",
]) + "\n"
INSPECTOR_SIZES = "\n\n[РЕАЛЬНЫЕ ГАБАРИТЫ И КООРДИНАТЫ В КОМПАС-3D]:\n"
INSPECTOR_FORMAT = (
    "ФОРМАТ ОТВЕТА:\n"
    "- Если найдено ХОТЬ ОДНО расхождение — начни СТРОГО со строки `VERDICT: FAIL`, затем дай краткий нумерованный "
    "список дефектов и конкретную команду исправления (если базовый контур или толщина неверны — прямо скажи вызвать "
    "`reset_part` и построить единым замкнутым эскизом `create_sketch` + `extrude_sketch` или точными привязками с "
    "правильными числами!).\n"
    "- Пиши `VERDICT: PASS` ТОЛЬКО если силуэт, ВСЕ размеры X×Y×Z, толщины, дуги, отверстия, бобышки и скругления "
    "визуально и численно совпадают с чертежом!")
INSPECTOR_FIXED = 1817


class Agent:
    """The attributes the vision methods read of the agent, and the methods as the agent class binds them."""

    def __init__(self, base_url, model="chat-model", vision_model="vision-model"):
        self.client = probe.make_chat_client(base_url=base_url, api_key="sk-vision-test-0123456789")
        self.model = model
        self.vision_model = vision_model

    def _call_vision_expert(self, prompt_text, image_data_url):
        return probe.call_vision_expert(self, prompt_text, image_data_url)

    def _run_blueprint_preanalysis(self, orig_img_path, compact_meta, user_prompt):
        return probe.run_blueprint_preanalysis(self, orig_img_path, compact_meta, user_prompt)

    def _run_otk_visual_critique(self, comparison_img_path, blueprint_spec, quad_meta_text):
        return probe.run_otk_visual_critique(self, comparison_img_path, blueprint_spec, quad_meta_text)


@pytest.fixture
def picture(tmp_path):
    path = tmp_path / "drawing.png"
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + bytes(range(256)) * 3)
    return path


def data_url(path):
    return "data:image/png;base64," + base64.b64encode(path.read_bytes()).decode()


def sent_prompt(request):
    return request["body"]["messages"][0]["content"][0]["text"]


def test_request_is_one_user_message_of_text_and_picture(chat_server):
    agent = Agent(chat_server.base_url)
    chat_server.push(answer("  Вид спереди: 40×20  \n"))
    assert agent._call_vision_expert("Опиши чертёж", "data:image/png;base64,AAAA") == "Вид спереди: 40×20"
    (request,) = chat_server.requests
    body = request["body"]
    assert list(body) == ["model", "messages", "temperature"]
    assert body["model"] == "vision-model"
    assert body["temperature"] == 0.0 and type(body["temperature"]) is float
    assert body["messages"] == [{"role": "user", "content": [
        {"type": "text", "text": "Опиши чертёж"},
        {"type": "image_url", "image_url": {"url": "data:image/png;base64,AAAA"}}]}]


@pytest.mark.parametrize("replies, models, result", [
    # The vision model refused: the chat model is asked the same.
    ([status(404, "no such model"), answer("  ответ модели  ")], ["vision-model", "chat-model"], "ответ модели"),
    # White space only counts as no answer.
    ([answer(" \n\t "), answer("второй")], ["vision-model", "chat-model"], "второй"),
    ([answer(None), answer("второй")], ["vision-model", "chat-model"], "второй"),
    # Both fail: an empty text, no error.
    ([status(500, "boom"), raw(b"not json")], ["vision-model", "chat-model"], ""),
    ([raw(b'{"choices": []}'), answer("")], ["vision-model", "chat-model"], ""),
    ([answer("сразу")], ["vision-model"], "сразу"),
])
def test_vision_model_then_chat_model(chat_server, replies, models, result):
    agent = Agent(chat_server.base_url)
    chat_server.push(*replies)
    assert agent._call_vision_expert("p", "data:image/png;base64,") == result
    assert [b["model"] for b in chat_server.bodies()] == models


@pytest.mark.parametrize("reply", [answer("  "), status(401, "bad key")])
def test_one_candidate_when_both_names_agree(chat_server, reply):
    agent = Agent(chat_server.base_url, model="qwen-vl", vision_model="qwen-vl")
    chat_server.push(reply)
    assert agent._call_vision_expert("p", "data:image/png;base64,") == ""
    assert len(chat_server.requests) == 1


def test_silent_endpoint_is_passed_over_within_the_time_out(chat_server, monkeypatch):
    from chat_script import never
    monkeypatch.setenv("ORVELA_CHAT_TIMEOUT", "0.5")
    agent = Agent(chat_server.base_url)
    chat_server.push(never(), answer("чат"))
    assert agent._call_vision_expert("p", "data:image/png;base64,") == "чат"


@pytest.mark.parametrize("meta, drawing_text, tokens_json", [
    # A drawing read from the host: neither pages nor recognised text.
    ({"extracted_tokens": {"diameters": ["⌀20"], "материал": "Сталь 45"}}, "",
     '{"diameters": ["⌀20"], "материал": "Сталь 45"}'),
    # The first page's text, even when empty, and the recognised text ignored.
    ({"pages": [{"text": ""}, {"text": "вторая"}], "ocr_text": "OCR"}, "", "{}"),
    ({"pages": [{"text": "Вал 40"}], "ocr_text": "OCR", "extracted_tokens": None}, "Вал 40", "{}"),
    ({"pages": [{}], "extracted_tokens": {}}, "", "{}"),
    ({"pages": [], "ocr_text": "распознано"}, "распознано", "{}"),
    ({"ocr_text": "я" * 2000}, "я" * 900, "{}"),
    ({"ocr_text": 12.5}, "12.5", "{}"),
])
def test_plan_prompt(chat_server, picture, meta, drawing_text, tokens_json):
    agent = Agent(chat_server.base_url)
    chat_server.push(answer("  План: пластина 40×20  "))
    assert agent._run_blueprint_preanalysis(str(picture), meta, "Построй деталь") == "План: пластина 40×20"
    (request,) = chat_server.requests
    prompt = sent_prompt(request)
    head = PLAN_OPENING + "Построй деталь" + PLAN_TOKENS + tokens_json + PLAN_TEXT + drawing_text
    assert prompt.startswith(head + "\n\nОтветь СТРОГО по 5 пунктам (ни одного размера, вида, скругления или "
                                    "отверстия с чертежа не пропусти!):\n1. ИНВЕНТАРИЗАЦИЯ ВСЕХ ВИДОВ И РАЗМЕРОВ:\n")
    assert len(prompt) == PLAN_FIXED + len("Построй деталь") + len(tokens_json) + len(drawing_text)
    assert request["body"]["messages"][0]["content"][1]["image_url"]["url"] == data_url(picture)


def test_plan_instructions_keep_their_points_in_order(chat_server, picture):
    agent = Agent(chat_server.base_url)
    chat_server.push(answer("ok"))
    agent._run_blueprint_preanalysis(picture, {}, "")
    block = sent_prompt(chat_server.requests[0]).split("\n\n", 1)[1]
    headings = [line for line in block.split("\n") if line[:1].isdigit()]
    assert [h.split(":", 1)[0] for h in headings] == [
        "1. ИНВЕНТАРИЗАЦИЯ ВСЕХ ВИДОВ И РАЗМЕРОВ", "2. КЛАСС ДЕТАЛИ И ОПТИМАЛЬНАЯ СТРАТЕГИЯ ПОСТРОЕНИЯ",
        "3. ПРОВЕРКА РАЗМЕРНЫХ ЦЕПЕЙ И ТОЧНЫХ ТОЧЕК СТЫКА", "4. ПОШАГОВЫЙ ПЛАН ВЫЗОВОВ MCP (С КОНКРЕТНЫМИ ЧИСЛАМИ)",
        "5. ПРОВЕРКА ПОКРЫТИЯ"]
    subitems = [line for line in block.split("\n") if line.startswith("   - ")]
    assert len(subitems) == 2 + 4 + 4
    assert [s[5:12] for s in subitems[2:6]] == ["КЛАСС A", "КЛАСС B", "КЛАСС C", "КЛАСС D"]
    for quoted in ["`create_sketch`", "`XOY`", "`line`", "`centerline`", "`ccw`", "`bodies_count`",
                   "`15 + 18.5 + 15 = 48.5`", "`y = y0`", "`x = x0`", "`x = xc ± sqrt(R^2 - (y0 - yc)^2)`",
                   "`arc_3points(x1, y1, xm, ym, x2, y2)`", "`revolve_sketch`", "`sweep_along_path`",
                   "6.5 - 1.5 = 5.0 мм"]:
        assert quoted in block
    assert "`6.5 - 1.5" not in block
    assert not block.endswith("\n")


@pytest.mark.parametrize("spec, sizes", [
    ("", '{"status": "ok", "bounding_box_mm": {"x": 40}}'),
    ("План:\nпластина 40×20", "{}"),
    ("п" * 3000, "{" + "\"a\": 1, " * 500 + "}"),
])
def test_inspector_prompt(chat_server, picture, spec, sizes):
    agent = Agent(chat_server.base_url)
    chat_server.push(answer("VERDICT: FAIL\n1) толщина"))
    assert agent._run_otk_visual_critique(str(picture), spec, sizes) == "VERDICT: FAIL\n1) толщина"
    prompt = sent_prompt(chat_server.requests[0])
    assert prompt.startswith(INSPECTOR_HEAD + spec[:2500] + INSPECTOR_SIZES + sizes[:2500] + "\n\n"
                             "Проверь КАЖДЫЙ пункт жёстко и честно (НЕ хвали модель!):\n1) `bodies_count == 1`?")
    assert prompt.endswith("\n\n" + INSPECTOR_FORMAT)
    assert len(prompt) == INSPECTOR_FIXED + min(len(spec), 2500) + min(len(sizes), 2500)
    checks = prompt.split("(НЕ хвали модель!):\n", 1)[1].split("\n")[:5]
    assert [c.split(":")[0].split("?")[0] for c in checks] == [
        "1) `bodies_count == 1`", "2) ГАБАРИТЫ X×Y×Z", "3) СИЛУЭТ И КОНТУР", "4) ОТВЕРСТИЯ, БОБЫШКИ И ВЫРЕЗЫ",
        "5) ВТОРИЧНЫЕ ЭЛЕМЕНТЫ"]
    assert "(`apply_fillet`)" in checks[4] and "(`apply_chamfer`)" in checks[4]
    assert chat_server.requests[0]["body"]["messages"][0]["content"][1]["image_url"]["url"] == data_url(picture)


def test_no_plan_leaves_two_empty_lines(chat_server, picture):
    agent = Agent(chat_server.base_url)
    chat_server.push(answer("VERDICT: PASS"))
    agent._run_otk_visual_critique(picture, "", "{}")
    assert "[СПЕЦИФИКАЦИЯ ЧЕРТЕЖА ИЗ ФАЗЫ 0]:\n\n\n[РЕАЛЬНЫЕ ГАБАРИТЫ" in sent_prompt(chat_server.requests[0])


@pytest.mark.parametrize("call", [
    lambda a, p: a._run_blueprint_preanalysis(p, {}, "задание"),
    lambda a, p: a._run_otk_visual_critique(p, "", "{}"),
])
def test_missing_picture_raises_before_any_request(chat_server, tmp_path, call):
    agent = Agent(chat_server.base_url)
    with pytest.raises(FileNotFoundError):
        call(agent, str(tmp_path / "нет.png"))
    assert chat_server.requests == []


@pytest.mark.parametrize("meta, error", [
    (None, AttributeError),
    (["pages"], AttributeError),
    ({"pages": ["страница"]}, AttributeError),
])
def test_plan_expects_a_record(chat_server, picture, meta, error):
    agent = Agent(chat_server.base_url)
    with pytest.raises(error):
        agent._run_blueprint_preanalysis(picture, meta, "задание")
    assert chat_server.requests == []


def test_inspector_expects_texts(chat_server, picture):
    agent = Agent(chat_server.base_url)
    with pytest.raises(TypeError):
        agent._run_otk_visual_critique(picture, None, "{}")
    assert chat_server.requests == []


def test_a_replaced_client_is_the_one_used(chat_server):
    agent = Agent(chat_server.base_url)
    other = type(chat_server)()
    try:
        agent.client = probe.make_chat_client(base_url=other.base_url, api_key="k")
        other.push(answer("другой"))
        assert agent._call_vision_expert("p", "data:image/png;base64,") == "другой"
        assert chat_server.requests == [] and json.dumps(other.bodies()[0]["temperature"]) == "0.0"
    finally:
        other.close()


def test_the_agent_class_asks_through_its_own_client(chat_server, picture):
    from orvela import thinkwire
    agent = thinkwire.UniversalKompasAgent(base_url=chat_server.base_url, api_key="sk-agent-key-0123456789",
                                           model="chat-model", vision_model="vision-model")
    chat_server.push(status(404, "no vision here"), answer("VERDICT: PASS"))
    assert agent._run_otk_visual_critique(str(picture), "", "{}") == "VERDICT: PASS"
    assert [b["model"] for b in chat_server.bodies()] == ["vision-model", "chat-model"]
    assert chat_server.requests[0]["headers"]["authorization"] == "Bearer sk-agent-key-0123456789"
    assert len(sent_prompt(chat_server.requests[1])) == INSPECTOR_FIXED + 2
