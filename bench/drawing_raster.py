# SPDX-License-Identifier: MIT
"""Raster drawing reading: _analyze_image_drawing of a 300 dpi A3 drawing (the flange of the tests'
drawing set, 4961 x 3508 points).

The baseline, measured in the same run on the same picture file, is one default Tesseract pass over it
(automatic page segmentation, the reader's languages, the model loaded in its own process: the fixture
writer's `tesseract` command). The reader adds to that the clean-up (decode, reduction to 2400 points,
CLAHE, unsharp mask, PNG), the views-crop check, and its own OCR: the copy made ready (even light,
straightening, scaling, lines and rings cleared) and two sparse-text passes, upright and turned. Each
round runs both; the figure is the median of the rounds' ratios, against the target of 1.5. The reading
must find the flange's dimensions; run inside an event loop (the agent's turn, where the recognition
has a deadline of 10 s) it must still give its text.
"""
import asyncio
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

scratch = pathlib.Path(tempfile.mkdtemp(prefix="orvela-bench-"))
root = pathlib.Path(__file__).resolve().parents[1]
build = pathlib.Path(os.environ.get("ORVELA_BUILD_DIR", root / "build"))
fixtures = build / "native" / "sheetlens" / "sheetlens_fixtures"
os.environ["TMPDIR"] = str(scratch)
sys.path.insert(0, str(root / "tests"))

import drawing_set as ds  # noqa: E402
from orvela import sheetlens as sl  # noqa: E402

ROUNDS = 5


def tessdata():
    for d in (os.environ.get("TESSDATA_PREFIX"), "/usr/share/tesseract-ocr/5/tessdata",
              "/usr/share/tesseract-ocr/4.00/tessdata", "/usr/share/tessdata"):
        if d and pathlib.Path(d, "rus.traineddata").exists():
            return d
    raise SystemExit("drawing_raster: no Russian Tesseract data")


def main():
    sheet = ds.flange()
    picture = ds.raster(sheet, scratch, 300)
    langs = "rus+eng" if pathlib.Path(tessdata(), "eng.traineddata").exists() else "rus"
    ratios, reader, baseline = [], [], []
    for _ in range(ROUNDS):
        t = time.perf_counter()
        subprocess.run([str(fixtures), "tesseract", str(picture), tessdata(), langs], check=True,
                       stdout=subprocess.DEVNULL)
        b = time.perf_counter() - t
        t = time.perf_counter()
        rec = sl._analyze_image_drawing(str(picture))
        a = time.perf_counter() - t
        wanted, missed = ds.recall(sheet, [rec["ocr_text"]])
        assert {"20", "12", "Ø120", "Ø60", "Ø90"}.isdisjoint(missed), rec["ocr_text"]
        reader.append(a), baseline.append(b), ratios.append(a / b)

    async def in_turn():
        t = time.perf_counter()
        text = sl._analyze_image_drawing(str(picture))["ocr_text"]
        return text, time.perf_counter() - t
    text, in_loop = asyncio.run(in_turn())
    assert text, "the recognition inside an event loop gave no text"

    print(f"drawing_raster: reader {statistics.median(reader) * 1000:.0f} ms, one default Tesseract pass "
          f"{statistics.median(baseline) * 1000:.0f} ms, ratio {statistics.median(ratios):.2f} (target <= 1.5); "
          f"inside an event loop {in_loop:.1f} s (deadline 10 s)")
    shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
