#!/usr/bin/env bash
# The same board behind the library built two ways (32-bit x86): entry points
# that leave their arguments to the caller (cdecl) and entry points that pop
# them themselves (stdcall). The program must start, walk, record, restore and
# close the same with either: same calls in the journal, same profiles, same
# values written back, same traces, same exit code.
source "$(dirname "$0")/lib.sh"
: "${STDCALL_LIBRARY:=$SIMDIR/stdcall/libovacpi.so}"

# One sleep: start (walk and profiles), suspend, the board loses its
# settings, resume (restore), close. Results go to $WORK/$1/.
cycle() {  # name, library
  local out=$WORK/$1
  mkdir -p "$out"
  export RAILMIND_ROOT=$out/root
  INSTALL=$RAILMIND_ROOT/opt/railmind
  PROFILES="$RAILMIND_ROOT/var/lib/ORVEL Voltwise Profiles/Default"
  install_board "$SIMDIR/ovacpi-board.json"
  cp "$2" "$INSTALL/libovacpi.so"

  start_railmind || return 0
  check "$1: start wrote the default profile" test -s "$PROFILES/Default.oc"
  check "$1: start wrote the ratio profile" test -s "$PROFILES/RatioDefault.oc"
  "$CTL" suspend
  sim scramble >/dev/null
  "$CTL" resume 18
  "$CTL" close
  set +e
  wait_exit "$RAILMIND_PID"
  echo "$?" >"$out/exit-code"
  set -e

  cp "$INSTALL/ovacpi-journal.log" "$out/journal"
  profile_records "$PROFILES/Default.oc" >"$out/profile"
  profile_records "$PROFILES/RatioDefault.oc" >"$out/ratio-profile"
  write_backs >"$out/write-backs"
  firmware_values >"$out/firmware"
  # The traces, without the lines that name this run's folders.
  grep -v "$RAILMIND_ROOT" "$WORK/railmind.err" >"$out/traces" || true
}

# The stdcall build really pops its arguments: AcpiSetItem returns with "ret $0xc".
if command -v objdump >/dev/null; then
  check "the stdcall build's AcpiSetItem pops its 12 bytes of arguments" \
    grep -q 'ret *\$0xc' <(objdump -d --disassemble=AcpiSetItem "$STDCALL_LIBRARY")
  check "the cdecl build's does not" \
    test -z "$(objdump -d --disassemble=AcpiSetItem "$SIMDIR/libovacpi.so" | grep 'ret *\$')"
fi

cycle cdecl "$SIMDIR/libovacpi.so"
cycle stdcall "$STDCALL_LIBRARY"

check_eq "cdecl: exit code after the close request" 0 "$(cat "$WORK/cdecl/exit-code")"
check_eq "cdecl: every value written back" 26 "$(grep -c ' Apply$' "$WORK/cdecl/traces")"
check_eq "cdecl: firmware holds the recorded values again" "" \
  "$(grep -vxFf "$WORK/cdecl/firmware" "$WORK/cdecl/profile" | grep -v '^0x0E080023 ' || true)"
for result in exit-code journal profile ratio-profile write-backs firmware traces; do
  check "stdcall: the same $result as cdecl" diff -u "$WORK/cdecl/$result" "$WORK/stdcall/$result"
done
finish
