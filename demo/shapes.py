"""The advanced geometry section of the demo: spur and helical gears with hub, bore and keyway, a spring, a
thread cut on a shaft, a bent tube and a loft, each in a part of its own with its volume (and, where there is
one, the closed form it must match), and the helical gear's four-view verification sheet in the build
folder's demo-out/."""
import math
import os
import pathlib

from orvela import partwright, shapesmith

ROOT = pathlib.Path(__file__).resolve().parents[1]
BUILD = pathlib.Path(os.environ.get("ORVELA_BUILD_DIR", ROOT / "build"))
OUT = BUILD / "demo-out"


def volume(session):
    return session.get_top_part()[2].CalcMassInertiaProperties(17).v


def part(session, name, build, expected=None):
    """Builds one part with `build`, answers its line of the listing, and closes it."""
    partwright.create_part(session, name=name, visible=False)
    result = build()
    line = [("операция", result.get("operation_name")), ("объём, мм3", round(volume(session), 3))]
    if expected is not None:
        line.append(("по формуле, мм3", round(expected, 3)))
    if result.get("warning"):
        line.append(("предупреждение", result["warning"]))
    return name, line


def run(session):
    """Builds the parts and answers (name, [(key, value), ...]) for each. Runs on the COM worker."""
    out = []
    pts, _ = shapesmith._generate_involute_gear_points(module=2, teeth=24, pts_per_flank=6)
    rim = abs(sum(pts[i][0] * pts[i - 1][1] - pts[i - 1][0] * pts[i][1] for i in range(len(pts)))) / 2
    out.append(part(session, "Прямозубое колесо", lambda: shapesmith.create_gear_3d(
        session, module=2, teeth=24, width=16, bore_diameter=20, add_keyway=True, hub_diameter=34, hub_length=10)))
    out.append(part(session, "Венец без ступицы", lambda: shapesmith.create_gear_3d(session, module=2, teeth=24,
                                                                                    width=16), rim * 16))

    def helical():
        r = shapesmith.create_gear_3d(session, module=2, teeth=24, width=20, helix_angle_deg=15, bore_diameter=16,
                                      add_keyway=True, operation_name="Косозубое")
        OUT.mkdir(parents=True, exist_ok=True)
        sheet = partwright.render_quad_view_preview(session, output_path=str(OUT / "helical_gear_sheet.png"))
        out.append(("лист косозубого колеса", [("файл", sheet["image_path"])]))
        return r
    out.append(part(session, "Косозубое колесо", helical))

    out.append(part(session, "Пружина", lambda: shapesmith.create_spring_3d(session, diameter=20, wire_diameter=2,
                                                                            turns=6, pitch=5),
                    math.pi ** 2 * 2 ** 2 * 20 * 6 / 4))

    def thread():
        partwright.add_cylinder_3d(session, x=0, y=0, z=-10, diameter=20, length=50, operation_name="Вал")
        return shapesmith.create_physical_thread_3d(session, diameter=20, pitch=2.5, length=30)
    out.append(part(session, "Резьба на валу", thread))

    out.append(part(session, "Гнутая труба", lambda: shapesmith.create_pipe_3d(
        session, points=[[0, 0, 0], [0, 0, 60], [50, 0, 60], [50, 40, 60]], outer_diameter=12, wall_thickness=1.5)))

    def square(side, turn):
        r = side / math.sqrt(2)
        return {"type": "polyline", "closed": True,
                "points": [[r * math.cos(turn + math.pi / 4 + k * math.pi / 2),
                            r * math.sin(turn + math.pi / 4 + k * math.pi / 2)] for k in range(4)]}
    out.append(part(session, "Усечённая пирамида", lambda: shapesmith.loft_sections(
        session, sections=[{"shapes": [square(40, 0.2)]}, {"z": 30, "shapes": [square(20, 0.2)]}]),
        30 * (40 ** 2 + 40 * 20 + 20 ** 2) / 3))
    partwright.close_document(session)
    return out
