#!/usr/bin/env python3
"""The packaging scripts build one package for every shop: an old command
line that still gives a shop's contacts is refused before anything is
built (exit status 2, a message naming the script and the argument,
nothing on standard output), never taken as a package with placeholders.

Usage: shop_settings_test.py SOURCE-ROOT GOOD-SHOP.conf

Prints one "ok:"/"FAIL:" line per check and exits 1 on any failure.
"""
import os
import subprocess
import sys

from check_lines import Checks

root, good_conf = sys.argv[1], sys.argv[2]
SCRIPTS = ["scripts/package.sh", "scripts/package-windows.sh"]
OLD_ARGUMENTS = [["--settings", good_conf], ["--site-base-url", "https://a.test"],
                 ["--order-mailbox", "o@a.test"], ["--check-settings"], ["--demonstration"]]

checks = Checks("shop settings")
for script in SCRIPTS:
    name = os.path.basename(script)
    for args in OLD_ARGUMENTS:
        run = subprocess.run(["bash", os.path.join(root, script)] + args,
                             capture_output=True, text=True, timeout=60)
        checks.check(f"{name} {args[0]}: exit 2, an unknown argument",
                     run.returncode == 2 and run.stdout == ""
                     and run.stderr == f"{name}: unknown argument {args[0]} (see --help)\n",
                     f"exit {run.returncode}\nstdout: {run.stdout!r}\nstderr: {run.stderr!r}")
checks.finish()
