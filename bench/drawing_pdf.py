# SPDX-License-Identifier: MIT
"""PDF drawing analysis: _analyze_pdf_drawing of a 3-page A3 drawing at 220 dpi.

The baseline, measured in the same run on the same file, is MuPDF alone rendering the three pages at
220 dpi and writing them as PNG (the fixture writer's `render` command, one process per round, whose
start-up is a few milliseconds). The analysis adds to that the clean-up of each page (decode, Lanczos
reduction to 2400 px, CLAHE, unsharp mask, PNG), the views crop of each framed page (decode, crop,
PNG) and the text and text blocks. The ratio of the medians is printed against the target of 3. The
analysis must find its three pages, their crops and the diameter of the text layer.
"""
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

scratch = pathlib.Path(tempfile.mkdtemp(prefix="orvela-bench-"))
build = pathlib.Path(os.environ.get("ORVELA_BUILD_DIR", pathlib.Path(__file__).resolve().parents[1] / "build"))
fixtures = build / "native" / "sheetlens" / "sheetlens_fixtures"
os.environ["TMPDIR"] = str(scratch)

from orvela import sheetlens as sl  # noqa: E402

ROUNDS = 5


def main():
    pdf = scratch / "a3_sheet.pdf"
    pages = ["Вал Ç40|Сталь 45 ГОСТ 1050-2013|R5", "Разрез А-А|M12x1.5", "Фаска 1x45°|4 отв. Ç10"]
    subprocess.run([str(fixtures), "pdf", str(pdf), "842", "1191", "1", *pages], check=True)
    base_dir = scratch / "baseline"
    base_dir.mkdir()

    analysis, baseline = [], []
    for _ in range(ROUNDS):
        t = time.perf_counter()
        subprocess.run([str(fixtures), "render", str(pdf), str(base_dir), "3", "220"], check=True)
        baseline.append(time.perf_counter() - t)
        t = time.perf_counter()
        rec = sl._analyze_pdf_drawing(str(pdf), 3, 220)
        analysis.append(time.perf_counter() - t)
        assert rec["total_pages"] == 3 and all(p["views_crop_path"] for p in rec["pages"]), rec
        assert rec["extracted_tokens"]["diameters"][0] == "⌀40", rec["extracted_tokens"]

    a, b = statistics.median(analysis), statistics.median(baseline)
    print(f"drawing_pdf: analysis {a * 1000:.0f} ms, MuPDF render+PNG alone {b * 1000:.0f} ms, "
          f"ratio {a / b:.2f} (target <= 3)")
    shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
