"""Helpers of the suites that drive the simulated host through the COM worker."""
import orvela.hostlink as hl
from orvela import _automation as com


def job(fn, timeout=60.0):
    """Runs fn(session) on the COM worker."""
    return hl.kompas_worker.execute(fn, timeout)


def tool(name, /, *args, **kwargs):
    """Calls the partwright tool `name` with the worker's session."""
    import orvela.partwright as pw
    return job(lambda s: getattr(pw, name)(s, *args, **kwargs))


def control(**request):
    """Sends the host a test-control request."""
    job(lambda s: (s.ensure_connected(), com.test_control(s.api7, **request)))


def close_all(s):
    docs = s.api7.Documents
    while docs.Count:
        docs.Item(0).Close(0)


def volume():
    """The volume of the active part's body, mm³, as the host measures it."""
    return job(lambda s: s.get_top_part()[2].CalcMassInertiaProperties(17).v)


# Sketch primitives as the tools take them, in the sketch's own axes.
def rect(w, h, **kw):
    """A w x h rectangle centred on the sketch origin (or placed by the extra keys)."""
    return {"type": "rectangle", "width": w, "height": h, "centered": True, **kw}


def line(x1, y1, x2, y2, **kw):
    return {"type": "line", "x1": x1, "y1": y1, "x2": x2, "y2": y2, **kw}


def circle(r, x=0, y=0):
    return {"type": "circle", "xc": x, "yc": y, "radius": r}


def sketch_codes(index=-1):
    """The type codes of a sketch's objects (the last sketch by default), as the host's iterator lists them."""
    def fn(s):
        sketches = s.get_top_part()[2].EntityCollection(s.c3d.o3d_sketch)
        definition = sketches.GetByIndex(index % sketches.GetCount()).GetDefinition()
        doc2d = definition.BeginEdit()
        it = s.api5.GetIterator()
        it.ksCreateIterator(0, 0)
        codes, ref = [], it.ksMoveIterator("F")
        while ref:
            codes.append(doc2d.ksGetObjParam(ref, None, 0))
            ref = it.ksMoveIterator("N")
        it.ksDeleteIterator()
        definition.EndEdit()
        return codes
    return job(fn)


def python_twin(f):
    """A plain Python function with f's name and signature: what CPython itself says to a wrong call."""
    import inspect
    params = ", ".join(str(p) for p in inspect.signature(f).parameters.values())
    space = {}
    exec(f"def {f.__name__}({params}):\n    pass\n", space)
    return space[f.__name__]


def same_type_error(call, f, twin):
    """The TypeError text of call(f), checked to be exactly what call(twin) raises and short."""
    import pytest
    with pytest.raises(TypeError) as expected:
        call(twin)
    with pytest.raises(TypeError) as got:
        call(f)
    assert str(got.value) == str(expected.value) and len(str(got.value)) < 200
    return str(got.value)


def shortened(text, limit=200):
    """A caller's text as the tools' messages quote it: whole up to `limit` characters, else its first
    `limit` characters and "…"."""
    return text if len(text) <= limit else text[:limit] + "…"
