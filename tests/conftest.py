"""Test set-up shared by every suite.

The tests run the modules against the real simulated host, in a private automation folder so they never
meet a host or registration of the user's own. The environment is fixed here, before any module connects:
  ORVELA_COM_DIR           private running-object table, class and type-library registry
  KOMPAS_BIN               the simulated installation's Bin folder built by the build
  ORVELA_DRIVE_ROOT        an empty folder standing for the Windows drives (no installation there)
  ORVELA_HOST_TEST_CONTROL the host's fault-injection switch, on for tests only
  TMPDIR                   a private temporary folder (previews, generated wrappers)
  ORVELA_DATA_DIR          the dataset logger's folder, so no run writes into the checkout
  KOMPAS_SDK_INDEX_DB      the SDK index database, for the same reason
Each test process (every pytest-xdist worker too) imports this file afresh, so each gets its own scratch folder,
its own registrations and its own host.

The COM worker runs a full garbage collection after every job, so the hosts' references are released when the
job ends; that collection walks every tracked object of this process. The long-lived objects (modules,
collected test items, fixtures kept for the session) are therefore moved out of the collector's sight with
gc.freeze() once collection ends and again after each test; short-lived cycles are still collected first.
"""
import gc
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile

import pytest

BUILD_DIR = pathlib.Path(os.environ.get("ORVELA_BUILD_DIR", pathlib.Path(__file__).resolve().parents[1] / "build"))
HOST_INSTALL = pathlib.Path(os.environ.get("ORVELA_HOST_INSTALL", BUILD_DIR / "kompas"))
HOST_BIN = HOST_INSTALL / "Bin"
HOST_EXE = HOST_BIN / "KOMPAS.Exe"

_scratch = pathlib.Path(tempfile.mkdtemp(prefix="orvela-tests-"))
os.environ["ORVELA_COM_DIR"] = str(_scratch / "com")
os.environ["ORVELA_DRIVE_ROOT"] = str(_scratch / "drives")
os.environ["TMPDIR"] = str(_scratch / "tmp")
os.environ["ORVELA_HOST_TEST_CONTROL"] = "1"
os.environ["KOMPAS_BIN"] = str(HOST_BIN)
os.environ["ORVELA_DATA_DIR"] = str(_scratch / "data")
os.environ["KOMPAS_SDK_INDEX_DB"] = str(_scratch / "index" / "kompas_sdk_index.db")
os.environ.pop("KOMPAS_VISIBLE", None)
os.environ.pop("LOCALAPPDATA", None)
for d in ("drives", "tmp"):
    (_scratch / d).mkdir(mode=0o700)
# The test-only probe modules, which the build writes into its own folder, never into the package.
sys.path.insert(0, str(BUILD_DIR / "pyprobe"))


def host_pids():
    """Pids of the hosts registered in the tests' running-object table."""
    rot = pathlib.Path(os.environ["ORVELA_COM_DIR"]) / "rot"
    pids = set()
    if rot.is_dir():
        import json
        for f in rot.glob("*.json"):
            try:
                pids.add(int(json.loads(f.read_text())["pid"]))
            except (OSError, ValueError, KeyError):
                pass
    return pids


def kill_hosts():
    """Kills the registered hosts that still run (held by a pidfd: a registration may outlive its host,
    and its pid may be another process's by now)."""
    from pidhold import hold_host
    held = [h for h in map(hold_host, host_pids()) if h is not None]
    for host in held:
        host.signal(signal.SIGKILL)
    for host in held:
        host.reaped(timeout=5)
        host.close()


def pytest_configure(config):
    if not HOST_EXE.exists():
        raise pytest.UsageError(f"the simulated host is not built: {HOST_EXE} (run make build)")
    # The installation step: the host registers its classes and type libraries, as its setup does.
    subprocess.run([str(HOST_EXE), "--regserver"], check=True, timeout=30)


def pytest_unconfigure(config):
    kill_hosts()
    shutil.rmtree(_scratch, ignore_errors=True)


@pytest.fixture(scope="session")
def host_bin():
    return HOST_BIN


def _freeze_survivors():
    gc.collect()
    gc.freeze()


def pytest_collection_finish(session):
    _freeze_survivors()


@pytest.fixture(autouse=True)
def _frozen_heap():
    """Keeps what a test leaves alive (caches, module fixtures) out of the COM worker's collections."""
    yield
    _freeze_survivors()


@pytest.fixture
def part():
    """A new empty part document, active in the host."""
    from hostjobs import tool
    tool("create_part", name="Проба")


@pytest.fixture
def clean_host():
    """A host with no documents, no pending test-control actions and empty module state, before and after."""
    from hostjobs import close_all, control, job
    from orvela import _automation as com
    import orvela.partwright as pw

    def fn(s):
        s.ensure_connected()
        com.test_control(s.api7, action="reset")
        close_all(s)
    job(fn)
    pw._FEATURE_LAYOUT_REGISTRY.clear()
    pw._SKETCH_CONTOUR_WARNINGS.clear()
    yield
    control(action="reset")


@pytest.fixture
def chat_server():
    """A scripted chat-completions endpoint on 127.0.0.1 (tests/chat_script.py); closed after the test."""
    from chat_script import ScriptedChatServer

    server = ScriptedChatServer()
    yield server
    server.close()
