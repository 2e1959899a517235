#!/usr/bin/env python3
"""The debugger never shows a stale value: every example, every benchmark
kernel and generated modules, compiled with -db1 at -op0 and at -op3, run
side by side by debug_shown (shown.cpp), which compares at each source line
the values the debugger shows in the -op3 program with those of the -op0
program.

    shown.py --build BUILD [--count N] [--seed S] [-j J] [--max STEPS] [--skip SEEDS]

Prints one line per module with a wrong value (debug_shown's lines under
it) and per program that cannot be read (the assembler's reader refuses an
instruction: the differential campaigns report those), then the totals; the
exit status is 1 when a value was wrong.
"""
import argparse
import glob
import multiprocessing
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import gen  # noqa: E402

FIGURES = re.compile(r"stops (\d+)/(\d+), matched (\d+), values compared (\d+), not available (\d+), wrong (\d+)")
_build = ""
_max = 0


def check(case):
    """case: (label, module name, text, input bytes) -> (label, figures, lines or None)."""
    label, name, text, inp = case
    folder = tempfile.mkdtemp(prefix="rukc-shown-", dir=os.environ.get("TMPDIR") or "/tmp")
    try:
        asm = []
        for level in ("0", "3"):
            sub = os.path.join(folder, "op" + level)
            os.mkdir(sub)
            with open(os.path.join(sub, name + ".mod"), "w") as f:
                f.write(text)
            # A generated module's first line may ask for an option: (* -lx1 *).
            opts = text.split("\n", 1)[0][2:-2].split() if text.startswith("(* -") else []
            subprocess.run([os.path.join(_build, "rukc"), "-db1", "-op" + level] + opts + [name], cwd=sub,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
            path = os.path.join(sub, name + ".asm")
            if not os.path.exists(path):
                return label, None, None  # not a module the compiler takes
            asm.append(path)
        with open(os.path.join(folder, "in.bin"), "wb") as f:
            f.write(inp)
        p = subprocess.run([os.path.join(_build, "debug_shown"), asm[0], asm[1], "--input",
                            os.path.join(folder, "in.bin"), "--max", str(_max)],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600, text=True)
        m = FIGURES.search(p.stdout)
        if p.returncode == 2:
            # A program the assembler's reader refuses is the difftest's
            # finding, not this checker's.
            return label, "refused", p.stdout.splitlines()
        if m is None:
            return label, None, p.stdout.splitlines()
        lines = p.stdout.splitlines()[:-1]
        return label, [int(x) for x in m.groups()], lines if p.returncode == 1 else []
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def cases(a):
    for path in sorted(glob.glob(os.path.join(ROOT, "examples", "*.mod")) +
                       glob.glob(os.path.join(ROOT, "bench", "kernels", "*.mod"))):
        name = os.path.splitext(os.path.basename(path))[0]
        with open(path) as f:
            text = f.read()
        yield os.path.relpath(path, ROOT), name, text, b"hello\r"
    skip = {int(x) for x in a.skip.split(",") if x}
    for k in range(a.count):
        if a.seed + k in skip:
            continue
        text, inp = gen.generate(a.seed + k)
        yield "generated %d" % (a.seed + k), "M", text, inp if isinstance(inp, bytes) else inp.encode("latin-1")


def init(build, steps):
    global _build, _max
    _build, _max = build, steps


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", required=True)
    ap.add_argument("--count", type=int, default=300, help="generated modules")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("-j", type=int, default=2)
    ap.add_argument("--max", type=int, default=200000, help="instructions per run")
    ap.add_argument("--skip", default="", help="generated modules (seeds, comma-separated) left out")
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    totals = [0] * 6
    modules = bad = refused = 0
    with multiprocessing.Pool(a.j, init, (build, a.max)) as pool:
        for label, figures, lines in pool.imap(check, cases(a), chunksize=4):
            if figures is None and lines is None:
                continue
            if figures == "refused":
                refused += 1
                print("%s: not compared: %s" % (label, " ".join(lines)))
                continue
            if figures is None:
                print("%s: debug_shown failed" % label)
                print("\n".join("  " + l for l in lines))
                bad += 1
                continue
            modules += 1
            totals = [t + f for t, f in zip(totals, figures)]
            if lines:
                bad += 1
                print("%s: %d wrong" % (label, figures[5]))
                print("\n".join("  " + l for l in lines))
    print("modules %d, stops at -op3 %d (at -op0 %d), matched %d, values compared %d, not available %d, "
          "wrong %d, modules with a fault %d, programs refused %d" % (modules, *totals, bad, refused))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
