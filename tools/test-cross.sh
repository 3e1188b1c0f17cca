#!/usr/bin/env bash
# Builds the core's C++ tests and its fingerprint program natively with GCC and
# with clang, and for arm64, ppc64el, s390x (big-endian), riscv64, i386 (SSE2
# arithmetic) and Windows x86-64 with Debian's cross compilers, and for arm64
# with clang too (macOS on arm64 builds with clang); runs them
# natively, under qemu-user or under wine; and checks on each target that
#   - the core compiles with R's flags and no warning,
#   - every kernel path the CPU has equals the straightforward loops bit for
#     bit, and the dispatcher picks the widest path the CPU has,
#   - the fingerprint of a fixed set of results equals that of the native GCC
#     build,
#   - the core's object code holds no fused multiply-add or multiply-subtract
#     and calls no fma or fmaf of the C library, with the target's patterns
#     first shown to find the scalar and vector forms in a build that does
#     contract (tools/fused-probe.cpp).
# The core is compiled with R's CXX17FLAGS and no contraction flag of its
# own: the core's header alone must keep contraction off.  Any tool missing is
# a failure.  Exits 1 if any check fails on any target.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/cross
mkdir -p "$out"
jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))
status=0
fail() { echo "FAIL: $*"; status=1; }
need() { command -v "$1" >/dev/null 2>&1 || { echo "FAIL: $1 not found (run make test-cross as root, or install it)"; exit 1; }; }

need cmake; need Rscript
core_flags=$(R CMD config CXX17FLAGS)
[ -n "$core_flags" ] || { echo "FAIL: R CMD config CXX17FLAGS printed nothing"; exit 1; }
echo "core flags (R's CXX17FLAGS): $core_flags"

# Mnemonics of a disassembly, one per line (the third tab-separated field).
mnemonics() { "$1" -d "$2" | awk -F'\t' 'NF >= 3 { split($3, w, " "); print w[1] }'; }
count() { grep -cE "^($1)\$" || true; }

# name; compiler; system; runner; objdump; scalar fused; vector fused; probe flags
# The vector pattern is empty where the target has no vector unit by default
# (riscv64's rv64gc); the probe flags select one that has (s390x z13).
x86s='vfn?m(add|sub)(132|213|231)s[sd]'
x86v='vfn?m(add|sub)(132|213|231)p[sd]|vfmaddsub(132|213|231)p[sd]|vfmsubadd(132|213|231)p[sd]'
targets=(
  "gcc-x86_64;g++;native;-;objdump;$x86s;$x86v;-mavx2 -mfma"
  "clang-x86_64;clang++;native;-;objdump;$x86s;$x86v;-mavx2 -mfma"
  "aarch64;aarch64-linux-gnu-g++;Linux;qemu-aarch64;aarch64-linux-gnu-objdump;fn?m(add|sub);fml[as];"
  "clang-aarch64;clang++;Linux;qemu-aarch64;aarch64-linux-gnu-objdump;fn?m(add|sub);fml[as];"
  "ppc64el;powerpc64le-linux-gnu-g++;Linux;qemu-ppc64le;powerpc64le-linux-gnu-objdump;fn?m(add|sub)s?|xsn?m(add|sub)[am][ds]p;xvn?m(add|sub)[am][ds]p;"
  "s390x;s390x-linux-gnu-g++;Linux;qemu-s390x;s390x-linux-gnu-objdump;w?fn?m[as]db|madbr|msdbr|madb|msdb;vfn?m[as]db|vfn?m[as];-march=z13"
  "riscv64;riscv64-linux-gnu-g++;Linux;qemu-riscv64;riscv64-linux-gnu-objdump;fn?m(add|sub)\\.[sd];;"
  "i386;i686-linux-gnu-g++;Linux;qemu-i386;i686-linux-gnu-objdump;$x86s;$x86v;-msse2 -mfpmath=sse -mfma -mavx2"
  "windows;x86_64-w64-mingw32-g++-posix;Windows;wine;x86_64-w64-mingw32-objdump;$x86s;$x86v;-mavx2 -mfma"
)

# One target: built, checked and run, its report printed; returns 1 where a
# check failed (fail sets this function's status).  reference: the
# fingerprint it is compared with (empty for the first target, whose
# fingerprint becomes the reference).
run_target() {
  local spec=$1 status=0
  IFS=';' read -r name cxx system runner objdump scalar vector probe <<<"$spec"
  dir="$out/$name"
  echo "== $name ($cxx)"
  need "$cxx"; need "$objdump"; need "${objdump%objdump}nm"
  [ "$runner" = - ] || need "$runner"
  flags="$core_flags"
  case "$name" in
    # 32-bit x86 rounds each operation to double only with SSE2 arithmetic;
    # the core refuses to compile with x87 arithmetic (checked below).
    i386) flags="$flags -msse2 -mfpmath=sse" ;;
    # MinGW's C library has no _FORTIFY_SOURCE support without libssp.
    windows) flags=$(echo "$flags" | sed 's/-D_FORTIFY_SOURCE=[0-9]//; s/-fstack-protector-strong//') ;;
  esac
  case "$cxx" in clang++) cc=clang ;; *) cc=${cxx/g++/gcc} ;; esac
  args=(-S tests/cpp -B "$dir" -DVRELKO_CORE_ONLY=ON "-DVRELKO_CORE_FLAGS=$flags" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc")
  # clang cross-compiles by target triple, with the GCC cross toolchain's
  # headers, libraries and linker.
  proc=$name; target=()
  case "$name" in clang-*)
    proc=${name#clang-}; target=(--target="$proc-linux-gnu")
    args+=(-DCMAKE_CXX_COMPILER_TARGET="$proc-linux-gnu" -DCMAKE_C_COMPILER_TARGET="$proc-linux-gnu") ;;
  esac
  if [ "$system" != native ]; then
    args+=(-DCMAKE_SYSTEM_NAME="$system" -DCMAKE_SYSTEM_PROCESSOR="$proc" -DCMAKE_EXE_LINKER_FLAGS=-static)
  fi
  [ "$name" = i386 ] && args+=("-DCMAKE_CXX_FLAGS=-msse2 -mfpmath=sse")
  rm -rf "$dir"
  cmake "${args[@]}" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; fail "$name: configure"; return 1; }
  cmake --build "$dir" -j "$jobs" --target vrelko_core_tests vrelko_fingerprint >"$dir/build.log" 2>&1 ||
    { cat "$dir/build.log"; fail "$name: build"; return 1; }

  # Warnings from the sources under src/ (not from GoogleTest).
  warnings=$(grep -E 'warning:' "$dir/build.log" | grep -c '/src/' || true)
  echo "warnings from src/: $warnings"
  [ "$warnings" = 0 ] || { grep -E -A3 'warning:' "$dir/build.log" | head -40; fail "$name: warnings"; }

  # The patterns must find fused instructions where contraction is on.
  probe_obj="$dir/fused-probe.o"
  "$cxx" "${target[@]}" -std=gnu++17 -O3 -ffp-contract=fast $probe -c tools/fused-probe.cpp -o "$probe_obj" ||
    { fail "$name: probe build"; return 1; }
  ps=$(mnemonics "$objdump" "$probe_obj" | count "$scalar")
  if [ -n "$vector" ]; then pv=$(mnemonics "$objdump" "$probe_obj" | count "$vector"); else pv=none; fi
  echo "contracting probe: $ps scalar and $pv vector fused instructions found"
  [ "$ps" -gt 0 ] || fail "$name: scalar pattern finds nothing in a contracting build"
  [ "$pv" = none ] || [ "$pv" -gt 0 ] || fail "$name: vector pattern finds nothing in a contracting build"

  # The core's own object code (not the C library linked into the tests).
  lib="$dir/libvrelko_core.a"
  cs=$(mnemonics "$objdump" "$lib" | count "$scalar")
  if [ -n "$vector" ]; then cv=$(mnemonics "$objdump" "$lib" | count "$vector"); else cv=0; fi
  total=$(mnemonics "$objdump" "$lib" | wc -l)
  echo "core: $total instructions, $cs scalar and $cv vector fused"
  [ "$total" -gt 1000 ] || fail "$name: objdump read no code from $lib"
  [ "$cs" = 0 ] && [ "$cv" = 0 ] || fail "$name: fused instructions in the core"
  # A std::fma the compiler cannot inline is a call of the C library's fma.
  calls=$("${objdump%objdump}nm" -u "$lib" 2>/dev/null | grep -cE ' (fma|fmaf|fmal)$' || true)
  echo "calls of fma, fmaf or fmal: $calls"
  [ "$calls" = 0 ] || fail "$name: the core calls the C library's fma"

  run=()
  [ "$runner" = - ] || run=("$runner")
  exe=""
  [ "$system" = Windows ] && exe=.exe
  if [ "$runner" = wine ]; then
    # A fresh prefix in the build folder, removed after the run: its drive
    # links (z: is /) would lead any recursive copy of the tree into /.
    export WINEPREFIX="$PWD/$out/wineprefix" WINEDEBUG=-all
    rm -rf "$WINEPREFIX"
    trap 'wineserver -k 2>/dev/null; rm -rf "$WINEPREFIX"' EXIT
  fi
  "${run[@]}" "$dir/vrelko_core_tests$exe" --gtest_brief=1 || fail "$name: core tests"
  "${run[@]}" "$dir/vrelko_fingerprint$exe" >"$dir/fingerprint.txt" 2>"$dir/paths.txt" ||
    fail "$name: paths disagree"
  tr -d '\r' <"$dir/fingerprint.txt" >"$dir/fingerprint.lf" && mv "$dir/fingerprint.lf" "$dir/fingerprint.txt"
  cat "$dir/paths.txt" | tr -d '\r'
  if [ -z "$reference" ]; then
    cat "$dir/fingerprint.txt"
  elif [ "$name" = riscv64 ]; then
    # RISC-V arithmetic returns the canonical NaN, so R's NA comes out as a
    # plain NaN there: the family whose NaNs are NA is left out.
    if diff -u <(grep -v ' missing ' "$reference") <(grep -v ' missing ' "$dir/fingerprint.txt"); then
      differ=$(diff <(grep ' missing ' "$reference") <(grep ' missing ' "$dir/fingerprint.txt") | grep -c '^>' || true)
      echo "fingerprint: identical to $(basename "$(dirname "$reference")") but for NA's payload (canonical NaN: $differ of the missing family's kernels differ)"
    else
      fail "$name: fingerprint differs"
    fi
  elif diff -u "$reference" "$dir/fingerprint.txt"; then
    echo "fingerprint: identical to $(basename "$(dirname "$reference")")"
  else
    fail "$name: fingerprint differs"
  fi
  return "$status"
}

# The native GCC build first: its fingerprint is the reference.  Then the
# other targets side by side, each with a log of its own (each runs on one
# core under its emulator; one after the other they took most of CI's
# time), the logs printed in the targets' order.  Each target runs in a
# subshell started as a job, where set -e ends it at an unexpected failure
# (in a function called as a condition it would not).
reference=""
( run_target "${targets[0]}" ) &
wait $! || status=1
reference="$out/${targets[0]%%;*}/fingerprint.txt"
# One compiler process per target side by side: eight at once already, beside
# the other CI jobs' builds (a template-heavy file takes some 500 MB).
jobs=1
pids=(); names=()
for spec in "${targets[@]:1}"; do
  name=${spec%%;*}
  ( run_target "$spec" ) >"$out/$name.log" 2>&1 &
  pids+=($!); names+=("$name")
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || status=1
  cat "$out/${names[$i]}.log"
done

# x87 arithmetic on 32-bit x86 (Debian's default i386 flags) must be refused
# at compile time, not give other bits.
echo "== i386 with x87 arithmetic"
if i686-linux-gnu-g++ -std=gnu++17 -O2 -mfpmath=387 -c src/core/base.cpp -o "$out/x87.o" 2>"$out/x87.log"; then
  fail "i386: the core compiled with x87 arithmetic"
elif grep -q 'FLT_EVAL_METHOD' "$out/x87.log"; then
  echo "refused at compile time: $(grep -o 'vrelkoDevel needs[^"]*' "$out/x87.log" | head -1)"
else
  cat "$out/x87.log"; fail "i386: x87 build failed for another reason"
fi

[ "$status" = 0 ] && echo "cross checks: every target identical to the native GCC build, no warnings, no fused instructions"
exit "$status"
