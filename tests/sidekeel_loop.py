"""Running the panel's toolkit loop in a test while a turn's worker thread posts to it.

tkinter carries a call made on another thread (the worker's root.after) over to the thread that owns the
interpreter only while that thread runs the main loop, so a test that lets a worker post runs the real
main loop here instead of pumping with root.update().

    run_until(root, cond, timeout=60, every=None)

runs root.mainloop() until cond() is true (checked every millisecond on the GUI thread, so cond may read
widgets) and answers cond(); `every`, when given, runs on the GUI thread at each check first (a test's
clicks). The time-out only ends a test that would otherwise hang; it is no assertion about speed.
"""
import time


def run_until(root, cond, timeout=60.0, every=None):
    deadline = time.monotonic() + timeout
    outcome = {"error": None}

    def check():
        try:
            if every is not None:
                every()
            if cond() or time.monotonic() > deadline:
                root.quit()
                return
        except BaseException as e:  # a failed check ends the loop and fails the test
            outcome["error"] = e
            root.quit()
            return
        root.after(1, check)

    root.after(1, check)
    root.mainloop()
    if outcome["error"] is not None:
        raise outcome["error"]
    return cond()
