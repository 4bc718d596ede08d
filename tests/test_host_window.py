"""The simulated host's main window under a real X server with a window manager: found as the panel
finds KOMPAS-3D (a visible top-level window whose title holds "КОМПАС-3D"), its title following the
active document, a ribbon band and an "mdihost" workspace showing the model, following moves, resizes,
minimising and Visible; a restarted host has a new window."""
import os

import pytest

import _winlayer_probe as wl
import orvela.hostlink as hl
from conftest import kill_hosts
from hostjobs import close_all, control, job, rect, tool
from orvela import _automation as com
from x11_display import wait_for, x_display  # noqa: F401  (the fixture)


def restart_host():
    """Ends this process's host and starts the next one, taking up the report of the lost one, so the
    next test meets a working host."""
    kill_hosts()
    try:
        job(lambda s: s.ensure_connected())
    except hl.HostConnectionLost:
        job(lambda s: s.ensure_connected())


@pytest.fixture(scope="module")
def windowed(x_display):
    """This process's hosts run on the display while the module's tests run, and without it after."""
    os.environ["DISPLAY"] = x_display.name
    restart_host()
    yield x_display
    del os.environ["DISPLAY"]
    restart_host()


@pytest.fixture
def host(windowed):
    """A visible host with no documents, and its window's handle."""
    def fn(s):
        s.ensure_connected(visible=True)
        com.test_control(s.api7, action="reset")
        close_all(s)
        s.api7.Visible = True
        return com.test_control(s.api7, action="pid")
    pid = job(fn)
    h = wait_for(lambda: (lambda h: h if h and wl.pid(h) == pid else 0)(wl.find_host()))
    assert h, "the host's window was not found"
    yield h
    control(action="reset")


def mdihost(h):
    """The visible "mdihost" descendants of the window."""
    return [c for c in wl.children(h) if wl.class_name(c) == "mdihost" and wl.visible(c)]


def size(r):
    return r[2] - r[0], r[3] - r[1]


def test_title_follows_the_active_document(host):
    assert wl.title(host) == "КОМПАС-3D"
    name = job(lambda s: s.api7.Documents.Add(4, True).Name)
    assert wait_for(lambda: wl.title(host) == f"КОМПАС-3D - [{name}]")
    job(close_all)
    assert wait_for(lambda: wl.title(host) == "КОМПАС-3D")


def test_window_has_a_ribbon_and_a_workspace_over_200_by_200(host):
    (mdi,) = mdihost(host)
    w, h = size(wl.rect(mdi))
    assert w > 200 and h > 200
    origin = wl.client_origin(host)
    ribbon = [c for c in wl.children(host) if wl.class_name(c) == "ribbon"]
    assert ribbon and wl.rect(ribbon[0])[1] == origin[1]
    # The workspace lies below the ribbon and fills the rest of the client area.
    assert wl.rect(mdi)[1] == wl.rect(ribbon[0])[3]
    outer = wl.rect(host)
    assert outer[0] <= wl.rect(mdi)[0] and wl.rect(mdi)[2] <= outer[2] and wl.rect(mdi)[3] <= outer[3]


def test_window_follows_moves_and_resizes(host, windowed):
    windowed.xdotool("windowsize", host, 1000, 700)
    windowed.xdotool("windowmove", host, 300, 200)
    assert wait_for(lambda: size(wl.rect(mdihost(host)[0])) == (1000, 700 - 145) if mdihost(host) else False)
    origin = wait_for(lambda: (lambda o: o if o[0] >= 300 and o[1] >= 200 else None)(wl.client_origin(host)))
    assert origin
    assert wl.rect(mdihost(host)[0])[:2] == (origin[0], origin[1] + 145)


def test_minimised_window_stays_visible_and_is_iconic(host, windowed):
    windowed.xdotool("windowminimize", host)
    assert wait_for(lambda: wl.iconic(host))
    assert wl.visible(host)
    assert wl.find_host() == host
    # As on Windows, the children of a minimised window keep their own visibility; the panel asks
    # IsIconic of the host window first.
    assert mdihost(host)
    windowed.xdotool("windowactivate", host)
    assert wait_for(lambda: not wl.iconic(host) and mdihost(host))


def test_visible_property_withdraws_and_shows_the_window(host):
    def visible(v):
        job(lambda s: setattr(s.api7, "Visible", v))
    visible(False)
    assert wait_for(lambda: not wl.visible(host))
    assert wl.find_host() == 0
    assert wl.is_window(host)
    visible(True)
    assert wait_for(lambda: wl.visible(host) and mdihost(host))
    assert wl.find_host() == host


def test_workspace_shows_the_model(host):
    def dark_share(h):
        w, hh, rgb = wl.pixels(h)
        dark = sum(1 for i in range(0, len(rgb), 3 * 97) if rgb[i] + rgb[i + 1] + rgb[i + 2] < 600)
        return dark / (len(rgb) / (3 * 97))
    (mdi,) = mdihost(host)
    tool("create_part", name="Окно")
    tool("extrude_world_profile", "Z", 0, [rect(40, 30)], 20)
    # The body covers a good part of the picture once it is drawn (no other window lies over it).
    assert wait_for(lambda: dark_share(mdi) > 0.05)
    job(close_all)
    assert wait_for(lambda: dark_share(mdi) < 0.01)


def test_restarted_host_has_a_new_window(host):
    old_pid = wl.pid(host)
    restart_host()
    assert wait_for(lambda: not wl.is_window(host) or wl.pid(host) != old_pid)
    pid = job(lambda s: (s.ensure_connected(visible=True), com.test_control(s.api7, action="pid"))[1])
    assert pid != old_pid
    new = wait_for(lambda: (lambda h: h if h and wl.pid(h) == pid else 0)(wl.find_host()))
    # The X server may hand the new window the old one's id; it belongs to the new process.
    assert new and wl.pid(new) == pid
    assert mdihost(new)
