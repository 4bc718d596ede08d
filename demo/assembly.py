"""The assembly section of the demo: a plate with a hole, a pin and a cover are saved as parts, inserted
into a new assembly and mated (the pin concentric with the hole, its head on the plate's top; the cover's
underside 12 mm above the plate's top), listed, saved and opened again. Then a steel shaft and a bronze
gear blank are mated on their axes, the gear 20 mm up the shaft, and the assembly is measured (its mass
against the closed form), written to STEP and drawn on the four-view sheet. The files go to the build
folder's demo-assembly/ (the shaft-and-gear STEP file and sheet to demo-out/)."""
import math
import os
import pathlib

from orvela import matebench, partwright

build = pathlib.Path(os.environ.get("ORVELA_BUILD_DIR", pathlib.Path(__file__).resolve().parents[1] / "build"))
folder = build / "demo-assembly"
out = build / "demo-out"


def face_id(listing, component, tag, z):
    """The id of the listed component's face with `tag` whose centre lies at height z."""
    for f in listing["components"][component]["faces"]:
        if tag in f["tags"] and abs(f["center"][2] - z) < 1e-6:
            return f["face_id"]
    raise RuntimeError(f"компонент {component}: нет грани {tag} на высоте {z}")


def save_part(session, name, build_steps, file_name):
    partwright.create_part(session, name=name, visible=False)
    build_steps()
    path = str(folder / file_name)
    partwright.save_document(session, path)
    partwright.close_document(session)
    return path


def run(session):
    """Builds, mates, lists, saves and reopens the assembly; answers the lines to print. COM worker."""
    folder.mkdir(parents=True, exist_ok=True)
    s = session

    def plate():
        partwright.add_box_3d(s, x=-30, y=-30, z=0, dx=60, dy=60, dz=10, operation_name="Плита")
        partwright.cut_cylinder_3d(s, x=0, y=0, z=0, diameter=10, axis="Z", through_all=True, operation_name="Отверстие")

    def pin():
        partwright.add_cylinder_3d(s, x=0, y=0, z=0, diameter=10, length=25, axis="Z", operation_name="Стержень")
        partwright.add_cylinder_3d(s, x=0, y=0, z=25, diameter=16, length=4, axis="Z", operation_name="Головка")

    def cover():
        partwright.add_box_3d(s, x=-30, y=-30, z=0, dx=60, dy=60, dz=3, operation_name="Крышка")

    files = [save_part(s, "Плита", plate, "plate.m3d"), save_part(s, "Штифт", pin, "pin.m3d"),
             save_part(s, "Крышка", cover, "cover.m3d")]
    lines = [("create_assembly", matebench.create_assembly(s, name="Узел с крышкой", visible=False)["assembly_name"])]
    placed = [(0, 0, 0), (80, 20, 40), (-70, 0, 60)]
    for path, (x, y, z) in zip(files, placed):
        r = matebench.add_assembly_component(s, path, x, y, z)
        lines.append((f"компонент {r['component_index']}", f"{r['component_name']} в {r['origin']}, "
                                                            f"фиксирован: {r['fixed']}"))
    listing = matebench.list_assembly_components(s)
    mates = [
        matebench.add_assembly_mate(s, "concentric", 1, 0, radius1=5, radius2=5),
        matebench.add_assembly_mate(s, "совпадение", 1, 0, face1_id=face_id(listing, 1, "bottom", 65),
                                    face2_id=face_id(listing, 0, "top", 10)),
        matebench.add_assembly_mate(s, "distance", 0, 2, face1_id=face_id(listing, 0, "top", 10),
                                    face2_id=face_id(listing, 2, "bottom", 60), value=12),
    ]
    for m in mates:
        lines.append((f"сопряжение {m['mate_type']}", f"{m['entity1']} — {m['entity2']}, выравнивание "
                                                      f"{m['alignment_used']}"))
    path = str(folder / "unit.a3d")
    before = matebench.list_assembly_components(s, include_faces=False)
    partwright.save_document(s, path)
    partwright.close_document(s)
    partwright.open_document(s, path)
    after = matebench.list_assembly_components(s, include_faces=False)
    for c in after["components"]:
        box = c["bounding_box_mm"]
        lines.append((c["name"], f"начало {c['origin']}, габарит {box['min']} .. {box['max']}"))
    lines.append(("сопряжений после открытия", after["mates_count"]))
    lines.append(("сборка открыта без изменений", after["components"] == before["components"]
                  and after["mates"] == before["mates"]))
    partwright.close_document(s)
    return lines


def shaft_and_gear(session):
    """A shaft and a gear mated into an assembly, its mass, STEP file and sheet; the lines to print. COM
    worker."""
    folder.mkdir(parents=True, exist_ok=True)
    out.mkdir(parents=True, exist_ok=True)
    s = session

    def shaft():
        partwright.add_cylinder_3d(s, x=0, y=0, z=0, diameter=20, length=100, axis="Z", operation_name="Вал")
        partwright.set_material(s, "Сталь 45", 7.85)

    def gear():
        partwright.add_cylinder_3d(s, x=0, y=0, z=0, diameter=80, length=20, axis="Z", operation_name="Венец")
        partwright.cut_cylinder_3d(s, x=0, y=0, z=0, diameter=20, axis="Z", through_all=True,
                                   operation_name="Отверстие")
        partwright.set_material(s, "Бронза БрАЖ9-4", 7.6)

    files = [save_part(s, "Вал", shaft, "shaft.m3d"), save_part(s, "Колесо", gear, "gear.m3d")]
    matebench.create_assembly(s, name="Вал с колесом", visible=False)
    matebench.add_assembly_component(s, files[0])
    matebench.add_assembly_component(s, files[1], 60, -40, 70)
    matebench.add_assembly_mate(s, "concentric", 1, 0, radius1=10, radius2=10)
    matebench.add_assembly_mate(s, "distance", 0, 1, plane1="XOY", plane2="XOY", value=20)
    placed = matebench.list_assembly_components(s, include_faces=False)["components"][1]["origin"]
    mass = partwright.get_mass_properties(s)
    shaft_v, gear_v = math.pi * 10 ** 2 * 100, math.pi * (40 ** 2 - 10 ** 2) * 20
    expected = (7.85 * shaft_v + 7.6 * gear_v) / 1e6
    step = partwright.export_model(s, str(out / "shaft_gear.step"))
    sheet = partwright.render_quad_view_preview(s, str(out / "shaft_gear_sheet.png"))
    partwright.close_document(s)
    return [
        ("колесо после сопряжений", f"начало {placed}"),
        ("масса сборки, кг", mass["mass_kg"]),
        ("масса по формуле, кг", round(expected, 5)),
        ("объём, мм3", mass["volume_mm3"]),
        ("центр масс, мм", mass["center_of_mass"]),
        ("габарит, мм", f"{mass['bounding_box_mm']['min']} .. {mass['bounding_box_mm']['max']}"),
        ("STEP", f"{step['output_path']} ({step['size_bytes']} байт)"),
        ("лист", f"{sheet['image_path']}, тел верхней детали: {sheet['bodies_count']}"),
    ]
