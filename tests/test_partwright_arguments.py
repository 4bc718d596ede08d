"""The building tools refuse the numbers and texts the host cannot take before any host call: values that
are not finite, coordinates and sizes beyond the model space, over-long sketches, lone surrogates and
integers beyond 64 bits; and a primitive with a missing field is reported with its index and the field.
Run against the real simulated host: with no document open any host call would fail with another
error, and with a part open the part, its feature tree and the feature-bounds registry stay as they were."""
import math

import pytest

import orvela.partwright as pw

from hostjobs import circle, job, line, rect, tool  # noqa: E402

pytestmark = pytest.mark.usefixtures("clean_host")

NAN, INF = float("nan"), float("inf")
LIMIT = 1e8

# (tool, valid arguments, parameters under test; a name ending in "*" is an angle, bounded at ±36,000°)
BUILDERS = [
    ("add_box_3d", dict(x=0, y=0, z=0, dx=10, dy=10, dz=10), ["x", "y", "z", "dx", "dy", "dz", "corner_radius_xy"]),
    ("cut_box_3d", dict(x=0, y=0, z=0, dx=10, dy=10, dz=10), ["x", "y", "z", "dx", "dy", "dz", "corner_radius_xy"]),
    ("add_cylinder_3d", dict(x=0, y=0, z=0, diameter=5, length=5), ["x", "y", "z", "diameter", "length"]),
    ("cut_cylinder_3d", dict(x=0, y=0, z=0, diameter=5, length=5), ["x", "y", "z", "diameter", "length"]),
    ("place_box_relative", dict(dx=5, dy=5, dz=5), ["dx", "dy", "dz", "offset_x", "offset_y", "offset_z",
                                                     "corner_radius_xy"]),
    ("place_cylinder_relative", dict(diameter=5, length=5), ["diameter", "length", "offset_x", "offset_y",
                                                             "offset_z"]),
    ("cut_arch_3d", dict(radius=5), ["radius", "leg_height", "length", "offset_pos", "z_bottom"]),
    ("add_rib_3d", dict(thickness=2, run=5, rise=5), ["thickness", "run", "rise", "z_base", "offset_perp"]),
    ("extrude_world_profile", dict(plane_axis="Z", plane_coord=0, shapes=[rect(4, 4)], extent=5),
     ["plane_coord", "extent"]),
    ("create_hole", dict(diameter=5), ["diameter", "x", "y", "depth", "counterbore_diameter", "counterbore_depth",
                                       "thread_pitch"]),
    ("add_thread", dict(), ["pitch", "length", "cylinder_radius"]),
    ("apply_fillet", dict(radius=1), ["edge_radius"]),
    ("apply_chamfer", dict(distance1=1), ["distance2", "edge_radius", "angle_deg*"]),
    ("extrude_sketch", dict(depth=5), ["depth2", "thin_wall_thickness", "draft_angle_deg*"]),
    ("cut_extrude_sketch", dict(depth=5), ["depth", "draft_angle_deg*"]),
    ("circular_pattern", dict(count=3), ["total_angle_deg*"]),
    ("create_angled_plane", dict(), ["angle_deg*"]),
    ("create_offset_plane", dict(), ["offset"]),
]
# Sizes a tool checks itself first with its own text for a nan: the other bad values get the common one.
OWN_FIRST = [("apply_fillet", dict(), "radius"), ("apply_chamfer", dict(), "distance1"),
             ("apply_shell", dict(), "thickness"), ("extrude_sketch", dict(), "depth")]


def finite_message(param, value):
    return f"Параметр {param} должен быть конечным числом (получено {value!r})."


def space_message(param, value):
    return f"Параметр {param} вне пространства модели: допускается не более 100000000.0 мм по модулю (получено {value!r})."


def bound_message(param, value, bound):
    return f"Параметр {param} вне допустимого диапазона: допускается не более {bound} по модулю (получено {value!r})."


def rows():
    for name, base, params in BUILDERS:
        for p in params:
            angle = p.endswith("*")
            p = p.rstrip("*")
            for v in (NAN, INF, -INF):
                yield pytest.param(name, {**base, p: v}, finite_message(p, v), id=f"{name}-{p}-{v}")
            if angle:
                for v in (1e300, -36000.5, math.nextafter(36000.0, INF)):
                    yield pytest.param(name, {**base, p: v}, bound_message(p, v, "36000.0°"), id=f"{name}-{p}-{v}")
            else:
                for v in (1e300, -1.5e8, math.nextafter(LIMIT, INF)):
                    yield pytest.param(name, {**base, p: v}, space_message(p, v), id=f"{name}-{p}-{v}")
    # every value a variable takes is a size of the model; a density is bounded far above any material
    for create in (False, True):
        for v in (1e300, -1.5e8):
            yield pytest.param("set_variable", dict(name="h", value=v, create_if_missing=create),
                               space_message("value", v), id=f"set_variable-{v}-{create}")
    for name, base in (("set_material", dict(material_name="Сталь")), ("create_part", dict())):
        for v in (NAN, 1e300, 1000.5):
            message = finite_message("density_g_cm3", v) if v != v else bound_message("density_g_cm3", v,
                                                                                       "1000.0 г/см³")
            yield pytest.param(name, {**base, "density_g_cm3": v}, message, id=f"{name}-density-{v}")
    for name, base, p in OWN_FIRST:
        for v, message in ((INF, finite_message(p, INF)), (1e300, space_message(p, 1e300))):
            yield pytest.param(name, {**base, p: v}, message, id=f"{name}-{p}-{v}")
    # a list of coordinates is checked item by item
    yield pytest.param("apply_fillet", dict(radius=1, nearest_to=[0, NAN, 0]), finite_message("nearest_to", NAN),
                       id="apply_fillet-nearest_to-nan")
    yield pytest.param("apply_chamfer", dict(distance1=1, nearest_to=[0, 0, 2e8]),
                       space_message("nearest_to", 2e8), id="apply_chamfer-nearest_to-2e8")
    # an int is checked by its value as a float, text converts as float() converts it
    yield pytest.param("add_box_3d", dict(x=2 ** 70, y=0, z=0, dx=1, dy=1, dz=1), space_message("x", 2.0 ** 70),
                       id="add_box_3d-x-int")
    yield pytest.param("add_box_3d", dict(x=0, y=0, z="nan", dx=1, dy=1, dz=1), finite_message("z", NAN),
                       id="add_box_3d-z-text")


@pytest.mark.parametrize("name, kwargs, message", rows())
def test_unusable_numbers_are_refused_before_the_host(name, kwargs, message):
    # No document is open: any host call would fail with another error.
    with pytest.raises(ValueError) as e:
        tool(name, **kwargs)
    assert str(e.value) == message


def part_state():
    """The part as the host has it: the count of each kind of feature, the volume and the registry."""
    kinds = ["o3d_sketch", "o3d_planeOffset", "o3d_baseExtrusion", "o3d_bossExtrusion", "o3d_cutExtrusion",
             "o3d_baseRotated", "o3d_cutRotated", "o3d_chamfer", "o3d_fillet", "o3d_shellOperation",
             "o3d_thread", "o3d_planeAngle", "o3d_circularCopy"]

    def fn(s):
        part = s.get_top_part()[2]
        counts = {}
        for k in kinds:
            if hasattr(s.c3d, k):
                c = part.EntityCollection(getattr(s.c3d, k))
                counts[k] = 0 if c is None else c.GetCount()
        return counts, round(part.CalcMassInertiaProperties(17).v, 6), part.density
    return job(fn), {k: dict(v) for k, v in pw._FEATURE_LAYOUT_REGISTRY.items()}


@pytest.fixture
def block():
    tool("create_part", name="Проверка")
    tool("add_box_3d", 0, 0, 0, 40, 30, 10, operation_name="Основа")
    return part_state()


HUGE = 1e300


@pytest.mark.parametrize("name, kwargs, error", [
    ("add_box_3d", dict(x=0, y=0, z=NAN, dx=5, dy=5, dz=5), ValueError),
    ("cut_box_3d", dict(x=0, y=0, z=HUGE, dx=5, dy=5, dz=5), ValueError),
    ("add_cylinder_3d", dict(x=HUGE, y=0, z=0, diameter=5, length=5), ValueError),
    ("cut_cylinder_3d", dict(x=0, y=0, z=NAN, diameter=5, length=5), ValueError),
    ("place_box_relative", dict(dx=5, dy=5, dz=5, offset_z=NAN), ValueError),
    ("place_cylinder_relative", dict(diameter=5, length=5, offset_z=HUGE), ValueError),
    ("add_rib_3d", dict(thickness=2, run=5, rise=5, offset_perp=NAN), ValueError),
    ("extrude_world_profile", dict(plane_axis="Y", plane_coord=NAN, shapes=[rect(4, 4)], extent=5), ValueError),
    ("extrude_world_profile", dict(plane_axis="Y", plane_coord=5, shapes=[circle(HUGE)], extent=5), ValueError),
    ("extrude_world_profile", dict(plane_axis="Y", plane_coord=5, shapes=[], extent=5), ValueError),
    ("extrude_world_profile", dict(plane_axis="X", plane_coord=5, shapes=[line(0, 0, 1, 1), {"type": "line"}],
                                   extent=5), KeyError),
    ("create_hole", dict(diameter=5, x=HUGE), ValueError),
    ("create_hole", dict(diameter=5, face_id=2 ** 70), ValueError),
    ("create_sketch", dict(shapes=[circle(5, x=HUGE)]), ValueError),
    ("create_sketch", dict(shapes=[rect(4, 4), {"type": "line", "y1": 0, "x2": 1, "y2": 1}]), KeyError),
    ("create_sketch", dict(shapes=[circle(1)] * 2001), ValueError),
    ("create_sketch", dict(shapes=[circle(1)], name="\ud800"), ValueError),
    ("create_sketch", dict(shapes=[{"type": "circle\udfff", "radius": 1}]), ValueError),
    ("add_box_3d", dict(x=0, y=0, z=10, dx=5, dy=5, dz=5, operation_name="Бокс\ud83d"), ValueError),
    ("apply_fillet", dict(radius=1, edge_ids=[1, -2 ** 64]), ValueError),
    ("apply_shell", dict(thickness=INF), ValueError),
    ("set_material", dict(material_name="Сталь", density_g_cm3=HUGE), ValueError),
    ("create_angled_plane", dict(angle_deg=HUGE), ValueError),
    ("circular_pattern", dict(count=3, total_angle_deg=-HUGE), ValueError),
    # an edit checks the values the feature takes (the others are ignored) before it changes anything
    ("edit_feature_params", dict(feature_name="Основа", depth=HUGE), ValueError),
])
def test_refused_calls_leave_the_part_and_the_registry_as_they_were(block, name, kwargs, error):
    with pytest.raises(error):
        tool(name, **kwargs)
    assert part_state() == block


def test_the_model_space_bound_itself_is_accepted(block):
    r = tool("add_box_3d", LIMIT - 10, -LIMIT, 0, 10, 10, 10, operation_name="Далеко")
    assert r["status"] == "ok"
    assert r["feature_bounds_mm"]["X"] == [LIMIT - 10, LIMIT] and r["feature_bounds_mm"]["Y"] == [-LIMIT, -LIMIT + 10]
    r = tool("create_sketch", shapes=[circle(1, x=LIMIT)], plane="XOZ")
    assert r["status"] == "ok" and r["shapes"][0]["xc"] == LIMIT
    # an angle is never reduced to one turn, and a density at its bound is the part's
    assert tool("create_angled_plane", angle_deg=-36000.0, axis="OY")["status"] == "ok"
    assert tool("set_material", "Плотный", 1000.0)["Properties"]["density_g_cm3"] == 1000.0


# A value of the wrong kind that fails deep inside a tool is told naming its argument; a name given as an
# integer no host value holds is refused before the tool makes anything (a sketch of its own included).
@pytest.mark.parametrize("name, kwargs, error, message", [
    ("circular_pattern", dict(count=12, axis="OZ", cylinder_face_id=HUGE), TypeError,
     "Параметр cylinder_face_id должен быть целым числом (получено значение типа float)."),
    ("add_box_3d", dict(x=0, y=0, z=10, dx=5, dy=5, dz=5, operation_name=-2 ** 70), ValueError,
     "Значение параметра operation_name вне допустимого диапазона (получено -1180591620717411303424)."),
    ("place_cylinder_relative", dict(diameter=5, length=5, operation_name=10 ** 300), ValueError,
     "Значение параметра operation_name вне допустимого диапазона (получено целое число из 997 двоичных "
     "разрядов)."),
    ("mirror_operations", dict(operation_name=2 ** 64), ValueError,
     "Значение параметра operation_name вне допустимого диапазона (получено 18446744073709551616)."),
])
def test_deep_conversion_failures_name_their_argument(block, name, kwargs, error, message):
    with pytest.raises(error) as e:
        tool(name, **kwargs)
    assert str(e.value) == message
    assert part_state() == block


# --- sketch primitives -------------------------------------------------------------------------------------

@pytest.mark.parametrize("shape, message", [
    (circle(1, x=1e300), "Значение 'xc' вне пространства модели: допускается не более 100000000.0 мм по модулю "
                         "(получено 1e+300)."),
    ({"type": "circle", "radius": -2e8}, "Значение 'radius' вне пространства модели: допускается не более "
                                          "100000000.0 мм по модулю (получено -200000000.0)."),
    (line(0, 0, 0, 10 ** 20), "Значение 'y2' вне пространства модели: допускается не более 100000000.0 мм по "
                              "модулю (получено 1e+20)."),
    ({"type": "arc", "xc": 0, "yc": 0, "radius": 1, "start_angle_deg": 0, "end_angle_deg": 1e300},
     "Значение 'end_angle_deg' вне пространства модели: допускается не более 100000000.0 мм по модулю "
     "(получено 1e+300)."),
    ({"type": "polyline", "points": [[0, 0], [5, 0], [5, -1e9]]},
     "Координаты точек 'points' вне пространства модели: допускается не более 100000000.0 мм по модулю "
     "(точка #2: [5.0, -1000000000.0])."),
])
def test_primitive_fields_beyond_the_model_space(shape, message):
    # No document is open: the refusal comes before any host call.
    with pytest.raises(ValueError) as e:
        tool("create_sketch", shapes=[circle(1), shape])
    assert str(e.value) == f"Ошибка в примитиве #1 ({shape!r}): {message}"


@pytest.mark.parametrize("shape, shown", [
    ({**line(0, 0, 10, 0), "style": 2 ** 70}, "слишком большое число"),
    ({**line(0, 0, 10, 0), "style": -2 ** 70}, "слишком малое число"),
    ({**circle(3), "style": 0}, "0"),
    ({"type": "centerline", "x1": 0, "y1": 0, "x2": 0, "y2": 5, "style": 4}, "4"),
    ({"type": "polyline", "points": [[0, 0], [5, 0], [5, 5]], "style": -1.5}, "-1"),
    ({"type": "zigzag", "style": 2 ** 31 + 1}, "2147483649"),
])
def test_a_line_style_the_drawing_has_not_is_refused(shape, shown):
    # No document is open: the refusal comes before any host call.
    with pytest.raises(ValueError) as e:
        tool("create_sketch", shapes=[circle(1), shape])
    assert str(e.value) == (f"Ошибка в примитиве #1 ({shape!r}): Стиль линии 'style' должен быть 1, 2 или 3 "
                            f"(получено {shown}).")


# Lines, arcs and point chains are read before the host is touched (their ends are welded): a missing
# field there is the record's key error, told with the primitive.
@pytest.mark.parametrize("call, index, field", [
    (lambda: tool("create_sketch", shapes=[circle(1), {"type": "line", "y1": 0, "x2": 1, "y2": 1}]), 1, "x1"),
    (lambda: tool("extrude_world_profile", "Y", 5, [rect(2, 2), {"type": "line", "x1": 0, "y1": 0, "x2": 1}], 3),
     1, "y2"),
    (lambda: tool("extrude_world_profile", "Y", 0, [circle(1), circle(2), {"type": "rectangle", "width": 1}], 3),
     2, "height"),
    (lambda: tool("extrude_world_profile", "X", 0, [circle(1), {"type": "arc", "yc": 0, "radius": 1}], 3), 1, "xc"),
    (lambda: pw._snap_and_validate_sketch_shapes([line(0, 0, 1, 1), {"type": "line", "x1": 0}]), 1, "y1"),
])
def test_a_missing_field_names_the_primitive_and_the_field(call, index, field):
    # No document is open: the refusal comes before any host call.
    with pytest.raises(KeyError) as e:
        call()
    text = e.value.args[0]
    assert text.startswith(f"Ошибка в примитиве #{index} (") and text.endswith(f"): нет обязательного поля '{field}'.")
    assert type(e.value.__cause__) is KeyError and e.value.__cause__.args == (field,)


# The other kinds are read as they are drawn: a missing field fails that primitive like any drawing error.
@pytest.mark.parametrize("shapes, index, field", [
    ([{"type": "rect", "height": 1}], 0, "width"),
    ([circle(1), circle(2), {"type": "circle"}], 2, "radius"),
    ([{"type": "arc_3points", "x1": 0, "y1": 0, "x2": 1, "y2": 1}], 0, "xm"),
])
def test_a_field_missing_while_drawing_names_the_primitive(block, shapes, index, field):
    with pytest.raises(ValueError) as e:
        tool("create_sketch", shapes=shapes)
    assert str(e.value) == f"Ошибка в примитиве #{index} ({shapes[index]!r}): '{field}'"
    assert type(e.value.__cause__) is KeyError


@pytest.mark.parametrize("value, shown", [
    (10 ** 400, "{'type': 'circle', 'radius': 1, 'xc': 1000000000"),
    (10 ** 5000, "…"),  # beyond the digits Python writes out: not shown at all
], ids=["400-digits", "5001-digits"])
def test_an_integer_too_large_for_a_float_is_beyond_the_model_space(value, shown):
    with pytest.raises(ValueError) as e:
        tool("create_sketch", shapes=[{"type": "circle", "radius": 1, "xc": value}])
    text = str(e.value)
    assert text.startswith("Ошибка в примитиве #0 (" + shown) and len(text) < 500
    assert text.endswith(f"): Значение 'xc' вне пространства модели: допускается не более 100000000.0 мм по модулю "
                         f"(получено целое число из {value.bit_length()} двоичных разрядов).")


def test_a_long_primitive_is_shown_cut_short():
    shape = {"type": "circle", "radius": NAN, "note": "я" * 1_000_000}
    with pytest.raises(ValueError) as e:
        tool("create_sketch", shapes=[shape])
    text = str(e.value)
    assert len(text) < 500 and text.startswith("Ошибка в примитиве #0 ({'type': 'circle', 'radius': nan, 'note': 'яя")
    assert text.endswith("…): Значение 'radius' должно быть конечным числом (получено nan).")


@pytest.mark.parametrize("count, refused", [(2000, False), (2001, True), (5000, True)])
def test_sketch_primitives_are_capped(count, refused):
    shapes = [{"type": "circle", "xc": 3 * (i % 40), "yc": 3 * (i // 40), "radius": 1} for i in range(count)]
    if refused:
        # No document is open: the refusal comes before any host call.
        with pytest.raises(ValueError) as e:
            tool("create_sketch", shapes=shapes)
        assert str(e.value) == (f"В одном эскизе допускается не более 2000 примитивов (получено {count}). "
                                "Разбейте профиль на несколько эскизов.")
        with pytest.raises(ValueError, match="^В одном эскизе допускается не более 2000 примитивов"):
            tool("extrude_world_profile", "Y", 7, shapes, 3)
        # a list the tool reads only by iterating is counted as it is copied
        with pytest.raises(ValueError, match="^В одном эскизе допускается не более 2000 примитивов"):
            tool("create_sketch", shapes=iter(shapes))
    else:
        # the pure preparation takes any number; the cap is the sketch tool's
        assert len(pw._snap_and_validate_sketch_shapes(shapes)[0]) == count


# --- texts and integers no conversion takes ----------------------------------------------------------------

@pytest.mark.parametrize("name, kwargs, message", [
    ("create_sketch", dict(shapes=[circle(1)], name="\ud800"),
     "Параметр name содержит непарный суррогат '\\ud800' (позиция 0): такой текст нельзя записать в UTF-8."),
    ("create_sketch", dict(shapes=[circle(1)], plane="XO\udc00Y"),
     "Параметр plane содержит непарный суррогат '\\udc00' (позиция 2): такой текст нельзя записать в UTF-8."),
    ("add_box_3d", dict(x=0, y=0, z=0, dx=1, dy=1, dz=1, operation_name="Б" * 10 ** 6 + "\ud800"),
     "Параметр operation_name содержит непарный суррогат '\\ud800' (позиция 1000000): такой текст нельзя "
     "записать в UTF-8."),
    ("create_sketch", dict(shapes=[{"type": "circle\udfff", "radius": 1}]),
     "Параметр shapes[0]['type'] содержит непарный суррогат '\\udfff' (позиция 6): такой текст нельзя записать "
     "в UTF-8."),
    ("create_hole", dict(diameter=5, face_id=2 ** 70),
     "Параметр face_id должен быть целым числом от -9223372036854775808 до 9223372036854775807 "
     "(получено 1180591620717411303424)."),
    ("apply_fillet", dict(radius=1, edge_ids=[3, 10 ** 400]),
     "Параметр edge_ids[1] должен быть целым числом от -9223372036854775808 до 9223372036854775807 "
     "(получено целое число из 1329 двоичных разрядов)."),
    ("add_box_3d", dict(x=10 ** 400, y=0, z=0, dx=1, dy=1, dz=1),
     "Параметр x вне диапазона чисел с плавающей точкой (получено целое число из 1329 двоичных разрядов)."),
    ("create_hole", dict(diameter=-10 ** 400),
     "Параметр diameter вне диапазона чисел с плавающей точкой (получено целое число из 1329 двоичных разрядов)."),
])
def test_unconvertible_arguments_are_named(name, kwargs, message):
    # No document is open: the refusal comes before any host call.
    with pytest.raises(ValueError) as e:
        tool(name, **kwargs)
    assert str(e.value) == message
    assert len(str(e.value)) < 300


def test_edge_of_64_bits_passes_the_common_check():
    # 2**63 - 1 converts; the tool then goes on to the host, which has no document open
    with pytest.raises(Exception) as e:
        tool("create_hole", diameter=5, face_id=2 ** 63 - 1)
    assert "64" not in str(e.value)
