# SPDX-License-Identifier: MIT
"""The panel's drawing inputs and its active-document badge: the picked file attached to the next prompt,
the build from the 2D drawing active in the real simulated host, and the badge that reads the host
window's title (a title of a real window on the test display, the host's own window included), which
trusts the sync tick's handle only while it still names the host's window."""
import ctypes
import ctypes.util
import json
import os

import pytest

import _winlayer_probe as wl
from conftest import kill_hosts
from drawing_fixtures import sample_drawing, write_drawing
from hostjobs import close_all, job, tool
from dock_fixtures import dock_app, panel, x_display  # noqa: F401  (fixtures)
from panel_fixtures import make_app, pump  # noqa: F401  (fixtures)
from test_host_window import host, restart_host, windowed  # noqa: F401  (fixtures)
from x11_display import wait_for
from x11_windows import ForeignWindows

NO_HOST = "📄 КОМПАС-3D не запущен"
NO_DOC = "📄 КОМПАС-3D открыт (нет активной детали)"
BUILD_TIME = "📄 Нет открытого файла"
PICK_TITLE = "Выберите чертёж для построения 3D-модели в КОМПАС-3D"
FILE_TYPES = [
    ("Все чертежи", "*.cdw *.frw *.dxf *.dwg *.pdf *.png *.jpg *.jpeg *.webp *.bmp"),
    ("Чертежи КОМПАС-3D / DXF", "*.cdw *.frw *.dxf *.dwg"),
    ("PDF и изображения чертежей", "*.pdf *.png *.jpg *.jpeg *.webp *.bmp"),
]
ACTIVE_PROMPT = ("Построй точную 3D-деталь по данным открытого в КОМПАС-3D 2D-чертежа, используя операции "
                 "в мировых координатах и обязательную проверку через render_quad_view_preview:")
ACTIVE_LABEL = "📐 Построить 3D по открытому 2D-чертежу"
WARN_TITLE = "Нет открытого 2D-чертежа"
WARN_HEAD = "Откройте в КОМПАС-3D 2D-чертёж (.cdw/.frw) или прикрепите файл кнопкой «📎 Чертёж».\n\n"


@pytest.fixture
def app(dock_app):
    """The dock as it is built, with the turn runner replaced by a recorder of the turns it is asked for."""
    turns = []
    a = dock_app(_execute_agent_turn=lambda prompt, drawing_path, user_label, override_drawing_img=None:
                 turns.append((prompt, drawing_path, user_label, override_drawing_img)))
    a.turns = turns
    return a


def badge(a):
    return a.active_doc_lbl.cget("text")


# ---- picking a drawing file ----

@pytest.fixture
def dialog_answers(panel, monkeypatch):
    """The open-file dialog answers the queued results in turn and records how it was asked."""
    answers, asked = [], []

    def ask(**kw):
        asked.append(kw)
        return answers.pop(0)
    monkeypatch.setattr(panel.filedialog, "askopenfilename", ask)
    return answers, asked


def test_picked_file_is_attached_above_the_input_row(app, dialog_answers):
    answers, asked = dialog_answers
    answers.append("/чертежи/Вал ступенчатый.cdw")
    (button,) = [w for w in labels(app.dock_win) if w.cget("text") == "📎 Чертёж"]
    button.event_generate("<ButtonRelease-1>")
    assert asked == [{"parent": app.dock_win, "title": PICK_TITLE, "filetypes": FILE_TYPES}]
    assert app.attached_drawing_path == "/чертежи/Вал ступенчатый.cdw"
    assert app.attach_lbl.cget("text") == "  📎 Прикреплён чертёж: Вал ступенчатый.cdw  (нажмите ▶ для построения 3D)"
    assert shown_above_the_input_row(app)
    assert app.attach_lbl.pack_info()["fill"] == "x"


def shown_above_the_input_row(app):
    """The attachment label is packed once, directly before the prompt's row in the bottom area."""
    slaves = app.prompt_text.master.master.pack_slaves()
    row = slaves.index(app.prompt_text.master)
    return slaves.count(app.attach_lbl) == 1 and row > 0 and slaves[row - 1] == app.attach_lbl


@pytest.mark.parametrize("cancelled", ["", ()])
def test_cancelled_dialog_keeps_the_earlier_attachment(app, dialog_answers, cancelled):
    answers, _ = dialog_answers
    answers += ["/a/first.pdf", cancelled, "/b/second.png"]
    app.pick_drawing_file()
    label = app.attach_lbl.cget("text")
    app.pick_drawing_file()
    assert app.attached_drawing_path == "/a/first.pdf" and app.attach_lbl.cget("text") == label
    # A later pick replaces the attachment; the label is packed once, still above the input row.
    app.pick_drawing_file()
    assert app.attached_drawing_path == "/b/second.png"
    assert "second.png" in app.attach_lbl.cget("text")
    assert shown_above_the_input_row(app)


def test_cancel_before_any_pick_leaves_nothing_attached(app, dialog_answers):
    dialog_answers[0].append("")
    app.pick_drawing_file()
    assert app.attached_drawing_path is None and not app.attach_lbl.winfo_manager()


def test_pick_while_a_turn_runs_still_attaches(app, dialog_answers):
    app._busy = True
    dialog_answers[0].append("/x/plan.dxf")
    app.pick_drawing_file()
    assert app.attached_drawing_path == "/x/plan.dxf"


# ---- building from the host's active drawing ----
# `clean_host` comes before the panel's fixtures: a host that starts there starts without the display,
# where it would show a window that later tests of this process would take for the host's.

@pytest.fixture
def warnings(panel, monkeypatch):
    shown = []
    monkeypatch.setattr(panel.messagebox, "showwarning", lambda title, message, **kw: shown.append((title, message, kw)))
    return shown


def split_prompt(prompt):
    head, fence, rest = prompt.partition("\n```json\n")
    assert head == ACTIVE_PROMPT and fence and rest.endswith("\n```")
    return rest[:-len("\n```")]


def test_active_drawing_in_the_host_starts_a_turn(clean_host, app, tmp_path, warnings):
    path = write_drawing(tmp_path / "Вал.cdw", sample_drawing())
    job(lambda s: (s.ensure_connected(), s.api7.Documents.Open(path, False, True)))
    app.build_from_active_kompas_drawing()
    assert warnings == []
    ((prompt, drawing_path, label, picture),) = app.turns
    assert drawing_path is None and label == ACTIVE_LABEL
    body = split_prompt(prompt)
    analysis = json.loads(body)
    assert "rendered_images" not in analysis and analysis["file_path"] == path
    # Indented by two, Russian text as it is.
    assert body == json.dumps(analysis, indent=2, ensure_ascii=False)
    assert "Вал ступенчатый" in body
    assert picture and os.path.isfile(picture) and picture.endswith(".png")


def test_button_builds_from_the_host_drawing_with_the_real_turn(clean_host, dock_app, chat_server, tmp_path,
                                                                warnings):
    """The "📐 Из 2D окна" button with a drawing open in the host: the real turn runner takes the prompt
    to the scripted model, the user's card shows the label, and the drawing's picture becomes the
    conversation's drawing picture."""
    import chat_script as cs
    from sidekeel_loop import run_until
    app = dock_app({"base_url": chat_server.base_url, "api_key": "test-key", "model": "test/scripted",
                    "execution_mode": "turbo", "vision_enabled": False, "max_steps": 80},
                   _refresh_active_doc_once=lambda: None)
    path = write_drawing(tmp_path / "Плита.cdw", sample_drawing())
    job(lambda s: (s.ensure_connected(), s.api7.Documents.Open(path, False, True)))
    chat_server.push(cs.answer("Построено"))
    (button,) = [w for w in labels(app.dock_win) if w.cget("text") == "📐 Из 2D окна"]
    button.event_generate("<ButtonRelease-1>")
    assert run_until(app.root, lambda: not app._busy)
    assert warnings == []
    users = [m for m in chat_server.requests[0]["body"]["messages"] if m["role"] == "user"]
    text = users[-1]["content"] if isinstance(users[-1]["content"], str) else \
        "".join(part.get("text", "") for part in users[-1]["content"])
    assert ACTIVE_PROMPT in text and '"file_path": ' + json.dumps(path, ensure_ascii=False) in text
    assert "rendered_images" not in text
    picture = app.session_drawing_img_path
    assert picture and os.path.isfile(picture) and picture.endswith(".png")
    shown = [w.cget("text") for w in labels(app.feed_inner)]
    assert ACTIVE_LABEL in shown and not any(ACTIVE_PROMPT in t for t in shown)


def labels(widget):
    for child in widget.winfo_children():
        if child.winfo_class() == "Label":
            yield child
        yield from labels(child)


@pytest.mark.parametrize("prepare, reason", [
    (lambda: None, "Нет активного документа чертежа в КОМПАС-3D и не передан file_path."),
    (lambda: tool("create_part", "Вал"), None),
])
def test_no_drawing_in_the_host_warns_and_starts_nothing(clean_host, app, warnings, prepare, reason):
    prepare()
    app.build_from_active_kompas_drawing()
    assert app.turns == []
    ((title, message, kw),) = warnings
    assert title == WARN_TITLE and kw == {"parent": app.dock_win}
    assert message.startswith(WARN_HEAD)
    if reason:
        assert message == WARN_HEAD + reason
    else:
        assert message[len(WARN_HEAD):].startswith("Документ '") and "(не 2D-чертёж .cdw" in message


def test_busy_panel_does_not_read_the_host(app, panel, monkeypatch, warnings):
    read = []
    monkeypatch.setattr(panel, "analyze_drawing_file", lambda **kw: read.append(kw))
    app._busy = True
    app.build_from_active_kompas_drawing()
    assert (read, app.turns, warnings) == ([], [], [])


@pytest.mark.parametrize("analysis, picture", [
    ({"file_path": "C:\\a.cdw", "rendered_images": ["/p/one.png", "/p/two.png"], "views": [{"name": "Вид"}]},
     "/p/one.png"),
    ({"rendered_images": [], "b": 1, "a": {"x": [1, 2.5, None, True]}}, None),
    ({"z": "ё", "a": []}, None),
    ({}, None),
])
def test_prompt_holds_the_analysis_without_pictures(app, panel, monkeypatch, analysis, picture):
    asked = []
    monkeypatch.setattr(panel, "analyze_drawing_file", lambda **kw: asked.append(kw) or dict(analysis))
    app.build_from_active_kompas_drawing()
    assert asked == [{"file_path": None}]
    ((prompt, _, _, got_picture),) = app.turns
    compact = {k: v for k, v in analysis.items() if k != "rendered_images"}
    assert split_prompt(prompt) == json.dumps(compact, indent=2, ensure_ascii=False)
    assert list(json.loads(split_prompt(prompt))) == list(compact)
    assert got_picture == picture


def test_error_after_the_analysis_is_not_swallowed(app, panel, monkeypatch, warnings):
    monkeypatch.setattr(panel, "analyze_drawing_file", lambda **kw: {"bad": object()})
    with pytest.raises(TypeError):
        app.build_from_active_kompas_drawing()
    assert app.turns == [] and warnings == []


# ---- the active-document badge ----

@pytest.fixture
def windows():
    """`windows(*titles)`: titled top-level windows of another process on the display (the host search
    passes over this process's own), each call's in a process of its own; `windows.destroy(h)` ends the
    process of h's call. All are gone after the test."""
    made = {}

    def make(*titles):
        child = ForeignWindows(titles)
        for h in child.handles:
            made[h] = child
        assert wait_for(lambda: all(wl.visible(h) for h in child.handles))  # once the window manager has them
        return child.handles

    def destroy(h):
        made.pop(h).close()
        assert wait_for(lambda: not wl.is_window(h))
    make.destroy = destroy
    yield make
    for child in set(made.values()):
        child.close()


@pytest.mark.parametrize("title, text", [
    ("КОМПАС-3D - [Деталь1]", "📄 Открыт: Деталь1"),
    ("КОМПАС-3D v23 - [  Вал.m3d  ] - [Второй]", "📄 Открыт: Вал.m3d"),
    ("КОМПАС-3D - [] [Чертёж.cdw]", "📄 Открыт: Чертёж.cdw"),
    ("КОМПАС-3D - []", NO_DOC),
    ("КОМПАС-3D - [   ]", "📄 Открыт: "),
    ("КОМПАС-3D", NO_DOC),
    ("КОМПАС-3D - [незакрытая", NO_DOC),
    ("КОМПАС-3D - [[вложенная]]", "📄 Открыт: [вложенная"),
    ("КОМПАС-3D - [" + "я" * 600 + "]", NO_DOC),  # the closing bracket lies past the 511 characters read
])
def test_badge_shows_the_first_bracketed_name(app, windows, title, text):
    (h,) = windows(title)
    app.kompas_hwnd = h
    app._refresh_active_doc_from_title()
    assert badge(app) == text


@pytest.mark.parametrize("renamed", [
    None,  # the window is gone
    "Блокнот - [Заметки.txt]",
    "ZU-Dizozivor КОМПАС-3D (MCP)",  # the plug-in's error box
    "КОМПАС-3D × ZU-Dizozivor (MCP)",  # the dock's own title
])
def test_badge_leaves_a_handle_that_is_no_longer_the_host(app, panel, monkeypatch, windows, x_display, renamed):
    """A handle that names no window, or a window that is no longer the host's, is not read; the
    badge searches for this refresh and stores nothing."""
    (h,) = windows("КОМПАС-3D - [Старая.m3d]")
    app.kompas_hwnd = h
    app._refresh_active_doc_from_title()
    assert badge(app) == "📄 Открыт: Старая.m3d"
    if renamed:
        rename(x_display, h, renamed)
    else:
        windows.destroy(h)
    searched = []
    monkeypatch.setattr(panel, "_find_kompas_hwnd_fast", lambda: searched.append(1) or 0)
    app._refresh_active_doc_from_title()
    assert badge(app) == NO_HOST and searched == [1]
    (other,) = windows("КОМПАС-3D - [Новая.m3d]")
    monkeypatch.setattr(panel, "_find_kompas_hwnd_fast", lambda: other)
    app._refresh_active_doc_from_title()
    assert badge(app) == "📄 Открыт: Новая.m3d" and app.kompas_hwnd == h


def rename(display, h, title):
    """Sets the window's _NET_WM_NAME, as a program renaming its window does (xdotool sets WM_NAME only)."""
    x = ctypes.CDLL(ctypes.util.find_library("X11"))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                  ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x.XOpenDisplay(display.name.encode())
    data = title.encode()
    x.XChangeProperty(dpy, h, x.XInternAtom(dpy, b"_NET_WM_NAME", 0), x.XInternAtom(dpy, b"UTF8_STRING", 0), 8,
                      0, data, len(data))
    x.XSync(dpy, 0)
    x.XCloseDisplay(dpy)
    assert wait_for(lambda: wl.title(h) == title)


@pytest.mark.parametrize("found", [0, None])
def test_badge_without_a_host_window(app, panel, monkeypatch, found):
    monkeypatch.setattr(panel, "_find_kompas_hwnd_fast", lambda: found)
    app._refresh_active_doc_from_title()
    assert badge(app) == NO_HOST


@pytest.mark.parametrize("failure", [
    lambda: (_ for _ in ()).throw(RuntimeError("сбой поиска")),
    lambda: "не окно",
])
def test_badge_refresh_never_raises_and_keeps_its_text(app, panel, monkeypatch, failure):
    monkeypatch.setattr(panel, "_find_kompas_hwnd_fast", failure)
    app._refresh_active_doc_from_title()
    assert badge(app) == BUILD_TIME


@pytest.mark.parametrize("attr, value", [
    ("kompas_hwnd", "не окно"), ("kompas_hwnd", float("nan")), ("RAIL_WIN_TITLE", "\udc80"),
])
def test_badge_refresh_survives_values_it_cannot_use(app, panel, monkeypatch, windows, attr, value):
    (h,) = windows("КОМПАС-3D - [Деталь]")
    app.kompas_hwnd = h
    monkeypatch.setattr(panel if attr.isupper() else app, attr, value)
    monkeypatch.setattr(panel, "_find_kompas_hwnd_fast", lambda: h)
    app._refresh_active_doc_from_title()
    assert badge(app) == BUILD_TIME


@pytest.mark.parametrize("chat_open, busy, refreshed", [
    (True, False, True), (False, False, False), (True, True, False), (False, True, False),
])
def test_badge_loop_refreshes_only_while_open_and_idle(app, chat_open, busy, refreshed):
    calls = []
    app._refresh_active_doc_from_title = lambda: calls.append(1)
    app.chat_open, app._busy = chat_open, busy
    app._refresh_active_doc_badge_loop()
    assert calls == ([1] if refreshed else [])
    (timer,) = app.root.tk.call("after", "info")
    script, kind = app.root.tk.call("after", "info", timer)
    assert kind == "timer" and "_refresh_active_doc_badge_loop" in str(script)


def test_badge_loop_rearms_after_a_failed_refresh(app):
    def fail():
        raise RuntimeError("сбой")
    app._refresh_active_doc_from_title = fail
    with pytest.raises(RuntimeError):
        app._refresh_active_doc_badge_loop()
    assert len(app.root.tk.call("after", "info")) == 1


# ---- on the panel as its constructor makes it ----

def test_start_action_pick_drawing_attaches_the_chosen_file(make_app, dialog_answers):
    answers, asked = dialog_answers
    answers.append("/чертежи/Корпус.pdf")
    app = make_app(start_open=True, initial_action="pick-drawing")
    assert wait_for(lambda: (pump(app, 0.05), app.attached_drawing_path)[1] == "/чертежи/Корпус.pdf", 20)
    assert asked[0]["parent"] is app.dock_win and shown_above_the_input_row(app)


def test_start_action_active_drawing_runs_a_turn_on_the_host_drawing(clean_host, make_app, panel, chat_server,
                                                                     tmp_path, warnings):
    import chat_script as cs
    from sidekeel_loop import run_until
    with open(panel.SETTINGS_PATH, "w", encoding="utf-8") as f:
        json.dump({"base_url": chat_server.base_url, "api_key": "test-key", "model": "vendor/scripted",
                   "vision_enabled": False}, f)
    path = write_drawing(tmp_path / "Фланец.cdw", sample_drawing())
    job(lambda s: (s.ensure_connected(), s.api7.Documents.Open(path, False, True)))
    chat_server.push(cs.answer("Фланец построен"))
    app = make_app(start_open=True, initial_action="active-drawing")
    assert run_until(app.root, lambda: chat_server.requests and not app._busy)
    assert warnings == [] and len(chat_server.requests) == 1
    assert app.session_drawing_img_path and os.path.isfile(app.session_drawing_img_path)


def test_badge_timer_of_the_constructed_panel_reports_no_host(make_app, monkeypatch):
    """No host window on the display: the first refresh, 600 ms after the panel is built, says so."""
    if wl.find_host():  # this process's host was started on the display by an earlier test
        with monkeypatch.context() as m:
            m.delenv("DISPLAY")
            restart_host()
    app = make_app(start_open=True)
    assert badge(app) == BUILD_TIME
    assert wait_for(lambda: (pump(app, 0.05), badge(app))[1] == NO_HOST, 20)


# The host's own window (these come last: from here on the module's host runs on the display, and the real
# search finds it).

def test_badge_reads_the_host_window_after_it_exits_and_restarts(app, host):
    """The handle of a host that has exited is not read again: the badge searches for each refresh, shows
    that no host runs, then finds the restarted host's window, and stores no handle of its own."""
    app.kompas_hwnd = host
    app._refresh_active_doc_from_title()
    assert badge(app) == NO_DOC
    kill_hosts()
    assert wait_for(lambda: (app._refresh_active_doc_from_title(), badge(app))[1] == NO_HOST)
    restart_host()
    name = job(lambda s: (s.ensure_connected(visible=True), s.api7.Documents.Add(4, True).Name)[1])
    assert wait_for(lambda: (app._refresh_active_doc_from_title(), badge(app))[1] == f"📄 Открыт: {name}")
    assert app.kompas_hwnd == host
    job(close_all)


def test_badge_reads_the_host_window_title(app, host):
    app.kompas_hwnd = host
    name = job(lambda s: s.api7.Documents.Add(4, True).Name)
    assert wait_for(lambda: (app._refresh_active_doc_from_title(), badge(app))[1] == f"📄 Открыт: {name}")
    job(close_all)
    assert wait_for(lambda: (app._refresh_active_doc_from_title(), badge(app))[1] == NO_DOC)
