#!/usr/bin/env bash
# railmind-ctl's command line as the real program takes it, with no Railmind
# running: a command it takes gets as far as sending (exit 3, not running);
# one it refuses ends with exit 1 and says why, sending nothing.
set -euo pipefail
: "${BIN:?BIN must name the build tree}"

CTL=$BIN/tools/railmind-ctl
EXEC=()
[ ! -x "$BIN/run32" ] || EXEC=("$BIN/run32")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/railmind-ctl-arguments.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export RAILMIND_ROOT=$WORK/root
export XDG_STATE_HOME=$WORK/state
unset RAILMIND_SESSION

FAILURES=0
# exit code, the start of a line of its output ("" for any), arguments...
row() {
  local expected=$1 says=$2 code=0 out; shift 2
  out=$(timeout -k 5 30 "${EXEC[@]}" "$CTL" --wait 1000 "$@" 2>&1 </dev/null) || code=$?
  if [ "$code" -ne "$expected" ]; then
    echo "FAIL: railmind-ctl $*: exit $code, expected $expected"; FAILURES=$((FAILURES + 1)); return
  fi
  if [ -n "$says" ] && ! grep -qF -- "$says" <<<"$out"; then
    echo "FAIL: railmind-ctl $*: no \"$says\" in: $out"; FAILURES=$((FAILURES + 1)); return
  fi
  echo "ok: railmind-ctl $*: exit $code"
}

not_running='railmind-ctl: Railmind is not running'
refused='railmind-ctl: resume takes the event 6, 7 or 18'
row 3 "$not_running" resume
row 3 "$not_running" resume 18
row 3 "$not_running" resume 7
row 3 "$not_running" resume 6
row 1 "$refused" resume 4
row 1 "$refused" resume -7
row 1 "$refused" resume 0
row 1 "$refused" resume 19
row 1 "$refused" resume 0x12
row 1 "$refused" resume 018
row 1 "$refused" resume " 18"
row 1 "$refused" resume "18 "
row 1 "$refused" resume +18
row 1 "$refused" resume 4294967314
row 1 "$refused" resume ""
row 1 "$refused" resume suspend
row 1 "usage:" resume 18 7

if [ "$FAILURES" -ne 0 ]; then echo "$FAILURES row(s) failed"; exit 1; fi
echo "all rows passed"
