# SPDX-License-Identifier: MIT
"""PDF drawing analysis: _analyze_pdf_drawing of a 3-page A3 drawing at 220 dpi.

The baseline, measured in the same run on the same file, is MuPDF alone rendering the three pages at
220 dpi and writing them as PNG (the fixture writer's `render` command, one process per round, whose
start-up is a few milliseconds). The analysis adds to that the clean-up of each page (decode, Lanczos
reduction to 2400 px, CLAHE, unsharp mask, PNG), the views crop of each framed page (crop, PNG) and
the text and text blocks. The ratio of the medians is printed against its target of 1.6. The analysis
must find its three pages, their crops and the diameter of the text layer.

A second drawing of 20 pages, read with max_pdf_pages=20, gives the time a page against its target of
0.5 s (the median of three rounds).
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
LONG_PAGES = 20
LONG_ROUNDS = 3
RATIO_TARGET = 1.6
PAGE_TARGET_S = 0.5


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

    long_pdf = scratch / "a3_sheets_20.pdf"
    subprocess.run([str(fixtures), "pdf", str(long_pdf), "842", "1191", "1",
                    *(pages[i % len(pages)] for i in range(LONG_PAGES))], check=True)
    long_times = []
    for _ in range(LONG_ROUNDS):
        t = time.perf_counter()
        rec = sl._analyze_pdf_drawing(str(long_pdf), LONG_PAGES, 220)
        long_times.append(time.perf_counter() - t)
        assert rec["total_pages"] == LONG_PAGES and all(p["views_crop_path"] for p in rec["pages"]), rec

    a, b = statistics.median(analysis), statistics.median(baseline)
    per_page = statistics.median(long_times) / LONG_PAGES
    print(f"drawing_pdf: analysis {a * 1000:.0f} ms, MuPDF render+PNG alone {b * 1000:.0f} ms, "
          f"ratio {a / b:.2f} (target <= {RATIO_TARGET})")
    print(f"drawing_pdf: {LONG_PAGES} pages (max_pdf_pages={LONG_PAGES}) {per_page:.2f} s a page "
          f"(target <= {PAGE_TARGET_S})")
    shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
