#!/usr/bin/env python3
"""What the run-time checks of -ck1 cost: code bytes and CPU states.

The benchmark set of bench/op3.py (the examples and bench/kernels/), each
program compiled at -op0 and -op3, without and with -ck1, run once in
c167sim --stats and checked against the output op3.py gives for it (a check
that fails would stop the program). The table gives, at each level, the code
bytes of the image and the CPU states without and with the checks and the
increase in percent, and the geometric means of the ratios.

    bench/checks.py                      the table
    bench/checks.py --opts=-rs\\$40000    extra compiler options for every program

BUILD names the build folder (default: build). Exit status 1 when a program
does not print what it should.
"""

import argparse
import os
import sys
import tempfile

import op3


def pct(base, new):
    return "%+.1f%%" % (100.0 * (new - base) / base)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--opts", default="", help="extra compiler options, blank-separated")
    a = ap.parse_args()
    build = os.path.abspath(os.environ.get("BUILD", os.path.join(op3.TOP, "build")))
    opts = a.opts.split()
    failed = False
    ratios = {}
    rows = []
    with tempfile.TemporaryDirectory() as work:
        for module, folder, data, expected in op3.PROGRAMS:
            row = [module]
            for level in (0, 3):
                got = {}
                for ck in ("", "-ck1"):
                    sub = os.path.join(work, ck or "plain")
                    os.makedirs(sub, exist_ok=True)
                    stats, problem = op3.run(build, sub, module, folder, data, expected, level,
                                             opts + ([ck] if ck else []))
                    if problem:
                        print("%s -op%d %s: %s" % (module, level, ck, problem), file=sys.stderr)
                        failed = True
                        stats = stats or {}
                    got[ck] = stats
                for key in ("code bytes", "states"):
                    b, n = got[""].get(key, 0), got["-ck1"].get(key, 0)
                    row += ["{:,}".format(b), "{:,}".format(n), pct(b, n) if b else "?"]
                    if b and n:
                        ratios.setdefault((level, key), []).append(n / b)
            rows.append(row)
    print("| program | code -op0 | -ck1 | + | states -op0 | -ck1 | + "
          "| code -op3 | -ck1 | + | states -op3 | -ck1 | + |")
    print("|---|" + "---:|" * 12)
    for row in rows:
        print("| " + " | ".join(row) + " |")
    means = []
    for level in (0, 3):
        for key in ("code bytes", "states"):
            means += ["", "", "%+.1f%%" % (100.0 * (op3.geomean(ratios.get((level, key), [])) - 1))]
    print("| geometric mean | " + " | ".join(means) + " |")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
