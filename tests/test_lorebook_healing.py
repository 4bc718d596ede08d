# SPDX-License-Identifier: MIT
# orvela.lorebook under faults: wrong keywords answered as the interpreter answers them, requests longer
# than SQLite's LIKE patterns, an index file damaged while the process runs (built anew and read again),
# and an index kept locked by another process (waited for, then reported busy in Russian).
import inspect
import os
import sqlite3
import subprocess
import sys

import pytest

from orvela import lorebook as L
from hostjobs import python_twin, same_type_error
from test_lorebook_index import make_installation, use_installation
from test_lorebook_tools import API5, API7, CONSTANTS, KSAPI, PAGES

BUSY = ("Индекс справки KOMPAS SDK занят другим процессом (база данных заблокирована дольше 5 с). "
        "Повторите запрос позже.")
NO_ARTICLE = "Подходящая статья справки не найдена."


@pytest.fixture
def sdk(tmp_path, monkeypatch):
    inst = make_installation(tmp_path, api5=API5, api7=API7, ksapi=KSAPI, constants=CONSTANTS, constants3d="",
                             pages=PAGES)
    use_installation(monkeypatch, inst)
    L.ensure_sdk_index()
    return inst


# ---- wrong keywords ----

FUNCTIONS = ["search_kompas_sdk", "inspect_sdk_interface", "get_kompas_help_article", "ensure_sdk_index",
             "discover_sdk_sources", "_split_identifier_tokens", "_find_gen_py_file", "_parse_gen_py_com_file",
             "_parse_constants_file", "_extract_html_article", "_read_index_meta", "_build_fts_queries",
             "_row_to_result"]
HUGE = "x" * 1_000_000


@pytest.mark.parametrize("name", FUNCTIONS)
@pytest.mark.parametrize("call", [
    lambda f: f(limt=12),                        # a misspelt keyword
    lambda f: f(HUGE, HUGE, HUGE, HUGE, HUGE),   # too many arguments, each a megabyte
    lambda f: f(bogus=HUGE, other=1),            # the first unknown keyword is named
], ids=["misspelt", "too_many", "huge_keyword"])
def test_wrong_calls_get_the_interpreters_own_type_error(name, call):
    f = getattr(L, name)
    same_type_error(call, f, python_twin(f))


@pytest.mark.parametrize("name, call, message", [
    ("search_kompas_sdk", lambda f: f("вал", source=None), "source must be str, not NoneType"),
    ("inspect_sdk_interface", lambda f: f("IPart7", source=7), "source must be str, not int"),
    ("_extract_html_article", lambda f: f(b"<html/>"), "raw_html must be str, not bytes"),
    ("_row_to_result", lambda f: f({}, None), "'source'"),
])
def test_wrong_types_are_named_briefly(sdk, name, call, message):
    with pytest.raises((TypeError, KeyError)) as got:
        call(getattr(L, name))
    assert str(got.value) == message


def test_the_tools_keep_their_published_declarations():
    # Declared for the tool server (types into the input schema), shown without annotations.
    assert str(inspect.signature(L.search_kompas_sdk)) == "(query, source='all', limit=12)"
    assert L.search_kompas_sdk.__module__ == "orvela.lorebook" and L.search_kompas_sdk.__name__ == "search_kompas_sdk"
    assert L.search_kompas_sdk("вал", "help", 3) == L.search_kompas_sdk(query="вал", limit=3, source="help")


# ---- long requests ----

LONG_NAME = "IExtrusion" * 6000          # 60,000 bytes
LONG_CYRILLIC = "Эскиз" * 6000           # 30,000 characters, 60,000 bytes
LONG_WORDS = " ".join(["эскиз"] * 6000)  # many words for the full-text ladder


def cut(text):
    """A long request as the answers echo it: its first 200 characters and "…"."""
    return text[:200] + "…"


@pytest.mark.parametrize("call, expect", [
    (lambda: L.inspect_sdk_interface(LONG_NAME), {"found": False, "interface_name": cut(LONG_NAME), "suggestions": []}),
    (lambda: L.inspect_sdk_interface(LONG_CYRILLIC),
     {"found": False, "interface_name": cut(LONG_CYRILLIC), "suggestions": []}),
    (lambda: L.inspect_sdk_interface("%" * 50001), {"found": False, "interface_name": cut("%" * 50001),
                                                    "suggestions": []}),
    (lambda: L.get_kompas_help_article(LONG_NAME), {"found": False, "query": cut(LONG_NAME), "error": NO_ARTICLE}),
    (lambda: L.get_kompas_help_article(LONG_CYRILLIC), {"found": False, "query": cut(LONG_CYRILLIC),
                                                        "error": NO_ARTICLE}),
], ids=["name", "cyrillic name", "percent signs", "article", "cyrillic article"])
def test_long_requests_get_the_tools_own_not_found_answer(sdk, call, expect):
    assert call() == expect


def test_a_long_method_filter_lists_no_member(sdk):
    card = L.inspect_sdk_interface("IExtrusion", method_filter=LONG_NAME)
    assert card["found"] and card["method_filter"] == cut(LONG_NAME)
    assert (card["methods"], card["properties"], card["total_members"]) == ([], [], 6)


@pytest.mark.parametrize("query", [LONG_NAME, LONG_CYRILLIC, LONG_WORDS], ids=["name", "cyrillic", "words"])
def test_long_questions_search_without_a_database_error(sdk, query):
    r = L.search_kompas_sdk(query)
    assert r["query"] == cut(query) and r["count"] == len(r["results"])
    if query == LONG_WORDS:  # the words themselves still find the articles about sketches
        assert r["count"] > 0 and L.get_kompas_help_article(query)["found"] is True


# ---- a damaged index heals ----

def garbage(path):
    with open(path, "r+b") as f:
        f.write(b"this is no database" * 1000)


def truncated(path):
    os.truncate(path, os.path.getsize(path) // 2)


def tables_lost(path):
    con = sqlite3.connect(path)
    con.executescript("DROP TABLE entries_fts; DROP TABLE entries;")
    con.close()


def zeroed_pages(path):
    size = os.path.getsize(path)
    with open(path, "r+b") as f:
        f.seek(4096)
        f.write(b"\0" * (size - 4096))


DAMAGE = [garbage, truncated, tables_lost, zeroed_pages]
CALLS = {
    "search": lambda: L.search_kompas_sdk("IExtrusion", source="api7")["results"][0]["name"],
    "card": lambda: L.inspect_sdk_interface("iextrusion")["interface_name"],
    "article": lambda: L.get_kompas_help_article("1001_extrusion.html")["title"],
    "ensure": lambda: L.ensure_sdk_index()["total_entries"] > 0,
}
ANSWERS = {"search": "IExtrusion", "card": "IExtrusion", "article": "Операция выдавливания", "ensure": True}


@pytest.mark.parametrize("damage", DAMAGE, ids=lambda d: d.__name__)
@pytest.mark.parametrize("call", list(CALLS))
def test_a_damaged_index_is_built_anew_and_read_again(sdk, damage, call):
    before = os.stat(sdk.db).st_ino
    damage(sdk.db)
    assert CALLS[call]() == ANSWERS[call]
    # A fresh file moved over the damaged one serves every tool from then on (the statistics alone, which
    # ensure_sdk_index reads, may have outlived the loss of the tables).
    assert [CALLS[c]() for c in CALLS] == [ANSWERS[c] for c in CALLS]
    assert os.stat(sdk.db).st_ino != before
    assert L.ensure_sdk_index()["rebuilt"] is False
    con = sqlite3.connect(sdk.db)
    try:
        assert con.execute("PRAGMA integrity_check").fetchall() == [("ok",)]
    finally:
        con.close()
    assert not [n for n in os.listdir(os.path.dirname(sdk.db)) if ".tmp." in n or n.startswith("~orvela-")]


# ---- a locked index ----

LOCKER = r"""
import sqlite3, sys, time
con = sqlite3.connect(sys.argv[1], isolation_level=None)
con.execute("BEGIN EXCLUSIVE")
print("locked", flush=True)
time.sleep(float(sys.argv[2]))
con.execute("COMMIT")
"""


def locked(db, seconds):
    child = subprocess.Popen([sys.executable, "-c", LOCKER, str(db), str(seconds)], stdout=subprocess.PIPE, text=True)
    assert child.stdout.readline().strip() == "locked"
    return child


@pytest.mark.parametrize("call", list(CALLS))
def test_an_index_locked_longer_than_the_wait_is_reported_busy(sdk, call):
    before = os.stat(sdk.db).st_ino
    child = locked(sdk.db, 30)
    try:
        with pytest.raises(sqlite3.OperationalError) as info:
            CALLS[call]()
        assert str(info.value) == BUSY
        assert os.stat(sdk.db).st_ino == before  # waited for, not taken for damage and replaced
    finally:
        child.kill()
        child.wait()
    assert CALLS[call]() == ANSWERS[call]


@pytest.mark.parametrize("call", ["search", "article"])
def test_a_lock_released_within_the_wait_is_waited_for(sdk, call):
    before = os.stat(sdk.db).st_ino
    child = locked(sdk.db, 1)
    try:
        assert CALLS[call]() == ANSWERS[call]
    finally:
        child.wait()
    assert os.stat(sdk.db).st_ino == before
