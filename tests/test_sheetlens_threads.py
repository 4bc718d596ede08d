# SPDX-License-Identifier: MIT
# The drawing reader under concurrent calls: the same file analysed twice at once, files of one base name
# from different folders writing the same pictures (the last writer wins, no picture is ever half
# written), and a host read that outlives its caller's wait on the COM worker.
import os
import threading

import pytest

import orvela.hostlink as hl
from drawing_fixtures import drawings_dir, sample_drawing, write_drawing, write_pdf, write_sheet
from hostjobs import control, job
from orvela import sheetlens as sl

import _sheet_probe as probe  # noqa: E402


@pytest.fixture(autouse=True)
def _clean(clean_host):
    yield


def in_threads(*calls):
    """Runs the calls at once, each on a thread of its own, released together; their results in order."""
    start = threading.Barrier(len(calls))
    results, errors = [None] * len(calls), []

    def run(i, call):
        start.wait()
        try:
            results[i] = call()
        except BaseException as e:  # noqa: BLE001 - handed to the test
            errors.append(e)
    threads = [threading.Thread(target=run, args=(i, c)) for i, c in enumerate(calls)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(300)
    assert not errors, errors
    return results


def whole_png(path):
    """(width, height) of a PNG that decodes to its last row, else the decoder's error."""
    width, height, rgb = probe.pixels(str(path))
    assert len(rgb) == width * height * 3
    return width, height


def pictures_of(record):
    return record["rendered_images"]


def no_temporary_files():
    return not [n for n in os.listdir(drawings_dir()) if ".tmp" in n]


def open_count():
    return job(lambda s: (s.ensure_connected(), s.api7.Documents.Count)[1])


@pytest.mark.parametrize("kind", ["png", "pdf", "cdw"])
def test_the_same_file_analysed_twice_at_once(tmp_path, kind):
    if kind == "png":
        path = write_sheet(tmp_path / "twice.png", 990, 1400, (200, 250, 800, 900), "Сталь 45")
    elif kind == "pdf":
        path = write_pdf(tmp_path / "twice.pdf", ["Ç20|R5", "M10x1.25"])
    else:
        path = write_drawing(tmp_path / "twice.cdw", sample_drawing())
    alone = sl.analyze_drawing_file(str(path), 3, True)
    first, second = in_threads(*[lambda: sl.analyze_drawing_file(str(path), 3, True)] * 2)
    assert first == second == alone
    assert pictures_of(first) and all(os.path.dirname(p) == str(drawings_dir()) for p in pictures_of(first))
    assert all(os.path.basename(p).startswith("twice_") for p in pictures_of(first))
    for p in pictures_of(first):
        whole_png(p)
    assert no_temporary_files()
    assert open_count() == 0


def test_files_of_one_base_name_last_writer_wins_and_every_file_is_whole(tmp_path):
    (tmp_path / "a").mkdir(), (tmp_path / "b").mkdir()
    one = write_sheet(tmp_path / "a" / "plan.png", 990, 1400, (200, 250, 800, 900), "Сталь 45")
    other = write_sheet(tmp_path / "b" / "plan.png", 1230, 1700, (300, 300, 900, 1100), "ГОСТ 1050")
    # What each writes alone, byte for byte.
    alone = {}
    for src in (one, other):
        rec = sl.analyze_drawing_file(str(src))
        alone[src] = {p: open(p, "rb").read() for p in pictures_of(rec)}
    names = list(alone[one])
    assert names == list(alone[other]) and len(names) == 2
    for _ in range(3):
        recs = in_threads(lambda: sl.analyze_drawing_file(str(one)), lambda: sl.analyze_drawing_file(str(other)))
        assert [r["file_path"] for r in recs] == [str(one), str(other)]
        assert pictures_of(recs[0]) == pictures_of(recs[1]) == names
        for p in names:
            data = open(p, "rb").read()
            # Some writer's whole picture, never a mixture of the two.
            assert data in (alone[one][p], alone[other][p])
            whole_png(p)
        assert no_temporary_files()


@pytest.mark.parametrize("close", [True, False])
def test_a_host_read_past_the_workers_time_out_leaves_the_next_read_correct(tmp_path, close):
    path = write_drawing(tmp_path / "late.cdw", sample_drawing())
    expected = sl.analyze_drawing_file(path, 3, True)
    control(action="slow", member="Views", ms=3000)
    with pytest.raises(TimeoutError):
        hl.kompas_worker.execute(lambda s: sl._analyze_kompas_2d_in_session(s, path, close), 0.5)
    # Queued behind the late read, which still runs to its end on the worker.
    control(action="slow", member="Views", ms=0)
    again = sl.analyze_drawing_file(path, 3, True)
    assert again == expected
    whole_png(again["rendered_images"][0])
    assert open_count() == (0 if close else 1)
