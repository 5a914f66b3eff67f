#!/usr/bin/env python3
"""scripts/lib/virtual-display.sh when several scripts start a display at
once in the same range (two runs of one test, or another user's): each
gets a server of its own that answers, none is handed another's, and every
server ends with its script; and a server that hangs, neither answering
nor ending, fails the start within its bound and is ended.

Usage: virtual_display_test.py SOURCE-ROOT

Prints one "ok:"/"FAIL:" line per check and exits 1 on any failure, 77
when Xvfb or xdpyinfo is not installed.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from check_lines import Checks

if not shutil.which("Xvfb") or not shutil.which("xdpyinfo"):
    print("SKIP: Xvfb or xdpyinfo is not installed")
    sys.exit(77)

lib = os.path.join(sys.argv[1], "scripts/lib/virtual-display.sh")
SCRIPTS = 4
# A range no other script of the project uses.
HIGHEST, LOWEST = 260, 251

# Each script reports its display and how many servers on it are its own
# children, then stays until every one of them has reported, so that all
# the servers are up together.
SCRIPT = """set -euo pipefail
. "$lib"
start_virtual_display %d %d 320x240x24
own=$(pgrep -c -P $$ -f "^Xvfb $DISPLAY " || true)
xdpyinfo >/dev/null && answers=yes || answers=no
echo "$DISPLAY $own $answers" >"$out/$$"
for _ in $(seq 1 300); do
    [ "$(ls "$out" | wc -l)" -ge %d ] && break
    sleep 0.1
done
""" % (HIGHEST, LOWEST, SCRIPTS)

checks = Checks("virtual display")
check = checks.check
with tempfile.TemporaryDirectory() as out:
    env = dict(os.environ, lib=lib, out=out)
    env.pop("DISPLAY", None)
    runs = [subprocess.Popen(["bash", "-c", SCRIPT], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True) for _ in range(SCRIPTS)]
    outputs = [run.communicate(timeout=120)[0] for run in runs]
    statuses = [run.returncode for run in runs]
    reports = [open(os.path.join(out, name)).read().split() for name in sorted(os.listdir(out))]

check(f"{SCRIPTS} scripts at once: each starts its display", statuses == [0] * SCRIPTS,
      f"statuses {statuses}, output {outputs}")
displays = [r[0] for r in reports]
check(f"{SCRIPTS} scripts at once: each has a display of its own",
      len(reports) == SCRIPTS and len(set(displays)) == SCRIPTS, f"displays {displays}")
check(f"{SCRIPTS} scripts at once: each display's server is the script's own",
      all(own == "1" for _, own, _ in reports), f"reports {reports}")
check(f"{SCRIPTS} scripts at once: each display answers",
      all(answers == "yes" for *_, answers in reports), f"reports {reports}")
# No lock file with -displayfd: the socket is what a server holds.
left = [d for d in displays if os.path.exists(f"/tmp/.X11-unix/X{d.lstrip(':')}")]
check("every server has ended with its script", not left, f"still held: {left}")

# An Xvfb that takes its arguments and then hangs.
with tempfile.TemporaryDirectory() as fake:
    server = os.path.join(fake, "Xvfb")
    with open(server, "w") as f:
        f.write('#!/bin/sh\necho $$ >"%s/pid"\nexec sleep 600\n' % fake)
    os.chmod(server, 0o755)
    env = dict(os.environ, lib=lib, PATH=fake + os.pathsep + os.environ["PATH"])
    started = time.monotonic()
    try:
        run = subprocess.run(["bash", "-c", '. "$lib"; start_virtual_display 250 249 320x240x24'],
                             env=env, capture_output=True, text=True, timeout=60)
        status, stderr = run.returncode, run.stderr
    except subprocess.TimeoutExpired:
        status, stderr = None, "still waiting after 60 s"
    took = time.monotonic() - started
    check("a server that hangs: the start fails within its bound",
          status == 1 and "neither answered nor ended" in stderr, f"status {status}, {stderr!r}")
    pid = int(open(os.path.join(fake, "pid")).read())
    try:
        os.kill(pid, 0)
        alive = True
        os.kill(pid, 9)
    except ProcessLookupError:
        alive = False
    check(f"a server that hangs: it is ended ({took:.0f} s)", not alive)
checks.finish()
