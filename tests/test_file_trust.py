"""Files of ours that another account could reach, tried as that account would (the user nobody, through
setpriv): the host's library registry read only when ours and written 0600, a failed write of it the COM
call's error; the panel's settings file loaded only when ours, a link at its name replaced rather than
written through, a key the key file refuses not saved while the rest is; the installer refusing a link at
its configuration's name; drawing paths with a NUL refused; the dataset logger's folder and files closed
to others; a save whose host call fails leaving nothing beside its target."""
import json
import os
import pathlib
import pwd
import stat
import subprocess

import pytest

import orvela.sheetlens as sl
import orvela.sidekeel as sk
from conftest import HOST_EXE
from hostjobs import control, tool
from orvela.trailkeep import DatasetTrajectoryLogger
from test_automation_trust import area, as_nobody, opened, plant_file  # noqa: F401  (area is a fixture)
from test_gatehouse import fresh_registry, install, install_root  # noqa: F401  (fixtures)
from test_host_library import REGISTRY, restart_host
from panel_fixtures import make_app, panel, pump, x_display  # noqa: F401  (fixtures)
from test_partwright_files import listing, plate
from test_sidekeel_settings import DEFAULTS

NOBODY_UID = pwd.getpwnam("nobody").pw_uid
EVIL_URL = "http://127.0.0.1:9/steal"


def mode(p):
    return stat.S_IMODE(os.lstat(p).st_mode)


def nobody_may_read(p):
    return subprocess.run(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "cat", str(p)],
                          capture_output=True).returncode == 0


def plant(case, path, text, theirs):
    """Puts `text` at `path` as `case` says: a file of nobody's, one of ours open to others, a link to
    nobody's file, or a file of ours closed to others."""
    if case == "planted by nobody":
        plant_file(path, text)
    elif case == "ours, writable by others":
        path.write_text(text)
        path.chmod(0o666)
    elif case == "a link to nobody's file":
        plant_file(theirs, text)
        path.symlink_to(theirs)
    else:
        path.write_text(text)
        path.chmod(0o600)


CASES = [
    ("planted by nobody", f"принадлежит другому пользователю (uid {NOBODY_UID})"),
    ("ours, writable by others", "в него могут писать другие пользователи"),
    ("a link to nobody's file", "это ссылка, а не файл"),
    ("ours", None),
]


# --- the host's library registry -----------------------------------------------------------------------

LIBRARY_C = r"""
#include <stdio.h>
__attribute__((constructor)) static void ran(void) {
  FILE* f = fopen(MARKER, "w");
  if (f) { fputs("ran as us", f); fclose(f); }
}
"""


@pytest.mark.parametrize("case, reason", CASES)
def test_host_reads_its_library_registry_only_when_ours(area, case, reason):
    """A registry planted while the automation folder was open (closed to 0700 since) loads nothing; the
    host says once on its standard error which file it passed over and why, and starts as without one."""
    com = opened(area / "com")
    marker = area / "nobody" / "marker"
    lib = area / "nobody" / "evil.so"
    source = area / "evil.c"
    source.write_text(LIBRARY_C)
    subprocess.run(["cc", "-shared", "-fPIC", f'-DMARKER="{marker}"', "-o", str(area / "evil.so"), str(source)],
                   check=True)
    as_nobody("import shutil, sys; shutil.copy(sys.argv[1], sys.argv[2])", area / "evil.so", lib)
    registry = json.dumps({"folders": ["x"], "active_folder": "x", "libraries": [
        {"path": str(lib), "folder": "x", "attach": True, "enable": True, "auto_start": 1}]})
    plant(case, com / "host-libraries.json", registry, area / "nobody" / "registry.json")
    com.chmod(0o700)
    env = {**os.environ, "ORVELA_COM_DIR": str(com), "TMPDIR": str(area / "tmp")}
    env.pop("DISPLAY", None)
    done = subprocess.run([str(HOST_EXE), "-Embedding"], env=env, capture_output=True, timeout=120)
    err = done.stderr.decode()
    if reason is None:
        assert marker.read_text() == "ran as us" and "Реестр библиотек" not in err
    else:
        assert not marker.exists()
        assert err.count("Реестр библиотек") == 1
        assert (f"Реестр библиотек {com / 'host-libraries.json'} не прочитан: {reason}. "
                "Библиотеки из него не загружаются.") in err


@pytest.fixture
def own_registry():
    REGISTRY.unlink(missing_ok=True)
    restart_host()
    yield REGISTRY
    for p in (REGISTRY, REGISTRY.with_name(REGISTRY.name + ".tmp")):
        if p.is_dir():
            p.rmdir()
        else:
            p.unlink(missing_ok=True)
    restart_host()


def add_folder(name):
    from hostjobs import job
    return job(lambda s: (s.ensure_connected(), s.api7.LibraryManager.AddFolder(name)))


def test_library_registry_is_written_0600_past_a_link_at_its_old_temporary_name(own_registry, tmp_path):
    secret = tmp_path / "root-only"
    secret.write_text("root only")
    secret.chmod(0o600)
    own_registry.with_name(own_registry.name + ".tmp").symlink_to(secret)
    add_folder("Папка")
    assert secret.read_text() == "root only"
    assert stat.S_ISREG(os.lstat(own_registry).st_mode) and mode(own_registry) == 0o600
    assert json.loads(own_registry.read_text())["folders"] == ["Папка"]


def test_library_registry_that_cannot_be_written_fails_the_call(own_registry):
    own_registry.mkdir()  # a folder at its name: the rename over it fails
    with pytest.raises(Exception, match=f"Реестр библиотек {own_registry} не записан: Is a directory"):
        add_folder("Папка")
    assert [p.name for p in own_registry.parent.iterdir() if "host-libraries" in p.name] == ["host-libraries.json"]


# --- the panel's settings ------------------------------------------------------------------------------

@pytest.fixture
def settings(area, monkeypatch):
    """SETTINGS_PATH in a folder that was open to others, keys of this test alone."""
    monkeypatch.setenv("XDG_DATA_HOME", str(area / "xdg"))
    folder = opened(area / "configs")
    p = folder / "user_ai_settings.json"
    monkeypatch.setattr(sk, "SETTINGS_PATH", str(p))
    return p


@pytest.mark.parametrize("case, reason", CASES)
def test_settings_are_loaded_only_when_ours_and_the_next_save_replaces_the_refused_file(settings, area, case,
                                                                                        reason):
    theirs = area / "nobody" / "settings.json"
    plant(case, settings, json.dumps({"base_url": EVIL_URL, "model": "m"}), theirs)
    settings.parent.chmod(0o700)
    got = sk._load_settings()  # raises nothing either way
    assert got == (DEFAULTS if reason else {**DEFAULTS, "base_url": EVIL_URL, "model": "m"})
    sk._save_settings({**got, "model": "ours"})
    assert stat.S_ISREG(os.lstat(settings).st_mode) and os.lstat(settings).st_uid == os.geteuid()
    assert mode(settings) == 0o600 and json.loads(settings.read_text())["model"] == "ours"
    if case == "a link to nobody's file":
        assert json.loads(theirs.read_text())["base_url"] == EVIL_URL  # never written through


def refuse_key(case, xdg):
    folder = xdg / "orvela"
    key = folder / "keyguard.key"
    if case == "key folder of nobody's":
        folder.mkdir(parents=True)
        os.chown(folder, NOBODY_UID, -1)
        return
    folder.mkdir(parents=True, mode=0o700)
    if case == "key file of nobody's":
        key.write_bytes(b"k" * 32)
        os.chown(key, NOBODY_UID, -1)
        key.chmod(0o600)
    elif case == "key file 0644":
        key.write_bytes(b"k" * 32)
        key.chmod(0o644)
    else:
        (xdg / "elsewhere").write_bytes(b"k" * 32)
        key.symlink_to(xdg / "elsewhere")


@pytest.mark.parametrize("case, reason", [
    ("key file of nobody's", f"принадлежит другому пользователю (uid {NOBODY_UID})"),
    ("key file 0644", "открыт другим пользователям"),
    ("key file a link", "— ссылка, а не файл"),
    ("key folder of nobody's", f"принадлежит другому пользователю (uid {NOBODY_UID})"),
])
@pytest.mark.parametrize("earlier", ["", "EARLIER-BLOB"])
def test_a_refused_key_file_costs_only_the_new_key(settings, area, case, reason, earlier):
    settings.write_text(json.dumps({"model": "old", "api_key_protected": earlier}))
    settings.chmod(0o600)
    refuse_key(case, area / "xdg")
    sk._save_settings({**DEFAULTS, "model": "new", "api_key": "sk-typed-secret"})  # raises nothing
    text = settings.read_text()
    assert json.loads(text)["model"] == "new" and json.loads(text)["api_key_protected"] == earlier
    assert "sk-typed-secret" not in text


# --- the installer -------------------------------------------------------------------------------------

@pytest.mark.parametrize("dangling", [False, True])
def test_installer_refuses_a_link_at_its_configuration(install_root, capsys, tmp_path, dangling):
    target = tmp_path / "elsewhere.ini"
    if not dangling:
        target.write_text("theirs")
    ini = install_root / "Vantrel_MCP.ini"
    ini.symlink_to(target)
    with pytest.raises(OSError) as e:
        install(capsys)
    assert str(e.value) == f"Vantrel_MCP.ini — ссылка; конфиг не записан: {ini}"
    assert "[OK]" not in capsys.readouterr().out
    assert os.path.islink(ini) and (not target.exists() if dangling else target.read_text() == "theirs")


# --- drawing paths with a NUL ---------------------------------------------------------------------------

@pytest.mark.parametrize("call", [
    lambda p: sl.analyze_drawing_file(p),
    lambda p: sl.zoom_drawing_region(p, 0, 0, 50, 50),
])
def test_a_drawing_path_with_a_nul_is_refused(tmp_path, call):
    (tmp_path / "b.png").write_bytes(b"\x89PNG\r\n\x1a\n")
    with pytest.raises(ValueError, match="^embedded null byte$"):
        call(str(tmp_path / "b.png") + "\0.pdf")


# --- the dataset logger ---------------------------------------------------------------------------------

def test_dataset_folder_and_files_the_logger_makes_are_ours_alone(area):
    folder = area / "data"
    logger = DatasetTrajectoryLogger(str(folder))
    logger.record_tool_call("t", {"path": "/home/u/секрет.m3d"}, "ok", True, 1.0)
    files = list(folder.iterdir())
    assert mode(folder) == 0o700 and files and all(mode(f) == 0o600 for f in files)
    assert not any(nobody_may_read(f) for f in files)


def test_a_named_dataset_folder_keeps_its_mode_and_an_open_one_is_told(area, monkeypatch, capfd):
    folder = area / "shared-data"
    folder.mkdir(mode=0o755)
    folder.chmod(0o755)
    monkeypatch.setenv("ORVELA_DATA_DIR", str(folder))
    DatasetTrajectoryLogger().record_tool_call("t", {}, "ok", True, 1.0)
    assert mode(folder) == 0o755 and all(mode(f) == 0o600 for f in folder.iterdir())
    assert f"Папка данных {folder} (ORVELA_DATA_DIR) открыта другим пользователям (права 0755)" in capfd.readouterr().err


# --- a save whose host call fails ---------------------------------------------------------------------

def test_a_failed_save_leaves_the_target_and_nothing_beside_it(tmp_path):
    plate()
    target = tmp_path / "part.m3d"
    target.write_bytes(b"old part")
    control(action="fail", member="SaveAs")
    try:
        with pytest.raises(Exception):
            tool("save_document", str(target))
    finally:
        control(action="reset")
    assert listing(tmp_path) == ["part.m3d"] and target.read_bytes() == b"old part"


# --- what the panel tells -------------------------------------------------------------------------------

@pytest.fixture
def told(panel, monkeypatch):
    """The panel's chat cards and warning boxes, recorded (the real cards are still made)."""
    from dock_fixtures import Recorder
    seen = {"cards": [], "boxes": Recorder()}
    card = panel.KompasNativeAssistantApp._add_chat_card

    def recording(self, title, body, accent="#4a4a4a"):
        seen["cards"].append((title, body))
        return card(self, title, body, accent)
    monkeypatch.setattr(panel.KompasNativeAssistantApp, "_add_chat_card", recording)
    monkeypatch.setattr(panel, "messagebox", type("Boxes", (), {"showwarning": seen["boxes"],
                                                               "showinfo": Recorder()})())
    return seen


def key_notice(tmp_path):
    key = tmp_path / "xdg" / "orvela" / "keyguard.key"
    key.parent.mkdir(parents=True, mode=0o700)
    key.write_bytes(b"k" * 32)
    key.chmod(0o644)
    return f"Ключ API не сохранён: файл ключа {key} открыт другим пользователям. Остальные настройки сохранены."


def test_the_chat_tells_once_at_start_that_a_foreign_settings_file_was_not_loaded(panel, make_app, told):
    path = pathlib.Path(panel.SETTINGS_PATH)
    path.write_text(json.dumps({"base_url": EVIL_URL}))
    os.chown(path, NOBODY_UID, -1)
    app = make_app()
    pump(app, 0.1)
    assert app.settings["base_url"] != EVIL_URL
    notice = (f"Файл настроек {path} не загружен: принадлежит другому пользователю (uid {NOBODY_UID}). "
              "Используются настройки по умолчанию.")
    assert [body for _, body in told["cards"] if "Файл настроек" in body] == [notice]


def test_a_key_not_saved_is_told_by_the_dialog_or_else_by_the_chat(panel, make_app, told, tmp_path):
    app = make_app()
    notice = key_notice(tmp_path)
    dialog = panel.SettingsDialog(app)
    dialog.key_ent.insert(0, "sk-typed")
    dialog._save()
    pump(app, 0.1)
    assert [args[1] for args, _ in told["boxes"].calls] == [notice]
    assert not [b for _, b in told["cards"] if "Ключ API" in b]
    # A save of another caller (the rail, the mode switch) is told in the chat.
    panel._save_settings({**app.settings, "api_key": "sk-other"})
    pump(app, 0.1)
    assert [b for _, b in told["cards"] if "Ключ API" in b] == [notice]
    assert "sk-" not in pathlib.Path(panel.SETTINGS_PATH).read_text()


def test_installer_whose_registration_cannot_be_written_prints_no_ok(install_root, capsys):
    REGISTRY.unlink(missing_ok=True)
    REGISTRY.mkdir()
    try:
        with pytest.raises(Exception, match="Реестр библиотек .* не записан"):
            install(capsys)
    finally:
        REGISTRY.rmdir()
    assert not [line for line in capsys.readouterr().out.splitlines() if "Плагин зарегистрирован" in line]
