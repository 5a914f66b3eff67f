#!/usr/bin/env python3
"""The shop settings as the Debian packaging script reads them, with
--check-settings so that nothing is built: a good file is taken as it
stands; a placeholder, the template's values, a missing key, an unknown
key or a line that is no setting is refused with exit status 2, a message
that names the script and what is wrong, and nothing on standard output.

Usage: shop_settings_test.py SOURCE-ROOT GOOD-SHOP.conf

Prints one "ok:"/"FAIL:" line per check and exits 1 on any failure.
"""
import os
import re
import subprocess
import sys
import tempfile

from check_lines import Checks

root, good_conf = sys.argv[1], sys.argv[2]
# The Windows packages are one for every shop: that script takes no settings.
SCRIPTS = ["scripts/package.sh"]
KEYS = ["site_base_url", "site_display_name", "order_mailbox", "consult_phone"]


def settings(path):
    """The "key = value" lines of a settings file, as (key, value) pairs."""
    pairs = []
    for line in open(path, encoding="utf-8"):
        line = line.strip()
        if line and not line.startswith("#"):
            key, _, value = line.partition("=")
            pairs.append((key.strip(), value.strip()))
    return pairs


def placeholder(key):
    cmake = open(os.path.join(root, "cmake/ShopSettings.cmake"), encoding="utf-8").read()
    return re.search(r'^set\(FRAMECALC_PLACEHOLDER_%s "(.*)"\)$' % key.upper(), cmake,
                     re.M).group(1)


def text(pairs):
    return "".join(f"{key} = {value}\n" for key, value in pairs)


good = settings(good_conf)
example = os.path.join(root, "packaging/shop.conf.example")
first_example_key, first_example_value = settings(example)[0]

# Each case: what the file is, its text, and the expected exit status and
# message (standard output for a file that is taken).
cases = [("a good file", text(good), 0, text(good)),
         ("a good file with CR LF line ends, comments and blank lines",
          "# the shop\r\n\r\n" + text(good).replace("\n", "\r\n") + "  # end\r\n", 0,
          text(good)),
         ("the template as it stands", open(example, encoding="utf-8").read(), 2,
          f"{first_example_key} is the placeholder {first_example_value} "
          "of packaging/shop.conf.example")]
for key in KEYS:
    cases.append((f"{key} the build's placeholder",
                  text((k, placeholder(k) if k == key else v) for k, v in good), 2,
                  f"{key} is the placeholder {placeholder(key)}: give the shop's own"))
    cases.append((f"{key} missing", text((k, v) for k, v in good if k != key), 2,
                  f"the setting {key} is missing"))
cases += [("an unknown key", text(good) + "shop_name = Рамки\n", 2,
           f":{len(good) + 1}: unknown key shop_name"),
          ("a line that is no setting", "site_base_url\n" + text(good), 2,
           ':1: expected "key = value"')]

checks = Checks("shop settings")
with tempfile.TemporaryDirectory() as work:
    conf = os.path.join(work, "shop.conf")
    for what, content, want_status, want in cases:
        with open(conf, "w", encoding="utf-8", newline="") as f:
            f.write(content)
        for script in SCRIPTS:
            run = subprocess.run(["bash", os.path.join(root, script), "--settings", conf,
                                  "--check-settings"], capture_output=True, text=True,
                                 timeout=60)
            name = os.path.basename(script)
            if want_status == 0:
                passed = run.returncode == 0 and run.stdout == want
            else:
                passed = (run.returncode == want_status and run.stdout == ""
                          and run.stderr.startswith(f"{name}: ") and want in run.stderr)
            checks.check(f"{name}, {what}: exit {want_status}", passed,
                         f"exit {run.returncode}\nstdout: {run.stdout!r}\n"
                         f"stderr: {run.stderr!r}\nwant: {want!r}")
checks.finish()
