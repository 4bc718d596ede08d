"""The main job on the simulated host: connect through the COM worker, create a part document and show
what the session sees. Run by `make demo`, which builds the modules and the simulated installation."""
import os
import pathlib
import subprocess
import sys

build = pathlib.Path(os.environ.get("ORVELA_BUILD_DIR", pathlib.Path(__file__).resolve().parents[1] / "build"))
install = pathlib.Path(os.environ.get("ORVELA_HOST_INSTALL", build / "kompas"))
os.environ.setdefault("KOMPAS_BIN", str(install / "Bin"))
# The demo keeps its own running-object table, so it neither meets nor leaves behind another host.
os.environ.setdefault("ORVELA_COM_DIR", str(build / "demo-com"))
# The tool server's call records and any saved conversation go beside the demo's other output, not into
# the installation root (the checkout).
os.environ.setdefault("ORVELA_DATA_DIR", str(build / "demo-out" / "data"))

from orvela import hostlink  # noqa: E402

exe = pathlib.Path(os.environ["KOMPAS_BIN"]) / "KOMPAS.Exe"
subprocess.run([str(exe), "--regserver"], check=True)


def show(session):
    api5, api7 = session.ensure_connected(visible=False)
    doc = api7.Documents.Add(session.c2d.ksDocumentPart, True)
    doc5, doc7, part5 = session.get_top_part()
    part5.name = "Демонстрационная деталь"
    return {
        "Bin": session.kompas_bin,
        "сборка хоста": api7.BuildNumber,
        "окно видимо": bool(api7.Visible),
        "документов открыто": api7.Documents.Count,
        "активный документ": doc7.Name,
        "тип документа": doc7.DocumentType,
        "деталь": part5.name,
        "последняя ошибка": session.check_last_error(),
    }


def quit_host(session):
    if session.api7 is not None:
        session.api7.Quit()


facts = hostlink.kompas_worker.execute(show, 60.0)
for key, value in facts.items():
    print(f"{key:>20}: {value}")

# --- part-modelling core: a part document through the tools --------------------------------------------
# Create a part, place an offset plane, list the layout, save the part, close it and open it again. The
# part file goes to the build folder's demo-parts/.
from orvela import partwright  # noqa: E402

part_file = build / "demo-parts" / "Демонстрационная плита.m3d"


def part_tools(session):
    steps = [
        ("create_part", partwright.create_part(session, name="Плита", marking="ДЕМО.001", material="Сталь 45",
                                               density_g_cm3=7.82, visible=False)),
        ("create_offset_plane", partwright.create_offset_plane(session, offset=15)),
        ("create_offset_plane", partwright.create_offset_plane(session, offset=15)),
        ("list_feature_layout", partwright.list_feature_layout(session)),
        ("save_document", partwright.save_document(session, str(part_file))),
        ("close_document", partwright.close_document(session)),
        ("open_document", partwright.open_document(session, str(part_file), visible=False)),
    ]
    planes = session.get_top_part()[2].EntityCollection(session.c3d.o3d_planeOffset)
    steps.append(("плоскости после открытия", [planes.GetByIndex(i).name for i in range(planes.GetCount())]))
    steps.append(("close_document", partwright.close_document(session)))
    return steps


for name, result in hostlink.kompas_worker.execute(part_tools, 60.0):
    print(f"{name:>24}: {result}")
# --- end of the part-modelling core section -------------------------------------------------------------

# --- sketches and solids: a flanged part with a revolved boss and a bored hole ----------------------------
import math  # noqa: E402


def flange(session):
    out = [("create_part", partwright.create_part(session, name="Фланец", visible=False)["status"])]
    # The flange: a disc of radius 60, 12 thick, on the horizontal plane.
    partwright.create_sketch(session, shapes=[{"type": "circle", "xc": 0, "yc": 0, "radius": 60}], name="Диск")
    out.append(("extrude_sketch", partwright.extrude_sketch(session, depth=12)["operation_name"]))
    # The boss: a 25 x 40 profile on the frontal plane (sketch v runs along -Z) turned about the Z axis.
    profile = [{"type": "line", "x1": a[0], "y1": a[1], "x2": b[0], "y2": b[1]}
               for a, b in [((0, -12), (25, -12)), ((25, -12), (25, -52)), ((25, -52), (0, -52)), ((0, -52), (0, -12))]]
    profile.append({"type": "centerline", "x1": 0, "y1": 0, "x2": 0, "y2": -80})
    partwright.create_sketch(session, shapes=profile, plane="XOZ", name="Профиль бобышки")
    out.append(("revolve_sketch", partwright.revolve_sketch(session, angle_deg=360)["operation_name"]))
    # The bore: a hole of radius 10 through everything.
    partwright.create_sketch(session, shapes=[{"type": "circle", "xc": 0, "yc": 0, "radius": 10}], name="Отверстие")
    out.append(("cut_extrude_sketch", partwright.cut_extrude_sketch(session, through_all=True, direction="both")
                ["operation_name"]))
    box = partwright.get_bounding_box(session)
    volume = partwright._get_solid_volume_mm3(session.get_top_part()[2])
    expected = math.pi * (60 ** 2 * 12 + 25 ** 2 * 40 - 10 ** 2 * 52)
    out += [("габарит, мм", box), ("объём, мм3", round(volume, 3)), ("объём по формуле, мм3", round(expected, 3))]
    partwright.close_document(session)
    return out


for name, result in hostlink.kompas_worker.execute(flange, 60.0):
    print(f"{name:>24}: {result}")
# --- end of the sketches and solids section ---------------------------------------------------------------

import world_sheet  # noqa: E402  (the world-space builders, export and the four-view sheet)
sheet_path = hostlink.kompas_worker.execute(world_sheet.run, 120.0)

import local_features  # noqa: E402  (fillets, threaded holes, a mirrored rib; then edits in place)
for name, result in hostlink.kompas_worker.execute(local_features.build, 120.0):
    print(f"{name:>24}: {result}")
for name, result in hostlink.kompas_worker.execute(local_features.edit, 120.0):
    print(f"{name:>28}: {result}")

import assembly  # noqa: E402  (a plate, a pin and a cover inserted, mated, listed, saved and reopened)
for name, result in hostlink.kompas_worker.execute(assembly.run, 120.0):
    print(f"{name:>28}: {result}")
for name, result in hostlink.kompas_worker.execute(assembly.shaft_and_gear, 120.0):
    print(f"{name:>28}: {result}")

import shapes  # noqa: E402  (gears, a spring, a thread, a bent tube and a loft)
for name, line in hostlink.kompas_worker.execute(shapes.run, 600.0):
    print(f"{name:>24}: " + ", ".join(f"{k} {v}" for k, v in line))

import drawings  # noqa: E402  (one sheet as a host drawing, a DXF, a PDF and a photo, each read and summarised)
drawings.run()
import agent_cli  # noqa: E402  (the agent's command line builds a plate from a prompt and the bracket's sheet)
agent_cli.run(sheet_path)

hostlink.kompas_worker.execute(quit_host, 30.0)
sys.exit(0)
