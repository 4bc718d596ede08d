"""Late-bound calls through the automation client: what each costs in round trips (the host's own count of
the requests it answered), and that knowing a member's kind beforehand changes nothing a caller sees:
methods and properties, letter case, missing and hidden members, wrong threads."""
import os
import subprocess
import sys
import textwrap

import pytest

from hostjobs import control, job
from orvela import _automation as com

RPC_E_WRONG_THREAD = -2147417842
K_PART = 4


def requests(app):
    return com.test_control(app, action="stat", name="requests")


def round_trips(app, fn):
    """fn's result and the requests the host answered while it ran (the counter's own read excluded)."""
    before = requests(app)
    result = fn()
    return result, requests(app) - before - 1


def documents(s):
    s.ensure_connected()
    return s.api7.Documents


# (what runs, its round trips). The proxies are reached through the type libraries the session loads.
CALLS = [
    ("method call", lambda s, d: d.Item(0), 1),
    ("method call, other letter case", lambda s, d: d.iTEM(0), 1),
    ("method bound, not called", lambda s, d: d.Item, 0),
    ("hasattr of a method", lambda s, d: hasattr(d, "Add"), 0),
    ("property read", lambda s, d: d.Count, 1),
    ("property read, other letter case", lambda s, d: d.count, 1),
    ("missing member", lambda s, d: hasattr(d, "NoSuchMember"), 1),
    ("api5 method on a late-bound document", lambda s, d: s.api5.ActiveDocument3D().IsDetail(), 2),
]


@pytest.mark.parametrize("what, fn, trips", CALLS, ids=[c[0] for c in CALLS])
def test_a_call_costs_its_round_trips_and_no_lookup(what, fn, trips):
    def run(s):
        d = documents(s)
        d.Add(K_PART, False)
        try:
            return round_trips(s.api7, lambda: fn(s, d))[1]
        finally:
            d.Item(0).Close(0)
    assert job(run) == trips


@pytest.mark.parametrize("name, expected", [
    ("Item", "method"), ("item", "method"), ("ITEM", "method"),
    ("Count", 1), ("COUNT", 1),
    ("NoSuchMember", AttributeError), ("__len__", AttributeError),
])
def test_members_read_as_before(name, expected):
    def run(s):
        d = documents(s)
        d.Add(K_PART, False)
        try:
            try:
                v = getattr(d, name)
            except AttributeError:
                return AttributeError
            if isinstance(v, com.BoundMethod):
                return "method" if v(0).Name == d.Item(0).Name else "wrong document"
            return v
        finally:
            d.Item(0).Close(0)
    assert job(run) == expected


def test_a_known_method_still_refuses_another_thread():
    docs = job(documents)
    for read in (lambda: docs.Item, lambda: docs.Item(0), lambda: docs.Count):
        with pytest.raises(com.com_error) as info:
            read()
        assert info.value.hresult == RPC_E_WRONG_THREAD


def test_a_hidden_method_is_missing_until_shown_again():
    control(action="hide", member="Item", iface="IDocuments")
    try:
        hidden = job(lambda s: (hasattr(documents(s), "Item"), hasattr(documents(s), "Add"),
                                hasattr(documents(s), "Count")))
    finally:
        control(action="unhide", member="Item", iface="IDocuments")
    assert hidden == (False, True, True)

    def shown(s):
        d = documents(s)
        return hasattr(d, "Item"), round_trips(s.api7, lambda: hasattr(d, "Item"))[1]
    assert job(shown) == (True, 0)


def test_a_hidden_method_fails_a_call_as_a_missing_member():
    def run(s):
        d = documents(s)
        bound = d.Item                              # bound while shown
        com.test_control(s.api7, action="hide", member="Item")
        try:
            bound(0)
        except AttributeError as e:
            return str(e)
        finally:
            com.test_control(s.api7, action="unhide", member="Item")
    assert job(run) == "Item"


# A client that loaded no type library learns a method from the host's first answer.
LEARNING_CLIENT = textwrap.dedent("""
    from orvela import _automation as com
    app = com.GetActiveObject("Kompas.Application.7")
    docs = app.Documents
    def trips(fn):
        before = com.test_control(app, action="stat", name="requests")
        fn()
        return com.test_control(app, action="stat", name="requests") - before - 1
    doc = docs.Add(4, False)
    result = [trips(lambda: docs.Item(0)), trips(lambda: docs.item(0)), trips(lambda: docs.Item),
              trips(lambda: docs.Count), trips(lambda: hasattr(docs, "NoSuchMember"))]
    com.test_control(app, action="hide", member="Item")
    result.append(hasattr(docs, "Item"))
    com.test_control(app, action="unhide", member="Item")
    result += [hasattr(docs, "Item"), trips(lambda: docs.Item(0))]
    doc.Close(0)
    print(result)
""")


def test_a_client_without_type_libraries_learns_methods_from_the_first_answer():
    job(lambda s: s.ensure_connected())
    out = subprocess.run([sys.executable, "-c", LEARNING_CLIENT], capture_output=True, text=True,
                         env=os.environ, timeout=60)
    assert out.returncode == 0, out.stderr
    # The first call asks what Item is; later ones, in any letter case, go straight to the call.
    assert out.stdout.strip() == "[2, 1, 0, 1, 1, False, True, 1]"
