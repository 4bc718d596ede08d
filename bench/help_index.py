# SPDX-License-Identifier: MIT
"""SDK help index: the build over the simulated installation and the search on it.

Build. ensure_sdk_index(force_rebuild=True) finds the sources, parses the two generated wrapper modules,
ksapi.py, both constants files and the help archive, stores the rows and fills the external-content FTS5
table and the secondary indexes. The baseline, measured in the same run, inserts the very rows the build
stored (read back from its file) into a bare FTS5 table of the same tokenizer in a fresh file, with the
same pragmas and one transaction, so the ratio shows what parsing, tokenising identifiers, the content
table and the indexes cost on top of the full-text load itself. The two must hold the same rows.

Search. 200 questions drawn from the index (class and member names, name prefixes, Russian words of the
help titles and multi-word questions) go through search_kompas_sdk; the median and 95th percentile are
printed against the 2 ms target, and against one bare FTS5 MATCH of the question's words on the bare table
(the cheapest full-text answer), paired question by question. Every name question must find its name.
"""
import os
import pathlib
import random
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

scratch = pathlib.Path(tempfile.mkdtemp(prefix="orvela-bench-"))
build = pathlib.Path(os.environ.get("ORVELA_BUILD_DIR", pathlib.Path(__file__).resolve().parents[1] / "build"))
install = pathlib.Path(os.environ.get("ORVELA_HOST_INSTALL", build / "kompas"))
os.environ["ORVELA_COM_DIR"] = str(scratch / "com")
os.environ["TMPDIR"] = str(scratch)
os.environ["KOMPAS_INSTALL_DIR"] = str(install)
os.environ["KOMPAS_SDK_INDEX_DB"] = str(scratch / "index" / "kompas_sdk_index.db")
os.environ.pop("LOCALAPPDATA", None)
subprocess.run([str(install / "Bin" / "KOMPAS.Exe"), "--regserver"], check=True)

from orvela import _automation as com  # noqa: E402
from orvela import lorebook as L  # noqa: E402

ROUNDS = 5
QUERIES = 200
TARGET_MS = 2.0
COLUMNS = "source, kind, name, parent, signature, summary, extra_ref, search_tokens"
TOKENIZE = "unicode61 remove_diacritics 0 tokenchars '_'"


def timed_build():
    start = time.perf_counter()
    status = L.ensure_sdk_index(force_rebuild=True)
    return time.perf_counter() - start, status


def bare_load(path, rows):
    if os.path.exists(path):
        os.unlink(path)
    start = time.perf_counter()
    db = sqlite3.connect(path, isolation_level=None)
    db.execute("PRAGMA journal_mode=OFF")
    db.execute("PRAGMA synchronous=OFF")
    db.execute("PRAGMA temp_store=MEMORY")
    db.execute(f'CREATE VIRTUAL TABLE bare USING fts5({COLUMNS}, tokenize="{TOKENIZE}")')
    db.execute("BEGIN")
    db.executemany(f"INSERT INTO bare ({COLUMNS}) VALUES (?, ?, ?, ?, ?, ?, ?, ?)", rows)
    db.execute("COMMIT")
    db.close()
    return time.perf_counter() - start


def questions(rows, rng):
    names = [r[2] for r in rows if r[1] in ("class", "method", "property", "constant")]
    titles = [r[4] for r in rows if r[0] == "help"]
    words = sorted({w for t in titles for w in t.split() if len(w) >= 4 and w.isalpha()})
    out = []
    for i in range(QUERIES):
        kind = i % 4
        if kind == 0:
            out.append(("name", rng.choice(names)))
        elif kind == 1:
            n = rng.choice([n for n in names if len(n) >= 5])
            out.append(("prefix", n[: max(3, len(n) // 2)]))
        elif kind == 2:
            out.append(("word", rng.choice(words)))
        else:
            out.append(("question", " ".join(rng.sample(words, 3))))
    return out


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, round(p / 100 * (len(ordered) - 1)))]


def main():
    com.EnsureModule("{0422828C-F174-495E-AC5D-D31014DBBE87}", 0, 1, 0)
    com.EnsureModule("{69AC2981-37C0-4379-84FD-5DD2F3C0A520}", 0, 1, 0)
    build_times, bare_times = [], []
    bare_path = str(scratch / "bare.db")
    rows = None
    for _ in range(ROUNDS):
        t, status = timed_build()
        build_times.append(t)
        with sqlite3.connect(status["db_path"]) as db:
            rows = db.execute(f"SELECT {COLUMNS} FROM entries ORDER BY id").fetchall()
        if len(rows) != status["total_entries"] or not rows:
            sys.exit("bench/help_index: the index holds another number of rows than its statistics")
        bare_times.append(bare_load(bare_path, rows))
    with sqlite3.connect(bare_path) as db:
        if db.execute(f"SELECT {COLUMNS} FROM bare").fetchall() != rows:
            sys.exit("bench/help_index: the bare table holds other rows than the index")

    rng = random.Random(11)
    asked = questions(rows, rng)
    for _, q in asked[:20]:  # warm the page cache and the interpreter's paths
        L.search_kompas_sdk(q)
    search_ms, bare_ms = [], []
    bare = sqlite3.connect(bare_path)
    for kind, q in asked:
        start = time.perf_counter()
        r = L.search_kompas_sdk(q)
        search_ms.append((time.perf_counter() - start) * 1000)
        if kind == "name" and not any(h["name"] == q for h in r["results"]):
            sys.exit(f"bench/help_index: the search did not find the name {q!r}")
        match = " OR ".join('"' + w.replace('"', '""') + '"' for w in q.split())
        start = time.perf_counter()
        bare.execute("SELECT rowid FROM bare WHERE bare MATCH ? ORDER BY rank LIMIT 24", (match,)).fetchall()
        bare_ms.append((time.perf_counter() - start) * 1000)
    bare.close()

    build_s, bare_s = statistics.median(build_times), statistics.median(bare_times)
    med, p95 = statistics.median(search_ms), percentile(search_ms, 95)
    bare_med = statistics.median(bare_ms)
    print(f"bench/help_index: {len(rows)} rows ({status['counts']}), {ROUNDS} builds, {QUERIES} questions")
    print(f"  index build                {build_s * 1000:10.1f} ms")
    print(f"  bare FTS5 load (baseline)  {bare_s * 1000:10.1f} ms")
    print(f"  ratio build/bare           {build_s / bare_s:10.2f}")
    print(f"  search median              {med:10.3f} ms  (target {TARGET_MS} ms: {'met' if med <= TARGET_MS else 'MISSED'})")
    print(f"  search 95th percentile     {p95:10.3f} ms")
    print(f"  bare MATCH median          {bare_med:10.3f} ms, ratio search/bare {med / bare_med:.2f}")


if __name__ == "__main__":
    try:
        main()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
