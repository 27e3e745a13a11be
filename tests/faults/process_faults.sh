#!/usr/bin/env bash
# Fault tests with the real programs: the native Railmind against the
# simulated library's faults, the stand-in service's bad replies, a full disk
# (RLIMIT_FSIZE) and bad registry values. After every fault the program must
# still answer, and what it writes must follow from what it could read.
#   BIN=build/native tests/faults/process_faults.sh
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e/lib.sh"

KEY="$RAILMIND_ROOT/etc/registry/HKEY_LOCAL_MACHINE/Software/Orvel/Kestrel/VOLTARA Power Control"
RATIO_ID=0x03000013

alive() { kill -0 "$RAILMIND_PID" 2>/dev/null && "$CTL" --wait 5000 status >/dev/null 2>&1; }
stop_railmind() {
  "$CTL" --wait 5000 close >/dev/null 2>&1 || kill -TERM "$RAILMIND_PID" 2>/dev/null || true
  wait_exit "$RAILMIND_PID" || true
}
# "id value" of the group-14 items written back on every resume, as the board
# holds them now: not the unusable items, the ratio control items, the items
# nobody carries, nor the mode alternatives (only the selected one is written).
group14() {
  sim show | awk '$1 == 14 {print $2, $6}' |
    grep -v -E '^0x0E0.00(23|25|2D|33|36|41) |^0x0E07010[12] '
}
ratio_writes() { grep -c "^AcpiSetItem id=$RATIO_ID " "$INSTALL/ovacpi-journal.log" || true; }
cycle() {  # suspend, resume; both must be handled
  "$CTL" --wait 30000 suspend >/dev/null && "$CTL" --wait 30000 resume >/dev/null
}

# SERVICE_WAIT_MS shortens the 10 s the program waits for the service
# (RAILMIND_TEST_LIMITS); unset, the hung service is waited out for real.
SERVICE_MS=${SERVICE_WAIT_MS:-10000}
if [ "$SERVICE_MS" != 10000 ]; then export RAILMIND_TEST_LIMITS=service=$SERVICE_MS; fi
now_ms() { echo $(($(date +%s%N) / 1000000)); }

install_board "$SIMDIR/ovacpi-board.json"
start_railmind || finish

echo "== the system-control service absent, hung, answering short, long or garbage"
# Columns: name | service options ("-" for no service) | ratio written back (1) or left to the service (0)
# | the service's limit is waited out (1)
while IFS='|' read -r name options ratio waits; do
  [ -n "$name" ] || continue
  service_pid=
  if [ "$options" != "-" ]; then
    # shellcheck disable=SC2086
    eval "start_service $options"
    service_pid=${PIDS[-1]}
  fi
  sim clear-journal >/dev/null
  t0=$(now_ms)
  check "$name: suspend and resume handled" cycle
  elapsed=$(($(now_ms) - t0))
  if [ "$waits" = 1 ]; then
    check "$name: the service's limit was waited out ($elapsed ms)" test "$elapsed" -ge "$SERVICE_MS"
  fi
  written=$(ratio_writes)
  if [ "$ratio" = 1 ]; then
    check "$name: the ratio is written back" [ "$written" -gt 0 ]
  else
    check_eq "$name: the ratio is left to the service" 0 "$written"
  fi
  check "$name: railmind still answers" alive
  if [ -n "$service_pid" ]; then kill -TERM "$service_pid" 2>/dev/null; wait "$service_pid" 2>/dev/null || true; fi
done <<'ROWS'
absent|-|1|0
owns the ratio (state 0)|--state 0|0|0
does not own it (state 2)|--state 2|1|0
short reply (8 bytes)|--state 0 --reply-size 8|1|0
long reply (5000 bytes, state 0)|--state 0 --reply-size 5000|0|0
garbage|--raw 5a5a5a5a0000000000000000|1|0
empty reply|--raw ""|1|0
hung|--hang|1|1
ROWS

echo "== firmware reads fail from the third read of each item on"
# Each restore reads an item before writing it and reads it back after.
sim fault read group=14 3 >/dev/null
sim scramble >/dev/null
recorded=$(group14)
"$CTL" suspend >/dev/null                     # read 1 of each item: recorded
sim scramble >/dev/null
"$CTL" resume >/dev/null                      # read 2, write, read 3 fails
check_eq "the first cycle restores the recorded values" "$recorded" "$(group14)"
sim scramble >/dev/null
"$CTL" suspend >/dev/null                     # read 4 fails: the earlier values stay recorded
sim scramble >/dev/null
before=$(group14)
sim clear-journal >/dev/null
check "resume with failing reads is handled" "$CTL" --wait 30000 resume
check_eq "an item that cannot be read is not written" "$before" "$(group14)"
check_eq "no write reaches group 14" 0 "$(grep -c '^AcpiSetItem id=0x0E.* mode=2 ' "$INSTALL/ovacpi-journal.log" || true)"
check "railmind still answers" alive
sim clear-faults >/dev/null

echo "== firmware writes fail"
sim fault write group=14 >/dev/null
sim scramble >/dev/null
"$CTL" suspend >/dev/null
sim scramble >/dev/null
before=$(group14)
check "resume with failing writes is handled" "$CTL" --wait 30000 resume
check_eq "nothing was stored" "$before" "$(group14)"
check "railmind still answers" alive
sim clear-faults >/dev/null
sim scramble >/dev/null
recorded=$(group14)
"$CTL" suspend >/dev/null
sim scramble >/dev/null
"$CTL" resume >/dev/null
check_eq "once writes work again a cycle restores everything" "$recorded" "$(group14)"

echo "== one item's record cannot be fetched"
stop_railmind
sim fault record 0x0E020020 >/dev/null
sim clear-journal >/dev/null
start_railmind
sim scramble >/dev/null
cycle
check "railmind still answers" alive
check "the other items are written back" grep -q "^AcpiSetItem id=0x0E020021 .* mode=2 " "$INSTALL/ovacpi-journal.log"
check "the item without a record is not written" bash -c "! grep -q '^AcpiSetItem id=0x0E020020 ' '$INSTALL/ovacpi-journal.log'"
stop_railmind
sim clear-faults >/dev/null

echo "== the power item group cannot be opened"
sim fault absent group=14 >/dev/null
sim clear-journal >/dev/null
start_railmind
check "the user is told" grep -q "\[" "$WORK/railmind.err"
sim scramble >/dev/null
cycle
check "railmind still answers" alive
check_eq "nothing is written to the firmware" 0 "$(grep -c ' mode=2 ' "$INSTALL/ovacpi-journal.log" || true)"
stop_railmind
sim clear-faults >/dev/null

echo "== the disk is full (RLIMIT_FSIZE) while the default profiles are written"
mkdir -p "$PROFILES"
printf 'previous power profile' >"$PROFILES/Default.oc"
printf 'previous ratio profile' >"$PROFILES/RatioDefault.oc"
printf '#!/bin/sh\nexec prlimit --fsize=20 "%s" "$@"\n' "$RAILMIND" >"$WORK/railmind-full-disk"
chmod +x "$WORK/railmind-full-disk"
real_railmind=$RAILMIND
RAILMIND=$WORK/railmind-full-disk
start_railmind || true
RAILMIND=$real_railmind
check "railmind runs on with a full disk" alive
check_eq "the previous power profile is intact" "previous power profile" "$(cat "$PROFILES/Default.oc")"
check_eq "the previous ratio profile is intact" "previous ratio profile" "$(cat "$PROFILES/RatioDefault.oc")"
check_eq "no partial files are left" "Default.oc RatioDefault.oc" "$(ls "$PROFILES" | sort | tr '\n' ' ' | sed 's/ $//')"
stop_railmind

echo "== bad install-folder values in the registry"
good=$(cat "$KEY/AppSetup" | od -An -tx1 | tr -d ' \n')
# Columns: name ; how the value is written ; "fails" when the library must not be loaded
while IFS=';' read -r name writer outcome; do
  [ -n "$name" ] || continue
  eval "$writer" >"$KEY/AppSetup"
  : >"$WORK/railmind.err"
  "$RAILMIND" >"$WORK/railmind.out" 2>"$WORK/railmind.err" &
  RAILMIND_PID=$!
  PIDS+=($RAILMIND_PID)
  up=0
  for _ in $(seq 100); do
    "$CTL" --wait 2000 status >/dev/null 2>&1 && { up=1; break; }
    kill -0 "$RAILMIND_PID" 2>/dev/null || break
    sleep 0.05
  done
  if [ $up = 1 ]; then
    if [ "$outcome" = fails ]; then
      check "$name: the library is not loaded from a wrong path" grep -q "Can not load ovacpi.dll" "$WORK/railmind.err"
    else
      check "$name: railmind answers" alive
    fi
    stop_railmind
  else
    rc=0
    wait "$RAILMIND_PID" || rc=$?
    check "$name: no crash (exit status $rc)" [ "$rc" -lt 128 ]
  fi
done <<'ROWS'
narrow text instead of wide (wrong type);printf '%s\0' "$INSTALL";fails
300 wide characters (too long);printf '%0300d\0' 0 | iconv -f UTF-8 -t UTF-32LE;fails
relative folder that names the library from here;printf '%s\0' "$(realpath --relative-to=. "$INSTALL")" | iconv -f UTF-8 -t UTF-32LE;fails
unterminated;printf '%s' "$INSTALL" | iconv -f UTF-8 -t UTF-32LE;any
unterminated, ending in half a character;printf '%s' "$INSTALL" | iconv -f UTF-8 -t UTF-32LE | head -c -2;any
ROWS
printf '%s' "$good" | xxd -r -p >"$KEY/AppSetup"

finish
