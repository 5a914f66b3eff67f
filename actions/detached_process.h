// Starting a program that outlives the call (POSIX only).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace framecalc {

// Starts `argv[0]` (searched on PATH when it has no slash) with `argv`, the
// caller's environment and stdin from /dev/null, and returns once the program
// has been executed or has failed to be. It keeps stdout and stderr but none
// of the caller's other files. The program is a grandchild that is
// handed to the system at once (double fork), so the caller never waits for
// it and no zombie is left behind. It runs in a session and process group of
// its own, whose id is returned, so that the caller can end the program with
// everything it started (kill(-group, ...)). Nothing when the program could
// not be run.
struct SpawnOptions {
    // The file-creation mask of the program; the caller's when unset.
    std::optional<mode_t> umask;
};
std::optional<pid_t> SpawnDetached(const std::vector<std::string>& argv,
                                   const SpawnOptions& options = {});

}  // namespace framecalc
