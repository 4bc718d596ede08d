"""The plug-in library's launch: LIBRARYENTRY called in this process (which loads the library as the host
does) until the stand-in interpreter's first line runs, against a bare posix_spawn of the same stand-in
with the same environment, paired rounds in one run; prints the ratio of the medians. Target: at most 1.2."""
import ctypes
import json
import os
import pathlib
import shutil
import statistics
import sys
import tempfile
import time

root = pathlib.Path(__file__).resolve().parents[1]
build = pathlib.Path(os.environ.get("ORVELA_BUILD_DIR", root / "build"))
scratch = pathlib.Path(tempfile.mkdtemp(prefix="orvela-bench-launch-"))
folder, pyhome, src, records = (scratch / n for n in ("install", "pyhome", "src", "records"))
for d in (folder, pyhome, src, records):
    d.mkdir()
python = pyhome / "python3"
python.write_text(f"#!{sys.executable} -S\n" + (root / "tests" / "plugin_stub" / "stub_python.py").read_text())
python.chmod(0o755)
shutil.copy(build / "plugin" / "Vantrel_MCP.rtw", folder)
(folder / "Vantrel_MCP.ini").write_text(f"[Paths]\nPythonExe={python}\nSrcDir={src}\n")
os.environ.update(TMPDIR=str(scratch), VANTREL_STUB_RECORDS=str(records), ORVELA_MESSAGEBOX_RECORD=str(scratch / "boxes"))
os.environ.pop("DISPLAY", None)

lib = ctypes.CDLL(str(folder / "Vantrel_MCP.rtw"))
time.sleep(2.8)  # the load's own auto-start goes first


def wait_record():
    end = time.monotonic() + 30
    while time.monotonic() < end:
        found = list(records.glob("record-*.json"))
        if found:
            r = json.loads(found[0].read_text())
            found[0].unlink()
            return r
        time.sleep(0.002)
    raise SystemExit("bench/launch: the stand-in never started")


wait_record()  # the rail
args = [str(python), "-m", "orvela.sidekeel", "--mode", "panel"]
env = {**os.environ, "PYTHONPATH": str(src), "PYTHONIOENCODING": "utf-8"}
ROUNDS = 15
entry, bare = [], []
for _ in range(ROUNDS):
    t0 = time.monotonic_ns()
    lib.LIBRARYENTRY(1)
    r = wait_record()
    assert r["argv"][1:] == args[1:] and r["cwd"] == str(src), r
    entry.append(r["first_line_ns"] - t0)
    t0 = time.monotonic_ns()
    quiet = [(os.POSIX_SPAWN_OPEN, 1, "/dev/null", os.O_WRONLY, 0)]
    pid = os.posix_spawn(str(python), args, env, file_actions=quiet)
    r = wait_record()
    bare.append(r["first_line_ns"] - t0)
    os.waitpid(pid, 0)
m_entry, m_bare = statistics.median(entry) / 1e6, statistics.median(bare) / 1e6
ratio = m_entry / m_bare
print(f"launch: LIBRARYENTRY to the stand-in's first line {m_entry:.2f} ms, bare posix_spawn {m_bare:.2f} ms, "
      f"ratio {ratio:.3f} (target <= 1.2)")
shutil.rmtree(scratch, ignore_errors=True)
