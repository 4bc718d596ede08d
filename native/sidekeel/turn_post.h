// SPDX-License-Identifier: MIT
// Handing work from a turn's worker thread to the GUI thread. The worker never touches a widget: each
// change of the feed, the approval slot or the controls is a callable posted as a zero-delay timer on the
// panel's root window, and the toolkit runs its timers first in, first out, so the posts of one thread
// run in the order they were made.
//
// tkinter carries a call from another thread over to the thread that owns the interpreter and waits for
// it there (the GIL released), which it can do only while that thread runs the main loop. Once the panel
// has closed (the root destroyed, the loop ended) a post cannot be delivered and nobody is left to see it:
// it is dropped without a word. A test that lets a worker post must therefore run the toolkit's main loop
// (root.mainloop() with a timer that quits it), not root.update().
#pragma once

#include <pybind11/pybind11.h>

namespace orvela::sidekeel {

namespace py = pybind11;

// Posts `fn` (a callable without arguments) on `self.root` with a zero delay. A post the toolkit cannot
// deliver any more (tkinter's TclError or its RuntimeError "main thread is not in main loop") is
// dropped; any other failure (no `root` attribute, say) is raised. Call with the GIL held.
void post_to_gui(py::handle self, py::object fn);

}  // namespace orvela::sidekeel
