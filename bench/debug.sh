#!/usr/bin/env bash
# The debugger's cost: runs bench/SimLoop.mod (compiled with -db1) plainly,
# under c167sim --debug and under c167sim --dap (driven by the tests' own
# client) with two breakpoints set that the run never reaches, and prints
# the CPU times and their ratios to the plain run.
#
#   bench/debug.sh          BUILD names the build folder (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}

cmake -S . -B "$BUILD" >/dev/null
cmake --build "$BUILD" -j2 --target rukc c167asm c167sim >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/debugbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp bench/SimLoop.mod "$work/"
(cd "$work" && "$OLDPWD/$BUILD/rukc" -db1 SimLoop >/dev/null && "$OLDPWD/$BUILD/c167asm" SimLoop.asm >/dev/null)
# Two places no run gets to: the code behind the main body's end, and an
# address outside the program.
printf 'break *0x100000\nbreak *0x0FFFFE\nrun\nquit\n' >"$work/script"

python3 - "$BUILD/c167sim" "$work" tests/dap <<'PY'
import os, subprocess, sys
sim, work = sys.argv[1], sys.argv[2]
sys.path.insert(0, sys.argv[3])
import client
def cpu(args):
    p = subprocess.Popen([sim] + args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    _, status, use = os.wait4(p.pid, 0)
    return use.ru_utime + use.ru_stime
hexfile = f"{work}/SimLoop.hex"
plain = cpu(["--max", "1000000000", hexfile])
debug = cpu(["--debug", "-x", f"{work}/script", "--max", "1000000000", hexfile])
print(f"plain run: {plain:.3f} s CPU")
print(f"--debug, breakpoints not hit: {debug:.3f} s CPU")
print(f"ratio: {debug / plain:.2f}")
c = client.Client(sim)
_, answers = c.start({"program": hexfile, "args": ["--max", "1000000000"]}, instructions=["0x100000", "0x0FFFFE"])
assert all(b["verified"] for b in answers["instructions"])
c.event("exited")
c.request("disconnect", {})
c.p.stdin.close()
_, status, use = os.wait4(c.p.pid, 0)
dap = use.ru_utime + use.ru_stime
print(f"--dap, breakpoints not hit: {dap:.3f} s CPU")
print(f"ratio: {dap / plain:.2f}")
PY
