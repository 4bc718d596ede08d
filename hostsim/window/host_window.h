// SPDX-License-Identifier: MIT
// The host's main window on X11, as the panel finds and docks to KOMPAS-3D's: a top-level window titled
// "КОМПАС-3D" (with " - [<active document>]" while a document is active), a ribbon band across its top
// and below it a child of the class "mdihost", the document workspace, which shows the active model as
// the renderer draws it. It is mapped while the host is visible and withdrawn while it is not, follows
// the window manager's moves, resizes and minimising, and lives as long as the host process, so a
// restarted host has a new window.
//
// It runs on the server's own thread: the loop polls fd() beside its sockets and calls update() every
// round, so the window reads the host's state between requests and never concurrently with them.
// Without $DISPLAY no connection is opened and the host behaves exactly as before.
#pragma once

#include <memory>

namespace hostsim {
class Host;
}

namespace hostsim::window {

class HostWindow {
 public:
  // The window of `host`, or nullptr when no display is set or it cannot be opened.
  static std::unique_ptr<HostWindow> open_if_display();
  virtual ~HostWindow() = default;

  // The connection's descriptor, for the server's poll.
  virtual int fd() const = 0;
  // Handles the window's events and brings its title, visibility and picture in line with the host.
  // `served` says that requests were served since the last call (the model may have changed).
  // A closed window (by the window manager) asks the host to quit, as closing KOMPAS-3D does.
  virtual void update(Host& host, bool served) = 0;
};

}  // namespace hostsim::window
