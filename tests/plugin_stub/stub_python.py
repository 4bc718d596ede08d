# A stand-in interpreter (the test writes its first line with the real interpreter's absolute path, so it
# never finds itself on the PATH it is given) for the plug-in tests: records how it was started (command line, working folder,
# environment, open descriptors and where they lead) into $VANTREL_STUB_RECORDS/record-<pid>.json.
import json, os, sys, time
first = time.monotonic_ns()
fds = {}
for name in os.listdir("/proc/self/fd"):
    try:
        target = os.readlink(f"/proc/self/fd/{name}")
    except OSError:
        continue
    if target.startswith("/proc/") and target.endswith("/fd"):
        continue  # the listing's own descriptor
    fds[name] = target
record = {"argv": sys.argv, "cwd": os.getcwd(), "env": dict(os.environ), "fds": fds,
          "sid": os.getsid(0) == os.getpid(), "first_line_ns": first}
out = os.environ["VANTREL_STUB_RECORDS"]
tmp = os.path.join(out, f".record-{os.getpid()}")
with open(tmp, "w") as f:
    json.dump(record, f)
os.rename(tmp, os.path.join(out, f"record-{os.getpid()}.json"))
print("stub ran", flush=True)
