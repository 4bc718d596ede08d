"""The simulated host's feature kinds as its API5 shows them: every host type NewEntity builds gives an entity
whose definition answers that type's interface, a face's and an edge's definitions answer theirs, the origin
is never made anew, and the type library lists each definition interface once, so a kind whose file does not
register itself (or registers twice) is caught here rather than by the first caller that needs it."""
import json

import pytest

from hostjobs import job, tool  # noqa: E402

pytestmark = pytest.mark.usefixtures("clean_host")

KINDS = [
    ("o3d_planeOffset", "ksPlaneOffsetDefinition"),
    ("o3d_planeAngle", "ksPlaneAngleDefinition"),
    ("o3d_axis2Planes", "ksAxis2PlanesDefinition"),
    ("o3d_axisConeFace", "ksAxisConefaceDefinition"),
    ("o3d_sketch", "ksSketchDefinition"),
    ("o3d_baseExtrusion", "ksBaseExtrusionDefinition"),
    ("o3d_bossExtrusion", "ksBossExtrusionDefinition"),
    ("o3d_cutExtrusion", "ksCutExtrusionDefinition"),
    ("o3d_baseRotated", "ksBaseRotatedDefinition"),
    ("o3d_bossRotated", "ksBossRotatedDefinition"),
    ("o3d_cutRotated", "ksCutRotatedDefinition"),
    ("o3d_fillet", "ksFilletDefinition"),
    ("o3d_chamfer", "ksChamferDefinition"),
    ("o3d_shellOperation", "ksShellDefinition"),
    ("o3d_thread", "ksThreadDefinition"),
    ("o3d_circularCopy", "ksCircularCopyDefinition"),
    ("o3d_meshCopy", "ksMeshCopyDefinition"),
    ("o3d_mirrorAllOperation", "ksMirrorCopyAllDefinition"),
    ("o3d_mirrorOperation", "ksMirrorCopyDefinition"),
]


def definition_of_new(type_name):
    def fn(s):
        entity = s.get_top_part()[2].NewEntity(getattr(s.c3d, type_name))
        return None if entity is None else (entity.GetDefinition(), entity.IsCreated())
    return job(fn)


@pytest.mark.parametrize("type_name, interface", KINDS, ids=[k[0] for k in KINDS])
def test_every_kind_the_host_builds_has_its_definition(part, type_name, interface):
    definition, created = definition_of_new(type_name)
    assert repr(definition) == f"<COMObject {interface}>"
    assert created is False


def test_the_origin_is_never_made_anew(part):
    assert definition_of_new("o3d_pointCS") is None


@pytest.mark.parametrize("type_name, interface", [("o3d_face", "ksFaceDefinition"), ("o3d_edge", "ksEdgeDefinition")])
def test_faces_and_edges_have_their_definitions(type_name, interface):
    tool("create_part", name="Брусок")
    tool("create_sketch", [{"type": "rectangle", "width": 10, "height": 10, "centered": True}])
    tool("extrude_sketch", 5)
    definition = job(lambda s: s.get_top_part()[2].EntityCollection(getattr(s.c3d, type_name)).GetByIndex(0)
                     .GetDefinition())
    assert repr(definition) == f"<COMObject {interface}>"


def test_the_type_library_lists_each_definition_once(host_bin):
    names = [i["name"] for i in json.loads((host_bin / "kAPI5.tlb").read_text(encoding="utf-8"))["interfaces"]]
    expected = [k[1] for k in KINDS] + ["ksFaceDefinition", "ksEdgeDefinition", "ksOperationArray", "ksEntityArray"]
    assert sorted(n for n in names if n in expected) == sorted(expected)
