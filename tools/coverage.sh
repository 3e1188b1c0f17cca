#!/usr/bin/env bash
# Line and branch coverage of the kernels by instruction path: the core's
# C++ suites and the fingerprint built by GCC at -O0 with gcov's counters (so
# every kernel stays a function of its own path), run on every path this CPU
# has; then gcov's JSON reports read by tools/coverage-report.R, which fails
# when a kernel line on one of those paths never ran.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/coverage
root=$PWD
rm -rf "$out"
cmake -S tests/cpp -B "$out" -DCMAKE_CXX_COMPILER=g++ -DVRELKO_CORE_ONLY=ON "-DVRELKO_CORE_FLAGS=-O0 --coverage" \
  "-DCMAKE_EXE_LINKER_FLAGS=--coverage" >/dev/null
cmake --build "$out" -j 2 >/dev/null
"$out/vrelko_core_tests" >"$out/tests.log" 2>&1 || { cat "$out/tests.log"; exit 1; }
"$out/vrelko_fingerprint" >"$out/fingerprint.log" 2>&1 || { cat "$out/fingerprint.log"; exit 1; }
mkdir -p "$out/json"
find "$out" -name '*.gcda' -path '*vrelko_core.dir*' | while read -r gcda; do
  (cd "$out/json" && gcov --json-format -b "$root/$gcda" >/dev/null)
done
Rscript --vanilla tools/coverage-report.R "$out/json"
