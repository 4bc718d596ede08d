# SPDX-License-Identifier: MIT
"""The panel never freezes: the COM worker runs a full collection after every job, so a toolkit object the
panel leaves to the collector would be finalised on the worker, whose Tcl call then waits for the GUI
thread, while the GUI thread may be waiting for that very job. Every dialog of the panel (the settings
dialog closed both ways, the message boxes, the file picker) and the cards leave nothing of the toolkit
for a collection; and with every dialog opened and closed ten times, the worker's jobs run at once and the
GUI thread keeps answering its timer. The time bounds only catch a hang; they say nothing of speed."""
import gc
import time
import tkinter

import _tkinter
import pytest

from drawing_fixtures import sample_drawing, write_drawing
from hostjobs import job
from dock_fixtures import dock_app, panel, x_display  # noqa: F401  (fixtures)
from sidekeel_loop import run_until

JOB_BOUND = 5.0    # s: a job that waits for the GUI thread would wait the worker's whole time-out
TICK_BOUND = 0.5   # s: the GUI thread's longest silence between two 20 ms timer ticks


def toolkit_garbage():
    """The toolkit objects a full collection would free now (and so finalise on the collecting thread)."""
    gc.set_debug(gc.DEBUG_SAVEALL)
    try:
        gc.collect()
        return [o for o in gc.garbage
                if isinstance(o, (tkinter.Misc, tkinter.Variable, tkinter.Image, _tkinter.Tcl_Obj))]
    finally:
        gc.set_debug(0)
        gc.garbage.clear()


def close_modal(app, path, button):
    """Presses the button of the toolkit's modal dialog at `path` (under the dock) once it is shown,
    from inside the dialog's own event loop."""
    tk = app.root.tk
    full = str(app.dock_win) + path

    def poll():
        if tk.call("winfo", "exists", full) and tk.call("winfo", "ismapped", full):
            tk.call(full + button, "invoke")
        else:
            app.root.after(20, poll)
    app.root.after(20, poll)


def settings_cancel(app, panel):
    app._open_settings()
    (d,) = [w for w in app.dock_win.winfo_children() if isinstance(w, panel.SettingsDialog)]
    d.update()
    (cancel,) = [w for w in d.winfo_children()[-1].winfo_children() if w.cget("text") == "Отмена"]
    cancel.invoke()


def settings_save(app, panel):
    app._open_settings()
    (d,) = [w for w in app.dock_win.winfo_children() if isinstance(w, panel.SettingsDialog)]
    d.update()
    d._save()


def settings_window_close(app, panel):
    app._open_settings()
    (d,) = [w for w in app.dock_win.winfo_children() if isinstance(w, panel.SettingsDialog)]
    d.update()
    # The window manager's close button runs the handler the dialog set for it.
    app.root.tk.eval(app.root.tk.call("wm", "protocol", str(d), "WM_DELETE_WINDOW"))


def dataset_box(app, panel):
    close_modal(app, ".__tk__messagebox", ".ok")
    app.save_to_dataset()


def no_drawing_warning(app, panel):
    close_modal(app, ".__tk__messagebox", ".ok")
    app.build_from_active_kompas_drawing()


def file_picker(app, panel):
    close_modal(app, ".__tk_filedialog", ".contents.f2.cancel")
    app.pick_drawing_file()


DIALOGS = [settings_cancel, settings_save, settings_window_close, dataset_box, no_drawing_warning, file_picker]


@pytest.fixture
def app(dock_app, panel, clean_host):
    turns = []
    a = dock_app(_execute_agent_turn=lambda prompt, drawing_path, user_label, override_drawing_img=None:
                 turns.append(user_label))
    a.turns = turns
    a._build_rail_button()
    a._last_krect = (100, 150, 1700, 1050)
    a._refresh_active_doc_once = lambda: None
    gc.collect()
    return a


@pytest.mark.parametrize("dialog", DIALOGS, ids=lambda f: f.__name__)
def test_a_closed_dialog_leaves_no_toolkit_object_to_a_collection(app, panel, dialog):
    dialog(app, panel)
    app.root.update()
    assert not any(isinstance(w, panel.SettingsDialog) for w in app.dock_win.winfo_children())
    assert toolkit_garbage() == []


def test_cards_cleared_and_answered_leave_no_toolkit_object_to_a_collection(app):
    for i in range(3):
        app._add_chat_card("ИИ", f"Ответ {i}")
        app._add_step_row(i + 1, f"Шаг {i}")
    app._reset_chat()
    app._set_aux_action_button("continue")
    app._set_aux_action_button("stop")
    app.root.update()
    assert toolkit_garbage() == []


def test_jobs_run_and_the_gui_answers_after_every_dialog_ten_times(app, panel, tmp_path):
    ticks = []

    def tick():
        ticks.append(time.monotonic())
        app.root.after(20, tick)

    jobs = []

    def timed_job():
        t0 = time.monotonic()
        assert job(lambda s: 7, timeout=JOB_BOUND * 4) == 7  # from the GUI thread, as the panel waits
        jobs.append(time.monotonic() - t0)

    def rounds():
        try:
            ten_rounds()
        finally:  # a failed job ends the loop; the count below names the failure
            done.append(True)

    def ten_rounds():
        for _ in range(10):
            for dialog in DIALOGS:
                dialog(app, panel)
                timed_job()
        path = write_drawing(tmp_path / "Вал.cdw", sample_drawing())
        job(lambda s: (s.ensure_connected(), s.api7.Documents.Open(path, False, True)))
        (button,) = [w for w in labels(app.dock_win) if w.cget("text") == "📐 Из 2D окна"]
        t0 = time.monotonic()
        button.event_generate("<ButtonRelease-1>")
        jobs.append(time.monotonic() - t0)
        timed_job()

    done = []
    app.root.after(20, tick)
    app.root.after(50, rounds)
    assert run_until(app.root, lambda: done, 600)
    assert app.turns == ["📐 Построить 3D по открытому 2D-чертежу"]
    assert max(jobs) < JOB_BOUND, max(jobs)
    gaps = [b - a for a, b in zip(ticks, ticks[1:])]
    assert len(jobs) == 62 and max(gaps) < TICK_BOUND, max(gaps)


def labels(widget):
    for child in widget.winfo_children():
        if child.winfo_class() == "Label":
            yield child
        yield from labels(child)
