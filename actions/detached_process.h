// Starting a program that outlives the call (POSIX only).
#pragma once

#include <string>
#include <vector>

namespace framecalc {

// Starts `argv[0]` (searched on PATH when it has no slash) with `argv`, the
// caller's environment and stdin from /dev/null, and returns once the program
// has been executed or has failed to be. It keeps stdout and stderr but none
// of the caller's other files. The program is a grandchild that is
// handed to the system at once (double fork), so the caller never waits for
// it and no zombie is left behind. False when the program could not be run.
bool SpawnDetached(const std::vector<std::string>& argv);

}  // namespace framecalc
