"""The panel beside the visible simulated host, on a private X display (Xvfb with the openbox window
manager, as the tests run it), in two sections:

    panel_demo.py launch INSTALL_ROOT   run by `make demo`: the installation root's launcher installs the
                                        plug-in into the host; the host is restarted, loads the library by
                                        itself and, 2.5 s later, its rail appears beside the host's
                                        workspace; the library's menu command opens the dock
    panel_demo.py turn PICTURE          run by `make demo-panel`: the panel docked beside the host runs one
                                        scripted turn that builds a flange, asking before its first step;
                                        the screen is saved as PICTURE (and the approval card beside it)

The turn's model is the tests' scripted chat-completions endpoint on 127.0.0.1: no model is called. The
host's window draws no menu, so the menu command is picked through the host's test control, which the
demo's hosts are started with. Pictures are read from the screen by the window layer's test probe.
"""
import json
import math
import os
import pathlib
import shutil
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
BUILD = pathlib.Path(os.environ.get("ORVELA_BUILD_DIR", ROOT / "build"))
INSTALL = pathlib.Path(os.environ.get("ORVELA_HOST_INSTALL", BUILD / "kompas"))
OUT = BUILD / "demo-out"
sys.path.insert(0, str(ROOT / "tests"))
sys.path.insert(0, str(BUILD / "pyprobe"))

RAIL_TITLE = "КОМПАС-3D × ZO-Zivizu"
DOCK_TITLE = "КОМПАС-3D × ZU-Dizozivor (MCP)"


def fail(text):
    print(f"panel_demo: {text}", file=sys.stderr)
    sys.exit(1)


def wait_for(pred, timeout):
    deadline = time.monotonic() + timeout
    while True:
        got = pred()
        if got or time.monotonic() > deadline:
            return got
        time.sleep(0.03)


def private_world(name):
    """A running-object table, a temporary folder and a display of the demo's own, so it neither meets
    nor leaves behind a host, a library registration or a window of anyone else's. Answers the display."""
    for tool in ("Xvfb", "openbox"):
        if not shutil.which(tool):
            fail(f"{tool} is not installed (make deps installs it)")
    scratch = BUILD / name
    shutil.rmtree(scratch, ignore_errors=True)
    for d in ("com", "tmp", "xdg"):
        (scratch / d).mkdir(parents=True, mode=0o700)
    os.environ.update({"ORVELA_COM_DIR": str(scratch / "com"), "TMPDIR": str(scratch / "tmp"),
                       "XDG_DATA_HOME": str(scratch / "xdg"), "KOMPAS_BIN": str(INSTALL / "Bin"),
                       "ORVELA_DATA_DIR": str(OUT / "data"),
                       # the menu command is picked through the host's test control
                       "ORVELA_HOST_TEST_CONTROL": "1"})
    subprocess.run([str(INSTALL / "Bin" / "KOMPAS.Exe"), "--regserver"], check=True, timeout=60)
    from x11_display import XDisplay
    return XDisplay()


def workspace(wl, host):
    """The host's workspace rectangle: its visible "mdihost" child."""
    for c in wl.children(host):
        if wl.class_name(c) == "mdihost" and wl.visible(c):
            return wl.rect(c)
    return None


def visible_host(hostlink, wl, com):
    """Starts (or attaches to) the visible host on the demo's display; answers its window's handle."""
    def start(s):
        s.ensure_connected(visible=True)
        return com.test_control(s.api7, action="pid")
    try:
        pid = hostlink.kompas_worker.execute(start, 60.0)
    except hostlink.HostConnectionLost:  # the host of the previous call has gone: start the next
        pid = hostlink.kompas_worker.execute(start, 60.0)
    h = wait_for(lambda: (lambda h: h if h and wl.pid(h) == pid else 0)(wl.find_host()), 20)
    if not h or not wait_for(lambda: workspace(wl, h), 10):
        fail("the host's window did not appear")
    return h


def host_pids():
    """Pids of the live hosts registered in the demo's running-object table."""
    pids = set()
    for f in (pathlib.Path(os.environ["ORVELA_COM_DIR"]) / "rot").glob("*.json"):
        try:
            pid = int(json.loads(f.read_text())["pid"])
        except (OSError, ValueError, KeyError):
            continue
        if pathlib.Path(f"/proc/{pid}").exists():
            pids.add(pid)
    return pids


def quit_host(hostlink, com):
    """Ends the demo's running host, if one runs (attaching to it; never starting one); returns once its
    process is gone."""
    if not host_pids():
        return

    def fn(s):
        s.ensure_connected()
        pid = com.test_control(s.api7, action="pid")
        s.api7.Quit()
        return pid
    try:
        pid = hostlink.kompas_worker.execute(fn, 30.0)
    except hostlink.HostConnectionLost:
        return
    if not wait_for(lambda: not pathlib.Path(f"/proc/{pid}").exists(), 20):
        fail(f"the host {pid} did not end")


def launch(install_root):
    """The launch of the assistant from inside the host, as a user meets it after the installation."""
    install_root = pathlib.Path(install_root).resolve()
    display = private_world("demo-launch")
    launcher = install_root / "Vantrel_MCP.exe"
    temp = pathlib.Path(os.environ["TMPDIR"]) / f"orvela-{os.geteuid()}"
    from orvela import hostlink, _automation as com
    import _winlayer_probe as wl
    panel_pids = set()
    try:
        # The installer, run as from a console without a display: it starts the host (without a window),
        # registers the library to load with the host and attaches it.
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        out = subprocess.run([str(launcher), "--install-plugin"], env=env, capture_output=True, text=True,
                             timeout=120)
        for line in out.stdout.splitlines():
            print(f"{'установка':>24}: {line}")
        if out.returncode != 0:
            fail(f"the installer ended with status {out.returncode}: {out.stderr.strip()}")
        quit_host(hostlink, com)
        # The host restarted on the display: the registered library loads with it, and its auto-start
        # starts the rail 2.5 s later.
        os.environ["DISPLAY"] = display.name
        started = time.monotonic()
        host = visible_host(hostlink, wl, com)
        loaded = hostlink.kompas_worker.execute(lambda s: com.test_control(s.api7, action="libraries"), 30.0)
        for path, name, command in loaded:
            print(f"{'библиотека хоста':>24}: {name} ({path}), команда «{command}»")
        rail = wait_for(lambda: (lambda h: h if h and wl.visible(h) else 0)(wl.find_window(RAIL_TITLE)), 30)
        if rail:
            panel_pids.add(wl.pid(rail))
        else:
            log = temp / "vantrel_panel_stderr.log"
            fail("the rail did not appear; the panel's output:\n" + (log.read_text() if log.exists() else "(none)"))
        print(f"{'рельса появилась':>24}: через {time.monotonic() - started:.1f} с после запуска хоста")
        L, T, R, B = workspace(wl, host)
        placed = wait_for(lambda: wl.rect(rail) == (L, T + 130, L + 30, T + 162), 10)
        print(f"{'рабочая область хоста':>24}: {(L, T, R, B)}")
        print(f"{'рельса':>24}: {wl.rect(rail)}")
        if not placed:
            fail("the rail is not beside the host's workspace")
        # The library's menu command: a panel process in "panel" mode finds the running one and opens
        # its dock.
        hostlink.kompas_worker.execute(lambda s: com.test_control(s.api7, action="library_command", index=0), 30.0)
        dock = wait_for(lambda: (lambda h: h if h and wl.visible(h) else 0)(wl.find_window(DOCK_TITLE)), 30)
        if not dock:
            fail("the menu command did not open the dock")
        print(f"{'панель открыта':>24}: {wl.rect(dock)}")
        panel_pids.update(wl.pid(h) for h in (rail, dock))
        for line in (temp / "vantrel_rtw.log").read_bytes().decode().split("\r\n")[:-1]:
            print(f"{'журнал плагина':>24}: {line}")
        OUT.mkdir(parents=True, exist_ok=True)
        time.sleep(0.5)  # the dock's first drawing
        wl.screenshot(str(OUT / "launch.png"), wl.rect(host))
        print(f"{'снимок экрана':>24}: {OUT / 'launch.png'}")
    finally:
        quit_host(hostlink, com)
        display.close()
        # The panel lost its display with it and ends; if it has not, it is ended here.
        alive = lambda: [p for p in panel_pids if p and pathlib.Path(f"/proc/{p}").exists()]
        if not wait_for(lambda: not alive(), 10):
            for pid in alive():
                os.kill(pid, 15)


PROMPT = "Построй фланец ⌀120 толщиной 16 с бобышкой ⌀60, отверстием ⌀30 и четырьмя крепёжными ⌀12"
BOLTS = [(45, 0), (0, 45), (-45, 0), (0, -45)]


def turn_script():
    """The scripted model: the flange in three answers with tool calls, then the closing answer."""
    from chat_script import answer, calls
    steps = [
        calls(("create_part", {"name": "Фланец"})),
        calls(("add_cylinder_3d", {"x": 0, "y": 0, "z": 0, "diameter": 120, "length": 16, "operation_name": "Диск"}),
              ("add_cylinder_3d", {"x": 0, "y": 0, "z": 16, "diameter": 60, "length": 24,
                                   "operation_name": "Бобышка"})),
        calls(("cut_cylinder_3d", {"x": 0, "y": 0, "z": 0, "diameter": 30, "through_all": True,
                                   "operation_name": "Отверстие"}),
              *[("cut_cylinder_3d", {"x": x, "y": y, "z": 0, "diameter": 12, "through_all": True,
                                     "operation_name": f"Крепёж_{n}"}) for n, (x, y) in enumerate(BOLTS, 1)]),
    ]

    def reply(body):
        if "tools" not in body:  # a request without tools (a picture check): a plain verdict
            return answer("VERDICT: PASS")
        return steps.pop(0) if steps else answer(
            "Фланец ⌀120×16 с бобышкой ⌀60, отверстием ⌀30 и четырьмя крепёжными отверстиями ⌀12 построен.")
    return reply


def turn(picture):
    """One scripted turn in the panel docked beside the host; the screen saved as `picture`."""
    picture = pathlib.Path(picture).resolve()
    display = private_world("demo-panel")
    os.environ["DISPLAY"] = display.name
    from orvela import hostlink, _automation as com
    import _winlayer_probe as wl
    from chat_script import ScriptedChatServer
    from sidekeel_loop import run_until  # the turn's worker reaches the GUI thread only in the main loop
    server = ScriptedChatServer()
    server.push(*[turn_script()] * 20)
    app = None
    try:
        host = visible_host(hostlink, wl, com)
        display.xdotool("windowmove", host, 20, 20)
        display.xdotool("windowsize", host, 1100, 720)
        wait_for(lambda: (r := workspace(wl, host)) and r[2] - r[0] == 1100, 10)
        # The panel of this process, with settings of its own: the scripted endpoint, and approval asked
        # before each step that changes the model.
        import orvela.sidekeel as sk
        settings = BUILD / "demo-panel" / "configs" / "user_ai_settings.json"
        settings.parent.mkdir(parents=True, exist_ok=True)
        settings.write_text(json.dumps({"provider": "lm_studio", "base_url": server.base_url, "model": "demo-model",
                                        "vision_enabled": False, "max_steps": 20, "execution_mode": "ask"},
                                       ensure_ascii=False, indent=2), encoding="utf-8")
        sk.SETTINGS_PATH = str(settings)
        app = sk.KompasNativeAssistantApp(start_open=True)
        L, T, R, B = workspace(wl, host)
        docked = run_until(app.root, lambda: (lambda h: h and wl.visible(h) and wl.rect(h)[:2] == (L + 30, T))(
            wl.find_window(DOCK_TITLE)), 20)
        if not docked:
            fail("the dock was not placed beside the host's workspace")
        print(f"{'рабочая область хоста':>24}: {(L, T, R, B)}")
        print(f"{'панель':>24}: {wl.rect(wl.find_window(DOCK_TITLE))}")
        print(f"{'запрос':>24}: {PROMPT}")
        app.prompt_text.insert("1.0", PROMPT)
        app.send_prompt()
        # The first step asks: the approval card, saved beside the picture; then "В Турбо" lets it and
        # the rest of the turn run.
        if not run_until(app.root, lambda: app.approval_slot.winfo_children(), 60):
            fail("no approval card appeared")
        run_until(app.root, lambda: False, 0.5)
        approval = picture.with_name(picture.stem + "-approval.png")
        wl.screenshot(str(approval), wl.rect(host))
        print(f"{'карточка разрешения':>24}: {approval}")
        (card,) = app.approval_slot.winfo_children()
        buttons = [w for row in card.winfo_children() for w in row.winfo_children()]
        [turbo] = [b for b in buttons if b.cget("text") == "⚡ В Турбо"]
        turbo.invoke()
        if not run_until(app.root, lambda: not app._busy, 120):
            fail("the turn did not end")
        run_until(app.root, lambda: False, 1.5)  # the host draws the model again after the last change
        volume = hostlink.kompas_worker.execute(lambda s: s.get_top_part()[2].CalcMassInertiaProperties(17).v, 30.0)
        expected = math.pi / 4 * (120 ** 2 * 16 + 60 ** 2 * 24 - 30 ** 2 * 40 - len(BOLTS) * 12 ** 2 * 16)
        print(f"{'объём фланца, мм3':>24}: {round(volume, 1)} (по формуле {round(expected, 1)})")
        if abs(volume - expected) > 1e-6 * expected:
            fail("the flange's volume is not the closed form's")
        print(f"{'запросов к модели':>24}: {len(server.requests)}")
        picture.parent.mkdir(parents=True, exist_ok=True)
        wl.screenshot(str(picture), wl.rect(host))
        print(f"{'снимок экрана':>24}: {picture}")
    finally:
        if app is not None:
            app.root.destroy()
        server.close()
        quit_host(hostlink, com)
        display.close()


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("launch", "turn"):
        fail("usage: panel_demo.py launch INSTALL_ROOT | turn PICTURE")
    if sys.argv[1] == "launch":
        launch(sys.argv[2])
    else:
        turn(sys.argv[2])
