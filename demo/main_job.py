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

hostlink.kompas_worker.execute(quit_host, 30.0)
sys.exit(0)
