# SPDX-License-Identifier: MIT
# orvela.lorebook, the text side of the SDK help index: identifier words, search terms and ladder, the
# three source parsers and the help-page cleaner. The hand-written pattern matchers are checked against
# CPython's re engine running the patterns' own texts, on tables of edge cases and on seeded random
# inputs, since a matcher that differs from the engine only on an odd input would go unnoticed.
import ast
import html
import random
import re
import zipfile

import pytest

from orvela import lorebook as L

CAMEL = re.compile(r"(?<=[a-z0-9])(?=[A-Z])|(?<=[A-Z])(?=[A-Z][a-z])|[_.\-/]+")
CONST = re.compile(r"^\s*([A-Za-z_][A-Za-z0-9_]*)\s*=\s*([^\n#]+?)(?:\s*#\s*(.*))?$")
KS_CLASS = re.compile(r"^class\s+([A-Za-z_][A-Za-z0-9_]*)\s*(?:\(([^)]*)\))?\s*:")
KS_DEF = re.compile(r"^\s+def\s+([A-Za-z_][A-Za-z0-9_]*)\s*\(([^)]*)\)\s*:")
KS_RET = re.compile(r"res\s*=\s*(I[A-Za-z0-9_]+)\s*\(")
TITLE = re.compile(r"<title[^>]*>(.*?)</title>", re.I | re.S)
SCRIPT = re.compile(r"<(script|style|noscript)[^>]*>.*?</\1>", re.I | re.S)
BLOCK = re.compile(r"</?(?:p|div|br|li|tr|h[1-6]|dt|dd|hr|table|ul|ol)[^>]*>", re.I)
ANYTAG = re.compile(r"<[^>]+>")
NAV = re.compile(r"Navigation:\s*(.*?)(?:Scroll|Предыдущий|\n)", re.I)
HEAD = re.compile(r"^.*?(?:Следующий\s*-->|Предыдущий\s*-->|Вверх\s*-->|Scroll)\s*", re.S)
NEXT = re.compile(r"Следующий\s*-->")
FOOTER = re.compile(r"©\s*ООО\s*[«\"]АСКОН")
REMNANTS = {"Please enable JavaScript to view this site.", "Поделиться", "Вверх", "Предыдущий", "Следующий",
            "Вверх -->", "Предыдущий -->", "Следующий -->", "Содержание"}


def write(path, text, encoding="utf-8"):
    path.write_bytes(text.encode(encoding) if isinstance(text, str) else text)
    return str(path)


def rows_as_dicts(rows):
    keys = ("source", "kind", "name", "parent", "signature", "summary", "extra_ref")
    assert all(isinstance(r, tuple) and len(r) == 7 for r in rows)
    return [dict(zip(keys, r)) for r in rows]


def random_text(rng, pieces, n):
    return "".join(rng.choice(pieces) for _ in range(rng.randrange(n)))


# ---- module frame ----

def test_module_frame_constants_and_tool_signatures():
    import inspect
    assert L.INDEX_SCHEMA_VERSION == "2"
    assert str(inspect.signature(L.search_kompas_sdk)) == "(query, source='all', limit=12)"
    assert str(inspect.signature(L.inspect_sdk_interface)) == \
        "(interface_name, method_filter=None, source='auto', limit=80)"
    assert str(inspect.signature(L.get_kompas_help_article)) == "(page_or_query, max_chars=6000)"
    assert str(inspect.signature(L.ensure_sdk_index)) == "(force_rebuild=False)"
    assert L.search_kompas_sdk.__doc__ == (
        "Быстрый офлайн-поиск по KOMPAS-3D SDK (классы/методы/свойства API5 и API7, `ksapi.py`,\n"
        "константы `constants`/`constants3d` с русскими описаниями) и по официальной справке КОМПАС-3D.")
    assert L.inspect_sdk_interface.__doc__ == (
        "Возвращает карточку интерфейса/класса KOMPAS SDK (`IExtrusion`, `ksPart`, `ksDocument2D`,\n"
        "`ILoft`, `ksCutEvolutionDefinition` и др.): описание, базовый класс, методы с сигнатурами и свойства.")
    assert L.get_kompas_help_article.__doc__ == (
        "Читает полную русскую статью из официальной справки КОМПАС-3D (`Help/KOMPAS_ru-RU.zip`).\n"
        "Можно передать либо имя файла (например `1001_...html` из `search_kompas_sdk`),\n"
        "либо текстовый запрос (тогда автоматически откроется самая релевантная статья).")
    # Keyword calls work for the private helpers as for the tools.
    assert L._fts_term(word="вал") == '"вал"'


# ---- identifier words ----

@pytest.mark.parametrize("text, words", [
    ("GetPartName", "Get Part Name"),
    ("HTMLParser", "HTML Parser"),
    ("IKompasDocument3D", "I Kompas Document3 D"),
    ("ksAPI7Part", "ks API7 Part"),
    ("o3d_bossExtrusion", "o3d boss Extrusion"),
    ("Kompas.Application.5", "Kompas Application 5"),
    ("a__b..c", "a b c"),
    ("_private", "private"),
    ("ЛистДокумента", "ЛистДокумента"),
    ("GetPart ksPart", "Get Part ks Part"),
    ("", ""),
    ("__", ""),
    ("./", ""),
    ("a-/_.b", "a b"),
])
def test_split_identifier_tokens(text, words):
    assert L._split_identifier_tokens(text) == words


def test_split_identifier_tokens_agrees_with_the_pattern_engine():
    rng = random.Random(11)
    pieces = ["a", "b", "Z", "Q", "0", "7", "_", ".", "-", "/", " ", "Ж", "ж", "é", "Ab", "AB", "aB"]
    for _ in range(3000):
        t = random_text(rng, pieces, 12)
        assert L._split_identifier_tokens(t) == " ".join(p for p in CAMEL.split(t) if p), repr(t)


# ---- search terms ----

@pytest.mark.parametrize("word, stem", [
    ("создать", "созда"), ("плоскости", "плоскос"), ("эскиз", "эски"), ("болта", "болт"),
    ("ёжики", "ёжик"), ("вала", "вала"), ("Вала", "вала"), ("GetPart", "getpart"), ("2x45", "2x45"),
    ("ПЛОСКОСТИ", "плоскос"), ("вал_ы", "вал_ы"), ("", ""),
])
def test_stem_ru_prefix(word, stem):
    assert L._stem_ru_prefix(word) == stem


def test_stem_lower_cases_like_python_for_latin_greek_and_cyrillic():
    for c in range(0x20, 0x530):
        ch = chr(c)
        if ch.isalpha():
            assert L._stem_ru_prefix(ch) == ch.lower(), hex(c)


@pytest.mark.parametrize("word, term", [
    ("вал", '"вал"'), ("вала", '"вала"*'), ("a", '"a"'), ("2x45", '"2x45"*'),
    # A quote can never end the FTS5 string early: FTS5 reads a doubled quote as one quote character.
    ('a"b', '"a""b"'), ('"', '""""'),
])
def test_fts_term(word, term):
    assert L._fts_term(word) == term


@pytest.mark.parametrize("query, ladder", [
    ("создать эскиз на плоскости",
     ['"создать"* AND "эскиз"* AND "плоскости"*', '"созда"* AND "эски"* AND "плоскос"*',
      '"созда"* OR "эски"* OR "плоскос"*']),
    ("???", []),
    ("", []),
    ("по для на", ['"по" AND "для" AND "на"', '"по" OR "для" OR "на"']),
    ("a", ['"a"']),
    ("вала", ['"вала"*']),
    ("Вала", ['"Вала"*', '"вала"*']),
    ("GetPart", ['"GetPart"*', '"getpart"*']),
    ("вал вал", ['"вал" AND "вал"', '"вал" OR "вал"']),
    ("болт из-за гайки", ['"болт"* AND "гайки"*', '"болт"* AND "гайк"*', '"болт"* OR "гайк"*']),
    ("фаска 2x45", ['"фаска"* AND "2x45"*', '"фаск"* AND "2x45"*', '"фаск"* OR "2x45"*']),
    # Operators and quotes of the FTS5 query language stay words or separators, never syntax.
    ('NEAR("вал" x) OR -зуб: ^ww*', ['"NEAR"* AND "вал" AND "OR" AND "зуб" AND "ww"',
                                     '"near"* AND "вал" AND "or" AND "зуб" AND "ww"',
                                     '"near"* OR "вал" OR "or" OR "зуб" OR "ww"']),
])
def test_build_fts_queries(query, ladder):
    assert L._build_fts_queries(query) == ladder


def test_ladder_keeps_only_eight_terms_and_keeps_yo():
    words = "один два три четыре пять шесть семь восемь девять десять".split()
    ladder = L._build_fts_queries(" ".join(words))
    assert len(ladder) == 3
    for expr in ladder:
        assert expr.count('"') == 16 and "девят" not in expr and "десят" not in expr
    assert L._build_fts_queries("ёлка Ёж")[0] == '"ёлка"* AND "Ёж"'


# ---- constants files ----

@pytest.mark.parametrize("line, row", [
    ("ksFoo = 12   # example value", ("ksFoo", "12", "example value")),
    ("x = 1  ", ("x", "1", "")),
    ("    indented = 0x10 # in a class", ("indented", "0x10", "in a class")),
    ("_one = 5", ("_one", "5", "")),
    ("s = 'a#b'  # tail", ("s", "'a", "b'  # tail")),
    ("a = b = 1", ("a", "b = 1", "")),
    ("e = # only comment", ("e", "", "only comment")),
    ("e2 = ", ("e2", "", "")),
    ("x: int = 3", None),
    ("__all__ = ['a']", None),
    ("import os", None),
    ("# a = 1", None),
    ("", None),
    ("a =", None),
])
def test_constants_line_cases(tmp_path, line, row):
    rows = rows_as_dicts(L._parse_constants_file(write(tmp_path / "c.py", line + "\n"), "constants3d.py"))
    if row is None:
        assert rows == []
        return
    name, val, comment = row
    assert rows == [{"source": "constants", "kind": "constant", "name": name, "parent": "constants3d.py",
                     "signature": f"{name} = {val}", "summary": comment, "extra_ref": val}]


def reference_constants(text, label):
    out = []
    for line in re.split(r"(?<=\n)", text):
        if not line:
            continue
        m = CONST.match(line)
        if not m or m.group(1).startswith("__"):
            continue
        val = m.group(2).strip()
        out.append(("constants", "constant", m.group(1), label, f"{m.group(1)} = {val}",
                    (m.group(3) or "").strip(), val))
    return out


def test_constants_agree_with_the_pattern_engine(tmp_path):
    rng = random.Random(5)
    pieces = [" ", "\t", "\x0c", "\u2003", "a", "_b", "__c", "Z9", "=", "==", "#", "1", "'q#'", ":", "\u00a0",
              "x y", "ж", "(", ")"]
    lines = [random_text(rng, pieces, 10) for _ in range(4000)]
    text = "\n".join(lines) + "\n"
    assert L._parse_constants_file(write(tmp_path / "c.py", text), "constants.py") == \
        reference_constants(text, "constants.py")


def test_constants_file_reading(tmp_path):
    # CRLF and lone CR end lines; bad UTF-8 becomes U+FFFD; repeated names are all kept.
    raw = b"a = 1 # \xd0\x9e\xd0\xba\r\nb = 2\rc = \xff3\na = 4\n"
    rows = rows_as_dicts(L._parse_constants_file(write(tmp_path / "c.py", raw), "constants.py"))
    assert [(r["name"], r["extra_ref"], r["summary"]) for r in rows] == \
        [("a", "1", "Ок"), ("b", "2", ""), ("c", "\ufffd3", ""), ("a", "4", "")]
    with pytest.raises(FileNotFoundError):
        L._parse_constants_file(str(tmp_path / "missing.py"), "constants.py")


# ---- ksapi.py ----

KSAPI = '''\
# header
    def before_any_class(self): res = IIgnored(x)
class ksPart(IUnknown):
    def GetPart(self, type):
        res = IPart7(self._obj.GetPart(type))
        res = ISecond(1)
        return res
    def _private(self):
        res = IAfterPrivate(1)
    def Trailing(self, a, b,):
        pass
    def Quoted(self, s="a,b", self2=1):
        x = 1
    def Multi(self,
              a):
        res = IFromMulti(1)
    def Annot(self, a) -> int:
        pass
    def WithCall(self, a=f()):
        pass
    def Same(self): res = IOnHeader(1)
    def Nested(self):
        def inner(self, q):
            pass
  class NotAClass:
        res = IAfterNested(2)
def module_level(x):
    res = IFromModule(3)
class Empty:
    pass
class Typed :
    def Go(self, self, a=1, b: int = 2):
        pass
'''


def test_ksapi_rows(tmp_path):
    rows = rows_as_dicts(L._parse_ksapi_py(write(tmp_path / "ksapi.py", KSAPI)))
    def m(name, parent, sig, ret=""):
        return {"source": "ksapi", "kind": "method", "name": name, "parent": parent, "signature": sig,
                "summary": f"Python ksapi v25 метод {parent}.{name}", "extra_ref": ret}
    def c(name, base, n):
        return {"source": "ksapi", "kind": "class", "name": name, "parent": "ksapi",
                "signature": f"class {name}({base})",
                "summary": f"Интерфейс КОМПАС-3D Python ksapi v25 (методов: {n})", "extra_ref": base}
    assert rows == [
        m("GetPart", "ksPart", "GetPart(type) -> IPart7", "IPart7"),
        m("Trailing", "ksPart", "Trailing(a, b)"),
        # The headers that do not match (several lines, a call default, a result annotation) count for
        # nothing, and the result line after them still serves the pending method.
        m("Quoted", "ksPart", 'Quoted(s="a, b", self2=1) -> IFromMulti', "IFromMulti"),
        # A result written on the header line itself is not seen.
        m("Same", "ksPart", "Same()"),
        m("Nested", "ksPart", "Nested()"),
        # A nested def counts as a method; an indented class header starts nothing; a module-level
        # function is no method, but its result line still serves the pending one.
        m("inner", "ksPart", "inner(q) -> IAfterNested", "IAfterNested"),
        c("ksPart", "IUnknown", 6),
        c("Empty", "", 0),
        m("Go", "Typed", "Go(a=1, b: int = 2)"),
        c("Typed", "", 1),
    ]
    assert L._parse_ksapi_py(write(tmp_path / "none.py", "def f(self):\n    res = IX(1)\n")) == []


def test_ksapi_multiline_method_leaves_result_to_the_pending_one(tmp_path):
    src = "class A(B):\n    def One(self):\n        pass\n    def Two(self,\n            x):\n        res = IThree(x)\n"
    rows = rows_as_dicts(L._parse_ksapi_py(write(tmp_path / "k.py", src)))
    assert [(r["name"], r["signature"]) for r in rows] == [("One", "One() -> IThree"), ("A", "class A(B)")]
    assert rows[-1]["summary"].endswith("(методов: 1)")


def test_ksapi_header_patterns_agree_with_the_pattern_engine(tmp_path):
    # Each random line follows a fixed class and method header; what the scanner makes of it shows
    # whether it matched the class, the method or the result pattern.
    rng = random.Random(7)
    pieces = [" ", "\t", "class", "def", "res", "=", "IFoo", "I", "x", "(", ")", ":", "self", ",", "_a",
              "\u2003", "->", "9"]
    for _ in range(1500):
        line = random_text(rng, pieces, 9)
        if "\n" in line:
            continue
        src = "class Base:\n    def first(self):\n" + line + "\n"
        rows = rows_as_dicts(L._parse_ksapi_py(write(tmp_path / "k.py", src)))
        cm, dm, rm = KS_CLASS.match(line), KS_DEF.match(line), KS_RET.search(line)
        if cm:
            expect_first = "first()"
            assert rows[-1]["name"] == cm.group(1), repr(line)
            assert rows[-1]["extra_ref"] == (cm.group(2) or "").strip(), repr(line)
        elif dm:
            expect_first = "first()"
            if not dm.group(1).startswith("_"):
                args = ", ".join(p.strip() for p in dm.group(2).split(",") if p.strip() and p.strip() != "self")
                assert rows[1]["signature"] == f"{dm.group(1)}({args})", repr(line)
        else:
            expect_first = f"first() -> {rm.group(1)}" if rm else "first()"
        assert rows[0]["signature"] == expect_first, repr(line)


# ---- typed wrapper modules ----

GEN_PY = '''\
# -*- coding: utf-8 -*-
"""Typed wrappers."""
from x import DispatchBaseClass, CoClassBaseClass
import mod
defaultNamedOptArg = defaultNamedNotOptArg = defaultUnnamedArg = None

class DispatchBaseClass:
    def Hidden(self): pass

class _Private(DispatchBaseClass):
    def Hidden(self): pass

class Extrusion(CoClassBaseClass):
    def Hidden(self): pass

class IExtrusion(DispatchBaseClass):
    """Интерфейс операции выдавливания.

        Вторая строка с отступом.
    """
    CLSID = 1
    # Result is of type IExtrusion
    def Build(self, Type=defaultNamedNotOptArg, Index=0, Name='x', Flag=defaultNamedOptArg,
              Opt=pythoncom.Missing, Other=pythoncom.Empty, Level=-1, Ratio=0.5, Q="it's", U=defaultUnnamedArg,
              K=True, N=None, Named=SomeName, C=f(1), *rest, kw=1, **more):
        """Строит выдавливание."""
        return 1

    # Result is of type ISketch

    def AcrossBlank(self, self_again):
        pass
    # Result is of type IAcrossComment
    # another comment
    def AcrossComment(self):
        pass
    # Result is of type INotAcrossCode
    x = 1
    def NotAcrossCode(self):
        pass
    # Result is of type ITooFar



    def TooFar(self):
        pass
    def _hidden(self):
        pass
    def __init__(self):
        pass
    async def Async(self):
        pass
    _prop_map_get_ = {
        "Depth": (1, 2), "Name": (2, 3), "Depth": (1, 2), 7: None, **other,
    }
    _prop_map_put_ = {"Depth": (1,), "OnlyPut": (3,)}

class ISketch(mod.CoClassBaseClass):
    pass

class IPlain(object, mod.Base, Other):
    class Inner(DispatchBaseClass):
        def NotSeen(self): pass
'''


def test_gen_py_rows(tmp_path):
    rows = rows_as_dicts(L._parse_gen_py_com_file(write(tmp_path / "api7.py", GEN_PY), "api7"))
    doc = "Интерфейс операции выдавливания.\n\nВторая строка с отступом."
    by_name = {(r["kind"], r["name"]): r for r in rows}
    build = by_name[("method", "Build")]
    assert build == {
        "source": "api7", "kind": "method", "name": "Build", "parent": "IExtrusion",
        "signature": "Build(Type, Index=0, Name='x', Flag=None, Opt=optional, Other, Level, Ratio=0.5, "
                     "Q=\"it's\", U, K=True, N=None, Named=SomeName, C) -> IExtrusion",
        "summary": "Строит выдавливание.", "extra_ref": "IExtrusion"}
    sigs = [(r["kind"], r["name"], r["signature"]) for r in rows if r["parent"] == "IExtrusion"]
    assert sigs == [
        ("method", "Build", build["signature"]),
        ("method", "AcrossBlank", "AcrossBlank(self_again) -> ISketch"),
        ("method", "AcrossComment", "AcrossComment() -> IAcrossComment"),
        ("method", "NotAcrossCode", "NotAcrossCode()"),
        ("method", "TooFar", "TooFar()"),
        ("property", "Depth", "Depth [rw]"),
        ("property", "Name", "Name [ro]"),
        ("property", "Depth", "Depth [rw]"),
    ]
    assert by_name[("property", "Name")]["summary"] == doc[:140]
    assert by_name[("property", "Name")]["extra_ref"] == "ro"
    cls = by_name[("class", "IExtrusion")]
    assert cls == {"source": "api7", "kind": "class", "name": "IExtrusion", "parent": "api7",
                   "signature": "class IExtrusion(DispatchBaseClass)",
                   "summary": doc + " | Методов: 5, свойств: 3 | Свойства: Depth, Name, Depth",
                   "extra_ref": "DispatchBaseClass"}
    # Only top-level interface classes; dotted bases are left out of the base list.
    assert [r["name"] for r in rows if r["kind"] == "class"] == ["IExtrusion", "ISketch", "IPlain"]
    assert by_name[("class", "ISketch")]["signature"] == "class ISketch()"
    assert by_name[("class", "ISketch")]["summary"] == "Методов: 0, свойств: 0"
    assert by_name[("class", "IPlain")]["extra_ref"] == "object, Other"
    # Rows of a class come right before its class row.
    assert [r["kind"] for r in rows][:9] == ["method"] * 5 + ["property"] * 3 + ["class"]


def test_gen_py_many_properties_and_long_docstring(tmp_path):
    doc = "Д" * 200
    props = ", ".join(f'"P{i:02d}": 1' for i in range(25))
    src = f'class IBig:\n    """{doc}"""\n    _prop_map_get_ = {{{props}}}\n'
    rows = rows_as_dicts(L._parse_gen_py_com_file(write(tmp_path / "m.py", src), "api5"))
    assert len(rows) == 26
    assert all(r["summary"] == "Д" * 140 for r in rows[:25])
    assert rows[-1]["summary"] == doc + " | Методов: 0, свойств: 25 | Свойства: " + \
        ", ".join(f"P{i:02d}" for i in range(20))


def test_gen_py_first_line_method_and_failures(tmp_path):
    rows = L._parse_gen_py_com_file(write(tmp_path / "m.py", "class A:\n    def f(self): pass\n"), "api5")
    assert rows_as_dicts(rows)[0]["signature"] == "f()"
    # A syntax fault anywhere loses the whole file, also the classes before it.
    with pytest.raises(SyntaxError):
        L._parse_gen_py_com_file(write(tmp_path / "bad.py", "class A:\n    def f(self): pass\nclass B(:\n"), "api5")
    with pytest.raises(FileNotFoundError):
        L._parse_gen_py_com_file(str(tmp_path / "missing.py"), "api5")
    # Undecodable bytes are no failure.
    rows = L._parse_gen_py_com_file(write(tmp_path / "u.py", b'class A:\n    "\xff doc"\n'), "api5")
    assert rows_as_dicts(rows)[0]["summary"] == "\ufffd doc | Методов: 0, свойств: 0"
    assert L._parse_gen_py_com_file(write(tmp_path / "e.py", "x = 1\n"), "api5") == []


@pytest.mark.parametrize("source, text", [
    ("def f(self, a, b=1): pass", "a, b=1"),
    ("def f(a, self, c='q'): pass", "a, self, c='q'"),
    ("def f(self, a=defaultNamedNotOptArg, b=defaultNamedOptArg, c=x.y.Missing, d=x.Other): pass",
     "a, b=None, c=optional, d"),
    ("def f(a, /, b=2.5, *, c=1): pass", "b=2.5"),
    ("def f(a=1e100, b=-1, c=b'x', d='ж\\n', e=...): pass", "a=1e+100, b, c=b'x', d='ж\\n', e=Ellipsis"),
])
def test_format_ast_args(source, text):
    assert L._format_ast_args(ast.parse(source).body[0]) == text


# ---- help pages ----

def reference_article(raw):
    m = TITLE.search(raw)
    title = html.unescape(m.group(1)).replace("\xa0", " ").strip() if m else ""
    b = re.search("<body", raw, re.I)
    s = raw[b.start():] if b else raw
    s = SCRIPT.sub(" ", s)
    s = BLOCK.sub("\n", s)
    s = ANYTAG.sub(" ", s)
    s = html.unescape(s).replace("\xa0", " ")
    m = NAV.search(s)
    section = re.sub(r"\s+", " ", m.group(1)).strip(" >") if m else ""
    m = NEXT.search(s)
    s = s[m.end():] if m else HEAD.sub("", s, count=1)
    m = FOOTER.search(s)
    if m:
        s = s[:m.start()]
    lines = []
    for ln in s.splitlines():
        ln = re.sub(r"[ \t]+", " ", ln).strip()
        if ln and ln not in REMNANTS:
            lines.append(ln)
    if not title and lines:
        title = lines[0][:120]
    return title, section, "\n".join(lines)


PAGE = """<html><head><title>Выдавливание&nbsp;элемента</title>
<style>p { color: red }</style></head>
<BODY class="x"><script>var a = "<p>";</script><noscript>Please enable JavaScript to view this site.</noscript>
<p class="crumbs">Navigation:  API  &gt;&gt;  Операции   &gt;</p>
<a href="a.html">Предыдущий</a> <a href="b.html">Вверх</a> <a href="c.html">Следующий</a> -->
<table><tr><td>Поделиться</td></tr></table>
<h1>Операция   выдавливания</h1><p>Метод&#160;<b>Build</b> строит	тело.</p>
<div>Содержание раздела</div><div>Содержание</div>
<p>© ООО «АСКОН», 2024</p><p>после подвала</p></body></html>"""


def test_extract_html_article_of_a_page():
    assert L._extract_html_article(PAGE) == (
        "Выдавливание элемента", "API >> Операции",
        "Операция выдавливания\nМетод Build строит тело.\nСодержание раздела")
    assert L._extract_html_article(PAGE) == reference_article(PAGE)


@pytest.mark.parametrize("raw, expect", [
    ("", ("", "", "")),
    # Without a body tag the head is cleaned with the rest.
    ("<TITLE>A&nbsp;B</TITLE>", ("A B", "", "A B")),
    ("<title lang=ru>\n  Много\nстрок \n</title><body></body>", ("Много\nстрок", "", "")),
    ("<p>" + "Ж" * 200 + "</p>", ("Ж" * 120, "", "Ж" * 200)),
    ("<head><title>T</title></head><p>head text</p>", ("T", "", "T\nhead text")),
    ("Navigation: A  >  B Scroll rest\nНачало", ("rest", "A > B", "rest\nНачало")),
    ("navigation: x Предыдущий --> y", ("y", "x", "y")),
    ("<body>a Предыдущий --> b Вверх --> c</body>", ("b Вверх --> c", "", "b Вверх --> c")),
    ("<body>a Вверх --> b Предыдущий --> c</body>", ("b Предыдущий --> c", "", "b Предыдущий --> c")),
    ("<body>x\nNo markers</body>", ("x", "", "x\nNo markers")),
    ("<body>a Следующий --> b Следующий --> c</body>", ("b Следующий --> c", "", "b Следующий --> c")),
    ("<body><script>unclosed <p>kept</p></body>", ("unclosed", "", "unclosed\nkept")),
])
def test_extract_html_article_cases(raw, expect):
    assert L._extract_html_article(raw) == expect
    assert reference_article(raw) == expect


def test_extract_html_article_agrees_with_the_pattern_engine():
    rng = random.Random(3)
    pieces = ["<title>", "</title>", "<TITLE x>", "<body>", "<BODY a>", "<script>", "</script>", "</ScRiPt>",
              "<style>", "</style>", "<noscript>", "</noscript>", "<p>", "</P>", "<pre>", "<br/>", "<h1>", "<h7>",
              "<hr>", "<div>", "<li>", "<td>", "<a href='x'>", "<", ">", "<>", "Navigation:", "navigation:",
              "NAVİGATİON:", "Scroll", "ſcroll", "Предыдущий", "ПРЕДЫДУЩИЙ", "Следующий", "-->", " --> ", "Вверх",
              "&nbsp;", "&amp;", "&lt;p&gt;", "&#1055;", "&copy;", "&copy", "©", "ООО", "«", "\"", "АСКОН", " ",
              "\t", "\n", "\r\n", "\r", "\x0b", "\x1c", "\u2028", "\xa0", "Содержание", "Поделиться", "слово",
              "word", "İ", "ı", "</scrİpt>", "<ſcript>", "</ſcript>"]
    for _ in range(2500):
        raw = random_text(rng, pieces, 30)
        assert L._extract_html_article(raw) == reference_article(raw), repr(raw)


def make_zip(path, members):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in members:
            if name.endswith("/"):
                z.writestr(zipfile.ZipInfo(name), b"")
            else:
                z.writestr(name, data)
    return str(path)


def test_parse_help_zip(tmp_path):
    page = "<title>{0}</title><body>Navigation: Раздел &gt; {0}\n<p>Текст {0}</p></body>"
    long_text = "Ф" * 3000
    zp = make_zip(tmp_path / "KOMPAS_ru-RU.zip", [
        ("folder/", b""),
        ("folder/Page1.HTM", page.format("Первая").encode()),
        ("index.html", b"<title>frame</title>"),
        ("sub/INDEX.HTML", b"<title>frame</title>"),
        ("HmContent.html", b"<title>frame</title>"),
        ("x/DEFAULT.html", b"<title>frame</title>"),
        ("hmftsearch.html", b"<title>frame</title>"),
        ("hmkwindex.html", b"<title>frame</title>"),
        ("style.css", b"p{}"),
        ("pic.png", b"\x89PNG"),
        ("bad.html", b"<title>\xff\xfe</title><body>ok</body>"),
        ("empty.html", b"<html><body>   </body></html>"),
        ("titled.html", b"<title>Only title</title><body></body>"),
        ("long.html", f"<body>{long_text}</body>".encode()),
        ("a/same.html", page.format("A").encode()),
        ("b/same.html", b"<body>no crumbs</body>"),
    ])
    rows = rows_as_dicts(L._parse_help_zip(zp))
    assert [(r["name"], r["parent"], r["signature"]) for r in rows] == [
        ("folder/Page1.HTM", "Раздел > Первая", "Первая"),
        ("bad.html", "Справка КОМПАС-3D", "\ufffd\ufffd"),
        ("titled.html", "Справка КОМПАС-3D", "Only title"),
        ("long.html", "Справка КОМПАС-3D", "Ф" * 120),
        ("a/same.html", "Раздел > A", "A"),
        ("b/same.html", "Справка КОМПАС-3D", "no crumbs"),
    ]
    assert all(r["source"] == "help" and r["kind"] == "article" and r["extra_ref"] == r["name"] for r in rows)
    assert rows[0]["summary"] == "Navigation: Раздел > Первая\nТекст Первая"
    assert rows[2]["summary"] == ""
    assert rows[3]["summary"] == "Ф" * 2500


def test_parse_help_zip_skips_an_unreadable_member(tmp_path):
    zp = tmp_path / "h.zip"
    make_zip(zp, [("broken.html", b"<title>Broken</title>" + b"x" * 4000), ("good.html", b"<title>Good</title>")])
    data = bytearray(zp.read_bytes())
    # Damage the compressed bytes of the first member (its data starts after its local header).
    start = 30 + len("broken.html") + 10
    data[start:start + 20] = b"\x00" * 20
    zp.write_bytes(bytes(data))
    rows = rows_as_dicts(L._parse_help_zip(str(zp)))
    assert [r["name"] for r in rows] == ["good.html"]


def test_parse_help_zip_fails_on_a_missing_or_foreign_archive(tmp_path):
    with pytest.raises(FileNotFoundError):
        L._parse_help_zip(str(tmp_path / "none.zip"))
    with pytest.raises(zipfile.BadZipFile):
        L._parse_help_zip(write(tmp_path / "fake.zip", b"not a zip at all" * 10))
    with pytest.raises(zipfile.BadZipFile):
        L._parse_help_zip(write(tmp_path / "empty.zip", b""))
