"""The pictures the vision model is shown: picture files as data URLs, and the drawing-versus-model
comparison picture (its layout, colours, titles with and without a TrueType font, and its write into the
previews folder through a temporary file and a rename)."""
import base64
import os
import pathlib
import struct
import zlib

import pytest

import _sheet_probe as sheet
import _thinkwire_probe as probe
from orvela import thinkwire

encode = thinkwire._encode_image_data_url
compare = thinkwire._build_side_by_side_comparison

BACKGROUND = (28, 32, 38)
LEFT_BAND = (30, 58, 95)
RIGHT_BAND = (38, 43, 52)
TITLE = (240, 248, 255)


def write_png(path, width, height, colour, mode="RGB"):
    """A one-colour PNG: mode "RGB", "RGBA" (colour has four values) or "P" (a one-entry palette)."""
    colour_type, pixel = {"RGB": (2, bytes(colour)), "RGBA": (6, bytes(colour)), "P": (3, b"\x00")}[mode]
    rows = b"".join(b"\x00" + pixel * width for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    body = chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
    if mode == "P":
        body += chunk(b"PLTE", bytes(colour))
    body += chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
    pathlib.Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" + body)
    return str(path)


class Picture:
    def __init__(self, path):
        self.width, self.height, self._rgb = sheet.pixels(str(path))

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self._rgb[i:i + 3])

    def bright_pixels(self, x0, y0, x1, y1):
        return sum(1 for y in range(y0, y1) for x in range(x0, x1) if min(self.at(x, y)) > 150)


def near(a, b, tolerance=2):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


@pytest.fixture
def previews(tmp_path, monkeypatch):
    """A temporary folder of its own, so the previews folder starts missing."""
    monkeypatch.setenv("TMPDIR", str(tmp_path / "tmp"))
    (tmp_path / "tmp").mkdir()
    return tmp_path / "tmp" / f"orvela-{os.geteuid()}" / "orvela_previews"


# Data URLs.

@pytest.mark.parametrize("data", [b"", b"a", b"ab", b"abc", b"abcd", bytes(range(256)) * 41, b"\xff\xd8\xff\xe0JFIF"])
def test_data_url_is_the_files_bytes_in_base64(tmp_path, data):
    path = tmp_path / "picture.jpg"
    path.write_bytes(data)
    assert encode(str(path)) == "data:image/png;base64," + base64.b64encode(data).decode()
    assert encode(path) == encode(os.fsencode(str(path)))


@pytest.mark.parametrize("make, error", [
    (lambda d: d / "missing.png", FileNotFoundError),
    (lambda d: d, IsADirectoryError),
])
def test_data_url_of_what_is_no_file(tmp_path, make, error):
    target = make(tmp_path)
    with pytest.raises(error) as info:
        encode(str(target))
    assert info.value.filename == str(target)


def test_data_url_of_an_unreadable_file(tmp_path):
    path = tmp_path / "locked.png"
    path.write_bytes(b"x")
    path.chmod(0)
    try:
        if os.access(path, os.R_OK):
            pytest.skip("the tests run as a user who reads every file")
        with pytest.raises(PermissionError):
            encode(str(path))
    finally:
        path.chmod(0o600)


def test_data_url_wants_a_path(tmp_path):
    with pytest.raises(TypeError):
        encode(12)
    # A path cut short at a null byte would name another file.
    (tmp_path / "a").write_bytes(b"secret")
    with pytest.raises(ValueError, match="null"):
        encode(str(tmp_path / "a") + "\0.png")


# The comparison picture.

@pytest.mark.parametrize("drawing, sheet_size, width", [
    ((1240, 1754), (1120, 928), 593 + 12 + 1013),
    ((1754, 1240), (1120, 928), 860 + 12 + 1013),
    ((2000, 100), (1120, 928), 860 + 12 + 1013),
    ((100, 1000), (1120, 928), 480 + 12 + 1013),
    ((600, 840), (5, 1), 600 + 12 + 1120),
    ((600, 840), (1, 5), 600 + 12 + 720),
])
def test_layout(tmp_path, previews, drawing, sheet_size, width):
    d = write_png(tmp_path / "d.png", *drawing, (200, 30, 30))
    q = write_png(tmp_path / "q.png", *sheet_size, (30, 200, 30))
    path = compare(d, q)
    assert path == str(previews / "comparison_drawing_vs_3d.png")
    pic = Picture(path)
    assert (pic.width, pic.height) == (width, 884)
    panel = width - 12 - ({(5, 1): 1120, (1, 5): 720}.get(sheet_size) or 1013)
    assert near(pic.at(0, 44), (200, 30, 30)) and near(pic.at(panel - 1, 883), (200, 30, 30))
    assert near(pic.at(panel + 12, 44), (30, 200, 30)) and near(pic.at(width - 1, 883), (30, 200, 30))
    assert pic.at(2, 2) == LEFT_BAND and pic.at(panel + 14, 43) == RIGHT_BAND
    # The left band's included right edge is the gap's first column above the panels only.
    assert pic.at(panel, 0) == LEFT_BAND and pic.at(panel, 44) == LEFT_BAND and pic.at(panel, 45) == BACKGROUND
    assert pic.at(panel + 1, 20) == BACKGROUND and pic.at(panel + 11, 500) == BACKGROUND
    assert sorted(os.listdir(previews)) == ["comparison_drawing_vs_3d.png"]


def test_titles_are_written_in_the_bands(tmp_path, previews):
    d = write_png(tmp_path / "d.png", 600, 840, (0, 0, 0))
    q = write_png(tmp_path / "q.png", 1120, 928, (0, 0, 0))
    pic = Picture(compare(d, q))
    right = 600 + 12
    # The letters start at x 14, their tops at y 10: nothing bright above or left of them.
    assert pic.bright_pixels(14, 10, 400, 40) > 300 and pic.bright_pixels(right + 14, 10, right + 700, 40) > 300
    assert pic.bright_pixels(0, 0, 600, 9) == 0 and pic.bright_pixels(0, 0, 13, 44) == 0
    assert pic.bright_pixels(right, 0, right + 13, 44) == 0
    assert max(max(pic.at(x, y)) for y in range(10, 40) for x in range(14, 400)) >= 235


def test_builtin_font_stands_in_for_a_missing_truetype_font(tmp_path):
    d = write_png(tmp_path / "d.png", 600, 840, (0, 0, 0))
    q = write_png(tmp_path / "q.png", 1120, 928, (0, 0, 0))
    out = tmp_path / "builtin.png"
    probe.comparison_with_builtin_font(d, q, str(out))
    pic = Picture(out)
    assert (pic.width, pic.height) == (600 + 12 + 1013, 884)
    assert pic.bright_pixels(14, 10, 400, 40) > 50 and pic.bright_pixels(612 + 14, 10, 612 + 700, 40) > 50
    assert pic.bright_pixels(0, 0, 600, 9) == 0 and pic.at(2, 2) == LEFT_BAND


def test_broken_windows_font_falls_back(tmp_path, previews):
    fonts = pathlib.Path(os.environ["ORVELA_DRIVE_ROOT"]) / "c" / "Windows" / "Fonts"
    fonts.mkdir(parents=True, exist_ok=True)
    (fonts / "segoeui.ttf").write_bytes(b"not a font")
    try:
        d = write_png(tmp_path / "d.png", 600, 840, (0, 0, 0))
        q = write_png(tmp_path / "q.png", 1120, 928, (0, 0, 0))
        pic = Picture(compare(d, q))
        assert pic.bright_pixels(14, 10, 400, 40) > 300
    finally:
        (fonts / "segoeui.ttf").unlink()


@pytest.mark.parametrize("mode, colour, shown", [
    ("P", (10, 120, 220), (10, 120, 220)),
    # Transparent pixels keep their stored colour: alpha is dropped, not laid over a background.
    ("RGBA", (200, 10, 10, 0), (200, 10, 10)),
    ("RGBA", (10, 200, 10, 128), (10, 200, 10)),
])
def test_palette_and_transparent_pictures(tmp_path, previews, mode, colour, shown):
    d = write_png(tmp_path / "d.png", 600, 840, colour, mode)
    q = write_png(tmp_path / "q.png", 1120, 928, colour, mode)
    pic = Picture(compare(d, q))
    assert near(pic.at(300, 400), shown) and near(pic.at(612 + 500, 400), shown)


@pytest.mark.parametrize("drawing, quad", [
    ("missing", "sheet"), ("drawing", "missing"), ("", "sheet"), ("drawing", ""), (None, "sheet"),
    ("drawing", None), ("folder", "sheet"), ("drawing", "folder"), ("text", "sheet"), ("drawing", "text"),
    (12, "sheet"), ("drawing", "empty"), ("drawing", "nul"),
])
def test_no_picture_without_two_pictures(tmp_path, previews, drawing, quad):
    files = {"drawing": write_png(tmp_path / "d.png", 60, 80, (1, 2, 3)),
             "sheet": write_png(tmp_path / "q.png", 60, 80, (1, 2, 3)),
             "missing": str(tmp_path / "missing.png"), "folder": str(tmp_path)}
    (tmp_path / "t.png").write_text("это не картинка")
    (tmp_path / "e.png").write_bytes(b"")
    files["text"], files["empty"] = str(tmp_path / "t.png"), str(tmp_path / "e.png")
    files["nul"] = files["sheet"] + "\0.png"
    assert compare(files.get(drawing, drawing), files.get(quad, quad)) is None
    assert not (previews / "comparison_drawing_vs_3d.png").exists()
    assert not previews.exists() or os.listdir(previews) == []


def test_second_picture_replaces_the_first_and_a_planted_link_is_not_followed(tmp_path, previews):
    d = write_png(tmp_path / "d.png", 600, 840, (255, 0, 0))
    q = write_png(tmp_path / "q.png", 1120, 928, (0, 0, 255))
    first = compare(d, q)
    outside = tmp_path / "outside.png"
    outside.write_bytes(b"keep")
    os.remove(first)
    os.symlink(outside, first)
    d2 = write_png(tmp_path / "d2.png", 1240, 1754, (0, 255, 0))
    second = compare(d2, q)
    assert second == first
    assert not os.path.islink(second) and outside.read_bytes() == b"keep"
    pic = Picture(second)
    assert pic.width == 593 + 12 + 1013 and near(pic.at(10, 400), (0, 255, 0))
    assert sorted(os.listdir(previews)) == ["comparison_drawing_vs_3d.png"]


def test_unusable_previews_folder_gives_none(tmp_path, previews):
    d = write_png(tmp_path / "d.png", 60, 80, (1, 2, 3))
    previews.parent.mkdir(mode=0o700)
    previews.write_text("a file where the folder should be")
    assert compare(d, d) is None


def test_data_url_of_the_comparison(tmp_path, previews):
    d = write_png(tmp_path / "d.png", 60, 80, (1, 2, 3))
    path = compare(d, d)
    assert encode(path) == "data:image/png;base64," + base64.b64encode(pathlib.Path(path).read_bytes()).decode()
