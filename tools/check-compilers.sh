#!/usr/bin/env bash
# Builds the package with GCC and with clang at -Wall -Wextra and checks each
# build: no warning from src/, AVX2 (ymm) and AVX-512 (zmm) code present, no
# fused multiply-add and no call of the C library's fma, exactly the
# thirty-seven exports (the fourteen, the three of the factored hat path, the
# zero scan of smoother factors, the three of the boosting path, the six of
# the Cox risk sets, the three of the families' boosting, the spline basis
# and its cross products, the L2 path on factor levels and its level
# counts, the weighted totals, the column copy, and the init routine);
# every include of the core needed.
# Then runs the R tests against the clang build.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/compilers
rm -rf "$out"
mkdir -p "$out"
printf 'CXX17FLAGS = -O2 -Wall -Wextra\n' >"$out/gcc.mk"
printf 'CXX17 = clang++\nCXX17FLAGS = -O2 -Wall -Wextra\n' >"$out/clang.mk"
status=0
for cc in gcc clang; do
  mkdir -p "$out/$cc-lib"
  R_MAKEVARS_USER="$PWD/$out/$cc.mk" R CMD INSTALL --no-multiarch --preclean --clean \
    --library="$out/$cc-lib" . >"$out/$cc.log" 2>&1 || { cat "$out/$cc.log"; exit 1; }
  so="$out/$cc-lib/vrelkoDevel/libs/vrelkoDevel.so"
  warnings=$(grep -cE 'warning:|note:' "$out/$cc.log" || true)
  ymm=$(objdump -d "$so" | grep -c ymm || true)
  zmm=$(objdump -d "$so" | grep -c zmm || true)
  fma=$(objdump -d "$so" | grep -cE 'vfn?m(add|sub)' || true)
  calls=$(nm -D --undefined-only "$so" | grep -cE ' (fma|fmaf|fmal)(@.*)?$' || true)
  exports=$(nm -D --defined-only "$so" | awk '$2 == "T"' | wc -l)
  echo "$cc: $warnings warnings, $ymm ymm and $zmm zmm instructions, $fma fused, $calls calls of fma, $exports exports"
  [ "$warnings" = 0 ] || { grep -E -A4 'warning:|note:' "$out/$cc.log"; status=1; }
  [ "$ymm" -gt 0 ] && [ "$zmm" -gt 0 ] && [ "$fma" = 0 ] && [ "$calls" = 0 ] && [ "$exports" = 37 ] || status=1
done
echo "== the core's includes"
bash tools/check-includes.sh || status=1
echo "== R tests against the clang build"
R_LIBS="$PWD/$out/clang-lib" Rscript --vanilla tools/run-tests.R || status=1
exit "$status"
