"""The panel's settings file: the record's defaults and merge, the file's exact form, the API key kept
protected (an old clear key read, then saved protected; a key this user cannot unprotect kept, not
erased), bad files starting the panel on defaults, and a save that fails or is killed midway leaving the
old file whole."""
import json
import os
import pathlib
import random
import signal
import subprocess
import sys
import textwrap
import time

import pytest

import orvela.sidekeel as sk
import orvela.thinkwire as tw

OPENROUTER = tw.PROVIDER_PRESETS["openrouter"]
DEFAULTS = {
    "provider": "openrouter", "base_url": OPENROUTER["base_url"], "model": OPENROUTER["default_model"],
    "api_key": "", "vision_enabled": True, "max_steps": 80, "execution_mode": "turbo",
    "rail_preset": "left_rail", "rail_dx": 0, "rail_dy": 130, "dock_width": 316, "dock_height": 760,
}


@pytest.fixture
def path(tmp_path, monkeypatch):
    """SETTINGS_PATH in the scratch folder (its configs folder not made yet), keys of this test alone."""
    monkeypatch.setenv("XDG_DATA_HOME", str(tmp_path / "xdg"))
    p = tmp_path / "root" / "configs" / "user_ai_settings.json"
    monkeypatch.setattr(sk, "SETTINGS_PATH", str(p))
    return p


def write(p, content):
    p.parent.mkdir(parents=True, exist_ok=True)
    (p.write_bytes if isinstance(content, bytes) else lambda c: p.write_text(c, encoding="utf-8"))(content)


def saved(p):
    return json.loads(p.read_text(encoding="utf-8"))


def test_no_file_gives_the_defaults_in_order(path):
    got = sk._load_settings()
    assert list(got.items()) == list(DEFAULTS.items())
    assert not path.parent.exists()


@pytest.mark.parametrize("file, expected", [
    ({"model": "qwen-vl-max"}, {**DEFAULTS, "model": "qwen-vl-max"}),
    ({"max_steps": 5000, "rail_dx": -40}, {**DEFAULTS, "max_steps": 5000, "rail_dx": -40}),
    ({"zeta": [1, 2], "provider": "gemini", "alpha": {"x": "Привет"}},
     {**DEFAULTS, "provider": "gemini", "zeta": [1, 2], "alpha": {"x": "Привет"}}),
    ({"dock_width": "широкий", "vision_enabled": "no", "max_steps": None},
     {**DEFAULTS, "dock_width": "широкий", "vision_enabled": "no", "max_steps": None}),
    ({"api_key": "sk-old-clear"}, {**DEFAULTS, "api_key": "sk-old-clear"}),
    ({"api_key": "sk-clear", "api_key_protected": ""}, DEFAULTS),
])
def test_a_file_object_is_merged_over_the_defaults(path, file, expected):
    write(path, json.dumps(file, ensure_ascii=False))
    got = sk._load_settings()
    assert list(got.items()) == list(expected.items())


def garbage(n):
    rnd = random.Random(n)
    return bytes(rnd.randrange(256) for _ in range(4096)) * (n // 4096)


@pytest.mark.parametrize("content", [
    "{", '{"model": "x",', "", "   ", "[1, 2, 3]", '[{"model": "x"}]', "5", '"текст"', "null",
    '{"model": "x"} tail', b'{"model": "\xff\xfe"}', b"\xef\xbb\xbf{\"model\": \"x\"}",
    "[" * 200000, '{"a":' * 200000,
    garbage(10 * 1024 * 1024),
], ids=["open-brace", "truncated", "empty", "blank", "array", "array-of-object", "number", "text", "null",
        "trailing-text", "bad-utf8", "utf8-bom", "deep-arrays", "deep-objects", "10MB-garbage"])
def test_a_bad_file_gives_the_defaults(path, content):
    write(path, content)
    assert list(sk._load_settings().items()) == list(DEFAULTS.items())


def test_a_truncated_saved_file_gives_the_defaults(path):
    sk._save_settings({**DEFAULTS, "model": "m"})
    text = path.read_bytes()
    path.write_bytes(text[: len(text) // 2])
    assert sk._load_settings() == DEFAULTS


def test_a_folder_or_fifo_at_the_path_counts_as_no_file(path):
    path.mkdir(parents=True)
    assert sk._load_settings() == DEFAULTS
    path.rmdir()
    os.mkfifo(path)  # opening it would wait for a writer for ever
    assert sk._load_settings() == DEFAULTS


def test_a_valid_ten_megabyte_object_loads(path):
    big = "ж" * (5 * 1024 * 1024)
    write(path, json.dumps({"model": "big", "notes": big}, ensure_ascii=False))
    got = sk._load_settings()
    assert got["model"] == "big" and got["notes"] == big


def test_the_path_is_read_at_each_call(path, monkeypatch):
    write(path, '{"model": "first"}')
    other = path.parent / "other.json"
    other.write_text('{"model": "second"}', encoding="utf-8")
    assert sk._load_settings()["model"] == "first"
    monkeypatch.setattr(sk, "SETTINGS_PATH", str(other))
    assert sk._load_settings()["model"] == "second"
    sk._save_settings({**DEFAULTS, "model": "third"})
    assert saved(other)["model"] == "third" and saved(path)["model"] == "first"


def test_the_written_file_form(path):
    record = {**DEFAULTS, "api_key": "sk-секрет", "model": "модель", "extra": {"ключ": [1, 2.5, None]}}
    before = json.dumps(record)
    sk._save_settings(record)
    assert json.dumps(record) == before  # the caller's record is not touched
    text = path.read_text(encoding="utf-8")
    data = json.loads(text)
    assert "api_key" not in data and data["api_key_protected"] not in ("", "sk-секрет")
    expected = {k: (data["api_key_protected"] if k == "api_key" else v) for k, v in record.items()}
    expected = {("api_key_protected" if k == "api_key" else k): v for k, v in expected.items()}
    assert text == json.dumps(expected, ensure_ascii=False, indent=2)
    assert "модель" in text and not text.endswith("\n")
    assert os.stat(path).st_mode & 0o777 == 0o600
    assert sorted(os.listdir(path.parent)) == [path.name]  # no temporary file left
    assert sk._load_settings() == {**record}


@pytest.mark.parametrize("key, stored", [
    ("", ""), (None, ""), (123, ""), (["sk-x"], ""), ("sk-ключ", None),
])
def test_the_key_is_stored_protected(path, key, stored):
    record = {**DEFAULTS, "api_key": key}
    sk._save_settings(record)
    data = saved(path)
    assert "api_key" not in data
    if stored is None:
        assert data["api_key_protected"] and key not in data["api_key_protected"]
        assert sk._load_settings()["api_key"] == key
    else:  # a key that is not text is saved as the empty key; the record keeps it
        assert data["api_key_protected"] == stored
        assert record["api_key"] == key and sk._load_settings()["api_key"] == ""


def test_a_record_without_key_and_a_stale_protected_key(path):
    record = {k: v for k, v in DEFAULTS.items() if k != "api_key"}
    sk._save_settings({**record, "api_key_protected": "stale"})
    data = saved(path)
    assert list(data)[-1] == "api_key_protected" and data["api_key_protected"] == ""


def test_an_old_clear_key_is_read_then_saved_protected(path):
    write(path, json.dumps({"api_key": "sk-old", "model": "m"}))
    record = sk._load_settings()
    assert record["api_key"] == "sk-old"
    record["execution_mode"] = "ask"
    sk._save_settings(record)
    data = saved(path)
    assert "api_key" not in data and "sk-old" not in path.read_text()
    assert sk._load_settings() == record


def foreign_blob(tmp_path, monkeypatch, path, clear="sk-чужой"):
    """A key protected under another user's key file."""
    monkeypatch.setenv("XDG_DATA_HOME", str(tmp_path / "other-user"))
    sk._save_settings({**DEFAULTS, "api_key": clear})
    blob = saved(path)["api_key_protected"]
    monkeypatch.setenv("XDG_DATA_HOME", str(tmp_path / "xdg"))
    return blob


@pytest.mark.parametrize("blob", ["foreign", "AAAA", "not base64 at all", 12345, ["x"]])
def test_a_key_that_cannot_be_unprotected_survives_saves(path, tmp_path, monkeypatch, blob):
    if blob == "foreign":
        blob = foreign_blob(tmp_path, monkeypatch, path)
    write(path, json.dumps({"api_key_protected": blob, "model": "m"}))
    record = sk._load_settings()
    assert record["api_key"] == "" and "api_key_protected" not in record
    for mode in ("ask", "turbo"):  # any number of saves while the key is still the empty text
        record["execution_mode"] = mode
        sk._save_settings(record)
        data = saved(path)
        assert data["api_key_protected"] == blob and data["execution_mode"] == mode
    # The user's own key replaces it, and clearing that key does not bring the old blob back.
    record["api_key"] = "sk-новый"
    sk._save_settings(record)
    assert saved(path)["api_key_protected"] != blob and sk._load_settings()["api_key"] == "sk-новый"
    record["api_key"] = ""
    sk._save_settings(record)
    assert saved(path)["api_key_protected"] == ""


def test_a_kept_blob_goes_to_its_own_file_only(path, tmp_path, monkeypatch):
    blob = foreign_blob(tmp_path, monkeypatch, path)
    write(path, json.dumps({"api_key_protected": blob}))
    sk._load_settings()
    other = path.parent / "other.json"
    monkeypatch.setattr(sk, "SETTINGS_PATH", str(other))
    sk._save_settings({**DEFAULTS})
    assert saved(other)["api_key_protected"] == ""


def test_saving_creates_the_missing_folders(path):
    assert not path.parent.parent.exists()
    sk._save_settings({**DEFAULTS, "model": "m"})
    assert saved(path)["model"] == "m"


@pytest.mark.parametrize("where", ["under-a-file", "proc"])
def test_a_save_that_cannot_write_is_silent(path, monkeypatch, where):
    if where == "under-a-file":
        write(path.parent / "blocker", "x")
        target = path.parent / "blocker" / "user_ai_settings.json"
    else:
        target = pathlib.Path("/proc/self/no-such/user_ai_settings.json")
    monkeypatch.setattr(sk, "SETTINGS_PATH", str(target))
    record = {**DEFAULTS, "model": "m"}
    assert sk._save_settings(record) is None
    assert record["model"] == "m" and not target.exists()


@pytest.mark.parametrize("value", [{1, 2}, b"bytes", object(), "\udc80"])
def test_a_record_json_cannot_take_leaves_the_old_file(path, value):
    sk._save_settings({**DEFAULTS, "model": "old"})
    assert sk._save_settings({**DEFAULTS, "model": "new", "odd": value}) is None
    assert saved(path)["model"] == "old"


CHILD = textwrap.dedent("""
    import json, resource, signal, sys
    import orvela.sidekeel as sk
    sk.SETTINGS_PATH = sys.argv[1]
    mode = sys.argv[2]
    base = json.load(open(sys.argv[3], encoding="utf-8"))
    if mode == "limit":
        # A disk that fills up midway: writes past this size fail (EFBIG instead of the signal).
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
        sk._save_settings({**base, "model": "new", "bulk": "x" * 100000})
        print("saved", flush=True)
    else:
        print("ready", flush=True)
        i = 0
        while True:
            i += 1
            sk._save_settings({**base, "model": "m%d" % i, "bulk": "ж" * 400000})
""")


def run_child(path, tmp_path, mode):
    base = tmp_path / "base.json"
    base.write_text(json.dumps(DEFAULTS), encoding="utf-8")
    return subprocess.Popen([sys.executable, "-c", CHILD, str(path), mode, str(base)], stdout=subprocess.PIPE,
                            text=True, env={**os.environ})


def test_a_failing_write_leaves_the_old_file(path, tmp_path):
    sk._save_settings({**DEFAULTS, "model": "old"})
    before = path.read_bytes()
    p = run_child(path, tmp_path, "limit")
    out, _ = p.communicate(timeout=60)
    assert p.returncode == 0 and out == "saved\n"
    assert path.read_bytes() == before
    assert sorted(os.listdir(path.parent)) == [path.name]


@pytest.mark.parametrize("delay", [0.05, 0.2, 0.45])
def test_a_save_killed_midway_leaves_a_whole_file(path, tmp_path, delay):
    sk._save_settings({**DEFAULTS, "model": "old"})
    p = run_child(path, tmp_path, "loop")
    assert p.stdout.readline() == "ready\n"
    time.sleep(delay)
    p.send_signal(signal.SIGKILL)
    p.wait(timeout=30)
    data = saved(path)  # whole: the old record or one of the child's
    assert data["model"] == "old" or (data["model"].startswith("m") and len(data["bulk"]) == 400000)
    assert sk._load_settings()["model"] == data["model"]
