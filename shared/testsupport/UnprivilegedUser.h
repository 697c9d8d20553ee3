#pragma once
// Runs the body of a test as a user whom file modes stop. Run as root (as CI runs the tests),
// a test of a file or folder that cannot be read would prove nothing: root reads them all.
//
// As root, the body does not run in this process. The test's own program is started again for
// this one test (--gtest_filter), as the user "nobody" (uid and gid 65534 where the system
// names no such user) and without supplementary groups, and the test passes or fails with it:
// each failure there is reported here at its own file and line, and a program that cannot be
// started, crashes or does not pass its one test fails the test with what it printed. Run as any
// other user, the body simply runs in this process.
//
// Why a new program and not the forked copy: this process has threads of its own (Qt's, the
// event loop's helpers), and a copy made by fork() keeps one thread and every lock the others
// held; Qt code run there (a process, a socket, a timer) can wait on such a lock forever. Only
// the raw system calls that drop the ids run between fork and exec; the new program sets up
// Qt and the test from scratch, as that user.
//
// A fixture's SetUp and TearDown run in both programs: the body alone runs as that user.
//
// The body makes everything it uses itself (its temporary tree, the data folder, the stand-in
// main window, the engine it starts), so all of it belongs to that user: the engine refuses
// another user's data folder, and the message endpoints accept only their own user. That user
// must reach the build's programs and the temporary folder; where it cannot, the test fails and
// says why (it is never skipped).

#include <chrono>
#include <functional>

namespace quorin::test {

void runAsUnprivilegedUser(const std::function<void()> &body,
                           std::chrono::milliseconds timeout = std::chrono::minutes(5));

// True in the program started by runAsUnprivilegedUser.
bool isUnprivilegedChild();

} // namespace quorin::test
