// Scratch directories of the tests and test tools: every one inside a single root per process,
// made under $TMPDIR (the system's temporary folder when unset) at the first request and removed
// with all it holds when the process ends, unless CORVANTIS_KEEP_SCRATCH asks to keep them.
#pragma once

#include <string>
#include <sys/types.h>

// A new empty directory in the process's scratch root, its name starting with prefix; "" when
// none can be made.
std::string newScratchDirectory(const std::string& prefix);
// Removes a scratch directory and everything in it (nothing when they are kept); false when
// something is left.
bool removeScratchDirectory(const std::string& path);
// CORVANTIS_KEEP_SCRATCH is set to anything but "" or "0": scratch directories stay for a look.
bool keepsScratchDirectories();
// A child process that works in scratch directories: one still running when the process ends is
// killed before the root is removed, so that nothing it writes outlives the test.
void watchScratchProcess(pid_t pid);
// The child has been reaped.
void releaseScratchProcess(pid_t pid);
