#!/usr/bin/python3
"""Prints the retry log of a test run (scripts/ctest-run.sh) as one line per
test: how many retries, re-sent inputs and skipped steps it recorded, and
the first of them.

    retry-report.py LOG
"""

import collections
import sys

KINDS = ("retry", "re-sent", "skipped")


def read(path):
    counts = collections.OrderedDict()
    first = {}
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                test, kind, text = (line.rstrip("\n").split("\t", 2) + ["", ""])[:3]
                counts.setdefault(test, collections.Counter())[kind] += 1
                first.setdefault(test, "%s: %s" % (kind, text))
    except FileNotFoundError:
        pass
    return counts, first


def main(argv):
    if len(argv) == 2 and argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    if len(argv) != 2 or argv[1].startswith("-"):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    counts, first = read(argv[1])
    if not counts:
        print("Retries, re-sent inputs and skipped steps: none")
        return 0
    total = sum(sum(c.values()) for c in counts.values())
    print("Retries, re-sent inputs and skipped steps: %d in %d tests" % (total, len(counts)))
    for test in sorted(counts):
        c = counts[test]
        print("  %-40s %s  (first: %s)" % (
            test, ", ".join("%d %s" % (c[k], k) for k in KINDS if c[k]), first[test][:160]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
