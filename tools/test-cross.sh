#!/usr/bin/env bash
# Builds the core's C++ tests and its fingerprint program for arm64, ppc64el
# and s390x (big-endian) with Debian's cross compilers, runs them under
# qemu-user, and checks on each target that
#   - every kernel path equals the straightforward loops bit for bit,
#   - the fingerprint of a fixed set of results equals that of x86-64,
#   - the core's object code holds no fused multiply-add or multiply-subtract.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/cross
mkdir -p "$out"
jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))

cmake -S tests/cpp -B "$out/native" -DVRELKO_CORE_ONLY=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out/native" -j "$jobs" --target vrelko_fingerprint >/dev/null
"$out/native/vrelko_fingerprint" >"$out/x86_64.txt"
echo "== x86-64 fingerprint"
cat "$out/x86_64.txt"

# triple, qemu name, fused instructions of that architecture
targets=(
  "aarch64-linux-gnu aarch64 fmadd|fmsub|fnmadd|fnmsub|fmla|fmls"
  "powerpc64le-linux-gnu ppc64le fmadd|fmsub|fnmadd|fnmsub|xsmadd|xsmsub|xsnmadd|xsnmsub|xvmadd|xvmsub|xvnmadd|xvnmsub"
  "s390x-linux-gnu s390x madbr|msdbr|madb|msdb|wfmadb|wfmsdb|vfmadb|vfmsdb|vfma|vfms|wfnmadb|wfnmsdb"
)
status=0
for spec in "${targets[@]}"; do
  read -r triple qemu fused <<<"$spec"
  dir="$out/$qemu"
  echo "== $triple"
  cmake -S tests/cpp -B "$dir" -DVRELKO_CORE_ONLY=ON -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="${triple%%-*}" \
    -DCMAKE_CXX_COMPILER="$triple-g++" -DCMAKE_EXE_LINKER_FLAGS=-static >/dev/null
  cmake --build "$dir" -j "$jobs" --target vrelko_core_tests vrelko_fingerprint >"$dir/build.log" 2>&1 ||
    { cat "$dir/build.log"; exit 1; }
  # The core's own object code (not the C library linked into the tests).
  hits=$("$triple-objdump" -d "$dir/libvrelko_core.a" | grep -cwE "$fused" || true)
  echo "fused multiply-add instructions in the core ($fused): $hits"
  [ "$hits" = 0 ] || status=1
  "qemu-$qemu" "$dir/vrelko_core_tests" --gtest_brief=1 || status=1
  "qemu-$qemu" "$dir/vrelko_fingerprint" >"$dir/fingerprint.txt" || status=1
  if diff -u "$out/x86_64.txt" "$dir/fingerprint.txt"; then
    echo "fingerprint: identical to x86-64"
  else
    echo "fingerprint: DIFFERENT from x86-64"
    status=1
  fi
done
[ "$status" = 0 ] && echo "cross checks: all targets identical to x86-64, no fused instructions"
exit "$status"
