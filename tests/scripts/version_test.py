#!/usr/bin/env python3
"""The version the scripts name their packages with (framecalc_version of
scripts/lib/version.sh) is the one the programs print, and the Debian
changelog's; a CMakeLists.txt without it makes the scripts stop with a
message instead of naming a package "framecalc__amd64.deb".

Usage: version_test.py SOURCE-ROOT FRAMECALC-QUOTE

Prints one "ok:"/"FAIL:" line per check and exits 1 on any failure.
"""
import os
import shutil
import subprocess
import sys
import tempfile

from check_lines import Checks

root, quote = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
checks = Checks("version")
check = checks.check


def version_sh(tree, function):
    """Runs a function of TREE's scripts/lib/version.sh from elsewhere."""
    return subprocess.run(["bash", "-c", f'. "$1"; {function}', "_",
                           os.path.join(tree, "scripts/lib/version.sh")],
                          capture_output=True, text=True, cwd=tempfile.gettempdir())


script = version_sh(root, "framecalc_version")
version = script.stdout.strip()
printed = subprocess.run([quote, "--version"], capture_output=True, text=True).stdout
check("framecalc_version is what framecalc-quote --version prints",
      script.returncode == 0 and printed == f"framecalc-quote {version}\n",
      f"framecalc_version {script.stdout!r} (exit {script.returncode}), program {printed!r}")
changelog = version_sh(root, "framecalc_changelog_version")
check("debian/changelog's latest entry names the same version",
      changelog.returncode == 0 and changelog.stdout.strip() == version,
      f"changelog {changelog.stdout!r} {changelog.stderr!r}, project {version!r}")

with tempfile.TemporaryDirectory() as tree:
    os.makedirs(os.path.join(tree, "scripts/lib"))
    shutil.copy(os.path.join(root, "scripts/lib/version.sh"), os.path.join(tree, "scripts/lib"))
    top = open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8").read()
    with open(os.path.join(tree, "CMakeLists.txt"), "w", encoding="utf-8") as f:
        f.write(top.replace(f" VERSION {version}", ""))
    script = version_sh(tree, "framecalc_version")
    check("without a project version framecalc_version fails and says so",
          script.returncode != 0 and script.stdout == ""
          and "no project version" in script.stderr,
          f"exit {script.returncode}, stdout {script.stdout!r}, stderr {script.stderr!r}")
checks.finish()
