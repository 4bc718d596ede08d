# SPDX-License-Identifier: MIT
"""The window layer's message box as the About box (`--mode about`) shows it on the test display: its
Russian text drawn in the toolkit's own fonts (its first line's ink matches the same text drawn by the
toolkit in that font; core X fonts would draw Latin-1 mojibake of another width), the box sized to its
text with the long lines wrapped and nothing cut at its right edge, and its OK button closing it."""
import os
import subprocess
import sys

import pytest

import _winlayer_probe as wl
from test_sidekeel_screens import windowed, x_display  # noqa: F401  (fixtures)
from x11_display import wait_for

CAPTION = "КОМПАС-3D × ZU-Dizozivor (MCP)"
FIRST_LINE = "КОМПАС-3D × ZU-Dizozivor v2.0"
MARGIN = 16          # the box's margin round its text
TEXT_FONT = ("sans-serif", -13)  # the box's text font: fontconfig's sans face, 13 pixels


def dark(rgb, width, x, y):
    return rgb[(y * width + x) * 3] < 128


def ink_box(width, height, rgb, rows):
    """(left, right, count) of the dark pixels within the rows (range)."""
    xs = [x for y in rows for x in range(width) if dark(rgb, width, x, y)]
    return (min(xs), max(xs), len(xs)) if xs else None


def ink_bands(width, rgb, rows):
    """The runs of rows that hold a dark pixel: one per drawn line of text."""
    bands, inside = 0, False
    for y in rows:
        hit = any(dark(rgb, width, x, y) for x in range(width))
        bands += hit and not inside
        inside = hit
    return bands


@pytest.fixture
def about(windowed):
    box = subprocess.Popen([sys.executable, "-m", "orvela.sidekeel", "--mode", "about"],
                           env={**os.environ, "DISPLAY": windowed.name})
    h = wait_for(lambda: (lambda w: w if w and wl.class_name(w) == "OrvelaMessageBox" and wl.visible(w) else 0)(
        wl.find_window(CAPTION)), 30)
    assert h, "the About box did not appear"
    yield box, h
    if box.poll() is None:
        box.kill()
        box.wait()


def tk_ink(text):
    import tkinter
    root = tkinter.Tk()
    try:
        label = tkinter.Label(root, text=text, font=TEXT_FONT, bg="#ffffff", fg="#000000", padx=0, pady=0)
        label.pack()
        root.update()
        wait_for(lambda: (root.update(), label.winfo_ismapped())[1], 10)
        root.update()
        width, height, rgb = wl.pixels(label.winfo_id())
        return ink_box(width, height, rgb, range(height))
    finally:
        root.destroy()


def test_about_box_draws_its_russian_text_in_the_toolkits_font(about, windowed):
    box, h = about
    width, height, rgb = wait_for(lambda: (lambda p: p if ink_box(p[0], p[1], p[2], range(MARGIN, MARGIN + 18))
                                           else None)(wl.pixels(h)), 10)
    line = ink_box(width, height, rgb, range(MARGIN - 2, MARGIN + 18))
    reference = tk_ink(FIRST_LINE)
    assert abs(line[0] - MARGIN - reference[0]) <= 1, (line, reference)
    assert abs((line[1] - line[0]) - (reference[1] - reference[0])) <= 2, (line, reference)
    assert abs(line[2] - reference[2]) <= reference[2] // 10, (line, reference)
    # Sized to its text: five lines (one empty), two of them wrapped into two, so six lines of ink, and
    # nothing reaches the right margin.
    text_rows = range(MARGIN - 2, height - MARGIN - 26 - MARGIN // 2)
    assert ink_bands(width, rgb, text_rows) == 6
    assert not any(dark(rgb, width, x, y) for y in text_rows for x in range(width - MARGIN + 2, width))
    # Its OK button, at the bottom's middle, closes it.
    x, y = wl.client_origin(h)
    windowed.xdotool("mousemove", x + width // 2, y + height - MARGIN - 13, "click", 1)
    assert box.wait(20) == 0
