#!/usr/bin/env bash
# The real program on the simulated default board: the install folder from
# the registry, the default profile bytes, one instance per session, the close
# request. Under Wine the hidden window is found by class and caption;
# natively SIGTERM is the close request, and a start leaves alone a profile
# folder that another account replaced by a link.
source "$(dirname "$0")/lib.sh"

remove_profiles
install_board "$SIMDIR/ovacpi-board.json"
start_watcher boxes
start_railmind || exit 1

# The window exists and nobody can see it: hidden, no taskbar button.
on wine && check_eq "main window found by class and caption, hidden, tool window, no taskbar button" \
  "visible=0 toolwindow=1 appwindow=0" "$(win "$PROBE_EXE" TMainForm Railmind | cut -d' ' -f1-3)"
check "the library was loaded from the registry's install folder" grep -q '^AcpiInit result=1' "$JOURNAL"

# Power profile: the board's 27 usable items of the table, early items, then
# the mode entries, then the late items, each in group order.
default="$PROFILES/Default.oc"
require "Default.oc written" test -f "$default"
check_eq "Default.oc size" 228 "$(stat -c %s "$default")"
check_eq "Default.oc header: OVOC, version 1, 27 records" "4f564f43010000001b000000" "$(profile_header "$default")"
order="32 33 36 38 39 40 41 42 43 44 64 66 80 81 83 96 34 35 37 46 47 48 49 50 52 53 82"
check_eq "Default.oc item order" "$order" "$(profile_numbers "$default")"
check_eq "Default.oc values are the firmware's" "" "$(differs_from_firmware "$default")"

# Ratio profile: one record per selector position, all with the ratio item's
# id, the live value of each position.
ratio="$PROFILES/RatioDefault.oc"
require "RatioDefault.oc written" test -f "$ratio"
check_eq "RatioDefault.oc header: OVOC, version 1, 4 records" "4f564f430100000004000000" "$(profile_header "$ratio")"
check_eq "RatioDefault.oc records" "0x03000013 37,0x03000013 37,0x03000013 36,0x03000013 35" \
  "$(profile_records "$ratio" | paste -sd,)"
listing=$(profile_tool "$default")
check_eq "railmind-profile reads the same records" "$(profile_records "$default")" \
  "$(awk '/^0x/ { print $1, $3 }' <<<"$listing")"
check_eq "railmind-profile lists the items in their order" "$order" \
  "$(awk '/^0x/ { printf "%s%s", sep, $2; sep=" " }' <<<"$listing")"
on native && check "profiles are readable and writable by every account" \
  test "$(stat -c %a "$default")" = 666 -a "$(stat -c %a "$ratio")" = 666
check_eq "no write-back at start" "" "$(write_backs)"
check_eq "no Apply trace at start" "" "$(traces railmind | grep ' Apply$' || true)"

# A second start in the same session ends at once and touches nothing.
lines=$(journal_lines)
stamp=$(stat -c "%.9Y %s" "$default" "$ratio")
second=0
run_railmind railmind-second || second=$?
check_eq "second instance exit code" 0 "$second"
check_eq "second instance made no library call" "$lines" "$(journal_lines)"
check_eq "second instance wrote no profile" "$stamp" "$(stat -c "%.9Y %s" "$default" "$ratio")"
check "first instance still answers" railmind_answers

# The close request ends the program with exit code 0; the window is gone.
if on native; then
  # SIGTERM is the close request.
  terminate_railmind
  code=0
  wait_exit "$RAILMIND_PID" || code=$?
  check_eq "exit code after SIGTERM" 0 "$code"
  check "window socket removed" test ! -e "$RAILMIND_ROOT/run/user/$(id -u)/TMainForm.sock"
else
  close_railmind
fi
gone=0
ctl --wait 2000 status >/dev/null 2>&1 || gone=$?
check_eq "railmind-ctl reports not running" 3 "$gone"
check_no_boxes

# Another account replaced the shared Default folder by a link to a folder of
# other files: a start writes nothing there, removes nothing, changes no mode,
# and traces that each profile was not written.
if on native; then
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
  terminate_railmind
  wait_exit "$RAILMIND_PID" || true
  check_eq "the linked folder and its files are unchanged" "$before" "$(folder_state)"
  check "Default is still the link" test -L "$PROFILES"
  check_eq "each profile not written is traced" \
    "Profile $PROFILES/Default.oc: not written (error 5)|Profile $PROFILES/RatioDefault.oc: not written (error 5)" \
    "$(traces railmind | grep '^Profile ' | paste -sd'|')"
fi
finish
