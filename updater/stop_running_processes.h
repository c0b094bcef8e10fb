// Before the update writes below the installation root, no program of the
// installation may hold its files: every brelt process is waited for and
// every desktop product process is terminated.
#pragma once

namespace updater {

// Walks the running processes once, in id order: waits without a time limit
// for each brelt to end (printing "Wait brelt quit..." each time) and
// terminates each Tarvick3D. A process that cannot be opened, for example one
// of another user, is passed over, and so is an id that another program has
// taken since the walk's snapshot. Returns false, and stops the walk, when a
// wait or a termination fails.
bool StopRunningProcesses();

}  // namespace updater
