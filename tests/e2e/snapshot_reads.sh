#!/usr/bin/env bash
# What a reading read is what its restore writes, with the real program and
# the simulated board; the sleeping clock is put ahead through the test-only
# RAILMIND_TEST_SLEEP_CLOCK file. An item whose read fails at a suspend or at
# the display-off snapshot is not written back with an older value; CPU ratio
# is written back only when its reading read it; a suspend that finds the
# machine slept since the display turned off leaves its resume the
# display-off snapshot; the display-off snapshot keeps within a suspend's
# bounds (the service's answer).
source "$(dirname "$0")/lib.sh"

KEY='HKLM\Software\Railmind'
VCORE=0x0E020020
echo 0 >"$WORK/sleep-clock"
export RAILMIND_TEST_SLEEP_CLOCK
if on wine; then RAILMIND_TEST_SLEEP_CLOCK="$WORK_WIN\\sleep-clock"; else RAILMIND_TEST_SLEEP_CLOCK=$WORK/sleep-clock; fi
ASLEEP=0
nap() {  # ms
  ASLEEP=$((ASLEEP + $1))
  echo "$ASLEEP" >"$WORK/sleep-clock"
}
vcore_writes() { write_backs | awk -v id="$VCORE" '$1 == id { print $2 }'; }
ratio_writes() { write_backs | awk -v id="$RATIO" '$1 == id' | wc -l; }
fresh() {  # run name
  sim clear-faults >/dev/null
  sim reset >/dev/null
  start_railmind "$1" || exit 1
  sim set 32 45 >/dev/null  # the user's value, after the start read the board's
  clear_journal
}
# The reading of one cycle: an announced suspend, or the display turning off.
reading() {  # announced|display
  if [ "$1" = announced ]; then ctl suspend; else ctl display off; fi
}
# The sleep and the wake that restores that reading.
wake() {  # announced|display
  nap 6000
  if [ "$1" = announced ]; then ctl resume 18; else ctl display on; fi
}

install_board "$SIMDIR/ovacpi-board.json"
set_dword "$KEY" CarryUnannouncedSleep 1

# --- An item the reading could not read is not written with an older value.
for kind in announced display; do
  fresh missed-$kind
  sim fault read 32 >/dev/null
  reading $kind
  sim clear-faults >/dev/null
  sim set 32 50 >/dev/null  # the board's default after the sleep
  wake $kind
  check_eq "$kind: the item the reading missed is not written back" "" "$(vcore_writes)"
  check "$kind: the items it read are written back" test -n "$(write_backs)"
  check "$kind: traced as not read" trace_seen "$(head_of $VCORE) Apply skipped: not read at the snapshot" missed-$kind
  check "$kind: event 11 names it" grep -aqF "$(head_of $VCORE): not read before the sleep, not written" \
    <<<"$(events missed-$kind)"
  close_railmind "$kind"
done

# --- CPU ratio goes back only when its reading read it: the service looked
# after it at the reading and is gone at the wake.
for kind in announced display; do
  SERVICE_NAME=owns-$kind start_service --status 1 --state 3 || exit 1
  fresh ratio-$kind
  reading $kind
  stop_service
  sim scramble >/dev/null
  wake $kind
  check "$kind: the power items are written back" test -n "$(write_backs)"
  check_eq "$kind: no ratio written from a reading that read none" 0 "$(ratio_writes)"
  close_railmind "ratio $kind"
done

# --- A suspend that finds the machine slept since the display turned off
# (read the board after it); its resume writes the display-off snapshot.
fresh seen-at-suspend
ctl display off
nap 8000
sim set 32 50 >/dev/null
ctl suspend
check_eq "seen at a suspend: nothing is written in the suspend's time" "" "$(write_backs)"
check "seen at a suspend: event 14 says the snapshot goes to the resume" grep -aqF \
  "the snapshot taken when the display turned off is restored at the next resume" <<<"$(events seen-at-suspend)"
ctl resume 18
check_eq "seen at a suspend: the resume writes the value read before the sleep" 45 "$(vcore_writes)"
close_railmind "seen at a suspend"

# --- The display-off snapshot does not wait for a hung service longer than
# a suspend's time allows.
SERVICE_NAME=hung start_service --hang || exit 1
fresh hung-service
ctl display off
check "a hung service: the display-off snapshot waited 1000 ms for it" grep -aqF "did not answer within 1000 ms" \
  <<<"$(events hung-service)"
close_railmind "hung service"
stop_service

delete_key "$KEY"
finish
