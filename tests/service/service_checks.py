"""What the service's Python tests share: their checks, a free loopback
port, and the run of one group of checks in a folder of its own.

Imported from beside the test (Python puts a script's folder first on its
path)."""

import socket
import tempfile

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run_group(groups, group):
    """Runs groups[group] with a temporary folder; the exit status."""
    with tempfile.TemporaryDirectory() as work:
        groups[group](work)
    if failures:
        print(f"{len(failures)} failed")
        return 1
    print("all checks passed")
    return 0
