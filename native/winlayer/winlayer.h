// SPDX-License-Identifier: MIT
// The window layer: the few user32 calls the panel and the plug-in make, answered on X11 through Xlib.
// It is plain C++ over libc and libX11 only, because the plug-in library compiles the same layer and may
// link nothing else. Each function is named after the user32 call it stands for and keeps that call's
// result convention, so a caller written for Win32 reads the same here: a failure is 0, FALSE, an empty
// text or an unchanged output, never an exception and never the end of the process.
//
// Facts of X11 that shaped it:
//   1. The display opens at the first call that needs it, never when a library loads; without a display
//      every call answers its failure result (display_present() tells which).
//   2. X errors are trapped for the duration of each call (the previous handler, Tk's for instance, gets
//      every error of other connections): a window that vanished under a call answers the failure result.
//   3. A window handle (HWND) is an X window id. A top-level window is the client window: a child of the
//      root that is override-redirect or carries WM_STATE, or the WM_STATE child inside a window
//      manager's frame. Mapped or not: unmanaged windows may be withdrawn and still be found by title.
//   4. Visible = WM_STATE Normal or Iconic, or a mapped override-redirect window (a minimised window stays
//      visible, as on Windows); minimised = WM_STATE Iconic. A descendant is visible when it and each of
//      its ancestors up to its top-level window are mapped and that top-level window is visible.
//   5. Ownership is kept by this layer: an owned window is restacked just above its owner's frame when it
//      is given its owner, and again by every EnumWindows call (the panel enumerates every 90 ms) that
//      finds it out of its owner's band (the owner's shown owned windows directly above it: found below
//      the owner, or with a shown window of another kind between them), restacked to the band's top, so
//      raising the owner brings the owned windows back above it, and a dialog the window manager stacks
//      above the owner ends above the owned windows too. An unmanaged window is stacked above
//      every managed one whenever it is raised or mapped: the window manager restacks only its own
//      frames, so without this a raised owned window would cover every dialog for good.
#pragma once

#include <cstdint>

namespace orvela::winlayer {

using HWND = std::uint64_t;  // an X window id; 0 is no window
using BOOL = int;
using LPARAM = std::intptr_t;
using LONG_PTR = std::intptr_t;
using DWORD = std::uint32_t;
using WCHAR = char16_t;
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

struct RECT {
  long left = 0, top = 0, right = 0, bottom = 0;
};
struct POINT {
  long x = 0, y = 0;
};

constexpr int GWLP_HWNDPARENT = -8;
constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3, SW_SHOW = 5,
              SW_MINIMIZE = 6, SW_SHOWNA = 8, SW_RESTORE = 9;
constexpr int VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_MBUTTON = 0x04, VK_INSERT = 0x2D;
constexpr unsigned MB_OK = 0x0, MB_ICONERROR = 0x10, MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1;

// The window class (WM_CLASS) of the layer's message boxes: their own, so no search for another
// program's windows by class takes a message box for one of them.
constexpr const char* kMessageBoxClass = "OrvelaMessageBox";

// True when the display ($DISPLAY) is open or opens now; false (and no further attempt until it is set
// again) when there is none.
bool display_present();

// Calls proc for each top-level window, top-most first, until it answers 0. FALSE without a display.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lparam);
// Calls proc for each descendant of parent (children of children too), each child before its own
// children, top-most sibling first, until it answers 0. FALSE when parent is not a window.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lparam);

// The first top-level window whose title equals window_name exactly (visible or hidden) and, when
// class_name is not null, whose class is class_name; 0 when none. Texts are NUL-terminated UTF-16.
HWND FindWindowW(const WCHAR* class_name, const WCHAR* window_name);

BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);

// The title's length in UTF-16 units (_NET_WM_NAME, else WM_NAME); 0 when it has none or is no window.
int GetWindowTextLengthW(HWND hwnd);
// Copies at most max_count - 1 UTF-16 units of the title and a NUL into buffer; the number copied.
int GetWindowTextW(HWND hwnd, WCHAR* buffer, int max_count);
// The class part of WM_CLASS, as GetWindowTextW copies; 0 when the window has none.
int GetClassNameW(HWND hwnd, WCHAR* buffer, int max_count);

// The outer rectangle on the screen: a managed top-level window's frame included.
BOOL GetWindowRect(HWND hwnd, RECT* rect);
// (0, 0, width, height) of the window's own area.
BOOL GetClientRect(HWND hwnd, RECT* rect);
// Turns a point of the window's own area into screen coordinates, in place.
BOOL ClientToScreen(HWND hwnd, POINT* point);
// The parent of a child window (the toolkit's wrapper of a toolkit window included); for a top-level
// window its owner; 0 for a top-level window without one, or a window manager's frame.
HWND GetParent(HWND hwnd);

// Only GWLP_HWNDPARENT is known: value becomes the owner of hwnd (0 removes it), the window is
// restacked just above the owner's frame and marked transient for it. Answers the previous owner;
// 0 and no effect for any other index.
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);

// SW_HIDE withdraws; SW_SHOW, SW_SHOWNORMAL, SW_SHOWNA and SW_RESTORE map (restoring a minimised window);
// SW_MINIMIZE and SW_SHOWMINIMIZED iconify; SW_SHOWMAXIMIZED maps. Nonzero when the window was visible.
BOOL ShowWindow(HWND hwnd, int cmd);
// Raises the window and gives it the input focus (through the window manager for a managed window);
// an unmanaged window gets the focus directly, so typing reaches it, and an unmanaged owned window
// (owned here or marked transient for its owner) is raised to the top of its owner's band (fact 5).
// FALSE when it is not shown.
BOOL SetForegroundWindow(HWND hwnd);
// The top-level window that holds the input focus, or 0.
HWND GetForegroundWindow();

// Writes the owning process (_NET_WM_PID, else the local client that made the window as the X server
// knows it) into *process_id when given; answers that pid (standing for
// the thread id, which X does not know), 0 when the window names none.
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* process_id);

// Bit 0x8000 set while the key or mouse button vk is down (the mouse buttons from the pointer's state,
// keys from the keyboard map); 0 without a display.
std::int16_t GetAsyncKeyState(int vk);
// The pointer's position on the screen.
BOOL GetCursorPos(POINT* point);

// A modal box with the text, caption and one OK button, of the class kMessageBoxClass, on a display
// connection of its own (so any thread may show one); returns IDOK when it is closed by its button, the
// Return or Escape key or the window manager. 0 without a display.
int MessageBoxW(HWND owner, const WCHAR* text, const WCHAR* caption, unsigned type);

// The Windows virtual-key code of the physical key with this X key code (the toolkit event's keycode):
// letters and digits by the key's position in any layout (a Cyrillic layout's keys answer the Latin
// letters in the same place), Insert, Return, Escape, Tab, Backspace, Delete; 0 for other keys.
int virtual_key_from_keycode(unsigned keycode);

}  // namespace orvela::winlayer
