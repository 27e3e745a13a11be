#!/usr/bin/env bash
# The real program on the simulated default board: default profile bytes,
# one instance per session, SIGTERM as the close request.
source "$(dirname "$0")/lib.sh"

install_board "$SIMDIR/ovacpi-board.json"
start_railmind

# Power profile: the board's 27 usable items of the table, early items, then
# the mode entries, then the late items, each in group order.
default="$PROFILES/Default.oc"
check "Default.oc exists" test -f "$default"
check_eq "Default.oc size" 228 "$(stat -c %s "$default")"
check_eq "Default.oc header" "4f564f43010000001b000000" "$(head -c 12 "$default" | od -An -tx1 | tr -d ' \n')"
check_eq "Default.oc item order" \
  "32 33 36 38 39 40 41 42 43 44 64 66 80 81 83 96 34 35 37 46 47 48 49 50 52 53 82" \
  "$("$PROFILE" "$default" | awk '/^0x/ { printf "%s%s", sep, $2; sep=" " }')"
check_eq "Default.oc values are the firmware's" "" "$(firmware_differs_from "$default")"

# Ratio profile: one record per selector position, all with the ratio item's
# id, the live values of each position.
ratio="$PROFILES/RatioDefault.oc"
check_eq "RatioDefault.oc records" "0x03000013 37,0x03000013 37,0x03000013 36,0x03000013 35" \
  "$(profile_records "$ratio" | paste -sd,)"
check_eq "RatioDefault.oc header" "4f564f430100000004000000" "$(head -c 12 "$ratio" | od -An -tx1 | tr -d ' \n')"
check "profiles are readable and writable by every account" \
  test "$(stat -c %a "$default")" = 666 -a "$(stat -c %a "$ratio")" = 666

# A second start in the same session ends at once and touches nothing.
lines=$(journal_lines)
stamp=$(stat -c %Y.%s "$default")
set +e
timeout 10 "$RAILMIND" 2>"$WORK/second.err"
second=$?
set -e
check_eq "second instance exit code" 0 "$second"
check_eq "second instance made no library call" "$lines" "$(journal_lines)"
check_eq "second instance wrote no profile" "$stamp" "$(stat -c %Y.%s "$default")"
check "first instance still runs" kill -0 "$RAILMIND_PID"

# SIGTERM is the close request.
kill -TERM "$RAILMIND_PID"
set +e
wait_exit "$RAILMIND_PID"
code=$?
set -e
check_eq "exit code after SIGTERM" 0 "$code"
check "window socket removed" test ! -e "$RAILMIND_ROOT/run/user/$(id -u)/TMainForm.sock"

# Another account replaced the shared Default folder by a link to a folder of
# other files: a start writes nothing there, removes nothing, changes no mode,
# and traces that each profile was not written.
elsewhere=$WORK/elsewhere
mkdir -p "$elsewhere"
printf 'not a profile' >"$elsewhere/Default.oc"
printf 'looks abandoned' >"$elsewhere/.Default.oc.1-0.tmp"
printf '#!/bin/sh\n' >"$elsewhere/start.sh"
chmod 0700 "$elsewhere/start.sh" "$elsewhere"
folder_state() { (cd "$elsewhere" && stat -c '%n %a %s %Y' . .[!.]* * && sha256sum -- * .[!.]*); }
before=$(folder_state)
rm -rf "$PROFILES"
ln -s "$elsewhere" "$PROFILES"
start_railmind
kill -TERM "$RAILMIND_PID"
wait_exit "$RAILMIND_PID" || true
check_eq "the linked folder and its files are unchanged" "$before" "$(folder_state)"
check "Default is still the link" test -L "$PROFILES"
check_eq "each profile not written is traced" \
  "Profile $PROFILES/Default.oc: not written (error 5)|Profile $PROFILES/RatioDefault.oc: not written (error 5)" \
  "$(grep '^Profile ' "$WORK/railmind.err" | paste -sd'|')"
finish
