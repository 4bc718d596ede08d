"""Writes 2D documents in the simulated host's own drawing file format (a header line, then JSON).

`sample_drawing()` gives a drawing's content as plain data; `write_drawing(path, content)` writes it.
The content keys are the file's own: document_type, stamp (cell number -> text) and views, each view
with number, name, scale, x, y and its lists (segments, circles, arcs, rectangles, texts, axis_lines,
dimensions)."""
import json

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
