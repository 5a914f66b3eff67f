#!/usr/bin/env python3
"""Writes what a framecalc-quote answers to the worked quotes' requests, so
that two programs, or one program with two settings files, can be compared
byte for byte.

Usage: quote_answers.py QUOTES.txt OUTPUT COMMAND...

COMMAND runs framecalc-quote (for example inside a chroot). Every worked
request goes through --jsonl, and the window defaults of each tab through
the one-quote command for a person; OUTPUT gets all the answers. Exits 1,
with its standard error printed, when the program fails.
"""
import json
import subprocess
import sys

from check_quotes import read_cases, request


def main():
    quotes, output, command = sys.argv[1], sys.argv[2], sys.argv[3:]
    cases = read_cases(quotes)
    answers = b""
    for sep in sorted({c.get("sep", ",") for c in cases}):
        lines = "".join(json.dumps(request(c), ensure_ascii=False) + "\n"
                        for c in cases if c.get("sep", ",") == sep)
        run = subprocess.run(command + ["--jsonl", "--decimal-separator", sep],
                             input=lines.encode(), capture_output=True)
        if run.returncode != 0:
            print(f"--jsonl exits {run.returncode}: {run.stderr.decode(errors='replace')}")
            return 1
        answers += run.stdout
    for tab in ("frame", "pocket", "torn"):
        run = subprocess.run(command + [tab, "--decimal-separator", ","], capture_output=True)
        if run.returncode != 0:
            print(f"{tab} exits {run.returncode}: {run.stderr.decode(errors='replace')}")
            return 1
        answers += run.stdout
    with open(output, "wb") as f:
        f.write(answers)
    return 0


if __name__ == "__main__":
    sys.exit(main())
