#!/usr/bin/env bash
# Sleep cycles of the real program on the simulated default board, with the
# stand-in service: the values recorded at suspend are written back at the
# first resume, in the fixed order, and only then, each traced; CPU ratio only
# while the service leaves it to us.
source "$(dirname "$0")/lib.sh"

# Restore order of the default board by item number: early items, the mode
# entry 34 (it reads back 1, so its frequency alternative 37 follows and 35 is
# only read back), late items.
ORDER="32 33 36 38 39 40 41 42 43 44 64 66 80 81 83 96 34 37 46 47 48 49 50 52 53 82"

remove_profiles
install_board "$SIMDIR/ovacpi-board.json"
start_watcher boxes
SERVICE_NAME=service-state1 start_service --status 1 --state 1 || exit 1  # the program handles CPU ratio itself
start_railmind || exit 1
default="$PROFILES/Default.oc"
ratio="$PROFILES/RatioDefault.oc"
require "default profiles written" test -f "$default" -a -f "$ratio"
clear_journal

# A resume without a suspend before it writes nothing and asks nobody.
ctl resume 18
check_eq "resume without suspend writes nothing" "" "$(set_calls)"

ctl suspend
sim set 32 50 >/dev/null  # the user changed a voltage before sleeping
ctl suspend               # a second suspend replaces the first snapshot
sim scramble >/dev/null   # the board lost its settings in sleep
clear_journal
before=$(firmware_show)
check "firmware differs from the recorded values before resume" test -n "$(differs_from_firmware "$default" "$before")"
check "ratio positions differ before resume" test "$(ratio_positions "$before")" != "37 37 36 35"

ctl resume 18
after=$(firmware_show)

# Every AcpiSetItem in order: the power items with mode 2 (item 32 with the
# value recorded at the second suspend), then each ratio position under its
# selector (mode 1) and the last position again under selector 255.
expected=""
for number in $ORDER; do
  record=$(profile_record_of "$default" "$number")
  [ "$number" != 32 ] || record="${record% *} 50"
  expected+="$record 2"$'\n'
done
position=0
for value in 37 37 36 35; do
  expected+="$SELECTOR $position 1"$'\n'"$RATIO $value 2"$'\n'
  position=$((position + 1))
done
expected+="$SELECTOR 255 1"$'\n'"$RATIO 35 2"
check_eq "write-back order, values and modes" "$expected" "$(set_calls)"
check_eq "selector writes" "0 1 2 3 255" \
  "$(set_calls | awk -v sel="$SELECTOR" '$1 == sel { print $2 }' | paste -sd' ')"
# Item 35 is the alternative that mode 1 only reads back: it keeps the
# scrambled value.
check_eq "firmware holds the recorded values again (item 32 was changed on purpose, 35 is not written)" \
  "0x0E020020 profile=41 firmware=50"$'\n'"0x0E080023 profile=0 firmware=1" "$(differs_from_firmware "$default" "$after")"
check_eq "ratio positions restored" "37 37 36 35" "$(ratio_positions "$after")"

# One "%s(%d) Apply" line per power write-back: the item's name and its whole
# id as a signed decimal.
expected_traces=""
while read -r id _; do
  name=$(firmware_values "$after" | awk -v id="$id" '$1 == id { $1 = ""; $2 = ""; sub(/^  /, ""); print; exit }')
  signed=$((id >= 0x80000000 ? id - 0x100000000 : id))
  expected_traces+="$name($signed) Apply"$'\n'
done < <(write_backs | grep -v "^$RATIO ")
check_eq "Apply traces, one per power write-back" "${expected_traces%$'\n'}" "$(traces railmind | grep ' Apply$' || true)"
check_eq "the service was asked at each suspend and at the resume" 3 \
  "$(tr -d '\r' <"$WORK/service-state1.log" | grep -c ' -> reply of' || true)"

clear_journal
ctl resume 7
check_eq "a second resume writes nothing" "" "$(set_calls)"
stop_service

# The service looks after CPU ratio (state 3): the power items come back, the
# ratio positions are left to it.
SERVICE_NAME=service-state3 start_service --status 1 --state 3 || exit 1
ctl suspend
sim scramble >/dev/null
clear_journal
scrambled=$(ratio_positions "$(firmware_show)")
ctl resume 6
after=$(firmware_show)
check_eq "state 3: the 26 power items are written back" 26 "$(write_backs | grep -vc "^$RATIO " || true)"
check_eq "state 3: neither the ratio item nor the selector is written" "" \
  "$(set_calls | grep -E "^($RATIO|$SELECTOR) " || true)"
check_eq "state 3: ratio positions stay as the firmware had them" "$scrambled" "$(ratio_positions "$after")"
check_eq "state 3: power items restored" "0x0E020020 profile=41 firmware=50" \
  "$(differs_from_firmware "$default" "$after" | grep -v '^0x0E080023 ' || true)"
check_eq "state 3: the service was asked at suspend and at resume" 2 \
  "$(tr -d '\r' <"$WORK/service-state3.log" | grep -c ' -> reply of' || true)"
stop_service

# No service at all: the failed pipe call is traced, and the ratio is ours
# again: the positions as they stood at this suspend come back.
recorded=$(ratio_positions "$(firmware_show)")
ctl suspend
sim scramble >/dev/null
clear_journal
ctl resume 7
check_eq "no service: ratio positions as recorded at suspend" "$recorded" "$(ratio_positions "$(firmware_show)")"
check_eq "no service: the ratio restore ends with selector 255 and the last position" \
  "$SELECTOR 255 1,$RATIO ${recorded##* } 2" "$(set_calls | tail -n 2 | paste -sd,)"
check_eq "no service: the pipe failure is traced at suspend and at resume" \
  "[BasicNamedPipe<char_t>::Call] failed, GetLastError returned 2"$'\n'"[BasicNamedPipe<char_t>::Call] failed, GetLastError returned 2" \
  "$(traces railmind | grep 'BasicNamedPipe' || true)"
check_eq "Apply traces: one per power write-back over the three cycles" 78 \
  "$(traces railmind | grep -c ' Apply$' || true)"
close_railmind

# An id with bit 31 set is traced as a negative number: the same board with
# item 32 carrying 0x8E020020.
sed 's/"0x0E020020"/"0x8E020020"/' "$SIMDIR/ovacpi-board.json" >"$WORK/high-id-board.json"
install_board "$WORK/high-id-board.json"
start_railmind railmind-high-id || exit 1
ctl suspend
sim scramble >/dev/null
ctl resume 18
check_eq "high id: written back" "0x8E020020 41" "$(write_backs | grep '^0x8E020020 ' || true)"
check_eq "high id: traced with the id as a signed decimal" "CPU Core Voltage(-1912471520) Apply" \
  "$(traces railmind-high-id | grep '^CPU Core Voltage(' || true)"
close_railmind "high id"
check_no_boxes
finish
