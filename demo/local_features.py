"""The local-features and editing sections of the demo: a flange with a hub, a rib mirrored to the other
side, a bolt circle of threaded holes, rounded rims and a chamfered bore; then the part is edited in
place (the flange made thicker through its variable, a feature renamed, one suppressed, one deleted),
with the model tree and the mass properties printed after each step."""
import math

from orvela import partwright

BOLT_CIRCLE_MM = 90.0
BOLTS = 6


def build(session):
    """Builds the flange and answers the steps' results. Runs on the COM worker."""
    steps = [("create_part", partwright.create_part(session, name="Фланец с рёбрами", visible=False)["status"])]
    steps.append(("Фланец", partwright.add_cylinder_3d(session, x=0, y=0, z=0, diameter=120, length=12, axis="Z",
                                                       operation_name="Фланец")["status"]))
    partwright.add_cylinder_3d(session, x=0, y=0, z=12, diameter=50, length=30, axis="Z", operation_name="Ступица")
    partwright.cut_cylinder_3d(session, x=0, y=0, z=0, diameter=30, axis="Z", through_all=True, operation_name="Расточка")
    # A rib against the hub on +X, then its mirror image in the YZ plane.
    partwright.add_box_3d(session, x=25, y=-4, z=12, dx=28, dy=8, dz=18, operation_name="Ребро")
    mirror = partwright.mirror_operations(session, plane="YOZ", mirror_all=False, operation_names=["Ребро"],
                                          operation_name="Ребро_зеркально")
    steps.append(("mirror_operations", mirror["operation_name"]))
    # The bolt circle: M10 threaded holes through the flange, between the ribs.
    threads = []
    for i in range(BOLTS):
        a = math.radians(30 + 360 / BOLTS * i)
        hole = partwright.create_hole(session, diameter=10, x=BOLT_CIRCLE_MM / 2 * math.cos(a),
                                      y=BOLT_CIRCLE_MM / 2 * math.sin(a), through_all=True, threaded=True,
                                      name=f"Болт_{i + 1}")
        threads.append(hole.get("thread", {}).get("operation_name", hole.get("thread")))
    steps.append(("create_hole x6, резьбы", threads))
    fillet = partwright.apply_fillet(session, radius=2, edge_radius=60, operation_name="Скругление_обода")
    steps.append(("apply_fillet", f"{fillet['operation_name']}: рёбра {fillet['filleted_edges']}"))
    chamfer = partwright.apply_chamfer(session, distance1=1.5, edge_radius=15, operation_name="Фаска_расточки")
    steps.append(("apply_chamfer", chamfer["operation_name"]))
    return steps


def state(session, watch=()):
    """The tree in brief (how many features, the last ones with their states, those named in `watch`, any
    that failed) and the part's mass and volume."""
    tree = partwright.inspect_model_tree(session, include_topology=False)
    features = tree["features"]

    def shown(f):
        marks = [m for m, on in (("исключён", f["excluded"]), ("ошибка: " + f["error"], not f["valid"])) if on]
        return f["name"] + (f" ({', '.join(marks)})" if marks else "")

    failed = [shown(f) for f in features if not f["valid"]]
    watched = [shown(f) for f in features if any(w in f["name"] for w in watch)]
    mass = partwright.get_mass_properties(session)
    return (f"{tree['features_count']} объектов, последние: {[shown(f) for f in features[-3:]]}"
            + (f", {watched}" if watched else "")
            + (f", с ошибками: {failed}" if failed else "")
            + f"; масса {mass['mass_kg']} кг, объём {mass['volume_mm3']} мм3, габарит {tree['bounding_box_mm']['size']}")


def edit(session):
    """Edits the flange in place, answering the tree and the mass properties after each step."""
    out = [("исходная деталь", state(session))]
    flange_depth = next(v for v in partwright.list_variables(session)["variables"] if v["scope"] == "Фланец")
    changed = partwright.set_variable(session, name=flange_depth["name"], value=16.0)
    out.append((f"{flange_depth['name']} = 16 (толщина фланца)", changed["status"]))
    out.append(("  после", state(session)))
    renamed = partwright.edit_feature_params(session, feature_name="Ребро", new_name="Ребро_правое")
    out.append(("переименование Ребро", renamed["status"]))
    out.append(("  после", state(session, watch=("Ребро",))))
    suppressed = partwright.edit_feature_params(session, feature_name="Фаска_расточки", excluded=True)
    out.append(("исключение Фаска_расточки", suppressed["status"]))
    out.append(("  после", state(session)))
    deleted = partwright.delete_feature(session, feature_name="Скругление_обода")
    out.append(("удаление Скругление_обода", deleted["status"]))
    out.append(("  после", state(session)))
    partwright.close_document(session)
    return out
