"""orvela: a modelling assistant for the KOMPAS-3D CAD host.

The modules of this package are CPython extension modules written in C++; this file marks the package
and, when the interpreter runs one of them with -m, installs the entry shim that runs it (_entry.py).
The installation root is two levels above this folder (it holds src/, configs/ and data/).
"""
import sys as _sys

if _sys.argv[:1] == ["-m"]:
    from . import _entry

    _entry.install()
