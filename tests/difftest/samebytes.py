#!/usr/bin/env python3
"""Do two rukc binaries write the same bytes?

    samebytes.py BASE_RUKC NEW_RUKC [--count N] [--seed S] [-j J] [--sets all|plain]
                 [--without OPTION ...] [--asm BASE NEW] [--sim BASE NEW]

Compiles, with each binary, the examples (examples/*.mod,
examples/errors/*.mod), the benchmark kernels (bench/kernels/*.mod), the
fuzz corpus (fuzz/corpus, each input run as
fuzz/input_format.h decodes it) and N modules from gen.py (seeded), the
generated modules under every option set of the difftest runner, each
also with -ed1 -sl1 (`--sets plain` leaves those out; `--sets debug` adds
-db1 and -db1 -sl1 to each set as well). The generated
modules are those of the plain language (gen.py's -lx1 share set to 0). Every compile runs
in a fresh folder under $TMPDIR; stdout, stderr, the exit status and every
file the compile leaves in the folder (.asm, .log, ...) are compared byte
for byte. Prints the figures and the first differences; exits 1 on any
difference.

`--without OPTION` leaves out every option set that holds OPTION (given
more than once, each): `--without=-op3` compares only the levels whose
output must stay byte for byte as it was; -op3's output changes with every
rewrite the optimiser learns.

`--asm BASE_C167ASM NEW_C167ASM` also assembles the .asm of every compile
that writes one (the one NEW_RUKC wrote, so that both assemblers read the
same text) with each c167asm, as `c167asm -l --bin M.asm` beside the
module's files, and compares stdout, stderr, the exit status and every
file it writes (.hex, .lst, .bin). `--sim BASE_C167SIM NEW_C167SIM` runs
each c167sim on that .asm, as `c167sim --stats --max 2000000 --input IN
M.asm` (IN: the generated module's own input bytes, a fixed text for the
examples and the corpus), and compares stdout, stderr and the exit status.
Each counts as a kind of its own in the figures ("assembled",
"simulated"), one per compile.
"""

import argparse
import multiprocessing
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)

import gen  # noqa: E402
from difftest import OPTION_SETS, module_seed  # noqa: E402

# fuzz/input_format.h, kept in step by hand.
FUZZ_SETS = [[], ["-op1"], ["-op2"], ["-wd1", "-op2"], ["-ps$400"],
             ["-rs$8000", "-re$87FE", "-ss64"], ["-sp$FC00", "-cp$FA00", "-ws0"],
             ["-op2", "-ps$1000", "-ws15"]]
INSERT_MARK = b"\n%%INSERT%%\n"
STARTUP_TEXT = b"; board set-up\r\n\teinit\r\n"
FUZZ_NAMES = ["M", "M.mod", "./M", "./M.mod"]
# What the serial channel receives in --sim runs of modules that bring no
# input of their own: digits, signs, letters and line ends for Read.
FIXED_INPUT = b"12 -34 +5\r\n7\rAb z\n65535 0\r\n"
SIM_MAX_STEPS = "2000000"


def decode_fuzz(data):
    """(args, files) of one fuzz input, as fuzzfmt::Decode makes them."""
    flags = data[0] if data else 0
    text = data[1:]
    args = list(FUZZ_SETS[flags & 7])
    files = {}
    if flags & 0x20:
        lf = text.find(b"\n")
        arg = text if lf < 0 else text[:lf]
        nul = arg.find(b"\0")
        if nul >= 0:
            arg = arg[:nul]
        args.append(arg)
        text = b"" if lf < 0 else text[lf + 1:]
    args.append(FUZZ_NAMES[(flags >> 6) & 3])
    if flags & 0x08:
        m = text.find(INSERT_MARK)
        if m >= 0:
            files["I.inc"] = text[m + len(INSERT_MARK):]
            text = text[:m]
        else:
            files["I.inc"] = b""
    if flags & 0x10:
        files["Startup.asm"] = STARTUP_TEXT
    files["M.mod"] = text
    return args, files


def option_sets(which, without=()):
    sets = [s.split() for s in OPTION_SETS]
    sets = [s for s in sets if not any(w in s for w in without)]
    if which == "all":
        sets += [s + ["-ed1", "-sl1"] for s in sets]
    elif which == "debug":
        sets += ([s + ["-ed1", "-sl1"] for s in sets] + [s + ["-db1"] for s in sets] +
                 [s + ["-db1", "-sl1"] for s in sets])
    return sets


def cases(a):
    """Yields (kind, label, args, files, input bytes) of every compile."""
    for sub in ("examples", os.path.join("examples", "errors"), os.path.join("bench", "kernels")):
        folder = os.path.join(ROOT, sub)
        files = {}
        for n in sorted(os.listdir(folder)):
            p = os.path.join(folder, n)
            if os.path.isfile(p) and not n.endswith((".asm", ".log")):
                with open(p, "rb") as f:
                    files[n] = f.read()
        for n in sorted(files):
            if n.endswith(".mod"):
                for s in option_sets(a.sets, a.without):
                    yield ("example", "%s/%s %s" % (sub, n, " ".join(s)), s + [n[:-4]], files,
                           FIXED_INPUT)
    for d in ("corpus", "reproducers"):
        folder = os.path.join(ROOT, "fuzz", d)
        if not os.path.isdir(folder):
            continue
        for n in sorted(os.listdir(folder)):
            with open(os.path.join(folder, n), "rb") as f:
                args, files = decode_fuzz(f.read())
            yield ("corpus", "fuzz/%s/%s" % (d, n), args, files, FIXED_INPUT)
    for i in range(a.count):
        # No -lx1 modules: they are another language, and a binary from
        # before that level would only report errors in them.
        text, inp = gen.generate(module_seed(a.seed, i, 0), {"lx1": 0.0})
        files = {"G.mod": text.encode("latin-1")}
        for s in option_sets(a.sets, a.without):
            yield ("generated", "gen seed %d #%d %s" % (a.seed, i, " ".join(s)), s + ["G"], files,
                   inp)


def run(binary, args, files, folder):
    """Everything one run shows: (stdout, stderr, exit, {file: bytes}), the
    files being those it wrote beside `files`."""
    shutil.rmtree(folder, ignore_errors=True)
    os.mkdir(folder)
    for n, b in files.items():
        with open(os.path.join(folder, n), "wb") as f:
            f.write(b)
    try:
        p = subprocess.run([binary] + args, cwd=folder, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=60)
        res = (p.stdout, p.stderr, p.returncode)
    except subprocess.TimeoutExpired:
        res = (b"", b"", "timeout")
    out = {}
    for n in sorted(os.listdir(folder)):
        p = os.path.join(folder, n)
        if os.path.isfile(p) and (n not in files):
            with open(p, "rb") as f:
                out[n] = f.read()
    shutil.rmtree(folder, ignore_errors=True)
    return res + (out,)


_work = None
_bins = None


def _init(bins, root):
    global _work, _bins
    _work = tempfile.mkdtemp(dir=root)
    _bins = bins


def differences(a, b):
    """What differs between two run() results."""
    what = []
    for i, name in enumerate(("stdout", "stderr", "exit status")):
        if a[i] != b[i]:
            what.append(name)
    for n in sorted(set(a[3]) | set(b[3])):
        if a[3].get(n) != b[3].get(n):
            what.append(n)
    return what


def compare(case):
    """[(kind, label, outputs compared, what differs)] of one compile and
    of the assembling and simulating of what it wrote."""
    kind, label, args, files, inp = case
    # One folder name for all runs: a message that names the folder reads
    # the same with either binary.
    folder = os.path.join(_work, "w")
    args = [x if isinstance(x, bytes) else x.encode() for x in args]
    a = run(_bins["rukc"][0], args, files, folder)
    b = run(_bins["rukc"][1], args, files, folder)
    found = [(kind, label, len(a[3]) + 3, differences(a, b))]
    asm = sorted(n for n in b[3] if n.endswith(".asm"))
    if not asm:
        return found
    given = dict(files)
    given[asm[0]] = b[3][asm[0]]
    if "asm" in _bins:
        cmd = ["-l", "--bin", asm[0]]
        x, y = (run(t, cmd, given, folder) for t in _bins["asm"])
        found.append(("assembled", label, len(x[3]) + 3, differences(x, y)))
    if "sim" in _bins:
        given["in.bin"] = inp
        cmd = ["--stats", "--max", SIM_MAX_STEPS, "--input", "in.bin", asm[0]]
        x, y = (run(t, cmd, given, folder)[:3] + ({},) for t in _bins["sim"])
        found.append(("simulated", label, 3, differences(x, y)))
    return found


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[1])
    ap.add_argument("base")
    ap.add_argument("new")
    ap.add_argument("--count", type=int, default=1000, help="generated modules")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("-j", type=int, default=2)
    ap.add_argument("--sets", choices=("all", "plain", "debug"), default="all")
    ap.add_argument("--without", action="append", default=[], metavar="OPTION",
                    help="leave out the option sets that hold OPTION (e.g. --without=-op3)")
    ap.add_argument("--asm", nargs=2, metavar=("BASE", "NEW"),
                    help="also assemble each .asm with these two c167asm binaries")
    ap.add_argument("--sim", nargs=2, metavar=("BASE", "NEW"),
                    help="also run each .asm with these two c167sim binaries")
    a = ap.parse_args()
    root = tempfile.mkdtemp(prefix="rukc-samebytes-", dir=os.environ.get("TMPDIR") or "/tmp")
    bins = {"rukc": (a.base, a.new)}
    if a.asm:
        bins["asm"] = a.asm
    if a.sim:
        bins["sim"] = a.sim
    bins = {k: tuple(os.path.abspath(p) for p in v) for k, v in bins.items()}
    figures = {}
    diffs = []
    pool = multiprocessing.Pool(a.j, _init, (bins, root))
    try:
        for found in pool.imap_unordered(compare, cases(a), chunksize=8):
            for kind, label, compared, what in found:
                f = figures.setdefault(kind, [0, 0, 0])
                f[0] += 1
                f[1] += compared
                if what:
                    f[2] += 1
                    diffs.append("%s%s: %s" % ("" if kind in ("example", "corpus", "generated")
                                               else kind + " ", label, ", ".join(what)))
    finally:
        pool.close()
        pool.join()
        shutil.rmtree(root, ignore_errors=True)
    for d in sorted(diffs)[:40]:
        print("DIFF", d)
    total = [0, 0, 0]
    for kind in ("example", "corpus", "generated"):
        f = figures.get(kind, [0, 0, 0])
        print("%-9s compiles: %6d  outputs compared: %7d  compiles that differ: %d" % (kind, *f))
        total = [x + y for x, y in zip(total, f)]
    print("total     compiles: %6d  outputs compared: %7d  compiles that differ: %d" % tuple(total))
    runs = [0, 0, 0]
    for kind in ("assembled", "simulated"):
        if kind in figures:
            f = figures[kind]
            print("%-9s runs:     %6d  outputs compared: %7d  runs that differ:     %d" % (kind, *f))
            runs = [x + y for x, y in zip(runs, f)]
    print("%d passed, %d failed" % (total[0] - total[2], total[2]))
    if runs[0]:
        print("%d runs passed, %d failed" % (runs[0] - runs[2], runs[2]))
    total[2] += runs[2]
    return 1 if total[2] else 0


if __name__ == "__main__":
    sys.exit(main())
