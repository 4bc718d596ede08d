"""Runs a module of the package as `python -m orvela.<module>`.

The package's modules are extension modules, and runpy finds no code object in one. While the interpreter
is still locating the module named after -m (sys.argv[0] is "-m" then), this finder answers for that one
name with a loader whose code imports the real module and runs its entry function; the finder leaves the
import path as soon as it has answered, so every other import, and the module's own, is the usual one.
"""
import importlib.abc
import importlib.machinery
import importlib.util
import sys

# The entry function of each module run this way; others run `main`.
ENTRY_FUNCTIONS = {"orvela.thinkwire": "cli_main"}


def _module_after_m():
    argv = getattr(sys, "orig_argv", [])
    for i, arg in enumerate(argv[:-1]):
        if arg == "-m":
            return argv[i + 1]
    return None


class _EntryLoader(importlib.abc.InspectLoader):
    def __init__(self, name):
        self._name = name

    def get_source(self, fullname):
        entry = ENTRY_FUNCTIONS.get(self._name, "main")
        return (f"import importlib, sys\n"
                f"entry = getattr(importlib.import_module({self._name!r}), {entry!r}, None)\n"
                f"if entry is None:\n"
                f"    sys.exit({self._name!r} + ' cannot be run: it has no {entry}()')\n"
                f"sys.exit(entry())\n")

    def is_package(self, fullname):
        return False


class _EntryFinder(importlib.abc.MetaPathFinder):
    def __init__(self, name):
        self._name = name

    def find_spec(self, fullname, path=None, target=None):
        if fullname != self._name or sys.argv[:1] != ["-m"]:
            return None
        sys.meta_path.remove(self)
        real = importlib.machinery.PathFinder.find_spec(fullname, path)
        if real is None or not isinstance(real.loader, importlib.machinery.ExtensionFileLoader):
            return real
        return importlib.util.spec_from_loader(fullname, _EntryLoader(fullname), origin=real.origin)


def install():
    """Called by the package when the interpreter was started with -m orvela.<module>."""
    name = _module_after_m()
    if name and name.startswith("orvela.") and name.count(".") == 1:
        sys.meta_path.insert(0, _EntryFinder(name))
