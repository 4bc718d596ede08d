"""Writes 2D documents in the simulated host's own drawing file format (a header line, then JSON).

`sample_drawing()` gives a drawing's content as plain data; `write_drawing(path, content)` writes it.
The content keys are the file's own: document_type, stamp (cell number -> text) and views, each view
with number, name, scale, x, y and its lists (segments, circles, arcs, rectangles, texts, axis_lines,
dimensions).

The files the drawing reader's tests read are made here in the run as well: PDFs, framed sheets and EXIF
JPEGs by the native fixture writer (native/sheetlens/fixtures), PNGs of every colour type byte by byte;
`png_size` and `png_pixel` read pictures back, `drawings_dir` is the reader's per-user picture folder."""
import json
import os
import pathlib
import struct
import subprocess
import zlib

HEADER = "orvela-kompas-2d"
VERSION = 1


def dimension(kind, text="", value=0.0, sign=0, prefix="", suffix="", deviations=None, **where):
    """A dimension entry; `deviations` (low, high) switches the deviations on."""
    d = {"kind": kind, **where, "prefix": prefix, "suffix": suffix, "nominal_text": text,
         "nominal_value": value, "sign": sign, "deviation_on": deviations is not None,
         "high_deviation": deviations[1] if deviations else 0.0,
         "low_deviation": deviations[0] if deviations else 0.0}
    return d


def view(number, name, scale=1.0, x=0.0, y=0.0, **lists):
    v = {"number": number, "name": name, "scale": scale, "x": x, "y": y}
    for key in ("segments", "circles", "arcs", "rectangles", "texts", "axis_lines", "dimensions"):
        v[key] = lists.pop(key, [])
    assert not lists, lists
    return v


def sample_drawing(document_type=1):
    """A drawing with a filled stamp (one cell in the host's markup) and two views holding every kind of
    object, line styles 1-6 and one of the document's own (7)."""
    return {
        "document_type": document_type,
        "stamp": {"1": "Вал ступенчатый", "2": "ОРВ.001.002", "3": "  ^(#12~Ст3)F=2;~  ",
                  "5": "1.25", "6": "1:2", "9": "ООО «Орвела»"},
        "views": [
            view(0, "Системный вид"),
            view(1, "Вид спереди", scale=0.5, x=120.25, y=148.5,
                 segments=[[1, 0.0, 0.0, 100.0, 0.0], [2, 0.1, 0.2, 0.30000000000000004, 7.5],
                           [3, -5.0, 10.0, 105.0, 10.0], [4, 0.0, 20.0, 50.0, 20.0],
                           [5, 1.0, 1.0, 2.0, 2.0], [6, 3.0, 3.0, 4.0, 9.0], [7, 0.0, 0.0, 0.0, 1.0]],
                 circles=[[1, 10.0, 10.0, 5.0], [2, -3.5, 4.25, 1e-3]],
                 arcs=[[1, 50.0, 50.0, 10.0, 0.0, 90.0], [4, 0.0, 0.0, 2.0, 180.0, 270.0]],
                 rectangles=[[1, 0.0, 0.0, 100.0, 40.0]],
                 texts=[{"x": 5.0, "y": 45.0, "text": "Неуказанные радиусы R1"},
                        {"x": 5.0, "y": 50.0, "text": "  HRC 45…50  "}],
                 axis_lines=[[-5.0, 20.0, 105.0, 20.0]],
                 dimensions=[
                     dimension("linear", value=100.0, x1=0.0, y1=0.0, x2=100.0, y2=0.0),
                     dimension("diametral", text="20H7", value=20.0, sign=1, xc=10.0, yc=10.0, radius=10.0),
                     dimension("radial", value=5.0, sign=3, suffix="max", xc=50.0, yc=50.0, radius=5.0),
                     dimension("angle", text="45", value=45.0),
                     dimension("linear", value=12.3456789, deviations=(-0.05, 0.1), prefix="2 отв.",
                               x1=1.5, y1=2.5, x2=13.8456789, y2=2.5),
                     dimension("diametral", value=8.0, sign=7, xc=0.0, yc=0.0, radius=4.0),
                 ]),
        ],
    }


def drawing_text(content, version=VERSION):
    return f"{HEADER} {version}\n" + json.dumps(content, ensure_ascii=False, indent=1) + "\n"


def write_drawing(path, content, version=VERSION):
    """Writes `content` to `path` (a .cdw drawing or .frw fragment) and answers the path as text."""
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(drawing_text(content, version))
    return str(path)


def dxf_entity(kind, **groups):
    """One DXF entity: its type and its groups {code: value or [values]} in code order given."""
    return (kind, groups)


def dxf_text(entities, layers=(), eof=True):
    """An ASCII DXF file: a TABLES section with the layers (name, linetype, lineweight) and an ENTITIES
    section with `entities` (from dxf_entity; group codes given as g<code>)."""
    lines = []

    def put(code, value):
        lines.extend([str(code), str(value)])
    put(0, "SECTION"), put(2, "HEADER"), put(9, "$INSUNITS"), put(70, 4), put(0, "ENDSEC")
    put(0, "SECTION"), put(2, "TABLES"), put(0, "TABLE"), put(2, "LAYER")
    for name, linetype, weight in layers:
        put(0, "LAYER"), put(2, name), put(70, 0), put(6, linetype), put(370, weight)
    put(0, "ENDTAB"), put(0, "ENDSEC")
    put(0, "SECTION"), put(2, "ENTITIES")
    for kind, groups in entities:
        put(0, kind)
        for key, value in groups.items():
            for one in value if isinstance(value, list) else [value]:
                put(int(key[1:]), one)
    put(0, "ENDSEC")
    if eof:
        put(0, "EOF")
    return "\n".join(lines) + "\n"


# ---- files for the drawing reader -------------------------------------------------------------------------

BUILD_DIR = pathlib.Path(os.environ.get("ORVELA_BUILD_DIR", pathlib.Path(__file__).resolve().parents[1] / "build"))
FIXTURES = BUILD_DIR / "native" / "sheetlens" / "sheetlens_fixtures"

A4 = (595, 842)
A3 = (842, 1191)


def fixture(*args):
    subprocess.run([str(FIXTURES), *map(str, args)], check=True, timeout=120)


def write_pdf(path, pages, size=A4, framed=True):
    """pages: one text per page ("-" for none, "|" between lines)."""
    fixture("pdf", path, size[0], size[1], 1 if framed else 0, *pages)
    return path


def write_sheet(path, w, h, box, text=None):
    fixture("sheet", path, w, h, *box, *([text] if text else []))
    return path


def write_jpeg(path, w, h, orientation):
    fixture("jpeg", path, w, h, orientation)
    return path


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def write_png(path, w, h, mode="RGB", pixel=None, rows=None):
    """A PNG of one colour (or the given rows of raw pixel bytes). Modes: RGB, RGBA, L, LA, L16, P (a
    two-colour palette whose index 0 is transparent)."""
    color_type, depth, channels = {"RGB": (2, 8, 3), "RGBA": (6, 8, 4), "L": (0, 8, 1), "LA": (4, 8, 2),
                                   "L16": (0, 16, 1), "P": (3, 8, 1)}[mode]
    if rows is None:
        if pixel is None:
            pixel = {"RGB": b"\xff\xff\xff", "RGBA": b"\x00\x00\x00\x00", "L": b"\xff", "LA": b"\x00\x00",
                     "L16": b"\x80\x00", "P": b"\x00"}[mode]
        rows = [pixel * w] * h
    raw = b"".join(b"\x00" + r for r in rows)
    data = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, color_type, 0, 0, 0))
    if mode == "P":
        data += png_chunk(b"PLTE", b"\x00\x00\x00\xff\x00\x00") + png_chunk(b"tRNS", b"\x00")
    data += png_chunk(b"IDAT", zlib.compress(raw, 6)) + png_chunk(b"IEND", b"")
    pathlib.Path(path).write_bytes(data)
    return path


def png_size(path):
    data = pathlib.Path(path).read_bytes()[:24]
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    return struct.unpack(">II", data[16:24])


def png_pixel(path, x, y):
    """The RGB value of one pixel of an 8-bit RGB PNG (any filters)."""
    data = pathlib.Path(path).read_bytes()
    w, h = struct.unpack(">II", data[16:24])
    assert data[24:26] == b"\x08\x02", "8-bit RGB expected"
    pos, idat = 8, b""
    while pos < len(data):
        n = struct.unpack(">I", data[pos:pos + 4])[0]
        if data[pos + 4:pos + 8] == b"IDAT":
            idat += data[pos + 8:pos + 8 + n]
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride, bpp = w * 3, 3
    prev = bytearray(stride)
    for row in range(y + 1):
        f = raw[row * (stride + 1)]
        line = bytearray(raw[row * (stride + 1) + 1:(row + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
    return tuple(prev[x * 3:x * 3 + 3])


def write_pageless_pdf(path):
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [] /Count 0 >>"]
    out = b"%PDF-1.4\n"
    offsets = []
    for i, o in enumerate(objs, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + o + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    out += b"".join(b"%010d 00000 n \n" % off for off in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
    pathlib.Path(path).write_bytes(out)
    return path


def drawings_dir():
    return pathlib.Path(os.environ.get("TMPDIR", "/tmp")) / f"orvela-{os.geteuid()}" / "orvela_drawings"


def drawing_files():
    d = drawings_dir()
    return sorted(p.name for p in d.iterdir()) if d.exists() else []
