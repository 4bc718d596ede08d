# SPDX-License-Identifier: MIT
"""The panel's settings dialog on the test display: what it shows of the live settings record, the
provider presets, pasting the key from the clipboard, the step limit's clamp, and saving: the seven
entries merged into the record in place (every other key kept), the file written, the header, the rail
and the dock refreshed and placed at once, the dialog closed; cancelling changes nothing."""
import json

import pytest

from dock_fixtures import dock_app, panel, x_display  # noqa: F401  (fixtures)
from panel_fixtures import pump

PRESETS_IN_ORDER = ["openrouter", "ollama_qwen", "vllm_qlora", "lm_studio", "openai", "gemini", "deepseek",
                    "dashscope_qwen"]
SEVEN = ["provider", "base_url", "model", "api_key", "max_steps", "vision_enabled", "rail_preset"]


@pytest.fixture
def app(dock_app):
    """The application object the dialog works on: the rail button and the open dock as they are built,
    the host's workspace known at (100, 150, 1700, 1050), the dock at +300+200, and `settings` as the
    live record; header refreshes are counted (the real one runs)."""
    def make(settings=None):
        a = dock_app()
        a._build_rail_button()
        a.settings = dict(settings or {})
        a._last_krect = (100, 150, 1700, 1050)
        a.header_refreshes = []
        header = a.update_header_badges
        a.update_header_badges = lambda: (a.header_refreshes.append(dict(a.settings)), header())
        a.dock_win.geometry("316x760+300+200")
        pump(a, 0.05)
        return a
    return make


@pytest.fixture
def open_dialog(panel, app):
    def make(settings=None):
        a = app(settings)
        return a, panel.SettingsDialog(a)
    return make


def descendants(w, kind):
    found = []
    for c in w.winfo_children():
        if c.winfo_class() == kind:
            found.append(c)
        found += descendants(c, kind)
    return found


def button(d, text):
    (b,) = [b for b in descendants(d, "Button") if b.cget("text") == text]
    return b


def alive(widget):
    return bool(widget.winfo_exists())


def fields(d):
    return (d.prov_var.get(), d.url_ent.get(), d.model_ent.get(), d.key_ent.get(), d.steps_ent.get(),
            d.vis_var.get(), d.rail_pos_var.get())


def saved(panel):
    with open(panel.SETTINGS_PATH, encoding="utf-8") as f:
        return json.load(f)


# ---- what the dialog shows ----

@pytest.mark.parametrize("settings, shown", [
    ({}, ("openrouter", "", "", "", "80", True, "left_rail")),
    ({"provider": "gemini", "base_url": "https://x/v1", "model": "gemini-2.5-pro", "api_key": "sk-тайный",
      "max_steps": 5000, "vision_enabled": 0, "rail_preset": "bottom_rail"},
     ("gemini", "https://x/v1", "gemini-2.5-pro", "sk-тайный", "5000", False, "bottom_rail")),
    ({"provider": "мой_сервер", "rail_preset": "custom", "vision_enabled": "no", "max_steps": 12.5},
     ("мой_сервер", "", "", "", "12.5", True, "custom")),
])
def test_dialog_shows_the_live_record(open_dialog, panel, settings, shown):
    a, d = open_dialog(settings)
    assert d.app is a and d.master is a.dock_win
    assert fields(d) == shown
    assert d.prov_keys == list(panel.PROVIDER_PRESETS) == PRESETS_IN_ORDER
    assert d.title() == "Настройки ZU-Dizozivorа (MCP)"
    pump(a, 0.2)  # the toolkit reports "-topmost" once the window is shown
    assert d.winfo_viewable() and bool(d.attributes("-topmost")) and d.resizable() == (False, False)
    # The key is always masked; the menu lists the keys themselves.
    assert d.key_ent.cget("show") == "•"


def test_null_values_show_as_empty_fields_and_are_not_saved_as_text(open_dialog):
    a, d = open_dialog({"base_url": None, "model": None, "api_key": None, "max_steps": None})
    assert fields(d)[1:5] == ("", "", "", "")
    d._save()
    assert [a.settings[k] for k in ("base_url", "model", "api_key", "max_steps")] == ["", "", "", 80]


def test_menu_lists_the_preset_keys_and_calls_on_preset(open_dialog, panel):
    a, d = open_dialog({})
    (menu_button,) = descendants(d, "Menubutton")
    menu = menu_button.nametowidget(menu_button.cget("menu"))
    labels = [menu.entrycget(i, "label") for i in range(menu.index("end") + 1)]
    assert labels == PRESETS_IN_ORDER
    menu.invoke(labels.index("ollama_qwen"))
    assert d.prov_var.get() == "ollama_qwen"
    assert d.model_ent.get() == "qwen2.5-coder:14b" and d.vis_var.get() is False


def test_dialog_stands_below_and_right_of_the_dock_and_the_dock_stays_usable(open_dialog):
    a, d = open_dialog({})
    pump(a, 0.3)
    assert d.winfo_viewable()
    dock_x, dock_y = a.dock_win.winfo_rootx(), a.dock_win.winfo_rooty()
    # The position of the dialog's frame; its size is its content's.
    assert d.geometry().endswith(f"+{dock_x + 20}+{dock_y + 40}")
    d.update_idletasks()
    assert d.geometry().startswith(f"{d.winfo_reqwidth()}x{d.winfo_reqheight()}+")
    # No grab: typing into the dock's prompt still works while the dialog is open.
    assert d.grab_current() is None
    a.prompt_text.insert("1.0", "привет")
    assert a.prompt_text.get("1.0", "end-1c") == "привет"


# ---- presets ----

def test_choosing_a_preset_fills_address_model_and_vision_only(open_dialog, panel):
    a, d = open_dialog({"api_key": "sk-1", "max_steps": 33, "rail_preset": "bottom_rail"})
    d._on_preset("ollama_qwen")
    ollama = panel.PROVIDER_PRESETS["ollama_qwen"]
    assert (d.url_ent.get(), d.model_ent.get(), d.vis_var.get()) == (ollama["base_url"], "qwen2.5-coder:14b", False)
    assert ":11434" in d.url_ent.get()
    assert (d.key_ent.get(), d.steps_ent.get(), d.rail_pos_var.get()) == ("sk-1", "33", "bottom_rail")
    d._on_preset("openrouter")
    assert d.vis_var.get() is True
    # The preset shown again discards edits.
    d.url_ent.insert("end", "/правка")
    d.model_ent.delete(0, "end")
    d._on_preset("openrouter")
    assert (d.url_ent.get(), d.model_ent.get()) == (panel.PROVIDER_PRESETS["openrouter"]["base_url"],
                                                    panel.PROVIDER_PRESETS["openrouter"]["default_model"])
    # Nothing is saved by a choice.
    assert a.settings == {"api_key": "sk-1", "max_steps": 33, "rail_preset": "bottom_rail"}


@pytest.mark.parametrize("key", ["нет_такого", "", None])
def test_unknown_preset_changes_nothing(open_dialog, key):
    a, d = open_dialog({"base_url": "http://a", "model": "m", "vision_enabled": False})
    before = fields(d)
    d._on_preset(key)
    assert fields(d) == before


# ---- pasting the key ----

@pytest.mark.parametrize("clipboard, field", [
    ("  sk-or-v1-новый \n", "sk-or-v1-новый"),
    ("\tkey-with-tab\r\n", "key-with-tab"),
    (" \n\t ", "старый"),
    (None, "старый"),
])
def test_paste_key_replaces_the_whole_field(open_dialog, clipboard, field):
    a, d = open_dialog({"api_key": "старый"})
    d.clipboard_clear()
    if clipboard is not None:
        d.clipboard_append(clipboard)
    d.key_ent.icursor(2)
    d._paste_key()
    assert d.key_ent.get() == field


# ---- saving ----

@pytest.mark.parametrize("typed, stored", [
    ("5", 15), ("251", 250), ("15", 15), ("250", 250), (" 42 ", 42), ("-7", 15), ("+30", 30),
    ("", 80), ("abc", 80), ("12.5", 80), ("1e3", 80), ("0x20", 80), ("99999999999999999999999", 250),
    ("-99999999999999999999999", 15), ("1_00", 100), ("٤٢", 42),
])
def test_step_limit_is_clamped_on_save(open_dialog, panel, typed, stored):
    a, d = open_dialog({})
    d.steps_ent.delete(0, "end")
    d.steps_ent.insert(0, typed)
    d._save()
    assert type(a.settings["max_steps"]) is int and a.settings["max_steps"] == stored
    assert saved(panel)["max_steps"] == stored


def test_save_merges_seven_entries_in_place_and_keeps_the_rest(open_dialog, panel):
    record = {"zeta": "свой ключ", "execution_mode": "ask", "model": "старая", "rail_dx": "широко",
              "rail_dy": 77, "dock_width": 400, "dock_height": 900, "max_steps": 5000, "provider": "openai"}
    a, d = open_dialog(record)
    live = a.settings
    d._on_preset("deepseek")
    d.prov_var.set("deepseek")
    d.model_ent.delete(0, "end")
    d.model_ent.insert(0, "  deepseek-reasoner \t")
    d.url_ent.insert(0, "  ")
    d.key_ent.insert(0, " sk-ключ ")
    d.rail_pos_var.set("bottom_rail")
    d._save()
    assert a.settings is live and not alive(d)
    expected = {"zeta": "свой ключ", "execution_mode": "ask", "model": "deepseek-reasoner", "rail_dx": "широко",
                "rail_dy": 77, "dock_width": 400, "dock_height": 900, "max_steps": 250, "provider": "deepseek",
                "base_url": panel.PROVIDER_PRESETS["deepseek"]["base_url"], "api_key": "sk-ключ",
                "vision_enabled": False, "rail_preset": "bottom_rail"}
    assert list(live.items()) == list(expected.items())
    on_disk = saved(panel)
    assert "api_key" not in on_disk and on_disk["api_key_protected"]
    assert {k: v for k, v in on_disk.items() if k != "api_key_protected"} == \
        {k: v for k, v in expected.items() if k != "api_key"}
    assert panel._load_settings()["api_key"] == "sk-ключ"
    assert a.header_refreshes == [expected]
    assert a.model_short_lbl.cget("text") == "(deepseek-reasoner)"


def test_save_places_the_rail_and_dock_at_once(open_dialog):
    a, d = open_dialog({"dock_width": 316})
    d.rail_pos_var.set("bottom_rail")
    d._save()
    pump(a, 0.1)
    assert a.root.geometry() == "30x28+196+998"
    assert a.dock_win.geometry() == "316x848+100+150"


@pytest.mark.parametrize("preset, provider", [("custom", "мой_сервер"), ("left_rail", "lm_studio")])
def test_untouched_choices_are_saved_as_they_were(open_dialog, preset, provider):
    a, d = open_dialog({"rail_preset": preset, "provider": provider})
    d._save()
    assert (a.settings["rail_preset"], a.settings["provider"]) == (preset, provider)


def test_cancel_and_close_change_nothing(open_dialog, panel):
    import os
    a, d = open_dialog({"model": "m1", "api_key": "k"})
    d.model_ent.insert(0, "правка")
    d.steps_ent.insert(0, "9")
    button(d, "Отмена").invoke()
    assert not alive(d)
    d2 = panel.SettingsDialog(a)
    d2.key_ent.insert(0, "x")
    d2.destroy()  # the window's close button
    assert a.settings == {"model": "m1", "api_key": "k"}
    assert not os.path.exists(panel.SETTINGS_PATH) and a.header_refreshes == []


def test_save_button_saves_and_stands_right_of_cancel(open_dialog):
    a, d = open_dialog({})
    pump(a, 0.2)
    save, cancel = button(d, "Сохранить"), button(d, "Отмена")
    assert save.winfo_rootx() > cancel.winfo_rootx()
    save.invoke()
    assert not alive(d) and a.settings["max_steps"] == 80


def test_last_save_wins_between_two_dialogs(open_dialog, panel):
    a, first = open_dialog({"model": "m0"})
    second = panel.SettingsDialog(a)
    first.model_ent.delete(0, "end")
    first.model_ent.insert(0, "из первого")
    second.model_ent.delete(0, "end")
    second.model_ent.insert(0, "из второго")
    second._save()
    first._save()
    assert a.settings["model"] == "из первого" and saved(panel)["model"] == "из первого"


def test_unwritable_settings_file_still_applies_and_closes(open_dialog, panel, monkeypatch, tmp_path):
    blocker = tmp_path / "file"
    blocker.write_text("")
    monkeypatch.setattr(panel, "SETTINGS_PATH", str(blocker / "configs" / "user_ai_settings.json"))
    a, d = open_dialog({})
    d.model_ent.insert(0, "новая")
    d._save()
    assert a.settings["model"] == "новая" and not alive(d) and len(a.header_refreshes) == 1
