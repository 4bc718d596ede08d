"""Screenshots of the screen under Xvfb with its window manager: the simulated host's visible window, and
the panel's rail and dock beside it, read back as the user would see them (the root window's pixels) and
checked by their colours at stated points. Every screenshot is kept as a PNG test artefact: in
$ORVELA_TEST_ARTIFACTS/screens when that is set, else in the run's pytest base folder under screens/."""
import os
import pathlib
import struct
import zlib

import pytest

import _winlayer_probe as wl
from test_host_window import host, mdihost, windowed  # noqa: F401  (fixtures)
from x11_display import wait_for, x_display  # noqa: F401  (the fixture)

RIBBON = (0x2B, 0x57, 0x9A)
WHITE = (0xFF, 0xFF, 0xFF)
SCREEN = (1920, 1080)  # the test display's screen (x11_display)


def rgb(text):
    """(r, g, b) of a "#rrggbb" colour."""
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


@pytest.fixture(scope="module")
def shots_dir(tmp_path_factory):
    root = os.environ.get("ORVELA_TEST_ARTIFACTS")
    d = pathlib.Path(root) / "screens" if root else tmp_path_factory.getbasetemp() / "screens"
    d.mkdir(parents=True, exist_ok=True)
    return d


class Shot:
    """One screenshot: its file and its pixels, looked up by screen position."""

    def __init__(self, path, area=None):
        self.path = path
        self.left, self.top = (area or (0, 0))[:2]
        self.width, self.height, self.rgb = wl.screenshot(str(path), area)

    def at(self, x, y):
        i = ((y - self.top) * self.width + (x - self.left)) * 3
        return tuple(self.rgb[i:i + 3])


@pytest.fixture
def shoot(shots_dir, request):
    """shoot(label, area=None): a screenshot named after the test and the label."""
    def fn(label, area=None):
        name = f"{request.node.name}-{label}.png".replace("/", "_").replace("[", "-").replace("]", "")
        return Shot(shots_dir / name, area)
    return fn


def read_png(path):
    """(width, height, rgb bytes) of an 8-bit RGB PNG, decoded here with zlib and the five row filters,
    so the file is checked apart from the library that wrote it."""
    data = pathlib.Path(path).read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        assert zlib.crc32(kind + body) == struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert (depth, colour, interlace) == (8, 2, 0), "8-bit RGB, not interlaced"
    raw, stride, out, prev = zlib.decompress(idat), width * 3, bytearray(), bytearray(width * 3)
    for y in range(height):
        kind, row = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = row[i - 3] if i >= 3 else 0
            b, c = prev[i], prev[i - 3] if i >= 3 else 0
            if kind == 1:
                row[i] = (row[i] + a) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + b) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        out += row
        prev = row
    return width, height, bytes(out)


# ---- the screenshot itself -----------------------------------------------------------------------------

def test_screenshot_file_holds_the_pixels_read(host, shoot):
    # A piece across the host window's top-left corner: the window manager's frame, the ribbon and the
    # desktop, so the picture has edges for the row filters to work on.
    left, top = wl.client_origin(host)
    area = (left - 20, top - 20, left + 60, top + 30)
    shot = shoot("corner", area)
    assert (shot.width, shot.height) == (80, 50)
    assert read_png(shot.path) == (80, 50, shot.rgb)
    assert shot.at(left + 5, top + 5) == RIBBON
    assert not shot.path.with_name(shot.path.name + ".part").exists()


def test_whole_screen_by_default(host, shoot):
    shot = shoot("screen")
    assert (shot.width, shot.height) == SCREEN
    assert shot.path.stat().st_size > 0


@pytest.mark.parametrize("area", [(-1, 0, 10, 10), (0, -1, 10, 10), (0, 0, 1921, 10), (0, 0, 10, 1081),
                                  (10, 10, 10, 20), (10, 20, 20, 10)])
def test_area_off_the_screen_or_empty_is_refused(windowed, tmp_path, area):
    with pytest.raises(ValueError, match="is not a part of the 1920 x 1080 screen"):
        wl.screenshot(str(tmp_path / "x.png"), area)
    assert list(tmp_path.iterdir()) == []


def test_unwritable_path_is_an_error_and_leaves_nothing(windowed, tmp_path):
    with pytest.raises(RuntimeError, match="was not written"):
        wl.screenshot(str(tmp_path / "no-such-folder" / "x.png"), (0, 0, 4, 4))


# ---- the bare host window -----------------------------------------------------------------------------

def test_bare_host_window_shows_its_ribbon_and_an_empty_workspace(host, shoot):
    (mdi,) = mdihost(host)
    L, T, R, B = wl.rect(mdi)
    # Nothing lies over the host: an empty workspace is white to its edges, the ribbon above it blue.
    shot = wait_for(lambda: (lambda s: s if s.at(L + 1, T + 1) == WHITE else None)(shoot("host")))
    assert shot, "the workspace was not drawn"
    for x, y in [(L, T), (R - 1, T), (L, B - 1), (R - 1, B - 1), ((L + R) // 2, (T + B) // 2)]:
        assert shot.at(x, y) == WHITE, (x, y)
    for x in (L, (L + R) // 2, R - 1):
        assert shot.at(x, T - 1) == RIBBON
        assert shot.at(x, T - 145) == RIBBON
    # The window manager's frame surrounds the client area: the pixel left of the workspace is not white.
    assert shot.at(L - 1, (T + B) // 2) != WHITE
