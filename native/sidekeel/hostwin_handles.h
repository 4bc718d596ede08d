// SPDX-License-Identifier: MIT
// The host-window lookups of hostwin.cpp in C++ terms, for the panel's other C++ (the sync tick). A
// handle is the window layer's HWND, 0 for none; a rectangle is (left, top, right, bottom) on the screen.
// Callers hold the GIL; the lookups release it around their window calls.
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <optional>

#include "winlayer/winlayer.h"

namespace orvela::sidekeel {

// A Python window handle as the layer's HWND: None, 0 and negative numbers are no window; a value int()
// cannot take raises int()'s TypeError or ValueError.
winlayer::HWND handle_of(const pybind11::handle& v);

// The host's main window: the first visible top-level window whose title holds "КОМПАС-3D" and not
// "ИИ-", that is not the panel's own (this process's, or titled as the rail, the dock or the plug-in's
// error box); 0 when none, or when the window layer is absent.
winlayer::HWND find_host_window();

// Whether a handle found earlier still names a window the host search would take: it exists, and its
// title and process pass the search's tests (its visibility is not asked). False for 0 or without the
// window layer.
bool is_host_window(winlayer::HWND hwnd);

// The host's document workspace: its first visible "mdihost" descendant over 200 x 200, else its client
// area without the top 145 pixels (when over 200 x 200), else its outer rectangle; nullopt while it is
// minimised, hidden or gone, or the layer is absent.
std::optional<std::array<long, 4>> host_workspace(winlayer::HWND khwnd);

// Gives the X input focus to the panel's unmanaged window (the dock), which no window manager focuses,
// unless it holds it already; the toolkit then hands it to the widget it last focused there, or the one
// a click just focused (sync.cpp). Nothing without the window layer.
void give_input_focus(const pybind11::object& dock);

}  // namespace orvela::sidekeel
