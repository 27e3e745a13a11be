#!/usr/bin/env bash
# One sleep on the simulated default board: the values recorded at suspend
# are written back at the first resume, in the fixed order, and only then.
source "$(dirname "$0")/lib.sh"

install_board "$SIMDIR/ovacpi-board.json"
start_railmind
sim clear-journal >/dev/null

# A resume without a suspend before it writes nothing.
"$CTL" resume 18
check_eq "resume without suspend writes nothing" "" "$(write_backs)"

"$CTL" suspend
sim set 32 50 >/dev/null   # the user changed a voltage before sleeping
"$CTL" suspend             # a second suspend replaces the first snapshot
snapshot_32=50
sim scramble >/dev/null    # the board lost its settings in sleep
sim clear-journal >/dev/null
check "firmware differs from the recorded values before resume" test -n "$(firmware_differs_from "$PROFILES/Default.oc")"

"$CTL" resume 18
# Early items, the mode entry (34, value 1, so its frequency alternative 37
# follows and 35 is only read back), the late items; then each ratio position
# under its selector and the last one again under selector 255.
expected="0x0E020020 $snapshot_32"
for id in 0x0E020021 0x0E020024 0x0E000026 0x0E000027 0x0E070028 0x0E080029 0x0E02002A 0x0E02002B \
  0x0E07002C 0x0E020040 0x0E0C0042 0x0E020050 0x0E020051 0x0E820053 0x0E000060 0x0E080022 0x0E0C0025 \
  0x0E02002E 0x0E00002F 0x0E000030 0x0E000031 0x0E070032 0x0E020034 0x0E070035 0x0E070052; do
  expected+=$'\n'"$id $(profile_records "$PROFILES/Default.oc" | awk -v id="$id" '$1 == id { print $2 }')"
done
expected+=$'\n'"0x03000013 37"$'\n'"0x03000013 37"$'\n'"0x03000013 36"$'\n'"0x03000013 35"$'\n'"0x03000013 35"
check_eq "write-back order and values" "$expected" "$(write_backs)"
check_eq "selector writes" "0 1 2 3 255" \
  "$(grep '^AcpiSetItem id=0x030600F0 ' "$INSTALL/ovacpi-journal.log" | sed -E 's/.*value=([0-9]+).*/\1/' | paste -sd' ')"
differs=$(firmware_differs_from "$PROFILES/Default.oc")
# Item 32 was changed on purpose before sleep; item 35 is the alternative
# that the mode value 1 leaves alone (only read back).
check_eq "firmware holds the recorded values again" \
  "0x0E020020 profile=41 firmware=50"$'\n'"0x0E080023 profile=0 firmware=$(firmware_values | awk '$1 == "0x0E080023" { print $2 }')" \
  "$differs"
check_eq "one trace line per write-back" 26 "$(grep -o ') Apply' "$WORK/railmind.err" | wc -l)"

sim clear-journal >/dev/null
"$CTL" resume 7
check_eq "a second resume writes nothing" "" "$(write_backs)"

"$CTL" close
set +e
wait_exit "$RAILMIND_PID"
code=$?
set -e
check_eq "exit code after the close request" 0 "$code"
finish
