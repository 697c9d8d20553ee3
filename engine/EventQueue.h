#pragma once
// The engine's single thread lets its pending events through at fixed points: in its waits,
// while the archive writer works and between the entries of the file list. That is where the
// main window's "abortbackup", "probretry" and "probcancel" take effect.

namespace quorin::engine {

// Runs the queued messages and socket reads that are waiting now, then returns.
void letEventsThrough();

} // namespace quorin::engine
