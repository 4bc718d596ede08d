"""The agent's command line, run as `python -m orvela.thinkwire` in a process of its own against the scripted
endpoint and the tests' host: the parse (status 2), the progress lines, the approval questions answered on
standard input, the answer and the dataset's save line, and which key reaches the endpoint."""
import json
import os
import pathlib
import subprocess
import sys

import pytest

from chat_script import answer, calls, status

ENV_KEY = "sk-env-cloud-key-0123456789abcdef"


def run_cli(*args, stdin="", env=None, timeout=180):
    environment = os.environ.copy()
    environment.pop("OPENAI_API_KEY", None)
    environment.update(env or {})
    return subprocess.run([sys.executable, "-m", "orvela.thinkwire", *args], input=stdin, capture_output=True,
                          text=True, timeout=timeout, env=environment)


def local(chat_server, *args):
    return ("--provider", "ollama_qwen", "--base-url", chat_server.base_url, "--model", "cli-model", *args)


@pytest.mark.parametrize("args", [
    [],
    ["--drawing", "a.pdf"],
    ["--prompt", "x", "--provider", "nope"],
    ["--prompt", "x", "--mode", "ASK"],
    ["--prompt", "x", "--max-steps", "1.5"],
    ["--prompt", "x", "--unknown"],
])
def test_parse_errors_end_with_status_2_before_anything_runs(chat_server, args):
    done = run_cli(*args, "--base-url", chat_server.base_url)
    assert done.returncode == 2
    assert done.stderr.startswith("usage: python -m orvela.thinkwire") and "error:" in done.stderr
    assert done.stdout == "" and chat_server.requests == []


def test_help_lists_the_options_in_order():
    done = run_cli("--help")
    assert done.returncode == 0
    text = done.stdout
    assert "CLI-клиент ИИ для управления КОМПАС-3D через MCP" in text
    options = ["--prompt", "--drawing", "--provider", "--base-url", "--model", "--api-key", "--max-steps", "--mode",
               "--vision", "--save-dataset"]
    body = text.split("options:", 1)[1]
    places = [body.index("\n  " + o + " ") for o in options]
    assert places == sorted(places)
    for help_text in ["Текстовое задание для ИИ", "Пресет провайдера LLM", "Максимум шагов агента (по умолчанию 80)",
                      "Сохранить траекторию в датасет QLoRA"]:
        assert help_text in text
    assert "{openrouter,ollama_qwen,vllm_qlora,lm_studio,openai,gemini,deepseek,dashscope_qwen}" in text


def test_turbo_turn_prints_progress_and_the_answer(chat_server):
    chat_server.push(calls(("create_part", {"name": "Деталь CLI"})),
                     calls(("get_bounding_box", {})),
                     answer("Деталь построена"))
    done = run_cli(*local(chat_server), "--prompt", "Создай деталь")
    assert done.returncode == 0, done.stderr
    lines = done.stdout.split("\n")
    assert "  [1] -> Создать новую деталь «Деталь CLI»..." in lines
    assert "  [2] -> get_bounding_box..." in lines
    assert done.stdout.endswith("\n=== ОТВЕТ ИИ ===\nДеталь построена\n")
    assert "Разрешить действие?" not in done.stdout
    assert chat_server.requests[0]["body"]["model"] == "cli-model"


def test_ask_mode_asks_again_on_an_unknown_answer_then_turbo_asks_nothing_more(chat_server):
    chat_server.push(calls(("create_part", {"name": "Вал"})),
                     calls(("add_box_3d", {"dx": 10, "dy": 20, "dz": 5.0, "x": 0, "y": 0, "z": 0})),
                     answer("Готово"))
    done = run_cli(*local(chat_server, "--mode", "ask"), "--prompt", "Построй", stdin="может быть\n  Т \n")
    assert done.returncode == 0, done.stderr
    out = done.stdout
    assert out.count("[Разрешить действие?]") == 1
    assert ("\n[Разрешить действие?] Создать новую деталь «Вал»\n  {\"name\": \"Вал\"}\n"
            "  [y=Да / t=Турбо / n=Нет]: ") in out
    assert "Ответ «может быть» не распознан" in out
    assert "  [1] -> Создать новую деталь «Вал»..." in out
    assert "  [2] -> Добавить 3D-блок 10×20×5.0 мм в (0,0,0)..." in out
    assert out.endswith("=== ОТВЕТ ИИ ===\nГотово\n")


@pytest.mark.parametrize("word", ["НЕТ", "n", "н"])
def test_rejected_step_prints_no_progress_line(chat_server, word):
    chat_server.push(calls(("create_part", {"name": "Вал"})), answer("Понял, не строю"))
    done = run_cli(*local(chat_server, "--mode", "ask"), "--prompt", "Построй", stdin=word + "\n")
    assert done.returncode == 0, done.stderr
    assert "  [1] ->" not in done.stdout
    assert done.stdout.endswith("=== ОТВЕТ ИИ ===\nПонял, не строю\n")
    tool_messages = [m for m in chat_server.requests[1]["body"]["messages"] if m["role"] == "tool"]
    assert len(tool_messages) == 1


@pytest.mark.parametrize("stdin", ["", "\n", "да\n", "YES\n"])
def test_enter_and_yes_approve(chat_server, stdin):
    chat_server.push(calls(("create_part", {"name": "Вал"})), answer("ok"))
    done = run_cli(*local(chat_server, "--mode", "ask"), "--prompt", "Построй", stdin=stdin)
    if stdin == "":
        # The end of input ends the program with the error.
        assert done.returncode == 1 and "EOFError" in done.stderr
        assert "=== ОТВЕТ ИИ ===" not in done.stdout
    else:
        assert done.returncode == 0, done.stderr
        assert "  [1] -> Создать новую деталь «Вал»..." in done.stdout


def test_save_dataset_prints_the_path(chat_server):
    chat_server.push(calls(("create_part", {})), answer("Сохраняю"))
    done = run_cli(*local(chat_server, "--save-dataset"), "--prompt", "Построй")
    assert done.returncode == 0, done.stderr
    tail = done.stdout.split("\nТраектория сохранена в датасет: ", 1)
    assert len(tail) == 2 and tail[0].endswith("=== ОТВЕТ ИИ ===\nСохраняю\n")
    path = pathlib.Path(tail[1].strip())
    assert path.is_file()
    text = path.read_text(encoding="utf-8")
    assert '"cli-model"' in text and "Построй" in text


def test_failed_model_request_ends_with_an_error_and_saves_nothing(chat_server):
    chat_server.push(status(500, "model crashed"))
    done = run_cli(*local(chat_server, "--save-dataset"), "--prompt", "Построй")
    assert done.returncode == 1
    assert "500" in done.stderr and "model crashed" in done.stderr
    assert "Траектория сохранена" not in done.stdout and "=== ОТВЕТ ИИ ===" not in done.stdout


@pytest.mark.parametrize("extra, env_key, sent, notice", [
    # The environment's key never goes to an address given with --base-url.
    ([], ENV_KEY, "ollama", True),
    (["--provider", "openai"], ENV_KEY, "sk-...", True),
    (["--api-key", "sk-explicit-key-0123456789"], ENV_KEY, "sk-explicit-key-0123456789", False),
    (["--api-key", ""], ENV_KEY, "ollama", False),
    ([], None, "ollama", False),
])
def test_which_key_reaches_the_endpoint(chat_server, extra, env_key, sent, notice):
    chat_server.push(answer("ok"))
    env = {"OPENAI_API_KEY": env_key} if env_key else {}
    done = run_cli(*local(chat_server), *extra, "--prompt", "Привет", env=env)
    assert done.returncode == 0, done.stderr
    assert chat_server.requests[0]["headers"]["authorization"] == "Bearer " + sent
    assert ("OPENAI_API_KEY задан, но не передаётся" in done.stdout) == notice
    assert done.stdout.count("OPENAI_API_KEY") == (1 if notice else 0)
    assert ENV_KEY not in done.stdout + done.stderr


@pytest.mark.parametrize("preset, model", [("ollama_qwen", "qwen2.5-coder:14b"), ("lm_studio", "qwen2.5-coder-14b-instruct")])
def test_empty_model_falls_back_to_the_preset(chat_server, preset, model):
    chat_server.push(answer("a"))
    done = run_cli("--provider", preset, "--base-url", chat_server.base_url, "--model", "", "--prompt", "Привет")
    assert done.returncode == 0, done.stderr
    assert chat_server.requests[0]["body"]["model"] == model


def test_ctrl_c_ends_a_model_request_that_waits(chat_server):
    import signal
    import time
    from chat_script import never
    chat_server.push(never())
    environment = os.environ.copy()
    environment.pop("OPENAI_API_KEY", None)
    # A run started in the background by a non-interactive shell inherits SIGINT ignored, and Python then
    # installs no handler of its own: the child gets the default disposition back, as a terminal gives it.
    proc = subprocess.Popen([sys.executable, "-m", "orvela.thinkwire", *local(chat_server), "--prompt", "Жди"],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=environment,
                            preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    try:
        for _ in range(600):  # the model request has arrived and waits for its answer
            if chat_server.requests or proc.poll() is not None:
                break
            time.sleep(0.1)
        assert chat_server.requests, proc.communicate()[1]
        proc.send_signal(signal.SIGINT)
        out, err = proc.communicate(timeout=60)
    finally:
        proc.kill()
    assert proc.returncode != 0 and "KeyboardInterrupt" in err
    assert "=== ОТВЕТ ИИ ===" not in out
