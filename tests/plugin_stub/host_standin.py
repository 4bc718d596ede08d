"""A process that loads the plug-in library as the host does (dlopen into its own process) and calls its
exports; stands in for the host where a test needs the library alone. Prints one JSON line: the process's
own environment values read back through the C library after the calls, and its open descriptors.

    host_standin.py LIBRARY [entry:N] [sleep:SECONDS] [threads:N] ...
"""
import ctypes, json, os, sys, threading, time

lib = ctypes.CDLL(sys.argv[1])
libc = ctypes.CDLL(None)
libc.getenv.restype = ctypes.c_char_p
lib.LIBRARYNAMEW.restype = ctypes.c_void_p
before_fds = sorted(os.listdir("/proc/self/fd"))
for step in sys.argv[2:]:
    what, _, arg = step.partition(":")
    if what == "entry":
        for _ in range(int(arg)):
            lib.LIBRARYENTRY(1)
    elif what == "threads":
        ts = [threading.Thread(target=lib.LIBRARYENTRY, args=(1,)) for _ in range(int(arg))]
        for t in ts:
            t.start()
        for t in ts:
            t.join()
    elif what == "sleep":
        time.sleep(float(arg))
name_ptr = lib.LIBRARYNAMEW()
name_bytes = ctypes.string_at(name_ptr, 2 * 64)
text = name_bytes.decode("utf-16-le").split("\0")[0]
def getenv(name):
    value = libc.getenv(name.encode())
    return None if value is None else value.decode()


env = {k: getenv(k) for k in ("PATH", "PYTHONPATH", "PYTHONIOENCODING")}
print(json.dumps({"id": lib.LIBRARYID(), "name": text, "env": env, "fds_before": before_fds,
                  "fds_after": sorted(os.listdir("/proc/self/fd"))}), flush=True)
