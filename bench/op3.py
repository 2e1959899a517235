#!/usr/bin/env python3
"""What -op3 gains: the benchmark set compiled at -op2 and -op3 and run in c167sim.

The set is the bundled examples and the kernels in bench/kernels/ (a sieve,
an insertion sort, CRC-16, a table-driven state machine over records, a ring
buffer fed by the timer interrupt, a busy loop of SFR bit work, number
formatting). Each program is compiled, run with --stats, and its serial
output compared with the text below, worked out from what the program means
(the comment of each entry says how). The table gives, at each level, the
CPU states, the instructions executed and the code bytes of the image, the
ratios -op2 / -op3 and their geometric means.

    bench/op3.py                      the table (-op2 against -op3)
    bench/op3.py --check              every program at -op0 .. -op3, output only
    bench/op3.py --levels 0,3         other levels to compare (first is the base)
    bench/op3.py --hand               -op3 against the kernels written by hand
    bench/op3.py --opts=-rs\\$40000    extra compiler options for every program

BUILD names the build folder (default: build). Exit status 1 when a program
does not print what it should.
"""

import argparse
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)


def lines(*ls):
    return "".join(l + "\r\n" for l in ls)


# (module, folder, input bytes, expected output)
PROGRAMS = [
    # Ten steps, each reported; the LED and the delay print nothing.
    ("Blink", "examples", "",
     lines("Blink", *["step %d" % i for i in range(1, 11)], "done")),
    # "O" 79 = 4Fh, "k" 107 = 6Bh, "!" 33 = 21h; "." ends.
    ("Echo", "examples", "Ok!.",
     lines("Echo: type text, end with .", "1: O = 79 = $004F",
           "2: k = 107 = $006B", "3: ! = 33 = $0021", "3 characters")),
    ("Ticker", "examples", "",
     lines("tick 1", "tick 2", "tick 3", "tick 4", "tick 5",
           "done after 5 ticks")),
    ("Primes", "examples", "",
     lines("Primes up to 100:",
           " 2 3 5 7 11 13 17 19 23 29 31 37 41 43 47 53 59 61 67 71 73 79"
           " 83 89 97", "25 primes")),
    # 95 primes below 500; 499 is prime (no divisor up to 22).
    ("Sieve", "bench/kernels", "", lines("95 primes, the largest 499")),
    # a[i] = 37i mod 64 + 1: a[1] = 38, a[2] = 74 - 64 + 1 = 11,
    # a[64] = 0 + 1; a permutation of 1 .. 64 (37 is odd), sorted: a[i] = i.
    ("Sort", "bench/kernels", "",
     lines("38 11 1", "1 2 64 misplaced 0")),
    # The check values of CRC-16 with polynomial 1021h over "123456789":
    # 29B1h from FFFFh, 31C3h from 0.
    ("Crc", "bench/kernels", "", lines("29B1 31C3")),
    # 40000 in base 3 is 2000212111 (kinds 2,2,2,3,2,3,1,1,1,3,1,1 for
    # records 1 .. 12, values 5i): the first pass reaches state 3 once (at
    # record 4, 20) and ends in state 2, every later pass from state 2 at
    # records 1, 3, 4 (5 + 15 + 20) and ends in state 2 again:
    # 20 + 19 * 40 = 780, 1 + 19 * 3 = 58 hits.
    ("Machine", "bench/kernels", "", lines("2 780 58")),
    # 1 .. 60 in order: sum 1830, squares 60*61*121/6 = 73810 mod 65536 =
    # 8274, digit sums 45 + 55 + 65 + 75 + 85 + 95 + 6 = 426.
    ("Ring", "bench/kernels", "", lines("60 1830 8274 426")),
    # CAPREL runs 1,3,0,4,1,7,0,0 over every 8 passes (two with bit 2):
    # 75 * 2 after 600 passes, then 1,3,0,4,1: one more, ending at 1.
    ("Bits", "bench/kernels", "", lines("0001 151")),
    # 3^(i-1) mod 65536; 3^11 = 177147 - 131072 = 46075 = B3FBh.
    ("Format", "bench/kernels", "",
     lines("1: 1 = $0001", "2: 3 = $0003", "3: 9 = $0009", "4: 27 = $001B",
           "5: 81 = $0051", "6: 243 = $00F3", "7: 729 = $02D9",
           "8: 2187 = $088B", "9: 6561 = $19A1", "10: 19683 = $4CE3",
           "11: 59049 = $E6A9", "12: 46075 = $B3FB")),
]

# Kernels also written by hand (bench/hand/<module>.asm).
HAND = ["Sieve", "Crc", "Sort"]

STAT = re.compile(r"^(instructions|states|code bytes):\s*(\d+)", re.M)


def run(build, work, module, folder, data, expected, level, opts):
    """Compiles and runs one program (level "hand": runs bench/hand/<module>.asm);
    returns (stats dict, problem or None)."""
    d = os.path.join(work, "%s-op%s" % (module, level))
    os.makedirs(d)
    if level == "hand":
        shutil.copy(os.path.join(HERE, "hand", module + ".asm"), d)
    else:
        shutil.copy(os.path.join(TOP, folder, module + ".mod"), d)
        rukc = os.path.join(build, "rukc")
        c = subprocess.run([rukc, "-op%d" % level] + opts + [module], cwd=d,
                           capture_output=True, text=True)
        if c.returncode != 0:
            return None, "compile failed (status %d)\n%s" % (c.returncode, c.stdout + c.stderr)
    inp = os.path.join(d, "in.txt")
    with open(inp, "wb") as f:
        f.write(data.encode("latin-1"))
    s = subprocess.run([os.path.join(build, "c167sim"), "--stats", "--input", inp,
                        module + ".asm"], cwd=d, capture_output=True)
    out = s.stdout.decode("latin-1")
    err = s.stderr.decode("latin-1")
    stats = {k: int(v) for k, v in STAT.findall(err)}
    if s.returncode != 0:
        return stats, "c167sim status %d\n%s" % (s.returncode, err)
    if out != expected:
        return stats, "printed %r\nexpected %r" % (out, expected)
    return stats, None


def geomean(xs):
    return math.exp(sum(math.log(x) for x in xs) / len(xs)) if xs else 0.0


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--check", action="store_true",
                    help="run every program at -op0 .. -op3 and only check the output")
    ap.add_argument("--levels", default="2,3", help="levels to compare (default 2,3)")
    ap.add_argument("--hand", action="store_true",
                    help="compare -op3 with the kernels written by hand (bench/hand)")
    ap.add_argument("--opts", default="", help="extra compiler options, blank-separated")
    a = ap.parse_args()
    build = os.path.abspath(os.environ.get("BUILD", os.path.join(TOP, "build")))
    levels = [0, 1, 2, 3] if a.check else [int(x) for x in a.levels.split(",")]
    if a.hand:
        levels = [3, "hand"]
    opts = a.opts.split()
    work = tempfile.mkdtemp(prefix="op3bench.", dir=os.environ.get("TMPDIR", "/tmp"))
    failed = 0
    rows = []
    try:
        for module, folder, data, expected in PROGRAMS:
            row = {}
            if a.hand and module not in HAND:
                continue
            for level in levels + (["hand"] if a.check and module in HAND else []):
                stats, problem = run(build, work, module, folder, data, expected, level, opts)
                if problem:
                    failed += 1
                    print("FAIL %s -op%s: %s" % (module, level, problem))
                row[level] = stats or {}
            rows.append((module, row))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if a.check:
        print("%d programs at %d levels: %s" % (len(PROGRAMS), len(levels),
                                               "%d failures" % failed if failed else "all right"))
        return 1 if failed else 0
    base, new = levels[0], levels[-1]
    keys = [("states", "states"), ("instructions", "instr"), ("code bytes", "code")]
    head = ["program"]
    name = {3: "-op3", "hand": "hand"}
    for _, short in keys:
        head += ["%s %s" % (short, name.get(base, "-op%s" % base)), name.get(new, "-op%s" % new), "x"]
    print("| " + " | ".join(head) + " |")
    print("|---" + "|---:" * (len(head) - 1) + "|")
    ratios = {k: [] for k, _ in keys}
    for module, row in rows:
        cells = [module]
        for k, _ in keys:
            b, n = row[base].get(k), row[new].get(k)
            if b and n:
                ratios[k].append(b / n)
                cells += ["{:,}".format(b), "{:,}".format(n), "%.2f" % (b / n)]
            else:
                cells += ["-", "-", "-"]
        print("| " + " | ".join(cells) + " |")
    cells = ["geometric mean"]
    for k, _ in keys:
        cells += ["", "", "%.2f" % geomean(ratios[k])]
    print("| " + " | ".join(cells) + " |")
    code = geomean(ratios["code bytes"])
    if code:
        print("\ncode bytes at %s: %.1f%% fewer than at %s (geometric mean)"
              % (name.get(new, "-op%s" % new), 100 * (1 - 1 / code), name.get(base, "-op%s" % base)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
