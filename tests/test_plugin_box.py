"""The plug-in library's error box on a real display: a failed panel start inside a process that loaded
the library (as the host does) shows a dialog of the window layer's own class, captioned with the
library's name, drawn on the screen, and holding the entry call until the user closes it with the
mouse or the keyboard."""
import json
import subprocess
import sys

import pytest

import _winlayer_probe as wl
from test_plugin import BOX_CAPTION, STUB_DIR, Site
from x11_display import wait_for, x_display  # noqa: F401  (the fixture)

BOX_CLASS = "OrvelaMessageBox"
# The box's layout: sized to its text; margins of 16, an OK button of 80 x 26 centred at the bottom.
MARGIN, BUTTON_W, BUTTON_H = 16, 80, 26


@pytest.fixture
def failing_site(tmp_path, x_display):
    site = Site(tmp_path)
    missing = site.root / "no-such-folder"
    site.write_ini(f"[Paths]\nPythonExe={site.python}\nSrcDir={missing}\n")
    del site.env["ORVELA_MESSAGEBOX_RECORD"]
    site.env["DISPLAY"] = x_display.name
    return site


def boxes(pid):
    return [h for h in wl.toplevels() if wl.class_name(h) == BOX_CLASS and wl.pid(h) == pid]


@pytest.mark.parametrize("close", ["click OK", "Return", "Escape"])
def test_failed_start_shows_the_box_until_it_is_closed(failing_site, x_display, monkeypatch, close):
    monkeypatch.setenv("DISPLAY", x_display.name)
    site = failing_site
    standin = subprocess.Popen([sys.executable, str(STUB_DIR / "host_standin.py"), str(site.library), "entry:1"],
                               env=site.env, cwd=site.root, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        found = wait_for(lambda: boxes(standin.pid) and wl.visible(boxes(standin.pid)[0]))
        assert found, "no error box appeared"
        (box,) = boxes(standin.pid)
        assert wl.title(box) == BOX_CAPTION
        # The entry call waits for the user: the process has printed nothing yet.
        assert standin.poll() is None
        # Its caption holds "КОМПАС-3D" and not "ИИ-", so a search by those marks alone takes it for the
        # host (no host window is on this display); the panel's host search passes it over.
        import orvela.sidekeel as sk
        assert wl.find_host() == box
        assert sk._get_window_rect(box) is not None, "the panel's window layer sees the display"
        assert sk._find_kompas_hwnd_fast() == 0
        left, top = wl.client_origin(box)
        width, height = wl.pixels(box)[:2]
        assert width >= 300 and height > MARGIN * 3 + BUTTON_H
        bx, by = left + (width - BUTTON_W) // 2, top + height - MARGIN - BUTTON_H

        def drawn():
            w, h, rgb = wl.screenshot(None, (left, top, left + width, top + height))
            at = lambda x, y: tuple(rgb[((y - top) * w + x - left) * 3:((y - top) * w + x - left) * 3 + 3])
            # White ground, the button's black frame, and dark text pixels in the text lines' band.
            text = rgb[:(height - 2 * MARGIN - BUTTON_H) * w * 3]
            dark = sum(1 for i in range(0, len(text), 3) if text[i] < 128)
            return at(left + 4, top + 4) == (255, 255, 255) and at(bx, by + 10) == (0, 0, 0) and \
                at(bx + BUTTON_W // 2, by - 4) == (255, 255, 255) and dark > 100
        assert wait_for(drawn), "the box was not drawn"
        if close == "click OK":
            where = dict(kv.split(":") for kv in x_display.xdotool("getmouselocation").split()[:2])
            x_display.xdotool("mousemove", bx + BUTTON_W // 2, by + BUTTON_H // 2, "click", 1)
            x_display.xdotool("mousemove", where["x"], where["y"])
        else:
            x_display.xdotool("windowactivate", "--sync", box)
            x_display.xdotool("key", close)
        out, err = standin.communicate(timeout=20)
    finally:
        if standin.poll() is None:
            standin.kill()
            standin.wait()
    assert standin.returncode == 0, err
    assert json.loads(out.splitlines()[-1])["name"] == BOX_CAPTION
    assert err == "", "with a display the box is not written to the error stream"
    assert boxes(standin.pid) == []
    assert site.log_lines() == [f"[LIBRARYENTRY] mode=panel | pyExe={site.python} | srcDir={site.root / 'no-such-folder'}"]
