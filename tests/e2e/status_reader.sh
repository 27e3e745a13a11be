#!/usr/bin/env bash
# `railmind-ctl status` over status files another program wrote: nothing of
# the file that a terminal acts on reaches it, and a file that is not strict
# JSON (bytes that are not UTF-8, a \u0000, a key given twice) is refused as
# not valid, saying which. After Railmind has ended, "not running" (3) wins
# over a damaged file, as over a missing one.
source "$(dirname "$0")/lib.sh"

STATUS=$XDG_STATE_HOME/railmind/status.json
install_board "$SIMDIR/ovacpi-board.json"
start_railmind
good=$(cat "$STATUS")
"$CTL" close
wait_exit "$RAILMIND_PID" || true

# A version that sets the terminal's title and clears the screen, a DEL and a
# C1 CSI, raw and escaped.
printf '%s\n' "$good" |
  sed 's/"version": "[^"]*"/"version": "\\u001b]0;owned\\u0007\\u001b[2J x\\u007f\x7f\\u009b\xc2\x9b"/' >"$STATUS"
set +e
out=$("$CTL" status 2>&1); code=$?
json=$("$CTL" status --json 2>&1); jcode=$?
set -e
check_eq "controls in the file, after the end: exit 3" 3 "$code"
check_eq "controls in the file, --json: exit 3" 3 "$jcode"
check "the summary shows them escaped" \
  grep -qF 'Railmind \u001b]0;owned\u0007\u001b[2J x\u007f\u007f\u009b\u009b, last seen ' <<<"$out"
controls() { LC_ALL=C grep -c $'[\x01-\x08\x0b-\x1f\x7f]\|\xc2[\x80-\x9f]' || true; }
check_eq "no control character in the summary" 0 "$(controls <<<"$out")"
check_eq "no control character in --json" 0 "$(controls <<<"$json")"
report=$("$CTL" report 2>&1)
check_eq "no control character in the report printed" 0 "$(controls <<<"$report")"
check "the report printed shows the file's controls escaped" grep -qF 'x\u007f\u007f\u009b\u009b' <<<"$report"
"$CTL" report "$WORK/report.txt"
check "the report written to a file keeps the file's bytes" grep -qF $'x\\u007f\x7f' "$WORK/report.txt"
check "--json keeps the value, escaped" grep -qF '"version": "\u001b]0;owned\u0007\u001b[2J x\u007f\u007f\u009b\u009b"' <<<"$json"

# Files that are not strict JSON: each refused, saying which; exit 3 since
# Railmind has ended.
refused() {  # description, reason, file content
  printf '%s\n' "$3" >"$STATUS"
  set +e
  out=$("$CTL" status 2>&1); code=$?
  set -e
  check_eq "$1: exit 3 (not running wins)" 3 "$code"
  check "$1: not valid, $2" grep -qF "is not valid: not JSON: $2" <<<"$out"
}
refused "a byte that is not UTF-8" "invalid UTF-8" "${good/\"running\"/$'"run\xffning"'}"
refused "a \\u0000" '\u0000 in text' "${good/\"running\"/\"run\\u0000ning\"}"
refused "a key twice" 'key "state" twice' "${good/\"state\": /\"state\": \"ended\", \"state\": }"
refused "cut short" "" "${good:0:100}"
finish
