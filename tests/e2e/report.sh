#!/usr/bin/env bash
# `railmind-ctl report`: with the library, without it, with one of another
# width and one missing an entry point, with and without profiles; it never
# loads the library (the simulator's journal stays as it was) and hides the
# user's name in every path.
source "$(dirname "$0")/lib.sh"

: "${INCOMPLETE_LIBRARY:?INCOMPLETE_LIBRARY must name the fixture library without AcpiMbif}"
install_board "$SIMDIR/ovacpi-board.json"

# Before any start: no profiles, no status file.
report=$("$CTL" report)
check "the lookup names the first key" grep -q '^  HKLM\\Software\\Orvel\\Kestrel\\VOLTARA Power Control: opened; AppSetup = ' <<<"$report"
check "every entry point is exported" test "$(grep -c ': exported$' <<<"$report")" -eq 13
check "no profile yet" grep -q '^  missing$' <<<"$report"
check "the library's format" grep -qE '^  format ELF(32|64), machine ' <<<"$report"

start_railmind
"$CTL" suspend
"$CTL" resume
journal=$(journal_lines)
"$CTL" report "$WORK/report.txt"
check_eq "the report never calls the library" "$journal" "$(journal_lines)"
check "the profile decoded with item names and the board's texts" grep -qx '  0x0E020020  CPU Core Voltage  41 (0.800)' "$WORK/report.txt"
check "a boolean's value stands alone" grep -qE '^  0x0E07[0-9A-F]{4}  .*  [0-9]+$' "$WORK/report.txt"
check "the status file is in it" grep -q '"format": 1' "$WORK/report.txt"
"$CTL" close
wait_exit "$RAILMIND_PID" || true

# The board's texts of the profile's values come from the status file alone:
# a hand-made one gives a text for the value it names and none for another.
status_file=$XDG_STATE_HOME/railmind/status.json
cp "$status_file" "$WORK/status.saved"
vcore=$(profile_records "$PROFILES/Default.oc" | awk '$1 == "0x0E020020" { print $2 }')
cat >"$status_file" <<JSON
{"format": 1, "version": "1.0.0",
 "powerItems": {"count": 2, "items": [
   {"id": 235012128, "name": "CPU Core Voltage", "startValue": $vcore, "startValueText": "0.800"},
   {"id": 235012129, "name": "CPU Core Voltage Offset", "startValue": 4000000000, "startValueText": "9.999"}]}}
JSON
report=$("$CTL" report)
check_eq "the text of the value the status file names" "  0x0E020020  CPU Core Voltage  $vcore (0.800)" \
  "$(grep '^  0x0E020020  ' <<<"$report")"
check "no text for another value" grep -qE '^  0x0E020021  CPU Core Voltage Offset  [0-9]+$' <<<"$report"
rm "$status_file"
check "indexes only without a status file" grep -qE '^  0x0E020020  -  [0-9]+$' <<<"$("$CTL" report)"
cp "$WORK/status.saved" "$status_file"

# A library that lacks an entry point; one of another width; none at all.
cp "$INCOMPLETE_LIBRARY" "$INSTALL/libovacpi.so"
check "a missing entry point is named" grep -qx '  AcpiMbif: MISSING' <<<"$("$CTL" report)"
# A 32-bit ELF header where a 64-bit library belongs (or the other way round).
width=$(head -c 5 "$SIMDIR/libovacpi.so" | tail -c 1 | od -An -tu1 | tr -d ' ')
other=$((3 - width))
{ printf '\177ELF'; printf "\\$(printf '%03o' "$other")"; printf '\001\001'; head -c 100 /dev/zero; } >"$INSTALL/libovacpi.so"
check "another width is shown" grep -q "format ELF$([ "$other" = 1 ] && echo 32 || echo 64)" <<<"$("$CTL" report)"
rm "$INSTALL/libovacpi.so"
check_eq "a missing library is said" "  missing" "$("$CTL" report | grep -A1 '^Library ' | tail -n 1)"

# The user's name: a home folder and a state folder named after the user.
export USER=railmind-tester
export XDG_STATE_HOME=$WORK/home/$USER/.local/state
start_railmind
"$CTL" close
wait_exit "$RAILMIND_PID" || true
report=$("$CTL" report)
check "the user's name is hidden" grep -q "/home/<user>/.local/state/railmind/status.json" <<<"$report"
check "the user's name is nowhere" test -z "$(grep -F "/$USER/" <<<"$report" || true)"
finish
