#!/usr/bin/env bash
# Compile-speed benchmark: builds rukc and the byte-copy yardstick, then
# times generated modules (bench/bench.py prints the table).
#
#   bench/run.sh [bench.py options]      e.g. bench/run.sh --repeat 5
#
# BUILD names the build folder (default: build). The copy program is linked
# against that folder's librukcore.a, so it reads and writes with exactly
# the code the compiler uses.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}

cmake -S . -B "$BUILD" >/dev/null
cmake --build "$BUILD" -j2 --target rukc >/dev/null
type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$BUILD/CMakeCache.txt")
case "$type" in
  Release) opt="-O3 -DNDEBUG" ;;
  Debug) opt="-g" ;;
  MinSizeRel) opt="-Os -DNDEBUG" ;;
  *) opt="-O2 -g -DNDEBUG" ;;
esac
g++ -std=c++20 $opt -I. bench/bytecopy.cpp "$BUILD/librukcore.a" -o "$BUILD/bytecopy"

exec python3 bench/bench.py --rukc "$BUILD/rukc" --copy "$BUILD/bytecopy" "$@"
