"""The drawing section of the demo: one sheet, a support plate, met in the four forms a user hands over. The
host's own drawing (.cdw) is read through the host; the same plate as a DXF is imported by the host; the
sheet printed to PDF and a phone photo of the host's sheet picture are read by MuPDF, OpenCV and OCR. Each
record is summarised. The files are made in the run, in the build folder's demo-out/drawings/ (the photo
from the picture the host draws there); the reader's own pictures go to its per-user folder, as always."""
import json
import os
import pathlib
import re
import subprocess

from orvela import sheetlens

ROOT = pathlib.Path(__file__).resolve().parents[1]
BUILD = pathlib.Path(os.environ.get("ORVELA_BUILD_DIR", ROOT / "build"))
OUT = BUILD / "demo-out" / "drawings"
FIXTURES = BUILD / "native" / "sheetlens" / "sheetlens_fixtures"

STAMP = {"1": "Плита опорная", "2": "ДЕМО.002.001", "3": "Сталь 45 ГОСТ 1050-2013", "5": "0.42", "6": "1:1",
         "9": "Орвела"}


def _dimension(kind, text="", value=0.0, sign=0, **where):
    return {"kind": kind, **where, "prefix": "", "suffix": "", "nominal_text": text, "nominal_value": value,
            "sign": sign, "deviation_on": False, "high_deviation": 0.0, "low_deviation": 0.0}


# The plate in its main view: 80 x 50 with a bore of 20H7 and two holes of 8, at full scale in the sheet's
# upper middle.
PLATE = {
    "number": 1, "name": "Главный вид", "scale": 1.0, "x": 110.0, "y": 190.0,
    "segments": [], "arcs": [],
    "rectangles": [[1, -40.0, -25.0, 80.0, 50.0]],
    "circles": [[1, 0.0, 0.0, 10.0], [1, -28.0, 0.0, 4.0], [1, 28.0, 0.0, 4.0]],
    "axis_lines": [[-46.0, 0.0, 46.0, 0.0], [0.0, -30.0, 0.0, 30.0]],
    "texts": [{"x": -40.0, "y": -55.0, "text": "2 отв. ⌀8 сквозные"}],
    "dimensions": [_dimension("linear", value=80.0, x1=-40.0, y1=-35.0, x2=40.0, y2=-35.0),
                   _dimension("linear", value=50.0, x1=50.0, y1=-25.0, x2=50.0, y2=25.0),
                   _dimension("diametral", text="20H7", sign=1, xc=0.0, yc=0.0, radius=10.0),
                   _dimension("radial", value=4.0, sign=3, xc=28.0, yc=0.0, radius=4.0)],
}


def write_cdw(path):
    content = {"document_type": 1, "stamp": STAMP, "views": [
        {"number": 0, "name": "Системный вид", "scale": 1.0, "x": 0.0, "y": 0.0}, PLATE]}
    path.write_text("orvela-kompas-2d 1\n" + json.dumps(content, ensure_ascii=False, indent=1) + "\n",
                    encoding="utf-8")


def write_dxf(path):
    """The plate's geometry and note as an ASCII DXF: outline and holes on a contour layer, axes on a
    centre-line layer."""
    out = []

    def put(code, value):
        out.extend([str(code), str(value)])
    put(0, "SECTION"), put(2, "HEADER"), put(9, "$INSUNITS"), put(70, 4), put(0, "ENDSEC")
    put(0, "SECTION"), put(2, "TABLES"), put(0, "TABLE"), put(2, "LAYER")
    for name, linetype, weight in (("КОНТУР", "CONTINUOUS", 50), ("ОСИ", "CENTER", 18)):
        put(0, "LAYER"), put(2, name), put(70, 0), put(6, linetype), put(370, weight)
    put(0, "ENDTAB"), put(0, "ENDSEC")
    put(0, "SECTION"), put(2, "ENTITIES")
    x, y, w, h = PLATE["rectangles"][0][1:]
    for (x1, y1), (x2, y2) in (((x, y), (x + w, y)), ((x + w, y), (x + w, y + h)), ((x + w, y + h), (x, y + h)),
                               ((x, y + h), (x, y))):
        put(0, "LINE"), put(8, "КОНТУР"), put(10, x1), put(20, y1), put(11, x2), put(21, y2)
    for _, xc, yc, r in PLATE["circles"]:
        put(0, "CIRCLE"), put(8, "КОНТУР"), put(10, xc), put(20, yc), put(40, r)
    for x1, y1, x2, y2 in PLATE["axis_lines"]:
        put(0, "LINE"), put(8, "ОСИ"), put(10, x1), put(20, y1), put(11, x2), put(21, y2)
    for t in PLATE["texts"]:
        put(0, "TEXT"), put(8, "КОНТУР"), put(10, t["x"]), put(20, t["y"]), put(40, 3.5), put(1, t["text"])
    put(0, "ENDSEC"), put(0, "EOF")
    path.write_text("\n".join(out) + "\n", encoding="utf-8")


def write_pdf(path):
    """The sheet printed to PDF: frame, title block and the plate's texts in a text layer (the diameter
    sign under Ç, as the host's GOST fonts store it)."""
    lines = [STAMP["1"] + " " + STAMP["2"], "Расточка Ç20H7, 2 отв. Ç8, R4", STAMP["3"]]
    subprocess.run([str(FIXTURES), "pdf", str(path), "595", "842", "1", "|".join(lines)], check=True)


# A dimension value as the OCR gives it: a number standing alone, perhaps with its sign (⌀, R, M) and fit.
DIMENSION_VALUE = re.compile(r"(?<!\S)(?:[⌀RМM])?\d+(?:[.,]\d+)?(?:[A-Za-z]\d{1,2})?(?=[\s;,]|$)")


def dimension_values(text):
    """The dimension values read in an OCR text, in reading order, each once."""
    return list(dict.fromkeys(DIMENSION_VALUE.findall(text)))


def summary(record):
    """The lines a person reads first from a record."""
    kind = record["source_type"]
    rows = [("источник", kind), ("файл", record["file_path"])]
    if kind == "kompas_vector_2d":
        rows.append(("штамп", record["stamp"]))
        for v in record["views"]:
            rows.append((f"вид {v['view_number']}", f"{v['view_name']}, масштаб {v['scale']}, {v['counts']}"))
        rows.append(("размеры", record["all_dimensions"]))
    elif kind == "pdf_blueprint":
        rows.append(("страниц", record["total_pages"]))
        for p in record["pages"]:
            rows.append((f"страница {p['page_number']}", [b["text"] for b in p["text_blocks"]]))
    else:
        rows.append(("размер, px", record["image_size_px"]))
        rows.append(("OCR", " | ".join(line for line in record["ocr_text"].splitlines() if line.strip())))
        rows.append(("размеры", dimension_values(record["ocr_text"])))
    rows.append(("токены", record["extracted_tokens"]))
    rows.append(("картинки", [os.path.basename(p) for p in record["rendered_images"]]))
    return rows


def run():
    """Makes the four files and analyses each through the reader's entry (the host files through the COM
    worker, as the entry does). Runs on the main thread, not on the worker."""
    OUT.mkdir(parents=True, exist_ok=True)
    # Names of their own: the reader names its pictures after the file's base name.
    cdw, dxf, pdf, photo = (OUT / n for n in ("plate.cdw", "plate_geometry.dxf", "plate_print.pdf",
                                              "plate_photo.jpg"))
    write_cdw(cdw)
    write_dxf(dxf)
    write_pdf(pdf)
    records = [sheetlens.analyze_drawing_file(str(cdw), close_cad_after_read=True)]
    # The photo is taken of the sheet the host drew for that read.
    subprocess.run([str(FIXTURES), "photo", records[0]["rendered_images"][0], str(photo)], check=True)
    records.append(sheetlens.analyze_drawing_file(str(dxf), close_cad_after_read=True))
    records.append(sheetlens.analyze_drawing_file(str(pdf)))
    records.append(sheetlens.analyze_drawing_file(str(photo)))
    for record in records:
        print()
        for name, value in summary(record):
            print(f"{name:>24}: {value}")
    return records
