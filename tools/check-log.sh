#!/usr/bin/env bash
# Reads an R CMD check log (00check.log): prints its status and fails on any
# ERROR or WARNING, and on any NOTE except the one an offline machine cannot
# avoid, the future-timestamp check, which needs a time server.
set -euo pipefail
log=$1
[ -f "$log" ] || { echo "no check log at $log"; exit 1; }
grep -E '^Status:' "$log"
# Each finding starts with "* checking ..." and ends in ERROR, WARNING or NOTE.
findings=$(grep -E '^\* .*\.\.\. (ERROR|WARNING|NOTE)' "$log" || true)
unexpected=$(printf '%s\n' "$findings" | grep -v 'future file timestamps' | grep -v '^$' || true)
if [ -n "$unexpected" ]; then
  echo "check: unexpected findings:"
  printf '%s\n' "$unexpected"
  cat "$log"
  exit 1
fi
echo "check: no ERROR, WARNING or NOTE but the offline timestamp check"
