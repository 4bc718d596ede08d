"""Helpers of the suites that drive the simulated host through the COM worker."""
import orvela.hostlink as hl
from orvela import _automation as com


def job(fn, timeout=60.0):
    """Runs fn(session) on the COM worker."""
    return hl.kompas_worker.execute(fn, timeout)


def tool(name, /, *args, **kwargs):
    """Calls the partwright tool `name` with the worker's session."""
    import orvela.partwright as pw
    return job(lambda s: getattr(pw, name)(s, *args, **kwargs))


def control(**request):
    """Sends the host a test-control request."""
    job(lambda s: (s.ensure_connected(), com.test_control(s.api7, **request)))


def close_all(s):
    docs = s.api7.Documents
    while docs.Count:
        docs.Item(0).Close(0)
