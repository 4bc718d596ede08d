"""The four-view verification sheet against the real simulated host, through the COM worker: a known
asymmetric part looked at as a person looks at the sheet (where its silhouette lies in each cell, so
that each title's "which way is right, which way is up" is true), the sheet's size, bands and title
positions, the summary it returns, the header texts, the previews folder and its files, the font
search, and the failures."""
import hashlib
import math
import os
import pathlib
import inspect
import shutil
import stat

import pytest

import orvela.partwright as pw

from hostjobs import close_all, control, job, tool  # noqa: E402

import _sheet_probe as probe  # noqa: E402

pytestmark = pytest.mark.usefixtures("clean_host")

CELL_W, CELL_H, HEADER_H = 560, 440, 48
SHEET = (2 * CELL_W, HEADER_H + 2 * CELL_H)
VIEWS = ["right", "front", "top", "isometric"]
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
KEYS = ["status", "image_path", "bounding_box_mm", "bodies_count", "volume_mm3", "feature_layout",
        "views_included", "size_bytes"]


@pytest.fixture(autouse=True)
def own_temp(tmp_path, monkeypatch):
    """A temporary folder of this test's own, so the previews folder starts absent."""
    monkeypatch.setenv("TMPDIR", str(tmp_path / "tmp"))
    return tmp_path / "tmp" / f"orvela-{os.geteuid()}" / "orvela_previews"


def build_known_part():
    """A 120 x 80 x 20 plate from the origin, a 40 x 30 notch cut out of its corner at the largest X and
    Y, and a 30 x 20 x 60 tower standing on its corner at the origin: no two views look alike."""
    tool("create_part", name="Проверка видов")
    tool("add_box_3d", 0, 0, 0, 120, 80, 20, operation_name="Plate")
    tool("cut_box_3d", 80, 50, 0, 40, 30, 20, operation_name="Notch")
    tool("add_box_3d", 0, 0, 20, 30, 20, 60, operation_name="Tower")


class Sheet:
    def __init__(self, path):
        self.width, self.height, self.rgb = probe.pixels(str(path))

    def px(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.rgb[i:i + 3])

    def count(self, x0, y0, x1, y1, test):
        return sum(test(self.px(x, y)) for y in range(y0, y1) for x in range(x0, x1))

    def model_pixels(self, index):
        """The pixels of the model in cell `index`: not white, below the title bar, inside the outline."""
        x0, y0 = (index % 2) * CELL_W, HEADER_H + (index // 2) * CELL_H
        return [(x - x0, y - y0) for y in range(y0 + 29, y0 + CELL_H - 1) for x in range(x0 + 1, x0 + CELL_W - 1)
                if min(self.px(x, y)) < 235]


def dark(p):
    return max(p) < 120


def light(p):
    return min(p) > 200


def silhouette(points):
    """The model's box in the cell and a function telling whether a point given as fractions of that
    box (0, 0 top left) is covered by the model."""
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    x0, x1, y0, y1 = min(xs), max(xs), min(ys), max(ys)
    covered = set(points)

    def at(fx, fy):
        return (round(x0 + fx * (x1 - x0)), round(y0 + fy * (y1 - y0))) in covered
    return (x1 - x0) / (y1 - y0), at


@pytest.fixture(scope="module")
def known_sheet(tmp_path_factory):
    """The sheet of the known part at the default resolution, rendered once for the view checks."""
    folder = tmp_path_factory.mktemp("quad")
    with pytest.MonkeyPatch.context() as mp:
        mp.setenv("TMPDIR", str(folder / "tmp"))
        job(lambda s: (s.ensure_connected(), close_all(s)))
        pw._FEATURE_LAYOUT_REGISTRY.clear()
        build_known_part()
        r = tool("render_quad_view_preview")
        yield r, Sheet(r["image_path"])
        job(close_all)


# --- what the sheet shows -----------------------------------------------------------------------------------

# Per cell: the silhouette's width over its height, and points (fractions of the silhouette's box, from its
# top left) that must be model or background if the title's axes are true.
@pytest.mark.parametrize("index, aspect, model, background", [
    # X right, Z up: the tower rises at the left (small X); the plate runs the whole width at the foot.
    (0, 120 / 80, [(0.1, 0.1), (0.1, 0.9), (0.9, 0.9)], [(0.9, 0.1), (0.5, 0.5)]),
    # Y right, Z up: the tower stands at the left (small Y).
    (1, 80 / 80, [(0.1, 0.1), (0.1, 0.9), (0.9, 0.9)], [(0.9, 0.1), (0.6, 0.5)]),
    # X right, Y up: the notch (large X and Y) is missing at the top right, the tower's corner at bottom left.
    (2, 120 / 80, [(0.1, 0.1), (0.9, 0.9), (0.1, 0.9), (0.5, 0.5)], [(0.9, 0.1)]),
])
def test_each_view_lies_the_way_its_title_says(known_sheet, index, aspect, model, background):
    got_aspect, at = silhouette(known_sheet[1].model_pixels(index))
    assert got_aspect == pytest.approx(aspect, rel=0.04)
    assert all(at(fx, fy) for fx, fy in model)
    assert not any(at(fx, fy) for fx, fy in background)


def test_isometric_keeps_z_up_and_shows_the_tower_on_the_left(known_sheet):
    points = known_sheet[1].model_pixels(3)
    xs, ys = [x for x, _ in points], [y for _, y in points]
    x0, x1, y0, y1 = min(xs), max(xs), min(ys), max(ys)

    def highest(fx_lo, fx_hi):
        """How far down the silhouette's box (0 top, 1 bottom) the model begins between two widths."""
        return (min(y for x, y in points if fx_lo <= (x - x0) / (x1 - x0) <= fx_hi) - y0) / (y1 - y0)
    # Seen from +X, -Y, +Z with Z up: the tower at the origin's corner stands at the left and is the top
    # of the picture; at the right only the plate, whose top lies well below the tower's.
    assert highest(0.0, 0.25) < 0.05
    assert highest(0.85, 1.0) > 0.3


def test_sheet_size_bands_and_titles(known_sheet):
    r, sheet = known_sheet
    assert (sheet.width, sheet.height) == SHEET
    assert sheet.px(SHEET[0] - 2, 2) == (43, 43, 43)   # one body: the dark header band
    # The header text, light on the band, starts at x 14 and stays within it.
    assert sheet.count(0, 0, 14, HEADER_H, light) == 0
    assert sheet.count(14, 10, 400, 40, light) > 300
    for i in range(4):
        x0, y0 = (i % 2) * CELL_W, HEADER_H + (i // 2) * CELL_H
        assert sheet.px(x0, y0 + 100) == (195, 203, 214)            # the cell's outline
        assert sheet.px(x0 + CELL_W - 4, y0 + 15) == (232, 236, 242)  # the title bar
        # The title: dark text from x0 + 10 along the bar's middle, nothing dark at its right end.
        assert sheet.count(x0 + 1, y0 + 1, x0 + 10, y0 + 29, dark) == 0
        assert sheet.count(x0 + 10, y0 + 4, x0 + 200, y0 + 26, dark) > 150
        assert sheet.count(x0 + 420, y0 + 1, x0 + CELL_W - 1, y0 + 29, dark) == 0


def test_result_is_the_parts_summary(known_sheet):
    r, _ = known_sheet
    assert list(r) == KEYS
    folder = pathlib.Path(r["image_path"]).parent
    assert r["status"] == "ok" and pathlib.Path(r["image_path"]).name == "quad_view_verification.png"
    assert folder.name == "orvela_previews" and stat.S_IMODE(folder.stat().st_mode) == 0o700
    assert sorted(os.listdir(folder)) == sorted(["quad_view_verification.png"] + [f"_quad_{v}.png" for v in VIEWS])
    assert r["size_bytes"] == os.path.getsize(r["image_path"])
    assert r["bounding_box_mm"] == {"min": [0.0, 0.0, 0.0], "max": [120.0, 80.0, 80.0], "size": [120.0, 80.0, 80.0]}
    assert r["bodies_count"] == 1 and r["views_included"] == VIEWS
    assert r["volume_mm3"] == 120 * 80 * 20 - 40 * 30 * 20 + 30 * 20 * 60
    assert [(f["name"], f["cut"], f["Z"]) for f in r["feature_layout"]] == [
        ("Plate", False, [0.0, 20.0]), ("Notch", True, [0.0, 20.0]), ("Tower", False, [20.0, 80.0])]


# The four views of a plate of 6 x 4 holes of 3 mm, 15 mm thick, every hole edge filleted 0.5 mm (some 48,000
# facets, so the host draws and writes it on several threads) at 140 dpi, as the host drew them before it drew
# on threads: the SHA-256 of the pixels, and the file's size as the host now writes it (in eight bands).
PLATE_VIEWS = {
    "right": ("4a0527edbd3ed2f87a37372bf93f99b7836bd7d4eb87021a2a228d8a7a5b5413", 15544),
    "front": ("36300886468ca8e3da4d477d76ab08ed974656bd68bfeacc20454cca8c250aeb", 15816),
    "top": ("aaa5697f363df5da3db543b91756cc2672bf3a0f3695ce76966992d7add9e14c", 41475),
    "isometric": ("0a436353d64e2c09a6d1370a72f7842daa9290889f1db8509bd0411fa47c2b3b", 57258),
}


def turned_ccw(width, height, rgb):
    """The picture a quarter turn counter-clockwise: source (x, y) lands at (y, width - 1 - x)."""
    px = [rgb[i:i + 3] for i in range(0, len(rgb), 3)]
    return height, width, b"".join(px[y * width + (width - 1 - row)] for row in range(width) for y in range(height))


def test_a_plate_of_many_facets_looks_as_it_always_did(tmp_path, own_temp):
    tool("create_part", name="Решето")
    shapes = [{"type": "rectangle", "x": 0, "y": 0, "width": 60, "height": 40}]
    shapes += [{"type": "circle", "xc": 10.0 * (i + 0.5), "yc": 10.0 * (j + 0.5), "radius": 3.0}
               for i in range(6) for j in range(4)]
    sketch = tool("create_sketch", shapes=shapes)
    tool("extrude_sketch", depth=15.0, sketch_name=sketch["sketch_name"])
    tool("apply_fillet", radius=0.5, selector="circular")
    r = tool("render_quad_view_preview", str(tmp_path / "sheet.png"))
    sheet = Sheet(r["image_path"])
    for i, view in enumerate(VIEWS):
        path = own_temp / f"_quad_{view}.png"
        width, height, rgb = probe.pixels(str(path))
        assert (hashlib.sha256(rgb).hexdigest(), path.stat().st_size) == PLATE_VIEWS[view], view
        # Its cell shows that very picture, turned for the top view and shrunk to the cell's picture area.
        if view == "top":
            width, height, rgb = turned_ccw(width, height, rgb)
        w, h = probe.fitted_size(width, height, CELL_W - 24, CELL_H - 48)
        shown = probe.resize(width, height, rgb, w, h)
        x0 = (i % 2) * CELL_W + (CELL_W - w) // 2
        y0 = HEADER_H + (i // 2) * CELL_H + 34 + (CELL_H - 42 - h) // 2
        cell = b"".join(sheet.rgb[3 * ((y0 + y) * sheet.width + x0):3 * ((y0 + y) * sheet.width + x0 + w)]
                        for y in range(h))
        assert cell == shown, view


def test_two_bodies_turn_the_band_red_and_warn(tmp_path):
    tool("create_part")
    tool("add_box_3d", 0, 0, 0, 40, 40, 10)
    tool("add_box_3d", 100, 0, 0, 40, 40, 10)
    r = tool("render_quad_view_preview", str(tmp_path / "two.png"))
    assert list(r) == KEYS + ["warning"] and r["bodies_count"] == 2
    assert r["warning"] == tool("list_feature_layout")["warning"]
    assert Sheet(tmp_path / "two.png").px(SHEET[0] - 2, 2) == (153, 27, 27)


@pytest.mark.parametrize("size, lo, hi, bodies, text", [
    ((120.0, 80.0, 20.0), (0.0, -40.0, 0.0), (120.0, 40.0, 20.0), 1,
     "КОМПАС-3D Проверка | X=120.0 [0.0..120.0], Y=80.0 [-40.0..40.0], Z=20.0 [0.0..20.0] мм | Тел: 1"),
    ((0.0, 0.0, 0.0), (0.0, 0.0, 0.0), (0.0, 0.0, 0.0), 0,
     "КОМПАС-3D Проверка | X=0.0 [0.0..0.0], Y=0.0 [0.0..0.0], Z=0.0 [0.0..0.0] мм | Тел: 0"),
    # A negative zero is written as zero: a box from zero reads "[0.0..80.0]".
    ((80.0, -0.0, 10.0), (-0.0, -0.0, -0.0), (80.0, -0.0, 10.0), 1,
     "КОМПАС-3D Проверка | X=80.0 [0.0..80.0], Y=0.0 [0.0..0.0], Z=10.0 [0.0..10.0] мм | Тел: 1"),
    ((12.5, 0.1, 1e-05), (-6.25, 0.0, 3.0), (6.25, 0.1, 3.00001), 2,
     "КОМПАС-3D Проверка | X=12.5 [-6.25..6.25], Y=0.1 [0.0..0.1], Z=1e-05 [3.0..3.00001] мм"
     " | ВНИМАНИЕ: 2 НЕСВЯЗНЫХ ТЕЛ!"),
])
def test_header_text(size, lo, hi, bodies, text):
    assert probe.header_text(size, lo, hi, bodies) == text


@pytest.mark.parametrize("w, h, fitted", [
    (600, 800, (294, 392)),    # a top view of 800 x 600 after its quarter turn
    (1120, 840, (523, 392)),   # the default 140 dpi picture
    (1200, 300, (536, 134)),   # wide: the width decides
    (400, 300, (400, 300)),    # smaller than the area: pasted at its own size
    (536, 392, (536, 392)),
])
def test_pictures_shrink_to_the_cell_keeping_their_aspect(w, h, fitted):
    assert probe.fitted_size(w, h, 536, 392) == fitted


def lanczos_reference(width, height, rgb, w, h):
    """The resampling worked out pixel by pixel in double precision: Lanczos-3 taps over each output's own
    span of the input, normalised, rows first."""
    def lanczos3(x):
        x = abs(x)
        if x < 1e-12:
            return 1.0
        if x >= 3.0:
            return 0.0
        px = math.pi * x
        return 3.0 * math.sin(px) * math.sin(px / 3.0) / (px * px)

    def taps(n_in, n_out):
        scale = n_in / n_out
        stretch = max(scale, 1.0)
        out = []
        for i in range(n_out):
            centre = (i + 0.5) * scale
            lo = max(0, math.floor(centre - 3.0 * stretch))
            hi = min(n_in, math.ceil(centre + 3.0 * stretch))
            weights = [lanczos3((j + 0.5 - centre) / stretch) for j in range(lo, hi)]
            total = sum(weights)
            out.append((lo, [v / total for v in weights]))
        return out

    across, down = taps(width, w), taps(height, h)
    mid = [[[sum(wt * rgb[(y * width + lo + k) * 3 + c] for k, wt in enumerate(weights)) for c in range(3)]
            for lo, weights in across] for y in range(height)]
    out = bytearray()
    for lo, weights in down:
        for x in range(w):
            for c in range(3):
                v = sum(wt * mid[lo + k][x][c] for k, wt in enumerate(weights))
                out.append(0 if v <= 0 else 255 if v >= 255 else int(v + 0.5))
    return bytes(out)


def patterned(x, y, c):
    return (x * 37 + y * 11 + c * 90) % 256 if (x // 3 + y // 2) % 2 else 255 - c * 40


def on_white(x, y, c):
    # A host's picture: white all round a small part, and a lone grey pixel far from it.
    return patterned(x, y, c) if 30 <= x < 41 and 20 <= y < 27 else 128 if (x, y) == (70, 60) else 255


@pytest.mark.parametrize("size, to, pixel", [((37, 23), (16, 11), patterned), ((40, 9), (13, 9), patterned),
                                             ((9, 7), (20, 15), patterned), ((5, 30), (5, 4), patterned),
                                             ((90, 70), (29, 23), on_white)])
def test_resampling_matches_the_pixel_by_pixel_sums(size, to, pixel):
    # Pictures of edges and gradients, shrunk, stretched and changed along one axis only, and a part on a
    # white ground: every channel within a level of the sums worked out one pixel at a time (the sheet's
    # sums run in single precision).
    width, height = size
    rgb = bytes(pixel(x, y, c) for y in range(height) for x in range(width) for c in range(3))
    got = probe.resize(width, height, rgb, *to)
    want = lanczos_reference(width, height, rgb, *to)
    assert len(got) == len(want) == to[0] * to[1] * 3
    assert max(abs(a - b) for a, b in zip(got, want)) <= 1


# --- paths, files and fonts ---------------------------------------------------------------------------------

def window_picture(path, dpi):
    """What the host's window shows of the active part, saved as the preview saves it."""
    def save(s):
        doc5 = s.api5.ActiveDocument3D()
        params = doc5.RasterFormatParam()
        params.Init()
        for k, v in {"format": 3, "colorBPP": 24, "colorType": 3, "extResolution": dpi, "extScale": 1.0,
                     "onlyThinLine": False}.items():
            setattr(params, k, v)
        return doc5.SaveAsToRasterFormat(str(path), params)
    assert job(save)
    return probe.pixels(str(path))


def test_relative_output_path_and_views_in_the_previews_folder(tmp_path, monkeypatch, own_temp):
    build_known_part()
    monkeypatch.chdir(tmp_path)
    r = tool("render_quad_view_preview", "new/dir/../sheet.png", 72)
    assert r["image_path"] == str(tmp_path / "new" / "sheet.png")
    assert Sheet(r["image_path"]).width == SHEET[0]
    # The views keep the previews folder whatever the sheet's path, each at the resolution asked; the
    # host's window is left in the isometric view: what it shows now is that view's picture.
    assert probe.pixels(str(own_temp / "_quad_top.png"))[:2] == (576, 432)
    assert window_picture(tmp_path / "window.png", 72) == probe.pixels(str(own_temp / "_quad_isometric.png"))
    assert job(lambda s: s.api5.ActiveDocument3D().hideAllPlanes) is True


def test_links_at_the_pictures_paths_are_replaced_not_followed(tmp_path, own_temp):
    build_known_part()
    victim = tmp_path / "victim.txt"
    victim.write_text("keep")
    own_temp.mkdir(parents=True, mode=0o700)
    (own_temp / "_quad_front.png").symlink_to(victim)
    (tmp_path / "sheet.png").symlink_to(victim)
    r = tool("render_quad_view_preview", str(tmp_path / "sheet.png"))
    assert victim.read_text() == "keep"
    for p in (own_temp / "_quad_front.png", tmp_path / "sheet.png"):
        assert not p.is_symlink() and probe.pixels(str(p))[0] > 0
    assert r["size_bytes"] == (tmp_path / "sheet.png").stat().st_size
    assert not [n for n in os.listdir(tmp_path) if n.startswith("~")]   # no temporary file left


def test_previews_folder_is_private(tmp_path, own_temp):
    build_known_part()
    own_temp.mkdir(parents=True)
    own_temp.chmod(0o755)
    tool("render_quad_view_preview")
    assert stat.S_IMODE(own_temp.stat().st_mode) == 0o700   # closed to others

    shutil.rmtree(own_temp)
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    own_temp.symlink_to(elsewhere)
    with pytest.raises(RuntimeError, match="orvela_previews is not a folder"):
        tool("render_quad_view_preview", str(tmp_path / "sheet.png"))
    assert os.listdir(elsewhere) == [] and not (tmp_path / "sheet.png").exists()


def test_the_hosts_font_is_taken_first_and_a_broken_one_passed_over(tmp_path, monkeypatch):
    build_known_part()
    fonts = tmp_path / "drive" / "c" / "Windows" / "Fonts"
    fonts.mkdir(parents=True)
    monkeypatch.setenv("ORVELA_DRIVE_ROOT", str(tmp_path / "drive"))
    plain = tool("render_quad_view_preview", str(tmp_path / "plain.png"))
    (fonts / "segoeui.ttf").write_bytes(b"not a font")
    broken = tool("render_quad_view_preview", str(tmp_path / "broken.png"))
    shutil.copy(DEJAVU.replace("DejaVuSans.ttf", "DejaVuSans-Bold.ttf"), fonts / "segoeui.ttf")
    other = tool("render_quad_view_preview", str(tmp_path / "other.png"))
    read = [Sheet(r["image_path"]).rgb for r in (plain, broken, other)]
    assert read[1] == read[0] and read[2] != read[0]


def test_signature_and_text():
    f = pw.render_quad_view_preview
    assert str(inspect.signature(f)) == ("(session: orvela.hostlink.KompasSession, output_path: Optional[str] = None, "
                                         "dpi: int = 140) -> dict[str, typing.Any]")
    assert f.__doc__.split("\n") == [
        "Рендерит проверочный лист из 4 проекций активной 3D-модели в схеме Z-вверх:",
        "1) Вид профиля XZ (длина X, высота Z↑),", "2) Вид с торца YZ (ширина Y, высота Z↑),",
        "3) Вид сверху XY (план),", "4) 3D Изометрия (Z↑)",
        "с заголовком (точные габариты + число твёрдых тел) и картой координат всех элементов!"]
    with pytest.raises(TypeError):
        tool("render_quad_view_preview", None, 140, "extra")


# --- failures -----------------------------------------------------------------------------------------------

NO_PART = ("Нет открытого активного 3D-документа (.m3d или .a3d). Сначала вызовите create_part, create_assembly "
           "или open_document.")


@pytest.mark.parametrize("setup", [
    lambda: None,                                                               # no document at all
    lambda: job(lambda s: s.api7.Documents.Add(s.c2d.ksDocumentDrawing, True)),  # a drawing, not a part
], ids=["none", "drawing"])
def test_without_a_part_nothing_is_written(tmp_path, own_temp, setup):
    setup()
    with pytest.raises(ValueError) as e:
        tool("render_quad_view_preview", str(tmp_path / "new" / "sheet.png"))
    assert str(e.value) == NO_PART
    assert not own_temp.exists() and not (tmp_path / "new").exists()


def test_a_refused_view_ends_the_call_and_keeps_the_old_sheet(tmp_path, own_temp):
    build_known_part()
    old = tmp_path / "sheet.png"
    old.write_bytes(b"old sheet")
    control(action="refuse", member="SaveAsToRasterFormat", code=1008)
    with pytest.raises(RuntimeError) as e:
        tool("render_quad_view_preview", str(old))
    assert str(e.value) == (f"Не удалось сохранить PNG-рендер в '{own_temp / '_quad_right.png'}'. "
                            "[КОМПАС-3D ошибка 1008] Не удалось записать файл экспорта.")
    assert old.read_bytes() == b"old sheet" and not (own_temp / "_quad_right.png").exists()
