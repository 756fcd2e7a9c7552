#!/usr/bin/env python3
"""The skipped tests of GoogleTest programs' output, judged by the table of allowed skips.

scripts/skipped_tests.py OUTPUT...

Prints how many tests the outputs show skipped, and their names. Under CI (CI=true) scripts/setup has
installed everything the tests need, so a skip means a test that checked nothing: the status is 1 when
any test skipped that commsrc/tests/AllowedSkips.inc does not list (each listed one with its reason).
scripts/run-tests-by-program judges its host runs the same way through this module.
"""

import os
import re
import sys

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "commsrc", "tests", "AllowedSkips.inc")
ENTRY = re.compile(r'^ALLOWED_SKIP\("([^"]+)",\s*"((?:[^"\\]|\\.)*)"\)', re.M)
# GoogleTest's line for each skipped test (its summary repeats the names without the time).
SKIPPED = re.compile(r"^\[  SKIPPED \] (\S+) \(\d+ ms\)", re.M)


def under_ci():
    return os.environ.get("CI") == "true"


def allowed():
    """{test name: reason} of the table of allowed skips."""
    with open(TABLE, encoding="utf-8") as f:
        return dict(ENTRY.findall(f.read()))


def skipped_in(output):
    """The names of the tests that the output of a GoogleTest program shows skipped, in order."""
    return SKIPPED.findall(output)


def report(names, out=sys.stdout):
    """Prints the skipped tests; answers those that fail the run (under CI, the ones not allowed)."""
    table = allowed()
    failing = [n for n in names if n not in table] if under_ci() else []
    if names:
        print("%d tests skipped:" % len(names), file=out)
        for name in sorted(names):
            if name in table:
                note = "allowed under CI: " + table[name]
            elif under_ci():
                note = "FAILS under CI: not in commsrc/tests/AllowedSkips.inc"
            else:
                note = "fails under CI"
            print("\t%s (%s)" % (name, note), file=out)
    return failing


def main():
    names = []
    for path in sys.argv[1:]:
        with open(path, encoding="utf-8", errors="replace") as f:
            names += skipped_in(f.read())
    return 1 if report(names) else 0


if __name__ == "__main__":
    sys.exit(main())
