#!/usr/bin/env bash
# The status file written by the real program after its start, each suspend
# and each resume (natively under the user's state folder, on Windows in
# %LOCALAPPDATA%\Railmind), and `railmind-ctl status` / `status --json` on a
# present, missing and damaged file. Under Wine also `railmind-ctl report`,
# which reads the DLL's PE headers and exports without loading it.
source "$(dirname "$0")/lib.sh"

remove_profiles
install_board "$SIMDIR/ovacpi-board.json"
old=$(status_file)
[ -z "$old" ] || rm -f "$old"

# Before any start: no file, and nothing runs.
code=0
out=$(ctl status 2>&1) || code=$?
check_eq "status without Railmind and file: not running" 3 "$code"
check "status without a file says where it looked" \
  grep -qE "no status file at $(pick "${STATUS_FILE:-}" 'C:\\users\\.*\\Railmind\\status\.json')" <<<"$out"

start_watcher boxes
start_railmind || exit 1
STATUS=$(status_file)
check "the file is there after the start" test -s "$STATUS"
on native && check_eq "its folder is the user's own" 700 "$(stat -c %a "$(dirname "$STATUS")")"
on native && check_eq "the file is the user's alone" 600 "$(stat -c %a "$STATUS")"
check_eq "--json prints the file as it is" "$(tr -d '\r' <"$STATUS")" "$(ctl status --json)"
check "the start names the install folder" grep -qF "\"path\": \"${INSTALL_SHOWN//\\/\\\\}\"" "$STATUS"
check "the library was loaded" grep -q '"result": "loaded"' "$STATUS"
check "running after the start" grep -q '"state": "running"' "$STATUS"

ctl suspend
check "suspended after the suspend" grep -q '"state": "suspended"' "$STATUS"

# Item 32 does not keep what is written: the resume lists it.
sim scramble >/dev/null
sim fault keep 32 45 >/dev/null
ctl resume 18
sim clear-faults >/dev/null
summary=$(ctl status)
echo "$summary"
check "status: running" grep -qx "Railmind is running" <<<"$summary"
check "status: the items carried" grep -q "^Power items carried: 27$" <<<"$summary"
check "status: the last resume did not bring everything back" grep -q "NOT everything came back" <<<"$summary"
check "status: the counts" grep -q "26 written, 1 differ, 0 failed, 0 skipped; CPU ratio 4 positions written" <<<"$summary"
check "status: the differing item with the board's texts" grep -qF "($((0x0E020020))): expected 41 (0.800), read back 45 (0.820)" <<<"$summary"
items=$(ctl status --items)
echo "$items"
check "status --items: the table of the last resume" grep -q "^Items of the last resume" <<<"$items"
check_eq "--json prints the file as it is after a resume" "$(tr -d '\r' <"$STATUS")" "$(ctl status --json)"

if on wine; then
  report=$(ctl report)
  check "report: the DLL's PE format" grep -qE '^  format PE32\+?, machine ' <<<"$report"
  check "report: every entry point exported" test "$(grep -c ': exported$' <<<"$report")" -eq 13
  check "report: the profile with item names and the board's texts" grep -qx '  0x0E020020  CPU Core Voltage  41 (0.800)' <<<"$report"
  check "report: the status file" grep -q '"format": 1' <<<"$report"
  # Wine keeps no event log (ReadEventLogW finds nothing): on Windows the last
  # 20 events of Railmind's source are listed here.
  check "report: the event log part" grep -qE '^  (none|the event log cannot be read \(error [0-9]+\)|.*  event [0-9]+ \()' \
    <<<"$(grep -A1 '^The last 20 Railmind events' <<<"$report")"
fi

# A clean cycle after it: the last resume is whole, and two are kept.
ctl suspend
sim scramble >/dev/null
ctl resume 18
summary=$(ctl status)
check "a clean cycle: everything came back" grep -q "everything came back" <<<"$summary"
check "two resumes kept" grep -q "^Resumes: 2 " <<<"$summary"
check "no leftover replacement files" test -z "$(find "$(dirname "$STATUS")" -name '.*tmp')"

# A damaged file (while Railmind runs): not valid, exit 6; a missing one: 5.
good=$(cat "$STATUS")
printf '%s' "${good:0:100}" >"$STATUS"
code=0
out=$(ctl status 2>&1) || code=$?
jcode=0
ctl status --json >/dev/null 2>&1 || jcode=$?
check_eq "a damaged file: exit 6" 6 "$code"
check_eq "a damaged file, --json: exit 6" 6 "$jcode"
check "a damaged file: says so" grep -q "is not valid" <<<"$out"
rm -f "$STATUS"
code=0
ctl status >/dev/null 2>&1 || code=$?
check_eq "a missing file while running: exit 5" 5 "$code"

# A folder that cannot be written (a file stands in its place, which holds
# for root too): one trace, and the cycles go on as before.
folder=$(dirname "$STATUS")
mv "$folder" "$WORK/state-folder"
echo "not a folder" >"$folder"
clean() { traces railmind | grep -c '^Restore: 26 written, 0 differ, 0 failed, 0 skipped$' || true; }
before=$(clean)
for _ in 1 2; do
  ctl suspend
  sim scramble >/dev/null
  ctl resume 18
done
check_eq "an unwritable folder is traced once" 1 "$(traces railmind | grep -c '^Status file .*: not written (error [0-9]*)' || true)"
check_eq "both cycles restored every item" $((before + 2)) "$(clean)"
rm "$folder"
mv "$WORK/state-folder" "$folder"

# After the close the file stays, and status says Railmind has ended.
ctl suspend
close_railmind
code=0
out=$(ctl status 2>/dev/null) || code=$?
check_eq "after the close: not running" 3 "$code"
check "after the close: the last file is still shown" grep -q "^Railmind .*, last seen suspended since .*, started " <<<"$out"
check "after the close: nothing was written at the stop" grep -q '"state": "suspended"' "$STATUS"
check_no_boxes
finish
