"""The host bridge against the real simulated host: the COM worker, the session's connection, host
constants, error texts and active-document access."""
import os
import pathlib
import signal
import sys
import threading
import time

import pytest

import orvela.hostlink as hl
from orvela import _automation as com

from conftest import HOST_BIN, kill_hosts

RPC_E_WRONG_THREAD = -2147417842
K_PART, K_ASSEMBLY, K_DRAWING = 4, 5, 1


from hostjobs import close_all, job  # noqa: E402
from pidhold import hold_host  # noqa: E402


def fresh_document(doc_type):
    def make(s):
        s.ensure_connected()
        close_all(s)
        s.api7.Documents.Add(doc_type, True)
    job(make)


# --- the worker --------------------------------------------------------------------------------------

def test_jobs_run_on_the_one_named_worker_thread():
    names = {job(lambda s: threading.current_thread().name) for _ in range(3)}
    assert names == {"KompasCOM-STA-Worker"}
    assert hl.kompas_worker._started and hl.kompas_worker._thread.is_alive()
    assert hl.kompas_worker._thread.name == "KompasCOM-STA-Worker" and hl.kompas_worker._thread.daemon


def test_concurrent_callers_get_their_own_results_one_job_at_a_time():
    spans, results = [], {}

    def work(i):
        def fn(s):
            t0 = time.monotonic()
            time.sleep(0.02)
            spans.append((t0, time.monotonic()))
            return i * i, threading.get_ident(), id(s)
        results[i] = job(fn)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert {i: r[0] for i, r in results.items()} == {i: i * i for i in range(6)}
    assert len({r[1] for r in results.values()}) == 1 and len({r[2] for r in results.values()}) == 1
    spans.sort()
    assert all(a[1] <= b[0] for a, b in zip(spans, spans[1:])), "two jobs overlapped"


def test_job_error_reaches_the_caller_as_the_same_object_and_the_worker_goes_on():
    raised = []

    def bad(s):
        raised.append(ValueError("плохой аргумент"))
        raise raised[0]

    with pytest.raises(ValueError) as info:
        job(bad)
    assert info.value is raised[0]
    s1 = job(lambda s: id(s))
    assert job(lambda s: id(s)) == s1


def test_timed_out_job_stays_queued_and_runs_before_the_next():
    order = []
    with pytest.raises(TimeoutError):
        job(lambda s: (time.sleep(0.4), order.append("slow")), timeout=0.05)
    job(lambda s: order.append("next"))
    assert order == ["slow", "next"]


@pytest.mark.parametrize("timeout, shown", [
    (0.25, "0.25"), (1, "1"), (0.000123456, "0.000123"), (0, "0"), (-3, "0"), (float("nan"), "0"),
])
def test_time_out_says_how_long_the_host_was_waited_for(timeout, shown):
    gate = threading.Event()
    with pytest.raises(TimeoutError) as info:
        job(lambda s: gate.wait(30), timeout=timeout)
    gate.set()
    assert type(info.value) is TimeoutError
    assert str(info.value) == f"КОМПАС-3D не ответил за {shown} с; вызов может ещё завершиться в КОМПАС-3D."


@pytest.mark.parametrize("timeout", [float("inf"), 1e300])
def test_time_out_beyond_the_clock_waits_without_limit(timeout):
    assert job(lambda s: (time.sleep(0.2), "done")[1], timeout=timeout) == "done"


def test_quick_jobs_with_a_time_out_never_deadlock():
    """A job that ends before its caller has read the time-out once deadlocked the caller and the worker
    (each holding the lock the other waited for); many quick jobs in a child process show it as a hang."""
    import subprocess
    code = ("from orvela import hostlink\n"
            "w = hostlink.KompasCOMWorker()\n"
            "for i in range(4000):\n"
            "    assert w.execute(lambda s, i=i: i, 5.0) == i\n")
    done = subprocess.run([sys.executable, "-c", code], timeout=120, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr


def test_bad_time_out_runs_nothing():
    ran = []
    with pytest.raises(TypeError):
        job(lambda s: ran.append(1), timeout="soon")
    job(lambda s: None)
    assert ran == []


def test_shutdown_serves_queued_jobs_then_refuses_new_ones():
    w = hl.KompasCOMWorker()
    w.shutdown()  # never started: no effect
    assert not w._started
    assert w.execute(lambda s: 7) == 7
    ran = []
    waiters = [threading.Thread(target=w.execute, args=(lambda s, i=i: (time.sleep(0.05), ran.append(i)),))
               for i in range(3)]
    for t in waiters:
        t.start()
    time.sleep(0.02)
    w.shutdown()
    for t in waiters:
        t.join()
    assert sorted(ran) == [0, 1, 2]
    assert not w._thread.is_alive()
    w.shutdown()  # second call: returns at once
    with pytest.raises(TimeoutError):
        w.execute(lambda s: ran.append("late"), 0.2)
    assert "late" not in ran


def test_exit_request_in_a_job_ends_the_worker():
    w = hl.KompasCOMWorker()
    with pytest.raises(TimeoutError):
        w.execute(lambda s: sys.exit(3), 0.5)
    deadline = time.time() + 5
    while w._thread.is_alive() and time.time() < deadline:
        time.sleep(0.02)
    assert not w._thread.is_alive()
    with pytest.raises(TimeoutError):
        w.execute(lambda s: 1, 0.2)


# --- connection ----------------------------------------------------------------------------------------

def test_connection_is_made_once_and_reused():
    def fn(s):
        a = s.ensure_connected()
        b = s.ensure_connected()
        return (a[0] is b[0], a[1] is b[1], type(s.api5).__name__, type(s.api7).__name__,
                s.api5.CLSID == s.mod5.KompasObject.CLSID, s.api7.BuildNumber is not None)
    assert job(fn) == (True, True, "KompasObject", "IApplication", True, True)


def test_host_objects_refuse_use_from_another_thread():
    api7 = job(lambda s: s.ensure_connected()[1])
    with pytest.raises(com.com_error) as info:
        api7.BuildNumber
    assert info.value.hresult == RPC_E_WRONG_THREAD


def test_host_killed_between_jobs_is_reported_once_then_started_again():
    fresh_document(K_PART)
    name, pid1 = job(lambda s: (s.api7.ActiveDocument.Name, com.test_control(s.api7, action="pid")))
    with hold_host(pid1) as host:
        host.signal(signal.SIGKILL)
        assert host.reaped()
    with pytest.raises(hl.HostConnectionLost) as info:
        job(lambda s: s.ensure_connected())
    assert isinstance(info.value, RuntimeError)
    assert (info.value.host_ended, info.value.documents) == (True, (name,))
    assert str(info.value) == (f"КОМПАС-3D завершился, соединение с ним потеряно. Открытые в нём документы: «{name}» — "
                               "их несохранённые изменения потеряны. Следующий вызов запустит КОМПАС-3D заново.")
    pid2 = job(lambda s: (s.ensure_connected(), com.test_control(s.api7, action="pid"))[1])
    assert pid2 != pid1
    assert job(lambda s: s.api7.BuildNumber) is not None


@pytest.mark.parametrize("env, visible, start_hidden, expect", [
    (None, False, False, False),   # explicit false hides
    (None, None, True, True),      # no word, no variable: a hidden host is shown
    (" 0 ", None, False, True),    # a false default never hides a visible host
    (" 0 ", None, True, False),    # ... nor shows a hidden one
    ("FALSE", None, True, True),   # only "0", "false", "False" count as false
    (" 0 ", True, True, True),     # the caller's word wins
])
def test_visibility_rules(monkeypatch, env, visible, start_hidden, expect):
    job(lambda s: s.ensure_connected(visible=not start_hidden))
    if env is None:
        monkeypatch.delenv("KOMPAS_VISIBLE", raising=False)
    else:
        monkeypatch.setenv("KOMPAS_VISIBLE", env)
    assert job(lambda s: (s.ensure_connected(visible), bool(s.api7.Visible))[1]) is expect
    monkeypatch.delenv("KOMPAS_VISIBLE", raising=False)
    job(lambda s: s.ensure_connected(True))


def test_every_call_switches_message_boxes_off():
    def fn(s):
        s.ensure_connected()
        s.api7.HideMessage = 2
        s.ensure_connected()
        return s.api7.HideMessage
    assert job(fn) == 1


# --- constants --------------------------------------------------------------------------------------------

@pytest.mark.parametrize("set_name, name, value", [
    ("FallbackConstants2D", "ksDocumentPart", 4),
    ("FallbackConstants2D", "ksRasterFormatPNG", 3),
    ("FallbackConstants3D", "pTop_Part", -1),
    ("FallbackConstants3D", "format_STEP_AP242", 242),
    ("FallbackConstants3D", "mc_Symmetric", 11),
    ("FallbackConstants3D", "o3d_shellOperation", 43),
])
def test_builtin_constant_values(set_name, name, value):
    assert getattr(getattr(hl, set_name), name) == value


def test_builtin_sets_are_closed_and_independent():
    names2 = [n for n in vars(hl.FallbackConstants2D) if not n.startswith("_")]
    names3 = [n for n in vars(hl.FallbackConstants3D) if not n.startswith("_")]
    assert len(names2) == 14 and len(names3) == 79
    assert names3[:3] == ["o3d_unknown", "o3d_planeXOY", "o3d_planeXOZ"]
    with pytest.raises(AttributeError):
        hl.FallbackConstants3D.o3d_cutEvolution
    assert getattr(hl.FallbackConstants2D, "ksVPSZAxonometric", "dflt") == "dflt"
    assert not hasattr(hl.FallbackConstants3D, "ksDocumentPart")
    assert not hasattr(hl.FallbackConstants2D, "o3d_sketch")


def test_constants_come_from_the_bin_folder_files(monkeypatch, tmp_path):
    bin_dir = tmp_path / "Bin"
    bin_dir.mkdir()
    (bin_dir / "constants.py").write_text("class constants:\n    ksDocumentPart = 44\n")
    # A module of the same name anywhere on the search path must not be taken for the host's.
    decoy = tmp_path / "decoy"
    decoy.mkdir()
    (decoy / "constants3d.py").write_text("class constants:\n    pTop_Part = 99\n")
    monkeypatch.syspath_prepend(str(decoy))
    monkeypatch.setenv("KOMPAS_BIN", str(bin_dir))
    before = list(sys.path)
    s = hl.KompasSession()
    assert s.kompas_bin == str(bin_dir)
    assert s.c2d.ksDocumentPart == 44
    assert s.c3d is hl.FallbackConstants3D
    assert sys.path == before


def test_bin_folder_without_usable_constants_keeps_builtin_sets(monkeypatch, tmp_path):
    (tmp_path / "constants.py").write_text("nothing_here = 1\n")
    monkeypatch.setenv("KOMPAS_BIN", str(tmp_path))
    s = hl.KompasSession()
    assert s.c2d is hl.FallbackConstants2D and s.c3d is hl.FallbackConstants3D
    assert [k for k in vars(s)] == ["kompas_bin", "c2d", "c3d", "mod5", "mod7", "api5", "api7"]


def test_simulated_installation_constants_agree_with_builtin_sets():
    s = hl.KompasSession()
    for cls, loaded in ((hl.FallbackConstants2D, s.c2d), (hl.FallbackConstants3D, s.c3d)):
        assert loaded is not cls
        for name, value in vars(cls).items():
            if not name.startswith("_"):
                assert getattr(loaded, name) == value, name


# --- discovery -----------------------------------------------------------------------------------------------

def _install(root, drive, vendor, version, files=("KOMPAS.Exe",)):
    b = root / drive / vendor / "ASCON" / f"KOMPAS-3D v{version}" / "Bin"
    b.mkdir(parents=True)
    for f in files:
        (b / f).write_text("")
    return str(b)


@pytest.mark.parametrize("layout, winner", [
    ([("c", "Program Files", "23"), ("c", "Program Files", "24")], 1),
    ([("c", "Program Files", "9"), ("c", "Program Files", "24")], 0),       # plain text order: 9 > 2
    ([("d", "Program Files", "21"), ("c", "Program Files", "24")], 0),      # D: sorts before C:
    ([("c", "Program Files (x86)", "24"), ("c", "Program Files", "22")], 1),
])
def test_discovery_order(monkeypatch, tmp_path, layout, winner):
    monkeypatch.delenv("KOMPAS_BIN")
    monkeypatch.setenv("ORVELA_DRIVE_ROOT", str(tmp_path))
    bins = [_install(tmp_path, *entry) for entry in layout]
    assert hl.discover_kompas_bin() == bins[winner]


def test_discovery_without_host_files_takes_the_first_in_order(monkeypatch, tmp_path):
    monkeypatch.delenv("KOMPAS_BIN")
    monkeypatch.setenv("ORVELA_DRIVE_ROOT", str(tmp_path))
    _install(tmp_path, "c", "Program Files", "22", files=())
    top = _install(tmp_path, "c", "Program Files", "23", files=())
    _install(tmp_path, "c", "Program Files", "21", files=("kAPI7.tlb",))
    assert hl.discover_kompas_bin().endswith("v21/Bin")
    os.remove(pathlib.Path(hl.discover_kompas_bin()) / "kAPI7.tlb")
    assert hl.discover_kompas_bin() == top


@pytest.mark.parametrize("value, expect_env", [("exists", True), ("", False), ("missing", False)])
def test_kompas_bin_variable(monkeypatch, tmp_path, value, expect_env):
    monkeypatch.setenv("ORVELA_DRIVE_ROOT", str(tmp_path / "none"))
    target = {"exists": str(tmp_path), "": "", "missing": str(tmp_path / "nope")}[value]
    monkeypatch.setenv("KOMPAS_BIN", target)
    assert hl.discover_kompas_bin() == (target if expect_env else None)
    s = hl.KompasSession()
    assert s.kompas_bin == (target if expect_env else None)


# --- error texts -------------------------------------------------------------------------------------------

@pytest.mark.parametrize("api, code, description, expect", [
    (7, 5, "", "[КОМПАС-3D ошибка 5] Указанный 3D-объект не найден в документе."),
    (7, 5, "Своё описание хоста", "[КОМПАС-3D ошибка 5] Своё описание хоста"),
    (7, 1000, "", "[КОМПАС-3D ошибка 1000] Код ошибки 1000"),
    (7, -1, "", "[КОМПАС-3D ошибка -1] Аварийное завершение операции КОМПАС-3D."),
    (5, 16, "", "[КОМПАС-3D API5 код 16] Вырезающий контур не пересекает существующее твёрдое тело "
                "(проверьте направление cut_extrude: reverse/both/normal)."),
    (5, 7, "", "[КОМПАС-3D API5 код 7] Код ошибки API5: 7"),
    (5, -1, "", "[КОМПАС-3D API5 код -1] Аварийное завершение операции КОМПАС-3D."),
])
def test_host_refusal_texts(api, code, description, expect):
    def fn(s):
        s.ensure_connected()
        s.clear_errors()
        com.test_control(s.api7, action="refuse", member="Add", code=code, description=description, api=api)
        made = s.api7.Documents.Add(K_PART, True)
        return made, s.check_last_error(), s.check_last_error()
    made, first, second = job(fn)
    assert not made
    assert (first, second) == (expect, None)


def test_error_operations_before_connecting_do_nothing():
    s = hl.KompasSession()
    assert s.check_last_error() is None and s.clear_errors() is None


def test_clear_errors_resets_both_interfaces():
    def fn(s):
        s.ensure_connected()
        com.test_control(s.api7, action="refuse", member="Add", code=5, description="", api=7)
        s.api7.Documents.Add(K_PART, True)
        com.test_control(s.api7, action="refuse", member="Add", code=16, description="", api=5)
        s.api7.Documents.Add(K_PART, True)
        s.clear_errors()
        return s.check_last_error()
    assert job(fn) is None


def test_error_table_has_the_hosts_39_codes():
    t = hl.KOMPAS_3D_ERROR_MESSAGES
    assert len(t) == 39 and list(t)[:3] == [-7, -1, 4] and list(t)[-1] == 85


def test_error_table_says_what_the_host_says_for_each_code():
    def fn(s):
        s.ensure_connected()
        said = {}
        for code in hl.KOMPAS_3D_ERROR_MESSAGES:
            s.clear_errors()
            com.test_control(s.api7, action="refuse", member="Add", code=code, api=7)
            s.api7.Documents.Add(K_PART, True)
            said[code] = s.api7.KompasError.Description
        s.clear_errors()
        return said
    assert job(fn) == hl.KOMPAS_3D_ERROR_MESSAGES


# --- active document ----------------------------------------------------------------------------------------

NO_DOC = ("Нет открытого активного 3D-документа (.m3d или .a3d). Сначала вызовите create_part, "
          "create_assembly или open_document.")


def test_no_document_is_refused():
    def fn(s):
        s.ensure_connected()
        close_all(s)
        s.get_top_part()
    with pytest.raises(ValueError) as info:
        job(fn)
    assert str(info.value) == NO_DOC


@pytest.mark.parametrize("doc_type", [K_PART, K_ASSEMBLY])
def test_top_part_of_a_part_or_assembly(doc_type):
    fresh_document(doc_type)

    def fn(s):
        doc5, doc7, part5 = s.get_top_part()
        return (isinstance(doc7, s.mod7.IKompasDocument3D), doc7.DocumentType, part5 is not None,
                doc5 is not None)
    assert job(fn) == (True, doc_type, True, True)


def test_drawing_is_not_a_3d_document():
    fresh_document(K_DRAWING)
    with pytest.raises(ValueError) as info:
        job(lambda s: s.get_active_doc3d())
    assert str(info.value) in (
        NO_DOC, "Активный документ имеет тип 1 (не 3D-деталь и не сборка). Активируйте или создайте 3D-модель.")


def test_cast_to():
    fresh_document(K_PART)

    def fn(s):
        _, doc7, _ = s.get_top_part()
        feature = s.cast_to(doc7.TopPart, s.mod7.IFeature7)
        return s.cast_to(None, s.mod7.IFeature7), type(feature).__name__, feature.Name is not None
    assert job(fn) == (None, "IFeature7", True)


def test_cast_to_falls_back_to_the_interface_query():
    fresh_document(K_PART)

    class Holder:  # not a wrapper: direct wrapping fails, the query decides
        def __init__(self, ole):
            self._oleobj_ = ole

    def fn(s):
        _, doc7, _ = s.get_top_part()
        ok = s.cast_to(Holder(doc7._oleobj_), s.mod7.IKompasDocument3D)
        try:
            s.cast_to(Holder(doc7._oleobj_), s.mod5.KompasObject)
            refused = None
        except com.com_error as e:
            refused = e.hresult
        return type(ok).__name__, refused
    assert job(fn) == ("IKompasDocument3D", -2147467262)  # E_NOINTERFACE


def test_type_libraries_unavailable_without_a_bin_folder(monkeypatch, tmp_path):
    monkeypatch.setenv("ORVELA_COM_DIR", str(tmp_path / "com"))  # nothing registered there
    monkeypatch.setenv("KOMPAS_BIN", str(tmp_path / "missing"))
    monkeypatch.setenv("ORVELA_DRIVE_ROOT", str(tmp_path / "none"))

    def fn(_):
        s = hl.KompasSession()
        try:
            s.ensure_connected()
        except RuntimeError as e:
            return str(e), type(e.__cause__).__name__, s.mod5, s.api7
    msg, cause, mod5, api7 = job(fn)
    assert msg.startswith("Не удалось загрузить библиотеки типов КОМПАС-3D (kAPI5/kAPI7): ")
    assert (cause, mod5, api7) == ("com_error", None, None)


def test_type_libraries_load_from_the_bin_folder_files(monkeypatch, tmp_path):
    # Nothing registered: the wrappers come from Bin/kAPI5.tlb and kAPI7.tlb, and the host is started
    # from the Bin folder because none runs for this registry.
    monkeypatch.setenv("ORVELA_COM_DIR", str(tmp_path / "com"))

    def fn(_):
        s = hl.KompasSession()
        s.ensure_connected()
        names = (s.mod5.LibraryName, s.mod7.LibraryName)
        pid = com.test_control(s.api7, action="pid")
        s.api7.Quit()
        return names, pid
    names, pid = job(fn)
    assert names == ("Kompas6API5", "KompasAPI7") and pid > 0


# --- argument binding of the session and the module functions -----------------------------------------

@pytest.mark.parametrize("call, text", [
    (lambda s: s.check_last_error(range(3)), "KompasSession.check_last_error() takes 1 positional argument but 2 were given"),
    (lambda s: s.clear_errors(bogus=1), "KompasSession.clear_errors() got an unexpected keyword argument 'bogus'"),
    (lambda s: s.cast_to(1, obj=1, target_cls=1), "KompasSession.cast_to() got multiple values for argument 'obj'"),
    (lambda s: s.cast_to(1), "KompasSession.cast_to() missing 1 required positional argument: 'target_cls'"),
    (lambda s: s.ensure_connected(True, False), "KompasSession.ensure_connected() takes from 1 to 2 positional arguments but 3 were given"),
    (lambda s: s.get_top_part(part=1), "KompasSession.get_top_part() got an unexpected keyword argument 'part'"),
    (lambda s: hl.discover_kompas_bin(".."), "discover_kompas_bin() takes 0 positional arguments but 1 was given"),
    (lambda s: hl.kompas_worker.execute(len, fn=len), "KompasCOMWorker.execute() got multiple values for argument 'fn'"),
])
def test_wrong_arguments_get_the_interpreters_own_texts(call, text):
    session = hl.KompasSession.__new__(hl.KompasSession)
    with pytest.raises(TypeError) as e:
        call(session)
    assert str(e.value) == text


def test_session_methods_keep_their_signatures_and_still_work():
    import inspect
    assert str(inspect.signature(hl.KompasSession.cast_to)) == "(self, obj, target_cls)"
    assert str(inspect.signature(hl.KompasSession.ensure_connected)) == "(self, visible=None)"
    assert hl.KompasSession.check_last_error.__doc__ == "Читает и сбрасывает последнюю ошибку хоста; None, если ошибки нет."
    assert job(lambda s: (s.clear_errors(), s.check_last_error())[1]) is None
    assert job(lambda s: s.ensure_connected(visible=None) is not None)
    assert str(inspect.signature(hl.discover_kompas_bin)) == "()"
    assert hl.discover_kompas_bin.__doc__ == "Находит папку Bin установленного КОМПАС-3D; None, если её нет."
    assert str(inspect.signature(hl.KompasCOMWorker.execute)) == "(self, fn, timeout=120.0)"
    assert hl.kompas_worker.execute(fn=lambda s: 5, timeout=30.0) == 5
