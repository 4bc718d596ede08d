"""The world-space section of the demo: a bracket built only with the world-space tools (boxes, cylinders and
a block placed against the plate by alignment words), exported to STEP and STL, and its four-view
verification sheet. The files go to the build folder's demo-out/ only; `make demo-picture` copies the sheet to
docs/demo-sheet.png, the picture the README shows."""
import os
import pathlib

from orvela import partwright

ROOT = pathlib.Path(__file__).resolve().parents[1]
BUILD = pathlib.Path(os.environ.get("ORVELA_BUILD_DIR", ROOT / "build"))
OUT = BUILD / "demo-out"


def run(session):
    """Builds the bracket, writes its files and prints their paths. Runs on the COM worker."""
    partwright.create_part(session, name="Кронштейн", visible=False)
    # A 120 x 80 x 15 base plate from the origin.
    partwright.add_box_3d(session, x=0, y=0, z=0, dx=120, dy=80, dz=15, operation_name="Основание")
    # An upright wall standing on the plate's edge at the smallest X, as wide as the plate.
    partwright.place_box_relative(session, dx=15, dy=80, dz=55, ref="Основание", align_x="min", align_y="min",
                                  align_z="on_top", operation_name="Стенка")
    # A boss on the plate, bored through together with the plate.
    partwright.add_cylinder_3d(session, x=75, y=40, z=15, diameter=36, length=20, axis="Z", operation_name="Бобышка")
    partwright.cut_cylinder_3d(session, x=75, y=40, z=0, diameter=18, axis="Z", through_all=True,
                               operation_name="Расточка")
    # Two fixing holes in the plate and a cross hole through the wall.
    for name, y in (("Крепёж_1", 15), ("Крепёж_2", 65)):
        partwright.cut_cylinder_3d(session, x=108, y=y, z=0, diameter=9, axis="Z", through_all=True,
                                   operation_name=name)
    partwright.cut_cylinder_3d(session, x=0, y=40, z=50, diameter=16, axis="X", through_all=True,
                               operation_name="Поперечное отверстие")

    OUT.mkdir(parents=True, exist_ok=True)
    step = partwright.export_model(session, str(OUT / "bracket.step"))
    stl = partwright.export_model(session, str(OUT / "bracket.stl"))
    sheet = partwright.render_quad_view_preview(session, output_path=str(OUT / "sheet.png"))

    for name, path in (("STEP", step["output_path"]), ("STL", stl["output_path"]),
                       ("проверочный лист", sheet["image_path"])):
        print(f"{name:>24}: {path}")
    print(f"{'габарит, мм':>24}: {sheet['bounding_box_mm']}")
    print(f"{'тел':>24}: {sheet['bodies_count']}")
    print(f"{'объём, мм3':>24}: {sheet['volume_mm3']}")
    partwright.close_document(session)
    return sheet["image_path"]
