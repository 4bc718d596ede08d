// SPDX-License-Identifier: MIT
// Tells whether files the host has read may have changed on disk since, without looking at each of them:
// the folders of the watched files are watched through the kernel (inotify), and every change to a
// watched file (written, replaced, renamed, removed, its times or mode changed) moves one counter on.
// A rebuild then stats its linked files only when the counter moved, so its cost does not grow with
// the number of files it holds.
//
// A file is watchable only on a folder whose changes the kernel itself sees (a local file system), and
// only when it is not a symbolic link: a file on a network share, or one reached through a link, can
// change with no event here, and watch() says so, so that its reader stats it on every rebuild as
// before. A lost folder watch (the folder removed or renamed, or its path naming another folder now)
// moves the counter and `file_watch_losses()` on, so that readers look again and watch anew; events
// dropped by the kernel move the counter on.
#pragma once

#include <cstdint>
#include <string>

namespace hostsim::files {

// Starts watching the file at the absolute `path` (watching it again costs a lookup). False when it
// cannot be watched: its changes must then be found by looking at the file.
bool watch_file(const std::string& path);

// The change counter, after taking in the events that arrived: a value other than the one seen before
// means that some watched file may have changed since.
uint64_t file_changes();

// How many watches were lost; after a loss every file must be watched again.
uint64_t file_watch_losses();

}  // namespace hostsim::files
