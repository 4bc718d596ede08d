"""Clipboard keys in every keyboard layout: Ctrl+V, C, X and A act by the physical key (the Russian
layout's Cyrillic key symbols included, each once in the Latin layout too), Shift+Insert pastes, other
Control keys are left to the toolkit, and a right-click opens the edit menu whose commands act on the
field that was clicked."""
import ctypes
import ctypes.util
import types

import pytest

from panel_fixtures import panel, pump, x_display  # noqa: F401  (fixtures)

# X key codes of the evdev key map the X server uses for the Latin layout, and each key's Cyrillic symbol.
KEYS = {"V": (55, "v", "Cyrillic_em"), "C": (54, "c", "Cyrillic_es"), "X": (53, "x", "Cyrillic_che"),
        "A": (38, "a", "Cyrillic_ef"), "Z": (52, "z", "Cyrillic_ya")}


class Xlib:
    """The few Xlib calls that give spare key codes the Russian layout's symbols."""

    def __init__(self, name):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XStringToKeysym.restype = ctypes.c_ulong
        self.x.XKeycodeToKeysym.restype = ctypes.c_ulong
        self.x.XKeycodeToKeysym.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int]
        self.x.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                                  ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
        self.d = ctypes.c_void_p(self.x.XOpenDisplay(name.encode()))
        assert self.d.value, "the display does not open"

    def spare_keycodes(self, n):
        return [k for k in range(160, 256) if self.x.XKeycodeToKeysym(self.d, k, 0) == 0][:n]

    def map(self, keycode, *names):
        syms = (ctypes.c_ulong * max(1, len(names)))(*[self.x.XStringToKeysym(n.encode()) for n in names])
        self.x.XChangeKeyboardMapping(self.d, keycode, max(1, len(names)), syms, 1)
        self.x.XSync(self.d, 0)

    def close(self):
        self.x.XCloseDisplay(self.d)


@pytest.fixture
def russian(x_display):
    """Key codes whose symbols are the Russian layout's (the letter keys of a Cyrillic map), by letter."""
    xl = Xlib(x_display.name)
    spare = xl.spare_keycodes(len(KEYS))
    assert len(spare) == len(KEYS)
    codes = {}
    for (letter, (_, _, cyrillic)), code in zip(KEYS.items(), spare):
        xl.map(code, cyrillic, "Cyrillic_" + cyrillic[len("Cyrillic_"):].upper())
        codes[letter] = code
    yield codes
    for code in spare:
        xl.map(code)
    xl.close()


@pytest.fixture
def ui(panel, russian):
    root = panel.tk.Tk()
    root.geometry("400x300+50+50")
    assert panel._install_ru_clipboard_bindings(root) is None
    entry = panel.tk.Entry(root)
    text = panel.tk.Text(root, height=4)
    other = panel.tk.Label(root, text="метка")
    for w in (entry, text, other):
        w.pack()
    app = types.SimpleNamespace(root=root)
    pump(app, 0.2)
    yield types.SimpleNamespace(root=root, entry=entry, text=text, other=other, app=app, tk=panel.tk,
                                russian=russian)
    root.destroy()


def value(w):
    return w.get() if w.winfo_class() == "Entry" else w.get("1.0", "end-1c")


def put(ui, w, content):
    if w.winfo_class() == "Entry":
        w.delete(0, "end")
        w.insert(0, content)
    else:
        w.delete("1.0", "end")
        w.insert("1.0", content)


def press(ui, w, key, layout, shift=False):
    code, latin, cyrillic = KEYS[key]
    if layout == "russian":
        code = ui.russian[key]
    w.focus_force()
    pump(ui.app, 0.05)
    seen = []
    probe = w.bind("<KeyPress>", lambda e: seen.append(e.keysym), "+")
    w.event_generate("<Control-Shift-KeyPress>" if shift else "<Control-KeyPress>", keycode=code, when="now")
    pump(ui.app, 0.05)
    w.unbind("<KeyPress>", probe)
    expected = latin if layout == "latin" else cyrillic
    assert [s.lower() for s in seen] == [expected.lower()]  # the layout's own symbol reached the field


def set_clipboard(ui, content):
    ui.root.clipboard_clear()
    ui.root.clipboard_append(content)
    pump(ui.app, 0.05)


def selection(w):
    if w.winfo_class() == "Entry":
        return w.selection_present() and w.get()[w.index("sel.first"):w.index("sel.last")]
    return w.get("sel.first", "sel.last") if w.tag_ranges("sel") else ""


@pytest.mark.parametrize("layout", ["latin", "russian"])
@pytest.mark.parametrize("field", ["entry", "text"])
def test_paste_copy_and_cut_act_once(ui, field, layout):
    w = getattr(ui, field)
    put(ui, w, "старое ")
    set_clipboard(ui, "вставка")
    if field == "entry":
        w.icursor("end")
    else:
        w.mark_set("insert", "end")
    press(ui, w, "V", layout)
    assert value(w) == "старое вставка"  # pasted once
    if field == "entry":
        w.select_range(0, 6)
    else:
        w.tag_add("sel", "1.0", "1.6")
    press(ui, w, "C", layout)
    assert ui.root.clipboard_get() == "старое" and value(w) == "старое вставка"
    press(ui, w, "X", layout)
    assert value(w) == " вставка" and ui.root.clipboard_get() == "старое"


# (With Shift in the Latin layout the key stays the toolkit's "select to line start" on X11.)
@pytest.mark.parametrize("layout, shift", [("latin", False), ("russian", False), ("russian", True)])
@pytest.mark.parametrize("field", ["entry", "text"])
def test_select_all(ui, field, layout, shift):
    w = getattr(ui, field)
    put(ui, w, "первая строка" if field == "entry" else "первая\nвторая")
    if field == "entry":
        w.icursor(2)
    else:
        w.mark_set("insert", "1.2")
    press(ui, w, "A", layout, shift=shift)
    # a text widget's selection runs to "end", its final line break included
    whole = value(w) if field == "entry" else value(w) + "\n"
    assert selection(w) == whole
    if field == "entry":
        assert w.index("insert") == len(value(w))
    press(ui, w, "C", layout)
    assert ui.root.clipboard_get() == whole


@pytest.mark.parametrize("layout", ["latin", "russian"])
def test_shift_held_still_acts(ui, layout):
    put(ui, ui.entry, "")
    set_clipboard(ui, "буфер")
    press(ui, ui.entry, "V", layout, shift=True)
    assert value(ui.entry) == "буфер"


@pytest.mark.parametrize("field", ["entry", "text"])
def test_shift_insert_pastes_once(ui, field):
    w = getattr(ui, field)
    put(ui, w, "")
    set_clipboard(ui, "вставка")
    w.focus_force()
    pump(ui.app, 0.05)
    w.event_generate("<Shift-KeyPress>", keycode=118, keysym="Insert", when="now")
    pump(ui.app, 0.05)
    assert value(w) == "вставка"


@pytest.mark.parametrize("key, breaks", [("V", True), ("C", True), ("X", True), ("A", True), ("Z", False)])
@pytest.mark.parametrize("field", ["entry", "text"])
def test_only_the_four_keys_stop_later_bindings(ui, field, key, breaks):
    w = getattr(ui, field)
    put(ui, w, "строка")
    later = []
    ui.root.bind_all("<Control-KeyPress>", lambda e: later.append(e.keysym))
    try:
        press(ui, w, key, "russian")
    finally:
        ui.root.unbind_all("<Control-KeyPress>")
    assert later == ([] if breaks else [KEYS[key][2]])


def test_handlers_answer_break_only_for_the_four_keys(ui):
    script = ui.root.bind_class("Entry", "<Control-KeyPress>")
    assert script  # installed with "+": the toolkit's own class bindings are still there
    assert ui.root.bind_class("Entry", "<<Paste>>") and ui.root.bind_class("Text", "<<Paste>>")
    for cls in ("Entry", "Text"):
        for pattern in ("<Control-KeyPress>", "<Shift-Insert>", "<Button-3>"):
            assert ui.root.bind_class(cls, pattern), (cls, pattern)
    assert not ui.root.bind_class("Label", "<Button-3>")


def context_menu(ui):
    menus = [w for w in ui.root.winfo_children() if w.winfo_class() == "Menu"]
    assert len(menus) == 1
    return menus[0]


def test_the_edit_menu(ui, panel):
    menu = context_menu(ui)
    assert [menu.entrycget(i, "label") for i in range(menu.index("end") + 1)] == ["Вставить", "Копировать", "Вырезать"]
    options = [str(menu.cget(o)) for o in ("tearoff", "bg", "fg", "activebackground", "activeforeground")]
    assert options == ["0", panel.K_HEADER_BG, panel.K_TEXT, panel.K_ACCENT_DARK, "#ffffff"]
    set_clipboard(ui, "вставка")
    menu.invoke(0)  # no field right-clicked yet: nothing happens
    assert value(ui.entry) == "" and value(ui.text) == ""
    put(ui, ui.text, "текст")
    ui.entry.focus_force()
    pump(ui.app, 0.05)
    x, y = ui.text.winfo_rootx() + 5, ui.text.winfo_rooty() + 5
    ui.text.event_generate("<Button-3>", x=5, y=5, rootx=x, rooty=y, when="now")
    pump(ui.app, 0.1)
    assert menu.winfo_ismapped() and (menu.winfo_rootx(), menu.winfo_rooty()) == (x, y)  # at the pointer
    menu.unpost()
    pump(ui.app, 0.1)
    assert ui.root.focus_lastfor() is ui.text  # the field clicked took the focus
    ui.entry.focus_force()  # the focus moves on; the menu still acts on the field clicked
    pump(ui.app, 0.05)
    ui.text.tag_add("sel", "1.0", "end-1c")
    menu.invoke(1)
    assert ui.root.clipboard_get() == "текст"
    menu.invoke(2)
    assert value(ui.text) == ""
    set_clipboard(ui, "вставка")
    menu.invoke(0)
    assert value(ui.text) == "вставка" and value(ui.entry) == ""


def test_a_label_gets_no_menu(ui):
    ui.other.event_generate("<Button-3>", x=2, y=2, rootx=60, rooty=60, when="now")
    pump(ui.app, 0.1)
    assert context_menu(ui).winfo_ismapped() == 0
