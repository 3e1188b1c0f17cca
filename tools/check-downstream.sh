#!/usr/bin/env bash
# R CMD check --as-cran of the minimal downstream package in
# tests/downstream/vrelkoUser against the installed vrelkoDevel.  Fails on any
# ERROR or WARNING, and on any NOTE except those an offline machine cannot
# avoid: the future-timestamp check, which needs a time server.  The remote
# part of the CRAN incoming check is off for the same reason.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/downstream
rm -rf "$out" && mkdir -p "$out"
export R_LIBS="$PWD/build/lib"
(cd "$out" && R CMD build ../../tests/downstream/vrelkoUser >build.log 2>&1) ||
  { cat "$out/build.log"; exit 1; }
(cd "$out" && _R_CHECK_CRAN_INCOMING_REMOTE_=false R CMD check --as-cran --no-manual \
   vrelkoUser_*.tar.gz >check.log 2>&1) || true
log="$out/vrelkoUser.Rcheck/00check.log"
[ -f "$log" ] || { cat "$out/check.log"; exit 1; }
bash tools/check-log.sh "$log"
