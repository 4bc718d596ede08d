# SPDX-License-Identifier: MIT
# orvela.lorebook, the three help tools on an index built from a fake installation: the ranked search
# with its exact, prefix and full-text steps, the interface card and the help article read back from
# the archive. The installation is written once for the module; each test points the environment at it.
import sqlite3
import zipfile

import pytest

from orvela import lorebook as L
from test_lorebook_index import db_rows, make_installation, page, use_installation

HINT = ("Для подробного списка методов интерфейса вызовите `inspect_sdk_interface(interface_name)`. "
        "Для чтения полной статьи справки вызовите `get_kompas_help_article(page_or_query)`.")
MARKER = "\n\n[... текст обрезан; увеличьте max_chars при необходимости ...]"


def big_class():
    methods = "".join(f"    def M{k:03d}(self):\n        'Метод {k}.'\n" for k in range(150))
    props = ", ".join(f'"P{k:02d}": 1' for k in range(20))
    return f'class IBig(DispatchBaseClass):\n    "Большой интерфейс."\n{methods}    _prop_map_get_ = {{{props}}}\n'


API7 = '''\
class IExtrusion(DispatchBaseClass):
    "Операция выдавливания эскиза."
    # Result is of type IExtrusion
    def Build(self, Type=defaultNamedNotOptArg):
        "Строит выдавливание."
    def zeta(self):
        pass
    def Alpha(self):
        "Первый по алфавиту."
    def LongDoc(self):
        "''' + "Д" * 300 + '''"
    _prop_map_get_ = {"Depth": 1, "Name": 2}
    _prop_map_put_ = {"Depth": 1}

class IExtrusionDefinition(DispatchBaseClass):
    "''' + "Определение " * 20 + '''"

class IBossExtrusion(DispatchBaseClass):
    pass

class IPart7(DispatchBaseClass):
    "Деталь API7."
''' + big_class()

API5 = '''\
class ksPart(DispatchBaseClass):
    "Компонент API5."
    def GetPart(self, type=defaultNamedNotOptArg):
        "Компонент."
    _prop_map_get_ = {"Depth": 2}

class IExtrusion(DispatchBaseClass):
    "Выдавливание в API5."
    def Build5(self):
        pass

class ksDocument3D(DispatchBaseClass):
    "Трёхмерный документ."
'''

KSAPI = "class ksDocument3D(ksAPI):\n    def GetPart(self, type):\n        res = IksPart(1)\n"
CONSTANTS = "Depth = 3  # Глубина\n" + "".join(f"ksConst{k:02d} = {k}  # значение\n" for k in range(50))

PAGES = {
    "1001_extrusion.html": page("Операция выдавливания", "Метод Build создаёт тело выдавливанием эскиза.",
                                "API &gt; Операции"),
    "1002_long.html": page("Длинная статья", " ".join(["текст"] * 2000)[:10000]),
    "1003_exact.html": page("Ровно", "Я" * 6000),
    "1004_cut.html": page("Обрезка справки", "ж" * 359 + " " + "ж" * 40),
    "1005_whole.html": page("Целая справка", "ш" * 300),
    "sub/1006_holes.htm": page("Отверстия", "Отверстие в эскизе детали.", "API &gt; Отверстия"),
}
for k in range(6):
    PAGES[f"20{k:02d}_plane.html"] = page(f"Плоскость {k}", f"Эскиз на плоскости номер {k}.", "API &gt; Эскизы")
PAGES["2100_only_sketch.html"] = page("Только эскиз", "Эскиз без второго слова.", "API &gt; Эскизы")


@pytest.fixture(scope="module")
def installation(tmp_path_factory):
    return make_installation(tmp_path_factory.mktemp("sdk"), api5=API5, api7=API7, ksapi=KSAPI,
                             constants=CONSTANTS, constants3d="", pages=PAGES)


@pytest.fixture
def sdk(installation, monkeypatch):
    use_installation(monkeypatch, installation)
    return installation


def search(q, **kw):
    r = L.search_kompas_sdk(q, **kw)
    assert list(r) == ["query", "source_filter", "count", "results", "index_stats", "hint"]
    assert r["count"] == len(r["results"]) and r["hint"] == HINT
    for h in r["results"]:
        assert list(h)[:7] == ["source", "kind", "name", "parent", "signature", "summary", "match"]
    return r


# ---- search ----

def test_search_exact_names_come_first_in_kind_and_source_order(sdk):
    r = search("  depth ")
    assert r["query"] == "depth" and r["source_filter"] == "all"
    exact = [(h["kind"], h["source"], h["parent"]) for h in r["results"] if h["match"] == "exact"]
    assert exact == [("constant", "constants", "constants.py"), ("property", "api7", "IExtrusion"),
                     ("property", "api5", "ksPart")]
    assert r["results"][0]["ref"] == "3" and "ref" not in r["results"][1]
    assert r["index_stats"] == L.ensure_sdk_index()["counts"]
    r = search("ksdocument3d")
    assert [(h["source"], h["kind"], h["match"]) for h in r["results"][:2]] == \
        [("api5", "class", "exact"), ("ksapi", "class", "exact")]
    # Each row once, under the first step that found it.
    keys = [(h["source"], h["kind"], h["name"], h["parent"]) for h in search("IExtrusion")["results"]]
    assert len(keys) == len(set(keys))


def test_search_prefix_step(sdk):
    r = search("iextrus")
    prefix = [h for h in r["results"] if h["match"] == "prefix"]
    assert [h["name"] for h in prefix] == ["IExtrusion", "IExtrusion", "IExtrusionDefinition"]
    assert all(h["kind"] == "class" for h in prefix)
    # No prefix step for a question with a blank or of fewer than three characters.
    assert not [h for h in search("IExtrus Build")["results"] if h["match"] == "prefix"]
    assert not [h for h in search("ks")["results"] if h["match"] == "prefix"]


@pytest.mark.parametrize("limit, count", [(None, 12), (0, 12), (3, 3), ("5", 5), (100, 40), (-4, 1), (2.9, 2)])
def test_search_limit(sdk, limit, count):
    r = search("ksConst") if limit is None else search("ksConst", limit=limit)
    assert r["count"] == count
    assert all(h["match"] == "prefix" and h["ref"] for h in r["results"])


def test_search_ladder_stops_once_enough_is_found(sdk):
    names = [h["name"] for h in search("эскиз плоскости", source="help")["results"]]
    assert sorted(names) == [f"20{k:02d}_plane.html" for k in range(6)]
    assert len(search("эскиз плоскости", source="help", limit=3)["results"]) == 3
    # Fewer than five hits for all words: the broader expressions bring pages with any of them.
    names = [h["name"] for h in search("эскиз отверстие", source="help", limit=40)["results"]]
    assert names[0] == "sub/1006_holes.htm" and "2100_only_sketch.html" in names
    assert all(h["match"] == "fts" for h in search("эскиз отверстие")["results"])


def test_search_source_filter_summaries_and_refs(sdk):
    r = search("выдавливания", source="help")
    assert r["source_filter"] == "help" and r["count"] >= 1
    assert all(h["source"] == "help" and h["ref"] == h["name"] for h in r["results"])
    assert search("выдавливания", source="bogus")["count"] == 0
    assert search("выдавливания", source="bogus")["source_filter"] == "bogus"
    hit = search("Обрезка справки", source="help")["results"][0]
    assert hit["summary"] == "ж" * 359 + "..."
    assert search("Целая справка", source="help")["results"][0]["summary"] == "ш" * 300
    long_doc = [h for h in search("LongDoc")["results"] if h["name"] == "LongDoc"][0]
    assert long_doc["summary"] == "Д" * 260 + "..." and "ref" not in long_doc
    assert all("ref" not in h for h in search("IExtrusion")["results"] if h["source"] in ("api5", "api7"))


@pytest.mark.parametrize("q", ['Build"', 'NEAR(эскиз плоскость)', '"""', "эскиз AND", "OR", "-x", "a:b", "^w*",
                               "*", "эскиз NOT плоскость", "(", "{name}: Build", "'; DROP TABLE entries; --"])
def test_search_text_never_becomes_query_syntax(sdk, q):
    r = search(q)
    assert r["query"] == q.strip()
    assert L.search_kompas_sdk("IExtrusion")["count"] > 0


def test_a_failing_full_text_query_is_reported_not_taken_for_nothing_found(tmp_path, monkeypatch, installation):
    db = tmp_path / "broken.db"
    use_installation(monkeypatch, installation, db=db)
    L.ensure_sdk_index()
    con = sqlite3.connect(db)
    con.execute("DROP TABLE entries_fts")
    con.commit()
    con.close()
    assert search("IExtrusion", limit=1)["count"] == 1  # the exact step alone fills the limit
    # The full-text step fails on the lost table: that is damage, not "nothing found", so the index is
    # built anew and the question answered from it.
    hits = search("выдавливания")["results"]
    assert hits and {h["match"] for h in hits} == {"fts"}
    assert db_rows(db, "SELECT COUNT(*) FROM entries_fts WHERE entries_fts MATCH 'выдавливания'")[0][0] > 0


@pytest.mark.parametrize("call, message", [
    (lambda: L.search_kompas_sdk("  ", limit="много"), "Пустой поисковый запрос `query`."),
    (lambda: L.search_kompas_sdk(None), "Пустой поисковый запрос `query`."),
    (lambda: L.inspect_sdk_interface("\t", limit="много"), "Укажите `interface_name`, например `IExtrusion` или `ksPart`."),
    (lambda: L.get_kompas_help_article(" ", max_chars="много"), "Укажите имя страницы справки или тему в `page_or_query`."),
    (lambda: L.search_kompas_sdk("вал", limit="много"), "invalid literal for int() with base 10: 'много'"),
    (lambda: L.inspect_sdk_interface("ksPart", limit="много"), "invalid literal for int() with base 10: 'много'"),
    (lambda: L.get_kompas_help_article("вал", max_chars="много"), "invalid literal for int() with base 10: 'много'"),
    # int() of an infinity would be an OverflowError
    (lambda: L.search_kompas_sdk("вал", limit=float("inf")), "Параметр limit должен быть конечным числом (получено inf)."),
    (lambda: L.inspect_sdk_interface("ksPart", limit=float("-inf")),
     "Параметр limit должен быть конечным числом (получено -inf)."),
])
def test_bad_requests_fail_before_the_index_is_touched(tmp_path, monkeypatch, installation, call, message):
    db = tmp_path / "never.db"
    use_installation(monkeypatch, installation, db=db)
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == message
    assert not db.exists()


def test_row_to_result(sdk):
    row = {"source": "constants", "kind": "constant", "name": "A", "parent": "constants.py", "signature": "A = 1",
           "summary": None, "extra_ref": "1", "rank": -3.0}
    assert L._row_to_result(row, "fts") == {"source": "constants", "kind": "constant", "name": "A",
                                            "parent": "constants.py", "signature": "A = 1", "summary": "",
                                            "match": "fts", "ref": "1"}
    con = sqlite3.connect(L.ensure_sdk_index()["db_path"])
    con.row_factory = sqlite3.Row
    r = con.execute("SELECT * FROM entries WHERE name = 'Build'").fetchone()
    con.close()
    assert L._row_to_result(r=r, match_type="exact")["signature"] == "Build(Type) -> IExtrusion"


# ---- interface card ----

def test_interface_card(sdk):
    card = L.inspect_sdk_interface("iextrusion")
    assert list(card) == ["found", "interface_name", "source", "also_available_in", "signature", "base_class",
                          "description", "method_filter", "total_members", "returned_methods",
                          "returned_properties", "methods", "properties"]
    assert card == {
        "found": True, "interface_name": "IExtrusion", "source": "api7", "also_available_in": ["api5"],
        "signature": "class IExtrusion(DispatchBaseClass)", "base_class": "DispatchBaseClass",
        "description": "Операция выдавливания эскиза. | Методов: 4, свойств: 2 | Свойства: Depth, Name",
        "method_filter": None, "total_members": 6, "returned_methods": 4, "returned_properties": 2,
        "methods": [{"name": "Alpha", "signature": "Alpha()", "doc": "Первый по алфавиту."},
                    {"name": "Build", "signature": "Build(Type) -> IExtrusion", "doc": "Строит выдавливание."},
                    {"name": "LongDoc", "signature": "LongDoc()", "doc": "Д" * 300},
                    {"name": "zeta", "signature": "zeta()"}],
        "properties": [{"name": "Depth", "access": "rw"}, {"name": "Name", "access": "ro"}]}
    api5 = L.inspect_sdk_interface("IExtrusion", source="api5")
    assert api5["source"] == "api5" and api5["also_available_in"] == [] and api5["total_members"] == 1
    ks = L.inspect_sdk_interface("KSDOCUMENT3D", source="ksapi")
    assert ks["methods"] == [{"name": "GetPart", "signature": "GetPart(type) -> IksPart",
                              "doc": "Python ksapi v25 метод ksDocument3D.GetPart"}]


def test_interface_card_filter_and_limits(sdk):
    card = L.inspect_sdk_interface("IExtrusion", method_filter="  ")
    assert card["method_filter"] is None and card["returned_methods"] == 4
    card = L.inspect_sdk_interface("IExtrusion", " алфавит")
    assert card["method_filter"] == "алфавит" and [m["name"] for m in card["methods"]] == ["Alpha"]
    assert card["total_members"] == 6 and card["properties"] == []
    assert [p["name"] for p in L.inspect_sdk_interface("IExtrusion", "[rw]")["properties"]] == ["Depth"]
    for limit, methods, props in [(None, 80, 0), (0, 80, 0), (155, 150, 5), (500, 150, 20), (-3, 1, 0)]:
        card = L.inspect_sdk_interface("IBig") if limit is None else L.inspect_sdk_interface("IBig", limit=limit)
        assert (card["returned_methods"], card["returned_properties"], card["total_members"]) == (methods, props, 170)
    assert [m["name"] for m in L.inspect_sdk_interface("IBig", limit=3)["methods"]] == ["M000", "M001", "M002"]


def test_interface_card_not_found(sdk):
    r = L.inspect_sdk_interface(" Extrus ")
    assert list(r) == ["found", "interface_name", "suggestions"]
    assert r["found"] is False and r["interface_name"] == "Extrus"
    assert [(s["source"], s["name"]) for s in r["suggestions"]] == \
        [("api5", "IExtrusion"), ("api7", "IExtrusion"), ("api7", "IBossExtrusion"), ("api7", "IExtrusionDefinition")]
    assert r["suggestions"][3]["summary"] == ("Определение " * 20 + " | Методов: 0, свойств: 0")[:160]
    assert r["suggestions"][2]["summary"] == "Методов: 0, свойств: 0"
    assert L.inspect_sdk_interface("IPart7", source="api5") == {"found": False, "interface_name": "IPart7",
                                                                 "suggestions": []}
    assert L.inspect_sdk_interface("IExtrusion", source="bogus")["suggestions"] == []


# ---- help article ----

def article(q, **kw):
    a = L.get_kompas_help_article(q, **kw)
    if a["found"]:
        assert list(a) == ["found", "page", "title", "section", "length_chars", "truncated", "content",
                           "related_articles"]
    return a


def test_help_article_by_page_name_or_title(sdk):
    a = article("1001_EXTRUSION.HTML")
    assert a == {"found": True, "page": "1001_extrusion.html", "title": "Операция выдавливания",
                 "section": "API > Операции > Операция выдавливания",
                 "length_chars": 46, "truncated": False,
                 "content": "Метод Build создаёт тело выдавливанием эскиза.",
                 "related_articles": []}
    assert article("операция выдавливания")["page"] == "1001_extrusion.html"
    assert article("Отверстия")["page"] == "sub/1006_holes.htm"


def test_help_article_from_a_question(sdk):
    a = article("эскиз плоскости номер")
    assert a["page"].endswith("_plane.html") and a["related_articles"]
    assert len(a["related_articles"]) <= 5
    assert all(list(r) == ["page", "title", "section"] and r["section"] == "API > Эскизы > " + r["title"]
               for r in a["related_articles"])
    # Pages without a breadcrumb: no section in the article, the index's fallback among related ones.
    a = article("Ровно Длинная")
    found = {a["page"]: a["section"]} | {r["page"]: r["section"] for r in a["related_articles"]}
    assert a["section"] == "" and set(found) >= {"1002_long.html", "1003_exact.html"}
    assert all(sec == "Справка КОМПАС-3D" for page, sec in found.items() if page != a["page"])


@pytest.mark.parametrize("max_chars, shown", [(None, 6000), (0, 6000), (100, 500), (6000, 6000), (50000, 10000),
                                              (7000.5, 7000)])
def test_help_article_length(sdk, max_chars, shown):
    a = article("1002_long.html") if max_chars is None else article("1002_long.html", max_chars=max_chars)
    text = " ".join(["текст"] * 2000)[:10000]
    assert a["length_chars"] == 10000
    assert a["truncated"] is (shown < 10000)
    assert a["content"] == (text[:shown] + MARKER if shown < 10000 else text)
    assert len(MARKER) == 64
    exact = article("1003_exact.html")
    assert exact["truncated"] is False and exact["content"] == "Я" * 6000


def test_a_long_question_is_echoed_cut_to_two_hundred_characters(sdk):
    # A query of megabytes was echoed whole into the answer.
    asked = "выдавливание " * 100_000
    r = search(asked)
    assert r["query"] == asked.strip()[:200] + "…"
    assert article("zzzqqq " * 100_000) == {"found": False, "query": ("zzzqqq " * 100_000).strip()[:200] + "…",
                                            "error": "Подходящая статья справки не найдена."}


def test_help_article_not_found_answers(sdk, tmp_path, monkeypatch, installation):
    assert article("zzzqqq") == {"found": False, "query": "zzzqqq", "error": "Подходящая статья справки не найдена."}
    # The archive no longer holds a page the index names (the index is trusted within the process).
    L.ensure_sdk_index()
    zp = installation.kompas / "Help" / "KOMPAS_ru-RU.zip"
    saved = zp.read_bytes()
    try:
        with zipfile.ZipFile(zp, "w") as z:
            z.writestr("other.html", "<title>x</title>")
        assert article("1001_extrusion.html") == {
            "found": False, "page": "1001_extrusion.html",
            "error": "Файл `1001_extrusion.html` не найден в архиве справки."}
        zp.write_bytes(b"damaged")
        with pytest.raises(zipfile.BadZipFile):
            article("1001_extrusion.html")
    finally:
        zp.write_bytes(saved)


def test_help_article_without_an_archive_leaves_the_index_alone(tmp_path, monkeypatch):
    i = make_installation(tmp_path, pages=None)
    use_installation(monkeypatch, i)
    assert L.get_kompas_help_article("Операция выдавливания") == {
        "found": False, "error": "Файл справки КОМПАС-3D (`Help/KOMPAS_ru-RU.zip`) не найден на этом компьютере."}
    assert not i.db.exists()
