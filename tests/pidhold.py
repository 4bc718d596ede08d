"""Host processes held by a pidfd. A pid names a process only until it is reaped (the automation client
reaps the hosts it starts at once), after which the number may be given to any new process; a pidfd names
the one process for good, so a signal sent through it reaches that host or nobody."""
import os
import pathlib
import select
import signal
import time


class HeldHost:
    """A host process of the automation folder `com_dir`, opened by its pid."""

    def __init__(self, fd, pid):
        self.fd, self.pid = fd, pid

    def signal(self, sig):
        """Sends `sig`; False when the host has been reaped already (nothing was sent)."""
        try:
            signal.pidfd_send_signal(self.fd, sig)
            return True
        except ProcessLookupError:
            return False

    def ended(self, timeout=10.0):
        """Whether the host has ended (a zombie counts) within `timeout` seconds."""
        poller = select.poll()
        poller.register(self.fd, select.POLLIN)
        return bool(poller.poll(int(timeout * 1000)))

    def reaped(self, timeout=10.0):
        """Whether the host has ended and been reaped (its pid given back) within `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while True:
            if self._reaped():
                return True
            if time.monotonic() >= deadline:
                return False
            time.sleep(0.02)

    def _reaped(self):
        # The kernel shows the pid of a pidfd whose process has been released as -1.
        for line in pathlib.Path(f"/proc/self/fdinfo/{self.fd}").read_text().splitlines():
            if line.startswith("Pid:"):
                return int(line.split()[1]) == -1
        raise AssertionError("the kernel shows no pid for a pidfd")

    def close(self):
        if self.fd >= 0:
            os.close(self.fd)
            self.fd = -1

    def __del__(self):
        self.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def _is_host_of(pid, com_dir):
    try:
        exe = os.readlink(f"/proc/{pid}/exe")
        environ = pathlib.Path(f"/proc/{pid}/environ").read_bytes().split(b"\0")
    except OSError:  # ended (a zombie has no exe), or not ours to read
        return False
    return (pathlib.Path(exe).name == "KOMPAS.Exe"
            and f"ORVELA_COM_DIR={com_dir}".encode() in environ)


def hold_host(pid, com_dir=None):
    """The host `pid` of `com_dir` (the tests' own folder by default) held by a pidfd, or None when no
    such host runs under that pid (it ended, or the pid is another process's now)."""
    com_dir = str(com_dir or os.environ["ORVELA_COM_DIR"])
    try:
        fd = os.pidfd_open(pid)
    except ProcessLookupError:
        return None
    held = HeldHost(fd, pid)
    # The process read through /proc is the pidfd's when the pidfd's process still runs after the read.
    if _is_host_of(pid, com_dir) and held.signal(0):
        return held
    held.close()
    return None
