"""The agent section of the demo: the command-line client (`python -m orvela.thinkwire`) builds a plate from a
prompt and a drawing picture (the bracket's four-view sheet written just before), with pictures on, against
the scripted chat-completions endpoint of the tests on 127.0.0.1: no model is called. The script answers
the vision requests (the drawing plan, the inspector) by their prompt and the tool-calling requests in turn."""
import os
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests"))
from chat_script import ScriptedChatServer, answer, calls  # noqa: E402

STEPS = [
    calls(("create_part", {"name": "Плита по чертежу"}),
          ("add_box_3d", {"x": 0, "y": 0, "z": 0, "dx": 120, "dy": 80, "dz": 15, "operation_name": "Основание"})),
    calls(*[("cut_cylinder_3d", {"x": 108, "y": y, "z": 0, "diameter": 9, "axis": "Z", "through_all": True,
                                 "operation_name": f"Крепёж_{n}"}) for n, y in ((1, 15), (2, 65))]),
    calls(("render_quad_view_preview", {})),
]


def reply(body):
    """A vision request carries no tools: the plan or the inspector's verdict; otherwise the next step."""
    if "tools" not in body:
        prompt = body["messages"][0]["content"][0]["text"]
        return answer("VERDICT: PASS" if "ОТК" in prompt else "План: плита 120×80×15, два отверстия ⌀9.")
    return STEPS.pop(0) if STEPS else answer("Плита 120×80×15 с двумя крепёжными отверстиями построена.")


def run(drawing):
    server = ScriptedChatServer()
    server.push(*[reply] * 20)
    try:
        subprocess.run([sys.executable, "-m", "orvela.thinkwire", "--provider", "lm_studio", "--base-url",
                        server.base_url, "--model", "demo-model", "--drawing", str(drawing), "--prompt",
                        "Построй плиту по чертежу"], check=True, env=os.environ.copy(), timeout=600)
    finally:
        server.close()
    print(f"{'запросов к модели':>24}: {len(server.requests)}")
