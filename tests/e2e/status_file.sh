#!/usr/bin/env bash
# The status file written by the real program after its start, each suspend
# and each resume, and `railmind-ctl status` / `status --json` on a present,
# missing and damaged file.
source "$(dirname "$0")/lib.sh"

STATUS=$XDG_STATE_HOME/railmind/status.json
install_board "$SIMDIR/ovacpi-board.json"

# Before any start: no file, and nothing runs.
set +e
out=$("$CTL" status 2>&1); code=$?
set -e
check_eq "status without Railmind and file: not running" 3 "$code"
check "status without a file says where it looked" grep -q "no status file at $STATUS" <<<"$out"

start_railmind
check "the file is there after the start" test -s "$STATUS"
check_eq "its folder is the user's own" 700 "$(stat -c %a "$XDG_STATE_HOME/railmind")"
json=$("$CTL" status --json)
check_eq "--json prints the file as it is" "$(cat "$STATUS")" "$json"
check "the start names the install folder" grep -qF "\"path\": \"$INSTALL\"" "$STATUS"
check "the library was loaded" grep -q '"result": "loaded"' "$STATUS"
check "running after the start" grep -q '"state": "running"' "$STATUS"

"$CTL" suspend
check "suspended after the suspend" grep -q '"state": "suspended"' "$STATUS"

# Item 32 does not keep what is written: the resume lists it.
sim scramble >/dev/null
sim fault keep 32 45 >/dev/null
"$CTL" resume 18
sim clear-faults >/dev/null
summary=$("$CTL" status)
echo "$summary"
check "status: running" grep -qx "Railmind is running" <<<"$summary"
check "status: the items carried" grep -q "^Power items carried: 27$" <<<"$summary"
check "status: the last resume did not bring everything back" grep -q "NOT everything came back" <<<"$summary"
check "status: the counts" grep -q "26 written, 1 differ, 0 failed, 0 skipped; CPU ratio 4 positions written" <<<"$summary"
check "status: the differing item" grep -qE "\($((0x0E020020))\): expected 41( \(0\.800\))?, read back 45" <<<"$summary"
check "status --items: the table of the last resume" grep -q "^Items of the last resume" <<<"$("$CTL" status --items)"

# A clean cycle after it: the last resume is whole, and two are kept.
"$CTL" suspend
sim scramble >/dev/null
"$CTL" resume 18
summary=$("$CTL" status)
check "a clean cycle: everything came back" grep -q "everything came back" <<<"$summary"
check "two resumes kept" grep -q "^Resumes: 2 " <<<"$summary"
check "no leftover replacement files" test -z "$(find "$XDG_STATE_HOME/railmind" -name '.*tmp')"

# A damaged file (while Railmind runs): not valid, exit 6; a missing one: 5.
good=$(cat "$STATUS")
printf '%s' "${good:0:100}" >"$STATUS"
set +e
out=$("$CTL" status 2>&1); code=$?
"$CTL" status --json >/dev/null 2>&1; jcode=$?
set -e
check_eq "a damaged file: exit 6" 6 "$code"
check_eq "a damaged file, --json: exit 6" 6 "$jcode"
check "a damaged file: says so" grep -q "is not valid" <<<"$out"
rm -f "$STATUS"
set +e
"$CTL" status >/dev/null 2>&1; code=$?
set -e
check_eq "a missing file while running: exit 5" 5 "$code"

# A folder that cannot be written (a file stands in its place, which holds
# for root too): one trace, and the cycles go on as before.
mv "$XDG_STATE_HOME/railmind" "$WORK/state-folder"
echo "not a folder" >"$XDG_STATE_HOME/railmind"
clean() { grep -c '^Restore: 26 written, 0 differ, 0 failed, 0 skipped$' "$WORK/railmind.err" || true; }
before=$(clean)
for _ in 1 2; do
  "$CTL" suspend
  sim scramble >/dev/null
  "$CTL" resume 18
done
check_eq "an unwritable folder is traced once" 1 "$(grep -c '^Status file .*: not written (error [0-9]*)' "$WORK/railmind.err")"
check_eq "both cycles restored every item" $((before + 2)) "$(clean)"
rm "$XDG_STATE_HOME/railmind"
mv "$WORK/state-folder" "$XDG_STATE_HOME/railmind"

# After the close the file stays, and status says Railmind has ended.
"$CTL" suspend
"$CTL" close
wait_exit "$RAILMIND_PID" || true
set +e
out=$("$CTL" status 2>/dev/null); code=$?
set -e
check_eq "after the close: not running" 3 "$code"
check "after the close: the last file is still shown" grep -q "^Railmind .*, last seen suspended since .*, started " <<<"$out"
check "after the close: nothing was written at the stop" grep -q '"state": "suspended"' "$STATUS"
finish
