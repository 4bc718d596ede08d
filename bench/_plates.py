"""The perforated plate two benchmarks build through the tools: `columns` x `rows` holes of radius
`hole_r` at `pitch` spacing in a plate `depth` thick, every hole edge filleted `fillet` when one is given."""
from orvela import partwright


def build_plate(s, columns, rows, pitch=10.0, hole_r=3.0, depth=15.0, fillet=None):
    partwright.create_part(s, name="Решето", visible=False)
    width, height = columns * pitch, rows * pitch
    shapes = [{"type": "rectangle", "x": 0, "y": 0, "width": width, "height": height}]
    shapes += [{"type": "circle", "xc": pitch * (i + 0.5), "yc": pitch * (j + 0.5), "radius": hole_r}
               for i in range(columns) for j in range(rows)]
    sketch = partwright.create_sketch(s, shapes=shapes)
    partwright.extrude_sketch(s, depth=depth, sketch_name=sketch["sketch_name"])
    if fillet is not None:
        partwright.apply_fillet(s, radius=fillet, selector="circular")
