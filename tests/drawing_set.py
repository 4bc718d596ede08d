"""The drawing set the reader is measured on: three sheets an engineer would draw (a plate, a stepped shaft,
a flange), each made in the run in every form a user brings: a vector PDF, clean rasters at 150 and
300 dpi, a phone's photo of the print (JPEG), a scanned PDF of that photo, and DXF in UTF-8 and in
cp1251. Each sheet keeps the list of texts drawn on it; `recall` and `wrong_tokens` measure a reading
against it.

A sheet is drawn once, as plain items in sheet millimetres (origin lower left); the fixture writer turns
them into the vector PDF (and that into the rasters), and `dxf_of` into DXF entities, where dimensions
are DIMENSION entities with their overrides, the way a CAD program writes them."""
import math
import pathlib
import re

from drawing_fixtures import fixture

# DejaVu Sans, the font the sheets are drawn in: capital height and mean advance of a character, in em.
CAP, ADVANCE = 0.729, 0.62
ARROW = 2.5


def text_width(text, h):
    return len(text) * ADVANCE * h / CAP


class Sheet:
    def __init__(self, name, w, h):
        self.name, self.w, self.h = name, w, h
        self.items = []     # ("L", x1, y1, x2, y2, width) | ("C", x, y, r, width) | ("T", x, y, h, angle, text)
        self.dxf = []       # (kind, {group: value}) in file order
        self.texts = []     # every text drawn, as a reader should give it
        self.title_texts = []  # those in the title block, which the views crop of a framed sheet leaves out

    # ---- plain geometry and texts
    def line(self, x1, y1, x2, y2, width=0.5, dxf=True):
        self.items.append(("L", x1, y1, x2, y2, width))
        if dxf:
            self.dxf.append(("LINE", {10: x1, 20: y1, 11: x2, 21: y2, 370: 50 if width >= 0.5 else 25}))

    def rect(self, x0, y0, x1, y1, width=0.5):
        for a, b, c, d in ((x0, y0, x1, y0), (x1, y0, x1, y1), (x1, y1, x0, y1), (x0, y1, x0, y0)):
            self.line(a, b, c, d, width)

    def circle(self, x, y, r, width=0.5):
        self.items.append(("C", x, y, r, width))
        self.dxf.append(("CIRCLE", {10: x, 20: y, 40: r, 370: 50}))

    def text(self, x, y, text, h=3.5, angle=0, dxf_text=None):
        self.items.append(("T", x, y, h, angle, text))
        self.texts.append(text)
        self.dxf.append(("TEXT", {10: x, 20: y, 40: h, 50: angle, 1: dxf_text or text}))

    def lines_of_text(self, x, y, lines, h=3.5, mtext=None):
        """Numbered requirements: one text a line on the sheet, one MTEXT in the DXF."""
        for k, t in enumerate(lines):
            self.items.append(("T", x, y - k * 1.8 * h, h, 0, t))
            self.texts.append(t)
        self.dxf.append(("MTEXT", {10: x, 20: y + h, 40: h, 1: mtext or "\\P".join(lines)}))

    def _arrow(self, x, y, ux, uy):
        for s in (1, -1):
            a = math.atan2(uy, ux) + s * math.radians(10)
            self.items.append(("L", x, y, x + ARROW * math.cos(a), y + ARROW * math.sin(a), 0.25))

    # ---- dimensions: drawn as lines and a text, written to DXF as DIMENSION entities
    def hdim(self, x1, x2, y_from, y_line, text=None, override=None):
        text = text or f"{abs(x2 - x1):g}"
        up = 1 if y_line > y_from else -1
        for x in (x1, x2):
            self.items.append(("L", x, y_from + up, x, y_line + 2 * up, 0.25))
        self.items.append(("L", x1, y_line, x2, y_line, 0.25))
        self._arrow(x1, y_line, 1, 0), self._arrow(x2, y_line, -1, 0)
        self.items.append(("T", (x1 + x2) / 2 - text_width(text, 3.5) / 2, y_line + 1, 3.5, 0, text))
        self.texts.append(text)
        self.dxf.append(("DIMENSION", {70: 32, 10: x2, 20: y_line, 13: x1, 23: y_from, 14: x2, 24: y_from, 50: 0,
                                       42: abs(x2 - x1), **({1: override} if override else {})}))

    def vdim(self, y1, y2, x_from, x_line, text=None, override=None, at=0.5):
        """A vertical dimension; its text centred `at` the share of the line's length from below (off
        an axis line that crosses the dimension line's middle)."""
        text = text or f"{abs(y2 - y1):g}"
        out = 1 if x_line > x_from else -1
        for y in (y1, y2):
            self.items.append(("L", x_from + out, y, x_line + 2 * out, y, 0.25))
        self.items.append(("L", x_line, y1, x_line, y2, 0.25))
        self._arrow(x_line, y1, 0, 1), self._arrow(x_line, y2, 0, -1)
        self.items.append(("T", x_line - 1, y1 + (y2 - y1) * at - text_width(text, 3.5) / 2, 3.5, 90, text))
        self.texts.append(text)
        self.dxf.append(("DIMENSION", {70: 32, 10: x_line, 20: y2, 13: x_from, 23: y1, 14: x_from, 24: y2, 50: 90,
                                       42: abs(y2 - y1), **({1: override} if override else {})}))

    def hole_note(self, xc, yc, r, x_shelf, y_shelf, text, override):
        """A diameter dimension of a hole: a leader from the circle to a shelf holding the note."""
        a = math.atan2(y_shelf - yc, x_shelf - xc)
        px, py = xc + r * math.cos(a), yc + r * math.sin(a)
        w = text_width(text, 3.5) + 1
        self.items.append(("L", px, py, x_shelf, y_shelf, 0.25))
        self.items.append(("L", x_shelf, y_shelf, x_shelf + w, y_shelf, 0.25))
        self._arrow(px, py, math.cos(a), math.sin(a))
        self.items.append(("T", x_shelf + 0.5, y_shelf + 1, 3.5, 0, text))
        self.texts.append(text)
        self.dxf.append(("DIMENSION", {70: 35, 10: xc - r * math.cos(a), 20: yc - r * math.sin(a), 15: px, 25: py,
                                       42: 2 * r, 1: override}))

    def title_block(self, x0, y0, name, designation, material, scale):
        """The title block's cells that carry values: name, designation, material, scale."""
        self.rect(x0, y0, x0 + 120, y0 + 40)
        self.line(x0, y0 + 15, x0 + 120, y0 + 15)
        self.line(x0, y0 + 28, x0 + 120, y0 + 28)
        self.line(x0 + 95, y0 + 15, x0 + 95, y0 + 28)
        self.text(x0 + 4, y0 + 31, designation, h=5)
        self.text(x0 + 4, y0 + 18.5, name, h=7)
        self.text(x0 + 98, y0 + 19.5, scale, h=3.5)
        self.text(x0 + 4, y0 + 5, material, h=5)
        self.title_texts = [designation, name, scale, material]


def plate():
    s = Sheet("plate", 210, 297)
    x0, y0 = 40, 170
    s.rect(x0, y0, x0 + 100, y0 + 60)
    for hx, hy in ((10, 10), (90, 10), (10, 50), (90, 50)):
        s.circle(x0 + hx, y0 + hy, 4)
    s.hdim(x0, x0 + 100, y0 + 60, y0 + 78)
    s.hdim(x0 + 10, x0 + 90, y0 + 50, y0 + 68)
    s.vdim(y0, y0 + 60, x0, x0 - 18)
    s.vdim(y0 + 10, y0 + 50, x0 + 10, x0 - 8)
    s.rect(x0 + 120, y0, x0 + 128, y0 + 60)
    s.hdim(x0 + 120, x0 + 128, y0 + 60, y0 + 70)
    s.hole_note(x0 + 90, y0 + 10, 4, x0 + 104, y0 - 12, "4 отв. Ø8", "4 отв. %%c<>")
    s.text(x0 + 2, y0 - 22, "Ra 6,3")
    s.lines_of_text(25, 120, ["1. Размеры для справок.", "2. Острые кромки притупить.",
                              "3. Неуказанные предельные отклонения ±IT14/2."],
                    mtext="1. Размеры для справок.\\P2. Острые {\\fArial|b0;кромки} притупить.\\P"
                          "3. Неуказанные предельные отклонения \\U+00B1IT14/2.")
    s.title_block(80, 10, "Пластина", "ОРВ.033.001", "Сталь 45 ГОСТ 1050-2013", "М 1:1")
    return s


def shaft():
    s = Sheet("shaft", 297, 210)
    x0, ya = 50, 140
    steps = [(40, 30), (60, 40), (30, 25)]
    x = x0
    for length, d in steps:
        s.rect(x, ya - d / 2, x + length, ya + d / 2)
        x += length
    s.line(x0 - 5, ya, x + 5, ya, 0.25)
    x = x0
    for length, d in steps:
        s.hdim(x, x + length, ya - d / 2, ya - 36)
        s.vdim(ya - d / 2, ya + d / 2, x + length / 2, x + length / 2, text=f"Ø{d}", override="%%c<>", at=0.72)
        x += length
    s.hdim(x0, x, ya + 10, ya + 36)
    s.text(x0 + 135, ya + 16, "2 фаски 1x45°", dxf_text="2 фаски 1x45%%d")
    s.text(x0 + 135, ya + 4, "Ra 3,2")
    s.lines_of_text(30, 80, ["1. 240...280 HB.", "2. Острые кромки притупить."])
    s.title_block(167, 10, "Вал", "ОРВ.033.002", "Сталь 40Х ГОСТ 4543-2016", "М 1:1")
    return s


def flange():
    s = Sheet("flange", 420, 297)
    cx, cy = 110, 170
    s.circle(cx, cy, 60)
    s.circle(cx, cy, 30)
    s.circle(cx, cy, 45, 0.25)
    for k in range(6):
        a = math.radians(90 + 60 * k)
        s.circle(cx + 45 * math.cos(a), cy + 45 * math.sin(a), 5)
    s.line(cx - 66, cy, cx + 66, cy, 0.25)
    s.line(cx, cy - 66, cx, cy + 66, 0.25)
    s.hole_note(cx + 45 * math.cos(math.radians(30)), cy + 45 * math.sin(math.radians(30)), 5, cx + 62, cy + 68,
                "6 отв. Ø10", "6 отв. %%c<>")
    # The section: the flange's thickness 20, the hub's 12, the diameters across it.
    sx = 230
    s.rect(sx, cy - 60, sx + 20, cy + 60)
    s.rect(sx + 20, cy - 30, sx + 32, cy + 30)
    s.hdim(sx, sx + 20, cy - 60, cy - 72)
    s.hdim(sx + 20, sx + 32, cy - 30, cy - 42)
    s.vdim(cy - 60, cy + 60, sx + 20, sx + 60, text="Ø120", override="%%c<>")
    s.vdim(cy - 30, cy + 30, sx + 32, sx + 46, text="Ø60", override="%%c<>")
    s.vdim(cy - 45, cy + 45, sx, sx - 14, text="Ø90", override="%%c<>")
    s.text(sx + 40, cy + 72, "Ra 12,5")
    s.lines_of_text(60, 100, ["1. Неуказанные радиусы R2.", "2. Покрытие Хим. Окс. прм."])
    s.title_block(290, 10, "Фланец", "ОРВ.033.003", "Сталь 20 ГОСТ 1050-2013", "М 1:2")
    return s


SHEETS = {"plate": plate, "shaft": shaft, "flange": flange}
PT_PER_MM = 72 / 25.4


# ---- the forms ------------------------------------------------------------------------------------------------

def write_spec(sheet, path):
    rows = [f"P\t{sheet.w}\t{sheet.h}"]
    for item in sheet.items:
        rows.append("\t".join(str(round(v, 3)) if isinstance(v, float) else str(v) for v in item))
    pathlib.Path(path).write_text("\n".join(rows) + "\n", encoding="utf-8")
    return path


def vector_pdf(sheet, folder):
    out = pathlib.Path(folder) / f"{sheet.name}_vector.pdf"
    if not out.exists():
        fixture("drawing", write_spec(sheet, pathlib.Path(folder) / f"{sheet.name}.spec"), out)
    return out


def raster(sheet, folder, dpi):
    out = pathlib.Path(folder) / f"{sheet.name}_{dpi}dpi.png"
    if not out.exists():
        fixture("raster", vector_pdf(sheet, folder), dpi, out)
    return out


def photo(sheet, folder):
    out = pathlib.Path(folder) / f"{sheet.name}_photo.jpg"
    if not out.exists():
        fixture("photolike", raster(sheet, folder, 200), out, 33)
    return out


def scanned_pdf(sheet, folder):
    out = pathlib.Path(folder) / f"{sheet.name}_scan.pdf"
    if not out.exists():
        fixture("scan", photo(sheet, folder), out, round(sheet.w * PT_PER_MM), round(sheet.h * PT_PER_MM))
    return out


def dxf_of(sheet, encoding="utf-8", shift=(0.0, 0.0)):
    """The sheet as DXF text in `encoding`: AC1021 (UTF-8) or AC1015 with $DWGCODEPAGE ANSI_1251. The
    drawing is moved by `shift` mm, so that a part of it lies at negative coordinates, as it does when the
    origin is the part's corner."""
    lines = []

    def put(code, value):
        lines.extend([str(code), str(value)])
    put(0, "SECTION"), put(2, "HEADER")
    if encoding == "utf-8":
        put(9, "$ACADVER"), put(1, "AC1021")
    else:
        put(9, "$ACADVER"), put(1, "AC1015"), put(9, "$DWGCODEPAGE"), put(3, "ANSI_1251")
    put(9, "$INSUNITS"), put(70, 4), put(0, "ENDSEC")
    put(0, "SECTION"), put(2, "ENTITIES")
    dx, dy = shift
    for kind, groups in sheet.dxf:
        put(0, kind), put(8, "0")
        for code, value in groups.items():
            if isinstance(value, float) or isinstance(value, int) and code != 70 and code != 370:
                value = round(value + (dx if code in (10, 11, 13, 14, 15) else dy if code in (20, 21, 23, 24, 25)
                                       else 0), 4)
            put(code, value)
    put(0, "ENDSEC"), put(0, "EOF")
    text = "\n".join(lines) + "\n"
    return text.encode("utf-8" if encoding == "utf-8" else "cp1251")


def dxf_file(sheet, folder, encoding, shift=(0.0, 0.0)):
    out = pathlib.Path(folder) / f"{sheet.name}_{encoding}.dxf"
    out.write_bytes(dxf_of(sheet, encoding, shift))
    return out


# ---- measures ---------------------------------------------------------------------------------------------------

# Latin and Cyrillic letters of one shape: on a picture no reader can tell them apart.
SAME_SHAPE = str.maketrans("АВЕКМНОРСТХаеорсухі", "ABEKMHOPCTXaeopcyxi")


def canonical(text):
    """A text as it is compared: the diameter sign as the reader writes it (⌀), letters of one shape in
    Latin and Cyrillic taken as one, blanks single."""
    return " ".join(text.replace("Ø", "⌀").translate(SAME_SHAPE).split())


def found(drawn, lines):
    """Whether the drawn text stands whole in one of the read lines: the line itself, or words of it."""
    t = canonical(drawn)
    pattern = re.compile(r"(?:^|(?<=\s))" + re.escape(t) + r"(?=\s|$)")
    return any(pattern.search(canonical(line)) for line in lines)


def recall(sheet, lines, cropped=False):
    """The drawn texts asked for and those of them missed in the read lines. A reading of the views
    crop (`cropped`) is not asked for the title block's texts, which the crop leaves out."""
    lines = [line for block in lines for line in str(block).split("\n")]
    wanted = [t for t in dict.fromkeys(sheet.texts) if not (cropped and t in sheet.title_texts)]
    return wanted, [t for t in wanted if not found(t, lines)]


def wrong_tokens(sheet, tokens):
    """The extracted tokens that are no substring of a text drawn on the sheet."""
    drawn = [canonical(t) for t in sheet.texts]
    return [tok for items in tokens.values() for tok in items if not any(canonical(tok) in t for t in drawn)]
