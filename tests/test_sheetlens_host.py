# SPDX-License-Identifier: MIT
# The drawing reader's host way on the real simulated host: the active-drawing and host-file jobs run on
# the COM worker, and what the host answers when it has no drawing to give reaches the caller.
import pytest

from drawing_fixtures import drawing_files, write_pageless_pdf
from hostjobs import job, tool
from orvela import sheetlens as sl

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


def _junk_dwg(d):
    (d / "plan.dwg").write_bytes(b"AC1032 not really")
    return d / "plan.dwg"


def _damaged_pdf(d):
    (d / "broken.pdf").write_bytes(b"%PDF-1.4\n garbage \x00\x01 no objects")
    return d / "broken.pdf"


def _text_png(d):
    (d / "note.png").write_text("hello")
    return d / "note.png"


def _step(d):
    (d / "model.step").write_text("ISO-10303-21;")
    return d / "model.step"


def _folder(d):
    (d / "sheets.pdf").mkdir()
    return d / "sheets.pdf"


@pytest.mark.parametrize("make, kind", [
    (lambda d: d / "missing.cdw", FileNotFoundError),
    (lambda d: d / "missing.pdf", FileNotFoundError),
    (_folder, FileNotFoundError),
    (_damaged_pdf, RuntimeError),
    (_text_png, OSError),
    (_junk_dwg, RuntimeError),
    (_step, ValueError),
])
def test_bad_input_leaves_no_picture_and_no_open_document(clean_host, tmp_path, make, kind):
    path = make(tmp_path)
    before = drawing_files()
    with pytest.raises(kind):
        sl.analyze_drawing_file(str(path), 3, True)
    assert drawing_files() == before
    assert job(lambda s: (s.ensure_connected(), s.api7.Documents.Count)[1]) == 0


def test_pageless_pdf_is_an_empty_record_and_only_the_zoom_refuses_it(clean_host, tmp_path):
    pdf = write_pageless_pdf(tmp_path / "nopages.pdf")
    before = drawing_files()
    rec = sl.analyze_drawing_file(str(pdf))
    assert (rec["total_pages"], rec["pages"], rec["rendered_images"], rec["extracted_tokens"]) == (0, [], [], {})
    with pytest.raises(RuntimeError):
        sl.zoom_drawing_region(str(pdf), 0, 0, 50, 50)
    assert drawing_files() == before
