"""Test set-up shared by every suite.

The tests run the modules against the real simulated host, in a private automation folder so they never
meet a host or registration of the user's own. The environment is fixed here, before any module connects:
  ORVELA_COM_DIR           private running-object table, class and type-library registry
  KOMPAS_BIN               the simulated installation's Bin folder built by the build
  ORVELA_DRIVE_ROOT        an empty folder standing for the Windows drives (no installation there)
  ORVELA_HOST_TEST_CONTROL the host's fault-injection switch, on for tests only
  TMPDIR                   a private temporary folder (previews, generated wrappers)
"""
import os
import pathlib
import shutil
import signal
import subprocess
import tempfile
import time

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
os.environ.pop("KOMPAS_VISIBLE", None)
os.environ.pop("LOCALAPPDATA", None)
for d in ("drives", "tmp"):
    (_scratch / d).mkdir(mode=0o700)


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
    for pid in host_pids():
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    deadline = time.time() + 5
    while time.time() < deadline and any(_alive(p) for p in host_pids()):
        time.sleep(0.05)


def _alive(pid):
    try:
        os.kill(pid, 0)
        return True
    except ProcessLookupError:
        return False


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


@pytest.fixture
def scratch(tmp_path):
    return tmp_path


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
