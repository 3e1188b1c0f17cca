#!/usr/bin/env bash
# Memory checks of the library: the R tests under valgrind memcheck, an
# interrupted call under valgrind, every entry point under gctorture, the R
# tests against an AddressSanitizer + UndefinedBehaviorSanitizer build, and
# the C++ suites (every kernel path this CPU has) built with both
# sanitizers.  Each step says which kernel paths it runs: the R-level ones
# run the widest path the CPU has, except valgrind, which hides AVX-512 from
# the code it runs (so there AVX2 is the widest).
set -euo pipefail
cd "$(dirname "$0")/../.."
out=build/memory
rm -rf "$out"
mkdir -p "$out"
export R_LIBS="$PWD/build/lib"
# Forked children (the bad-input sweep, the interrupt tests) are checked too:
# each writes its own log.
vg="valgrind --leak-check=full --show-leak-kinds=definite,indirect,possible --child-silent-after-fork=no"
# The widest kernel path of this CPU, and the one valgrind leaves visible.
flags=$(grep -m1 '^flags' /proc/cpuinfo || true)
widest=portable; under_valgrind=portable
case " $flags " in *" avx2 "*) widest=avx2; under_valgrind=avx2 ;; esac
case " $flags " in *" avx512f "*) [ "$widest" = avx2 ] && widest=avx512 ;; esac
echo "kernel paths: the R-level checks run $widest; under valgrind $under_valgrind"

echo "== valgrind: the R test suite (path $under_valgrind)"
VRELKO_VALGRIND=1 R -d "$vg --log-file=$out/tests.%p.log" --vanilla --no-echo -f tools/run-tests.R
echo "== valgrind: interrupted calls (path $under_valgrind)"
R -d "$vg --log-file=$out/interrupt.%p.log" --vanilla --no-echo -f tests/memory/interrupt.R
# The sweep alone forks a child per case.
Rscript --vanilla tests/memory/valgrind-report.R --min=150 "$out"/tests.*.log "$out"/interrupt.*.log

echo "== gctorture (path $widest)"
Rscript --vanilla tests/memory/gctorture.R

echo "== AddressSanitizer + UndefinedBehaviorSanitizer: the R tests (path $widest)"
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

echo "== AddressSanitizer + UndefinedBehaviorSanitizer: the C++ suites (every path this CPU has)"
san="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S tests/cpp -B build/cpp-asan "-DVRELKO_CORE_FLAGS=$(R CMD config CXX17FLAGS) $san" \
    "-DCMAKE_CXX_FLAGS=$san" "-DCMAKE_EXE_LINKER_FLAGS=$san" >"$out/cpp-asan.log" 2>&1 ||
    { cat "$out/cpp-asan.log"; exit 1; }
cmake --build build/cpp-asan -j "$(nproc)" >>"$out/cpp-asan.log" 2>&1 || { cat "$out/cpp-asan.log"; exit 1; }
(cd build/cpp-asan && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    R_HOME="$(R RHOME)" ctest --output-on-failure) >"$out/cpp-asan-tests.log" 2>&1 ||
    { cat "$out/cpp-asan-tests.log"; exit 1; }
tail -5 "$out/cpp-asan-tests.log"
echo "memory checks: all clean"
