"""The panel's frame: the application object's construction (its state, the two windows in their order
with their titles, class and first geometry, the timers and the start action), the start modes of
`main` and `python -m orvela.sidekeel`, the single-instance test against real windows on the display
(the About box does not pass for a panel), the web interface's launch in a network of its own, and what
loading the module does and does not do."""
import json
import os
import pathlib
import shutil
import socket
import subprocess
import sys
import textwrap
import time
import types

import pytest

import _winlayer_probe as wl
from panel_fixtures import make_app, panel, pump, x_display  # noqa: F401  (fixtures)
from x11_display import wait_for

PANEL_CLASS = "Sidekeel"
BUILDERS = ("_build_rail_button", "_build_dock_panel", "_sync_with_kompas_loop", "_refresh_active_doc_badge_loop",
            "open_chat", "pick_drawing_file", "build_from_active_kompas_drawing")


@pytest.fixture
def calls(panel, monkeypatch):
    """The other areas' builders, timers and start actions replaced by recorders: (name, what existed)."""
    seen = []
    cls = panel.KompasNativeAssistantApp
    for name in BUILDERS:
        def stub(self, _name=name):
            seen.append((_name, hasattr(self, "root"), hasattr(self, "dock_win")))
        monkeypatch.setattr(cls, name, stub)

    def bindings(root):
        seen.append(("_install_ru_clipboard_bindings", root is not None, False))
    monkeypatch.setattr(panel, "_install_ru_clipboard_bindings", bindings)
    return seen


def pump_until(app, pred, limit=10.0):
    deadline = time.time() + limit
    while not pred() and time.time() < deadline:
        pump(app, 0.02)
    return pred()


def test_construction_state_and_order(panel, make_app, calls, monkeypatch):
    monkeypatch.setattr(panel, "_load_settings", lambda: {"dock_width": 400, "marker": "из файла"})
    app = make_app(start_open=False)
    state = dict(vars(app))
    assert list(state)[:15] == ["settings", "chat_open", "kompas_hwnd", "_last_krect", "_lbtn_was_down",
                                "attached_drawing_path", "session_drawing_img_path", "history_messages",
                                "last_tools_schema", "_busy", "_cancel_event", "_approval_event",
                                "_approval_result", "root", "dock_win"]
    assert app.settings == {"dock_width": 400, "marker": "из файла"}
    assert (app.chat_open, app.kompas_hwnd, app._last_krect, app._lbtn_was_down) == (False, 0, None, False)
    assert (app.attached_drawing_path, app.session_drawing_img_path, app._busy) == (None, None, False)
    assert app.history_messages == [] and app.last_tools_schema == [] and app._approval_result == "approve"
    assert app._cancel_event is not app._approval_event
    assert not app._cancel_event.is_set() and not app._approval_event.is_set()
    # The rail and its button, then the dock and its content; nothing else before the timers.
    assert calls == [("_install_ru_clipboard_bindings", True, False), ("_build_rail_button", True, False),
                     ("_build_dock_panel", True, True)]
    root, dock = app.root, app.dock_win
    assert root.title() == panel.RAIL_WIN_TITLE and dock.title() == panel.DOCK_WIN_TITLE
    assert root.winfo_class() == PANEL_CLASS and dock.winfo_class() == PANEL_CLASS
    assert dock.master is root
    assert root.overrideredirect() and dock.overrideredirect()
    assert root.cget("bg") == panel.K_RAIL_BG and dock.cget("bg") == "#1c1c1c"
    root.update_idletasks()
    assert root.wm_geometry() == "30x32+0+275"
    assert dock.state() == "withdrawn"
    # The timers in their order: the first sync tick at 100 ms, the badge at 600 ms.
    assert pump_until(app, lambda: len(calls) >= 5)
    assert [c[0] for c in calls[3:]] == ["_sync_with_kompas_loop", "_refresh_active_doc_badge_loop"]


@pytest.mark.parametrize("action, expected", [
    ("none", []),
    ("pick-drawing", ["open_chat", "_sync_with_kompas_loop", "pick_drawing_file"]),
    ("active-drawing", ["open_chat", "_sync_with_kompas_loop", "build_from_active_kompas_drawing"]),
    ("rail", []), ("PICK-DRAWING", []), (None, []), (3, []),
])
def test_start_action(panel, make_app, calls, action, expected):
    app = make_app(start_open=True, initial_action=action)
    assert app.chat_open is True and app.dock_win.state() == "normal"
    assert pump_until(app, lambda: "_refresh_active_doc_badge_loop" in [c[0] for c in calls])
    pump(app, 0.1)
    got = [c[0] for c in calls[3:] if c[0] != "_refresh_active_doc_badge_loop"]
    assert got == (expected or ["_sync_with_kompas_loop"])


@pytest.mark.parametrize("value, width", [
    (None, 316), ("absent", 316), (400, 400), ("420", 420), (" 300 ", 300), (420.9, 420), ("316.5", 316),
    ("широкий", 316), ([400], 316), ({"w": 1}, 316), (float("nan"), 316), (float("inf"), 316),
    (-5, 316), (0, 316), (True, 1),
])
def test_first_dock_width(panel, make_app, calls, monkeypatch, value, width):
    settings = {} if value == "absent" else {"dock_width": value}
    monkeypatch.setattr(panel, "_load_settings", lambda: dict(settings))
    app = make_app(start_open=True)
    app.root.update_idletasks()
    w, rest = app.dock_win.wm_geometry().split("x", 1)
    assert (int(w), rest) == (width, "760+30+145")
    assert app.settings == settings  # the record keeps what it had


def test_the_constructor_loads_the_settings_file(panel, make_app, calls):
    pathlib.Path(panel.SETTINGS_PATH).write_text(json.dumps({"model": "m", "dock_width": "350"}), encoding="utf-8")
    app = make_app(start_open=True)
    assert app.settings["model"] == "m" and app.settings["dock_width"] == "350"
    app.root.update_idletasks()
    assert app.dock_win.wm_geometry().startswith("350x760")


def test_a_builder_failure_propagates(panel, make_app, calls, monkeypatch):
    roots = []

    def broken(self):
        roots.append(self.root)
        raise RuntimeError("сломано")
    monkeypatch.setattr(panel.KompasNativeAssistantApp, "_build_dock_panel", broken)
    with pytest.raises(RuntimeError, match="сломано"):
        make_app()
    roots[0].destroy()  # a root left alive would keep every later main loop running


def test_refresh_once_and_run(panel, monkeypatch):
    app = panel.KompasNativeAssistantApp.__new__(panel.KompasNativeAssistantApp)
    seen = []
    app._refresh_active_doc_from_title = lambda: seen.append("title") or "ignored"
    assert app._refresh_active_doc_once() is None and seen == ["title"]
    app._refresh_active_doc_from_title = lambda: 1 / 0
    with pytest.raises(ZeroDivisionError):
        app._refresh_active_doc_once()
    app.root = panel.tk.Tk()
    try:
        app.root.after(50, app.root.destroy)
        assert app.run() is None  # returns when the root window is destroyed
    finally:
        try:
            app.root.destroy()
        except panel.tk.TclError:
            pass


# ---- main and its modes ----

@pytest.fixture
def main_calls(panel, monkeypatch):
    seen = []

    class FakeApp:
        def __init__(self, start_open=False, initial_action="none"):
            seen.append(("app", start_open, initial_action))

        def run(self):
            seen.append(("run",))

    monkeypatch.setattr(panel, "KompasNativeAssistantApp", FakeApp)
    monkeypatch.setattr(panel, "_launch_web_ui", lambda: seen.append(("web",)))
    running = {"value": False}

    def focus(open_dock=True):
        seen.append(("focus", open_dock))
        return running["value"]
    monkeypatch.setattr(panel, "_focus_or_toggle_existing", focus)
    return seen, running


@pytest.mark.parametrize("argv, running, expected", [
    ([], False, [("focus", True), ("app", True, "none"), ("run",)]),
    (["--mode", "panel"], False, [("focus", True), ("app", True, "none"), ("run",)]),
    (["--mode=panel"], True, [("focus", True)]),
    (["--mode", "rail"], False, [("focus", False), ("app", False, "none"), ("run",)]),
    (["--mode", "rail"], True, [("focus", False)]),
    (["--mode", "pick-drawing"], True, [("app", True, "pick-drawing"), ("run",)]),
    (["--mode", "active-drawing"], True, [("app", True, "active-drawing"), ("run",)]),
    (["--mode", "web"], False, [("web",)]),
])
def test_main_modes(panel, main_calls, monkeypatch, argv, running, expected):
    seen, state = main_calls
    state["value"] = running
    monkeypatch.setattr(sys, "argv", ["sidekeel", *argv])
    assert panel.main() is None
    assert seen == expected


@pytest.mark.parametrize("argv", [["--mode", "dock"], ["--mode"], ["extra"], ["--other", "1"], ["--mode", "Web"]])
def test_main_rejects_other_arguments(panel, main_calls, monkeypatch, capsys, argv):
    monkeypatch.setattr(sys, "argv", ["sidekeel", *argv])
    with pytest.raises(SystemExit) as e:
        panel.main()
    assert e.value.code == 2 and "usage:" in capsys.readouterr().err
    assert main_calls[0] == []


def test_main_help_text(panel, monkeypatch, capsys):
    monkeypatch.setattr(sys, "argv", ["sidekeel", "--help"])
    with pytest.raises(SystemExit):
        panel.main()
    out = capsys.readouterr().out
    assert "Встроенная кнопка и панель ZU-Dizozivorа КОМПАС-3D v25" in out
    assert "{rail,panel,pick-drawing,active-drawing,web,about}" in out


def test_run_as_a_module_rejects_a_bad_mode():
    p = subprocess.run([sys.executable, "-m", "orvela.sidekeel", "--mode", "nope"], capture_output=True,
                       text=True, timeout=60, env={k: v for k, v in os.environ.items() if k != "DISPLAY"})
    assert p.returncode == 2 and "invalid choice: 'nope'" in p.stderr and p.stdout == ""


# ---- the single-instance test ----

def frame_of(w):
    """The window layer's handle of a toolkit top-level window (its wrapper)."""
    w.update_idletasks()
    return int(w.wm_frame(), 16)


@pytest.fixture
def windows(panel):
    """Stand-ins for a running panel's rail and dock, of the panel's class, withdrawn."""
    made = []

    def make(rail=True, dock=True, cls=PANEL_CLASS):
        root = panel.tk.Tk(className=cls)
        made.append(root)
        root.withdraw()
        out = {"root": root}
        if rail:
            root.title(panel.RAIL_WIN_TITLE)
            root.overrideredirect(True)
            out["rail"] = root
        if dock:
            d = panel.tk.Toplevel(root, class_=cls)
            d.title(panel.DOCK_WIN_TITLE)
            d.overrideredirect(True)
            d.geometry("200x300+400+100")
            d.withdraw()
            out["dock"] = d
        root.update()
        return out
    yield make
    for r in made:
        r.destroy()


def visible(w):
    w.update()
    return wl.visible(frame_of(w))


@pytest.mark.parametrize("rail, dock, open_dock, result, shows", [
    (False, False, True, False, set()),
    (True, True, True, True, {"dock"}),
    (True, True, False, True, {"rail"}),
    (True, False, True, True, {"rail"}),
    (True, False, False, True, {"rail"}),
    (False, True, False, True, set()),
    (False, True, True, True, {"dock"}),
])
def test_focus_or_toggle_existing(panel, windows, rail, dock, open_dock, result, shows):
    w = windows(rail=rail, dock=dock) if (rail or dock) else {}
    assert panel._focus_or_toggle_existing(open_dock=open_dock) is result
    for name in shows:
        assert wait_for(lambda: visible(w[name]), timeout=10), name
    if w:
        pump(types.SimpleNamespace(root=w["root"]), 0.2)
    for name in {"rail", "dock"} & set(w) - shows:
        assert not visible(w[name]), name
    if "dock" in shows:  # brought to the foreground: typing reaches it
        assert wait_for(lambda: (w["root"].update(), w["root"].focus_get() is w["dock"])[1], timeout=10)


def test_windows_of_another_class_do_not_count(panel, windows):
    windows(rail=True, dock=True, cls="Otherapp")
    assert panel._focus_or_toggle_existing() is False


def test_no_display_means_no_running_panel():
    code = "import orvela.sidekeel as sk; print(sk._focus_or_toggle_existing(), sk._focus_or_toggle_existing(False))"
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    p = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60, env=env)
    assert (p.returncode, p.stdout, p.stderr) == (0, "False False\n", "")


def test_about_box_is_no_running_panel(panel, x_display, tmp_path):
    env = {**os.environ, "DISPLAY": x_display.name, "XDG_DATA_HOME": str(tmp_path)}
    p = subprocess.Popen([sys.executable, "-m", "orvela.sidekeel", "--mode", "about"], env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        box = wait_for(lambda: next((h for h in wl.toplevels() if wl.title(h) == panel.DOCK_WIN_TITLE), 0), 30)
        assert box and wl.class_name(box) == "OrvelaMessageBox"
        assert panel._focus_or_toggle_existing() is False
        assert p.poll() is None  # the box waits for its button
        x_display.xdotool("windowactivate", "--sync", box, "key", "Return")
        assert p.wait(timeout=30) == 0
        assert p.stdout.read() == "" and p.stderr.read() == ""
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()


# ---- the web interface ----

WEB_CHILD = textwrap.dedent(r"""
    import os, socket, subprocess, sys, time
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    log = sys.argv[1]
    browser = log + ".sh"                    # the default browser: records the address it is given
    with open(browser, "w") as f:
        f.write("#!/bin/sh\necho \"$1\" >> '%s'\n" % log)
    os.chmod(browser, 0o755)
    os.environ["BROWSER"] = browser
    marker = open(sys.argv[2], "w")          # a descriptor the web child must not get
    os.set_inheritable(marker.fileno(), True)
    netns = os.readlink("/proc/self/ns/net")

    def web_children():
        found = []
        for pid in os.listdir("/proc"):
            try:
                cmd = open("/proc/%s/cmdline" % pid, "rb").read().split(b"\0")
                if b"orvela.web_app" in cmd and os.readlink("/proc/%s/ns/net" % pid) == netns:
                    found.append((int(pid), [c.decode() for c in cmd if c]))
            except OSError:
                pass
        return found

    def answers():
        s = socket.socket()
        try:
            return s.connect_ex(("127.0.0.1", 7860)) == 0
        finally:
            s.close()

    def launch():
        r = subprocess.run([sys.executable, "-m", "orvela.sidekeel", "--mode", "web"], capture_output=True,
                           text=True, timeout=60)
        assert (r.returncode, r.stdout, r.stderr) == (0, "", ""), r

    try:
        import orvela.sidekeel as sk              # in this process, which holds the marker
        assert sk._launch_web_ui() is None
        deadline = time.time() + 30
        while not answers() and time.time() < deadline:
            time.sleep(0.05)
        assert answers(), "the web interface does not answer"
        (pid, cmd), = web_children()
        print("cmd", cmd[1:])
        fds = {}
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                fds[int(fd)] = os.readlink("/proc/%d/fd/%s" % (pid, fd))
            except OSError:
                pass
        print("std", [fds.get(i) for i in range(3)])
        print("marker", any(sys.argv[2] in t for t in fds.values()))
        print("parent", int(open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()[1]) == os.getpid())
        try:                                  # nothing left to wait for: no zombie in a long-lived panel
            print("zombie", os.waitpid(-1, os.WNOHANG))
        except ChildProcessError:
            print("zombie", None)
        launch()                              # run as the program, the port answering: no second child
        print("children", len(web_children()))
        print("browser", open(log).read().split())
    finally:                                  # the web children started here end with the test
        for pid, _ in web_children():
            os.kill(pid, 9)
""")


def test_launch_web_ui_in_a_network_of_its_own(tmp_path):
    if not shutil.which("unshare") or subprocess.run(["unshare", "-rn", "true"], capture_output=True).returncode:
        pytest.skip("no network namespace for the fixed port")
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    p = subprocess.run(["unshare", "-rn", sys.executable, "-c", WEB_CHILD, str(tmp_path / "browser.log"),
                        str(tmp_path / "marker")], capture_output=True, text=True, timeout=120, env=env)
    assert p.returncode == 0, p.stderr
    lines = dict(line.split(" ", 1) for line in p.stdout.splitlines())
    assert lines == {
        "cmd": str(["-m", "orvela.web_app", "--host", "127.0.0.1", "--port", "7860"]),
        "std": str(["/dev/null"] * 3),
        "marker": "False",
        "parent": "False",
        "zombie": "None",
        "children": "1",
        "browser": str(["http://127.0.0.1:7860"] * 2),
    }


# ---- loading the module ----

@pytest.mark.parametrize("missing", [("stdout",), ("stderr",), ("stdout", "stderr")])
def test_a_missing_stream_is_replaced_on_its_own(missing):
    """Each missing stream becomes a UTF-8 writer on the null device; a present one is left as it is."""
    code = textwrap.dedent(f"""
        import os, sys
        orig = {{"stdout": sys.stdout, "stderr": sys.stderr}}
        for name in {missing!r}:
            setattr(sys, name, None)
        import orvela.sidekeel
        for name, stream in orig.items():
            now = getattr(sys, name)
            kind = "same" if now is stream else "devnull-" + now.encoding if now.name == os.devnull else "other"
            print(name, kind, file=orig["stdout"])
        print("нигде", file=sys.stdout)
        print("нигде", file=sys.stderr)
    """)
    p = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert p.returncode == 0, p.stderr
    kinds = {name: ("devnull-utf-8" if name in missing else "same") for name in ("stdout", "stderr")}
    assert p.stdout.replace("нигде\n", "") == "".join(f"{n} {k}\n" for n, k in kinds.items())
    assert ("нигде" in p.stdout) == ("stdout" not in missing) and ("нигде" in p.stderr) == ("stderr" not in missing)


def test_settings_path_does_not_depend_on_the_current_folder(tmp_path):
    code = "import orvela.sidekeel as sk, os; print(sk.SETTINGS_PATH); print(os.path.dirname(sk.__file__))"
    got = set()
    for cwd in (tmp_path, pathlib.Path("/")):
        p = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60, cwd=cwd)
        assert p.returncode == 0, p.stderr
        got.add(tuple(p.stdout.splitlines()))
    (path, folder), = got
    assert path == os.path.abspath(os.path.join(folder, "..", "..", "configs", "user_ai_settings.json"))
    assert os.path.isabs(path) and ".." not in path.split(os.sep)


def test_loading_makes_no_window_layer_call():
    """The display is a listener that counts connections and closes each at once: loading the module and
    reading the settings connect to it never; the single-instance test does (and finds no display)."""
    listener = socket.socket()
    for number in range(151, 400):
        try:
            listener.bind(("127.0.0.1", 6000 + number))
            break
        except OSError:
            continue
    else:
        pytest.skip("no free X display port")
    listener.listen(8)
    listener.settimeout(0.5)
    code = textwrap.dedent("""
        import sys
        import orvela.sidekeel as sk
        sk.SETTINGS_PATH = sys.argv[1]
        sk._load_settings()
        print("loaded", flush=True)
        sys.stdin.readline()
        print(sk._focus_or_toggle_existing(), flush=True)
    """)
    env = {**os.environ, "DISPLAY": f"127.0.0.1:{number}"}
    p = subprocess.Popen([sys.executable, "-c", code, os.devnull], env=env, stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        assert p.stdout.readline() == "loaded\n"
        with pytest.raises(socket.timeout):
            listener.accept()
        p.stdin.write("\n")
        p.stdin.flush()
        conn, _ = listener.accept()  # the control: the layer does call the display now
        conn.close()
        assert p.stdout.readline() == "False\n"
        assert p.wait(timeout=30) == 0
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()
        listener.close()


# ---- the whole panel ----

def test_the_real_constructor_builds_both_windows(panel, make_app):
    app = make_app(start_open=True)
    pump(app, 0.5)
    assert app.root.winfo_class() == PANEL_CLASS and app.dock_win.winfo_class() == PANEL_CLASS
    for name in ("rail_canvas", "rail_menu", "hdr_title", "feed_inner", "approval_slot", "prompt_text", "send_btn"):
        assert hasattr(app, name), name
    own = {wl.title(h): wl.class_name(h) for h in wl.toplevels() if wl.pid(h) == os.getpid()}
    assert own[panel.RAIL_WIN_TITLE] == PANEL_CLASS and own[panel.DOCK_WIN_TITLE] == PANEL_CLASS


def test_a_second_panel_process_finds_the_first(panel, x_display, tmp_path):
    env = {**os.environ, "DISPLAY": x_display.name, "XDG_DATA_HOME": str(tmp_path / "xdg")}
    first = subprocess.Popen([sys.executable, "-m", "orvela.sidekeel", "--mode", "rail"], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        def panel_windows():
            found = {wl.title(h): h for h in wl.toplevels() if wl.class_name(h) == PANEL_CLASS
                     and wl.pid(h) == first.pid}
            return found if len(found) == 2 else None
        found = wait_for(panel_windows, 60)
        assert found and set(found) == {panel.RAIL_WIN_TITLE, panel.DOCK_WIN_TITLE}, first.poll()
        dock = found[panel.DOCK_WIN_TITLE]
        assert not wl.visible(dock)  # "rail" starts with the dock hidden
        for mode in ("rail", "panel"):
            again = subprocess.run([sys.executable, "-m", "orvela.sidekeel", "--mode", mode], env=env,
                                   capture_output=True, text=True, timeout=60)
            assert (again.returncode, again.stdout, again.stderr) == (0, "", ""), mode
        assert wait_for(lambda: wl.visible(dock), 10)  # "panel" showed the running panel's dock
        assert first.poll() is None
    finally:
        first.kill()
        first.wait()
