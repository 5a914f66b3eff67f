#!/usr/bin/env python3
"""scripts/lib/cleanup.sh as the scripts use it: whatever way a script
ends, the processes it registered are ended, its temporary folders are
gone, its cleanup commands have run once each, the latest first (a failing
one stopping none of the others), and the script's exit status is its own.

Usage: cleanup_test.py SOURCE-ROOT

Prints one "ok:"/"FAIL:" line per check and exits 1 on any failure.
"""
import os
import signal
import subprocess
import sys
import tempfile
import time

from check_lines import Checks

lib = os.path.join(sys.argv[1], "scripts/lib/cleanup.sh")

# A script that starts a process, makes a temporary folder and registers
# two commands, then ends as the case says. $out is where it reports.
SCRIPT = """set -euo pipefail
. "$lib"
at_exit_temp_dir work
echo "$work" >"$out/dir"
%(process)s &
at_exit_end_process $!
echo $! >"$out/pid"
at_exit 'echo first >>"$out/log"'
at_exit 'echo second >>"$out/log"; false'
%(source_again)s
touch "$out/ready"
%(ending)s
"""

SLEEPER = "sleep 600"
# Stands for a child that a SIGTERM missed (one that came between its fork
# and its exec is lost) as well as for one that will not end.
DEAF_SLEEPER = "(trap '' TERM; exec sleep 600)"

# Each case: what it is, the registered process, how the script ends,
# whether the test sends SIGTERM, and the exit status expected (negative:
# killed by that signal).
cases = [
    ("the script runs to its end", SLEEPER, "true", False, 0),
    ("the script exits with its own status", SLEEPER, "exit 3", False, 3),
    ("a command fails under set -e", SLEEPER, "false; echo not reached", False, 1),
    ("the script is sent SIGTERM", SLEEPER, "wait", True, -signal.SIGTERM),
    ("cleanup.sh is sourced twice (through another library)", SLEEPER, "exit 4", False, 4),
    ("the registered process ignores SIGTERM", DEAF_SLEEPER, "exit 5", False, 5),
]


def process_alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return True


checks = Checks("cleanup")
check = checks.check
for what, process, ending, terminate, want_status in cases:
    with tempfile.TemporaryDirectory() as out:
        source_again = '. "$lib"' if "twice" in what else ""
        script = SCRIPT % {"process": process, "ending": ending, "source_again": source_again}
        env = dict(os.environ, lib=lib, out=out)
        # Standard error to a file: a process left running must not hold
        # the test up.
        stderr_file = open(os.path.join(out, "stderr"), "w+")
        run = subprocess.Popen(["bash", "-c", script], env=env, stdout=stderr_file,
                               stderr=stderr_file, start_new_session=True)
        if terminate:
            # Generous: the script only has to start; nothing is measured.
            for _ in range(600):
                if os.path.exists(os.path.join(out, "ready")) or run.poll() is not None:
                    break
                time.sleep(0.1)
            run.send_signal(signal.SIGTERM)
        try:
            run.wait(timeout=120)
        except subprocess.TimeoutExpired:
            # Still waiting, for a process it should have ended.
            check(f"{what}: the script ends", False, "still running after 120 s")
            os.killpg(run.pid, signal.SIGKILL)
            run.wait()
            continue
        stderr_file.seek(0)
        stderr = stderr_file.read()
        stderr_file.close()
        check(f"{what}: exit status {want_status}", run.returncode == want_status,
              f"exit {run.returncode}, stderr {stderr!r}")
        pid = int(open(os.path.join(out, "pid")).read())
        alive = process_alive(pid)
        check(f"{what}: the registered process has ended", not alive)
        if alive:
            os.kill(pid, signal.SIGKILL)
        folder = open(os.path.join(out, "dir")).read().strip()
        check(f"{what}: the temporary folder is gone", not os.path.exists(folder), folder)
        log = open(os.path.join(out, "log")).read() if os.path.exists(
            os.path.join(out, "log")) else ""
        check(f"{what}: the commands ran once each, the latest first", log == "second\nfirst\n",
              f"log {log!r}")
checks.finish()
