# SPDX-License-Identifier: MIT
# What thinkwire binds when it loads, the provider presets, and the agent's constructor: the attributes it
# sets from what it is given, the vision model it picks, and the refusals of values it cannot take.
import asyncio
import inspect
import typing

import pytest

import chat_script as cs
from orvela import partwright, server, sheetlens, trailkeep
from orvela import hostlink
from orvela import thinkwire as tw

Agent = tw.UniversalKompasAgent
OPENROUTER = "https://openrouter.ai/api/v1"


def test_the_module_binds_its_names_in_order():
    names = [n for n in vars(tw) if not n.startswith("__")]
    assert names == ["partwright", "kompas_worker", "trajectory_logger", "analyze_drawing_file", "READ_ONLY_TOOLS",
                     "SYSTEM_INSTRUCTIONS", "mcp", "ApprovalDecision", "PROVIDER_PRESETS", "_TOOL_CALL_TAG_RE",
                     "_encode_image_data_url", "_build_side_by_side_comparison", "get_openai_tools_schema",
                     "_parse_qwen_xml_tool_calls", "_execute_mcp_tool", "format_tool_summary_ru",
                     "_safe_get_active_context", "UniversalKompasAgent", "cli_main"]
    assert tw.partwright is partwright and tw.kompas_worker is hostlink.kompas_worker
    assert tw.trajectory_logger is trailkeep.trajectory_logger
    assert tw.analyze_drawing_file is sheetlens.analyze_drawing_file
    assert tw.mcp is server.mcp and tw.READ_ONLY_TOOLS is server.READ_ONLY_TOOLS
    assert tw.SYSTEM_INSTRUCTIONS is server.SYSTEM_INSTRUCTIONS
    assert typing.get_origin(tw.ApprovalDecision) is typing.Literal
    assert typing.get_args(tw.ApprovalDecision) == ("approve", "turbo", "reject")


def test_the_agent_class_is_plain_with_its_methods_in_order():
    assert Agent.__bases__ == (object,) and Agent.__module__ == "orvela.thinkwire"
    assert Agent.__doc__ == "Модельно-независимый ИИ-агент управления САПР КОМПАС-3D по протоколу MCP."
    methods = [n for n, v in vars(Agent).items() if callable(v)]
    assert methods == ["__init__", "_call_vision_expert", "_run_blueprint_preanalysis", "_run_otk_visual_critique",
                       "run_turn"]
    assert str(inspect.signature(Agent)) == (
        "(base_url='http://127.0.0.1:11434/v1', api_key='ollama', model='qwen2.5-coder:14b', vision_enabled=False, "
        "max_steps=80, temperature=0.1, execution_mode='turbo', vision_model=None)")
    assert str(inspect.signature(Agent.run_turn)) == (
        "(self, user_prompt, history=None, drawing_path=None, session_drawing_img_path=None, "
        "include_active_doc_context=True, on_thought=None, on_tool_start=None, on_tool_end=None, "
        "approval_callback=None, on_mode_changed=None, cancel_event=None)")
    with pytest.raises(TypeError, match=r"run_turn\(\) missing 1 required positional argument: 'user_prompt'"):
        Agent().run_turn()


def test_the_provider_presets():
    p = tw.PROVIDER_PRESETS
    assert list(p) == ["openrouter", "ollama_qwen", "vllm_qlora", "lm_studio", "openai", "gemini", "deepseek",
                       "dashscope_qwen"]
    for entry in p.values():
        assert list(entry) == ["label", "base_url", "default_model", "api_key_Placeholder", "supports_vision"]
        assert isinstance(entry["supports_vision"], bool)
    assert [e["label"] for e in p.values()] == [
        "OpenRouter (Gemini 3.8, Claude 4.6, GPT-4.1, Qwen)", "Ollama (локально — Qwen2.5-Coder / Qwen2.5-VL / Qwen3)",
        "vLLM / SGLang (локально — Qwen + QLoRA-адаптер)", "LM Studio (локально — GGUF модели)",
        "OpenAI API (GPT-4.1 / GPT-4o / o3)", "Google Gemini API (OpenAI-compatible)",
        "DeepSeek API (deepseek-chat / deepseek-reasoner)", "Alibaba DashScope (Qwen-Max / Qwen-VL-Max)"]
    assert [e["supports_vision"] for e in p.values()] == [True, False, False, True, True, True, False, True]
    assert [p[k]["api_key_Placeholder"] for k in ("ollama_qwen", "vllm_qlora", "lm_studio")] == [
        "ollama", "EMPTY", "lm-studio"]
    assert p["openai"]["api_key_Placeholder"] == p["deepseek"]["api_key_Placeholder"] == \
        p["dashscope_qwen"]["api_key_Placeholder"]
    for k in ("openrouter", "openai", "gemini", "deepseek", "dashscope_qwen"):
        assert p[k]["base_url"].startswith("https://") and p[k]["api_key_Placeholder"].endswith("...")
    assert p["openrouter"]["base_url"] == OPENROUTER and p["gemini"]["base_url"].endswith("/v1beta/openai/")
    assert p["dashscope_qwen"]["base_url"].endswith("/compatible-mode/v1")
    assert [p[k]["base_url"] for k in ("ollama_qwen", "vllm_qlora", "lm_studio")] == [
        "http://127.0.0.1:11434/v1", "http://127.0.0.1:8000/v1", "http://127.0.0.1:1234/v1"]
    assert p["openrouter"]["default_model"] == "google/gemini-3.8-flash"
    assert p["ollama_qwen"]["default_model"] == "qwen2.5-coder:14b"


def test_the_defaults():
    a = Agent()
    assert list(vars(a)) == ["base_url", "api_key", "model", "vision_enabled", "max_steps", "temperature",
                             "execution_mode", "vision_model", "client"]
    assert (a.base_url, a.api_key, a.model, a.vision_enabled, a.max_steps, a.temperature, a.execution_mode,
            a.vision_model) == ("http://127.0.0.1:11434/v1", "ollama", "qwen2.5-coder:14b", False, 80, 0.1,
                                "turbo", "qwen2.5-coder:14b")


@pytest.mark.parametrize("given, expected", [
    (3, 10), (0, 10), (-5, 10), (10, 10), (11, 11), (80.9, 80), ("25", 25), (True, 10), (10 ** 30, 10 ** 30),
])
def test_max_steps(given, expected):
    got = Agent(max_steps=given).max_steps
    assert got == expected and type(got) is int


@pytest.mark.parametrize("kw, error", [
    ({"max_steps": "2.5"}, ValueError),
    ({"max_steps": "много"}, ValueError),
    ({"max_steps": None}, TypeError),
    ({"max_steps": [1]}, TypeError),
    ({"base_url": None}, TypeError),
    ({"base_url": b"http://x"}, TypeError),
    ({"api_key": 5}, TypeError),
    ({"model": None}, TypeError),
    ({"vision_model": 7}, TypeError),
])
def test_values_the_constructor_cannot_take(kw, error):
    with pytest.raises(error):
        Agent(**kw)


@pytest.mark.parametrize("api_key, expected", [
    (None, "EMPTY"), ("", "EMPTY"), ("  sk-1  ", "sk-1"), ("   ", ""),
])
def test_the_key(api_key, expected):
    assert Agent(api_key=api_key).api_key == expected


@pytest.mark.parametrize("base_url, model, vision_model, expected", [
    (OPENROUTER, "openai/gpt-4.1-mini", None, "google/gemini-3.8-flash"),
    ("  " + OPENROUTER.upper() + " ", "Qwen-8B-Chat", None, "google/gemini-3.8-flash"),
    (OPENROUTER, "anthropic/claude-4.6", None, "anthropic/claude-4.6"),
    (OPENROUTER, "google/gemini-2.5-pro", None, "google/gemini-3.8-flash"),   # "gemini" holds "mini"
    (OPENROUTER, "openai/gpt-4.1-mini", "  свой-vl  ", "свой-vl"),
    (OPENROUTER, "openai/gpt-4.1-mini", "", "google/gemini-3.8-flash"),
    ("http://127.0.0.1:11434/v1", "qwen2.5:7b", None, "qwen2.5:7b"),
    ("http://127.0.0.1:11434/v1", " qwen2.5:7b ", "", "qwen2.5:7b"),
])
def test_the_vision_model(base_url, model, vision_model, expected):
    a = Agent(base_url=base_url, model=model, vision_model=vision_model)
    assert a.vision_model == expected and a.base_url == base_url.strip() and a.model == model.strip()


def test_values_left_as_given():
    marker = object()
    a = Agent(vision_enabled="да", temperature=marker, execution_mode="ASK")
    assert a.vision_enabled == "да" and a.temperature is marker and a.execution_mode == "ASK"


def test_a_replaced_client_is_the_one_the_turn_uses(chat_server):
    chat_server.push(cs.answer("от второго"))
    a = Agent(base_url="http://127.0.0.1:9/v1", api_key="k", model="m")
    a.client = Agent(base_url=chat_server.base_url, api_key="второй", model="m").client
    a.model = "другая"
    result = asyncio.run(a.run_turn("привет", include_active_doc_context=False))
    assert result["answer"] == "от второго"
    assert chat_server.requests[0]["body"]["model"] == "другая"
