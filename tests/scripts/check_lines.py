"""The "ok:"/"FAIL:" lines of the scripts tests, and their ending."""
import sys


class Checks:
    def __init__(self, name):
        self.name = name
        self.failures = 0

    def check(self, what, passed, detail=""):
        """One line for the check; what is wrong indented below a failure."""
        print(f"{'ok' if passed else 'FAIL'}: {what}")
        if not passed:
            self.failures += 1
            if detail:
                print("    " + detail.replace("\n", "\n    "))

    def finish(self):
        """The count, and the exit status: 1 on any failure."""
        print(f"{self.name}: {self.failures} failure(s)")
        sys.exit(1 if self.failures else 0)
