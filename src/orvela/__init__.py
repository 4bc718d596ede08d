"""orvela: a modelling assistant for the KOMPAS-3D CAD host.

The modules of this package are CPython extension modules written in C++; this file only marks the
package. The installation root is two levels above this folder (it holds src/, configs/ and data/).
"""
