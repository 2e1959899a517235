#!/usr/bin/env bash
# Simulator speed: compiles bench/SimLoop.mod with rukc and runs it in
# c167sim, then prints the instructions executed, the seconds and the
# instructions per second, by the clock on the wall and by the CPU time the
# run got (the same on an idle machine; on a busy one the CPU figure is the
# simulator's own speed).
#
#   bench/sim.sh            BUILD names the build folder (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}

cmake -S . -B "$BUILD" >/dev/null
cmake --build "$BUILD" -j2 --target rukc c167sim >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/simbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp bench/SimLoop.mod "$work/"
(cd "$work" && "$OLDPWD/$BUILD/rukc" SimLoop >/dev/null)

python3 - "$BUILD/c167sim" "$work" <<'PY'
import os, subprocess, sys, time
sim, work = sys.argv[1], sys.argv[2]
t0 = time.monotonic()
with open(f"{work}/stats", "w") as err:
    p = subprocess.Popen([sim, "--stats", "--max", "1000000000", f"{work}/SimLoop.asm"],
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err)
    # The simulator's own CPU time, from its own exit (not the whole tree's).
    _, status, use = os.wait4(p.pid, 0)
wall = time.monotonic() - t0
if os.waitstatus_to_exitcode(status) != 0:
    sys.exit("c167sim failed")
cpu = use.ru_utime + use.ru_stime
n = int(next(l for l in open(f"{work}/stats") if l.startswith("instructions:")).split()[1])
print(f"instructions: {n}")
print(f"seconds: {wall:.3f} wall, {cpu:.3f} CPU")
print(f"instructions/s: {n / wall / 1e6:.1f} million (wall), {n / cpu / 1e6:.1f} million (CPU)")
PY
