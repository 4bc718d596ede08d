# SPDX-License-Identifier: MIT
# The drawing reader's host way on the real simulated host: the active-drawing and host-file jobs run on
# the COM worker, and what the host answers when it has no drawing to give reaches the caller.
import pytest

from orvela import sheetlens as sl

from hostjobs import tool

NO_DRAWING = "Нет активного документа чертежа в КОМПАС-3D и не передан file_path."


@pytest.mark.parametrize("args", [(), (None,), ("",), (None, 3, True), ("", 1, True)])
def test_no_active_drawing(clean_host, args):
    with pytest.raises(ValueError) as e:
        sl.analyze_drawing_file(*args)
    assert str(e.value) == NO_DRAWING


def test_active_part_is_not_a_drawing(clean_host):
    tool("create_part", "Вал")
    with pytest.raises(ValueError, match=r"^Документ '.*' имеет тип \d+ \(не 2D-чертёж \.cdw и не фрагмент \.frw/\.dxf\)\.$"):
        sl.analyze_drawing_file()


@pytest.mark.parametrize("name", ["junk.cdw", "junk.DXF", "junk.dwg", "junk.frw"])
def test_host_file_the_host_cannot_open(clean_host, tmp_path, name):
    path = tmp_path / name
    path.write_bytes(b"not a drawing")
    with pytest.raises(RuntimeError) as e:
        sl.analyze_drawing_file(str(path), 3, True)
    # The host's own last error follows the reader's sentence.
    assert str(e.value).startswith(f"КОМПАС-3D не смог открыть чертёж '{path}'. [КОМПАС-3D ошибка ")
