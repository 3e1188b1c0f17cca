#!/usr/bin/env bash
# Every header a file of the core includes is one it needs: each #include of
# a core header is taken out in turn, and the file (a header through a unit
# that includes only it) must then fail to compile.  Prints the includes that
# could go and exits 1 if there is any.  -Werror=undef makes a file that
# tests a macro of a header it no longer includes (VRELKO_X86) fail too.
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cxx=${CXX:-g++}
unused=0
checked=0
for f in src/core/*.cpp src/core/*.h; do
  name=$(basename "$f")
  while IFS= read -r line; do
    inc=$(sed -n 's/^#include "\(.*\)"$/\1/p' <<<"$line")
    [ -f "src/core/$inc" ] || continue
    case "$inc" in fp_contract_off.h|simd_paths.h|simd.h|*_kernels.h) continue ;; esac
    mkdir -p "$tmp/core"
    cp src/core/* "$tmp/core/"
    grep -vxF "$line" "$f" >"$tmp/core/$name"
    if [[ $name == *.h ]]; then
      printf '#include "%s"\n' "$name" >"$tmp/core/unit.cpp"
      unit="$tmp/core/unit.cpp"
    else
      unit="$tmp/core/$name"
    fi
    checked=$((checked + 1))
    if "$cxx" -std=gnu++17 -fsyntax-only -Werror=undef -I"$tmp/core" "$unit" 2>/dev/null; then
      echo "$f: #include \"$inc\" is not needed"
      unused=$((unused + 1))
    fi
  done < <(grep '^#include "' "$f")
done
echo "includes: $checked core includes checked, $unused not needed"
[ "$unused" -eq 0 ]
