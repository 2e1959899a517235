#!/usr/bin/env python3
"""Compile-speed benchmark of rukc (run through bench/run.sh).

For every generated module it times, in the same run, the compile and a
plain copy of the same source bytes through the compiler's own reader and
writer (bench/bytecopy.cpp), and prints lines/s, MB/s, the ratio compile
time / copy time, the peak memory of the compile and the growth against
the row with half the lines (or half the identifiers).

Times are the least of --repeat runs. By default the time of a run is its
CPU time (user + system, from wait4), which other work on the machine
disturbs less than the wall clock; --measure wall takes the wall clock,
--measure instr the instructions counted by valgrind's callgrind (slow, but
the same on a busy machine). Peak memory is the maximum resident set size
of the compile.
"""

import argparse
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
OPTS = ["-rs$40000", "-re$4FFFE"]   # a 64 KB RAM range for the variables

SIZE_ROWS = [10000, 20000, 100000, 200000, 500000, 1000000]
IDENT_ROWS = [1000, 2000, 10000, 20000, 50000, 100000]
IDENT_LINES = 200000   # module size of the identifier rows
SIZE_IDENTS = 1000     # identifiers of the size rows


def run(cmd, cwd, measure):
    """Runs cmd once; returns (cost, wall seconds, peak RSS KB, stdout, stderr)."""
    if measure == "instr":
        cmd = ["valgrind", "--tool=callgrind",
               "--callgrind-out-file=/dev/null"] + cmd
    out_path = os.path.join(cwd, ".bench.out")
    err_path = os.path.join(cwd, ".bench.err")
    rss_path = os.path.join(cwd, ".bench.rss")
    if measure != "instr":
        # The peak memory comes from GNU time: a child of this Python
        # process would report Python's own resident size as its peak
        # (the kernel keeps the high-water mark across exec), a child of
        # the small time program only time's few hundred KB.
        cmd = ["/usr/bin/time", "-f", "%M", "-o", rss_path] + cmd
    with open(out_path, "wb") as o, open(err_path, "wb") as e:
        t0 = time.perf_counter()
        p = subprocess.Popen(cmd, cwd=cwd, stdout=o, stderr=e)
        # wait4 reaps the child and hands back its own resource usage.
        _, status, ru = os.wait4(p.pid, 0)
        wall = time.perf_counter() - t0
        p.returncode = os.waitstatus_to_exitcode(status)
    out = open(out_path, "rb").read().decode("latin-1")
    err = open(err_path, "rb").read().decode("latin-1")
    if p.returncode != 0:
        sys.exit("bench: %s ended with status %d\n%s%s"
                 % (" ".join(cmd), p.returncode, out, err))
    if measure == "instr":
        m = re.search(r"Collected : (\d+)", err)
        cost = int(m.group(1))
        rss = 0
    else:
        cost = ru.ru_utime + ru.ru_stime if measure == "cpu" else wall
        rss = int(open(rss_path).read().split()[-1])
    return cost, wall, rss, out, err


def best(cmd, cwd, measure, repeat):
    runs = [run(cmd, cwd, measure) for _ in range(repeat)]
    cost = min(r[0] for r in runs)
    wall = min(r[1] for r in runs)
    rss = max(r[2] for r in runs)
    return cost, wall, rss, runs[-1][3]


def module(work, lines, idents, seed):
    """The generated module's folder (made once and kept for later runs)."""
    d = os.path.join(work, "L%d_I%d_S%d" % (lines, idents, seed))
    src = os.path.join(d, "Gen.mod")
    if not os.path.exists(src):
        os.makedirs(d, exist_ok=True)
        subprocess.run([sys.executable, os.path.join(HERE, "genmod.py"),
                        "--lines", str(lines), "--idents", str(idents),
                        "--seed", str(seed), src + ".tmp"], check=True)
        os.rename(src + ".tmp", src)
        link = os.path.join(d, "Copy.mod")
        if not os.path.lexists(link):
            os.symlink("Gen.mod", link)
    return d


def measure_row(a, lines, idents):
    d = module(a.work, lines, idents, a.seed)
    data = open(os.path.join(d, "Gen.mod"), "rb").read()
    nl = data.count(b"\n")
    c_cost, c_wall, c_rss, out = best([a.rukc] + OPTS + ["Gen"], d,
                                      a.measure, a.repeat)
    if os.path.exists(os.path.join(d, "Gen.log")) or "code generated" not in out:
        sys.exit("bench: the generated module %s/Gen.mod did not compile "
                 "cleanly:\n%s" % (d, out))
    k_cost, k_wall, k_rss, _ = best([a.copy, "Copy", str(nl)], d,
                                    a.measure, a.repeat)
    if os.path.getsize(os.path.join(d, "Copy.asm")) != len(data) + nl:
        sys.exit("bench: the copy of %s/Gen.mod is incomplete" % d)
    asm = os.path.getsize(os.path.join(d, "Gen.asm"))
    return dict(target=lines, lines=nl, idents=idents, bytes=len(data), asm=asm,
                c=c_cost, cw=c_wall, crss=c_rss, k=k_cost, kw=k_wall,
                krss=k_rss)


def unit(a):
    return "Ginstr" if a.measure == "instr" else "s"


def fmt_cost(a, v):
    return "%8.3f" % (v / 1e9 if a.measure == "instr" else v)


def table(a, title, rows, key):
    print()
    print(title)
    u = unit(a)
    print("%9s %8s %8s %9s %9s %6s %10s %7s %9s %7s" % (
        "lines", "idents", "MB", "compile" + u, "copy" + u, "ratio",
        "lines/s", "MB/s", "peakKB", "x2"))
    prev = {}
    for r in rows:
        secs = r["c"]
        growth = ""
        half = prev.get(r[key] // 2)
        if half is not None:
            growth = "%7.2f" % (r["c"] / half["c"])
        if a.measure == "instr":
            # Under valgrind the clock and the memory say nothing.
            speed = "%10s %7s %9s" % ("-", "-", "-")
        else:
            speed = "%10.0f %7.2f %9d" % (r["lines"] / secs,
                                          r["bytes"] / 1e6 / secs, r["crss"])
        print("%9d %8d %8.2f %9s %9s %6.2f %s %7s" % (
            r["lines"], r["idents"], r["bytes"] / 1e6, fmt_cost(a, r["c"]),
            fmt_cost(a, r["k"]), r["c"] / r["k"], speed, growth))
        sys.stdout.flush()
        prev[r[key]] = r


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--rukc", required=True)
    ap.add_argument("--copy", required=True)
    ap.add_argument("--work", default="/tmp/rukc-bench")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--measure", choices=["cpu", "wall", "instr"],
                    default="cpu")
    ap.add_argument("--sizes", default=",".join(map(str, SIZE_ROWS)),
                    help="lines of the size rows (comma-separated)")
    ap.add_argument("--idents", default=",".join(map(str, IDENT_ROWS)),
                    help="identifiers of the identifier rows")
    ap.add_argument("--ident-lines", type=int, default=IDENT_LINES)
    a = ap.parse_args()
    a.rukc = os.path.abspath(a.rukc)
    a.copy = os.path.abspath(a.copy)
    os.makedirs(a.work, exist_ok=True)
    print("rukc %s, copy %s; %s; least of %d run(s); modules in %s"
          % (a.rukc, a.copy, {"cpu": "CPU time (user+sys)",
                                "wall": "wall time",
                                "instr": "callgrind instructions"}[a.measure],
             a.repeat, a.work))
    print("ratio = compile / copy of the same bytes; x2 = compile cost "
          "against the row with half as many lines (identifiers)")
    sizes = [int(x) for x in a.sizes.split(",") if x]
    idents = [int(x) for x in a.idents.split(",") if x]
    if sizes:
        table(a, "Module size (%d module-level identifiers)" % SIZE_IDENTS,
              (measure_row(a, n, SIZE_IDENTS) for n in sizes), "target")
    if idents:
        table(a, "Identifiers (%d lines)" % a.ident_lines,
              (measure_row(a, a.ident_lines, k) for k in idents), "idents")


if __name__ == "__main__":
    main()
