// One run of update: read the installed files, take the options, stop the
// running programs, install the update, record it in version.list and start
// the desktop product again; report on the console and wait for a key.
#pragma once

namespace updater {

// The whole program; returns its exit code, which is always 0.
int RunUpdate(int argc, const char* const argv[]);

}  // namespace updater
