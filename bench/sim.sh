#!/usr/bin/env bash
# Simulator speed: compiles bench/SimLoop.mod with rukc and runs it in
# c167sim, then prints the instructions executed, the seconds and the
# instructions per second.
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

start=$(date +%s.%N)
"$BUILD/c167sim" --stats --max 1000000000 "$work/SimLoop.asm" </dev/null >"$work/out" 2>"$work/stats"
end=$(date +%s.%N)
instructions=$(sed -n 's/^instructions: //p' "$work/stats")
python3 - "$instructions" "$start" "$end" <<'PY'
import sys
n, t = int(sys.argv[1]), float(sys.argv[3]) - float(sys.argv[2])
print(f"instructions: {n}")
print(f"seconds: {t:.3f}")
print(f"instructions/s: {n / t / 1e6:.1f} million")
PY
