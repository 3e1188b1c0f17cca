#!/usr/bin/env bash
# Memory checks of the library: the R tests under valgrind memcheck, an
# interrupted call under valgrind, every entry point under gctorture, and the
# R tests against an AddressSanitizer + UndefinedBehaviorSanitizer build.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=build/memory
rm -rf "$out"
mkdir -p "$out"
export R_LIBS="$PWD/build/lib"
# Forked children (the bad-input sweep, the interrupt tests) are checked too:
# each writes its own log.
vg="valgrind --leak-check=full --show-leak-kinds=definite,indirect,possible --child-silent-after-fork=no"

echo "== valgrind: the R test suite"
VRELKO_VALGRIND=1 R -d "$vg --log-file=$out/tests.%p.log" --vanilla --no-echo -f tools/run-tests.R
echo "== valgrind: interrupted calls"
R -d "$vg --log-file=$out/interrupt.%p.log" --vanilla --no-echo -f tests/memory/interrupt.R
# The sweep alone forks a child per case.
Rscript --vanilla tests/memory/valgrind-report.R --min=150 "$out"/tests.*.log "$out"/interrupt.*.log

echo "== gctorture"
Rscript --vanilla tests/memory/gctorture.R

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
mkdir -p build/asan-lib
R_MAKEVARS_USER="$PWD/tests/memory/sanitize.mk" \
    R CMD INSTALL --no-multiarch --no-test-load --preclean --clean --library=build/asan-lib . >"$out/asan-install.log" 2>&1 ||
    { cat "$out/asan-install.log"; exit 1; }
grep -q fsanitize=address "$out/asan-install.log"
asan() {
    env LD_PRELOAD="$(gcc -print-file-name=libasan.so):$(gcc -print-file-name=libubsan.so)" \
        ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
        UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        R_LIBS="$PWD/build/asan-lib" Rscript --vanilla "$@"
}
asan tools/run-tests.R
asan tests/memory/sizes.R
echo "memory checks: all clean"
