#!/usr/bin/env bash
# The same board behind the library built two ways (32-bit x86): entry points
# that leave their arguments to the caller (cdecl) and entry points that pop
# them themselves (stdcall; the DLL exports them under the plain names, as a
# module-definition file does). The program must start, walk, record, restore
# and close the same with either: same calls in the journal, same profiles,
# same values written back, same traces, same exit code.
#
# Only the 32-bit builds have both conventions; under Wine the 32-bit build
# runs only where the kernel runs 32-bit programs. Elsewhere the scenario
# says why and is skipped.
: "${STDCALL_LIBRARY:=}"
if [ -z "$STDCALL_LIBRARY" ]; then
  echo "skipped: only a 32-bit x86 build has the library built stdcall; this build has none"
  exit 77
fi
if [ -n "${WINE_EXEC:-}" ]; then
  code=0
  "$WINE_EXEC" "${CTL_EXE:-$BIN/tools/railmind-ctl.exe}" status >/dev/null 2>&1 || code=$?
  if [ "$code" -eq 126 ]; then
    echo "skipped: this kernel cannot run 32-bit programs (booted without ia32 emulation), so neither can Wine"
    exit 77
  fi
fi

source "$(dirname "$0")/lib.sh"
CDECL_LIBRARY=$LIBRARY

# The stdcall build really pops its arguments: AcpiSetItem returns with "ret $0xc".
objdump=$(command -v objdump || true)
on wine && objdump=$(command -v i686-w64-mingw32-objdump || echo "$objdump")
if [ -n "$objdump" ]; then
  check "the stdcall build's AcpiSetItem pops its 12 bytes of arguments" \
    grep -q 'ret *\$0xc' <("$objdump" -d "$STDCALL_LIBRARY" | sed -n '/<_\?AcpiSetItem\(@12\)\?>:/,/^$/p')
  check "the cdecl build's does not" \
    test -z "$("$objdump" -d "$CDECL_LIBRARY" | sed -n '/<_\?AcpiSetItem>:/,/^$/p' | grep 'ret *\$')"
fi

# One sleep: start (walk and profiles), suspend, the board loses its
# settings, resume (restore), close. Results go to $WORK/$1/.
cycle() {  # name, library
  local out=$WORK/$1
  mkdir -p "$out"
  remove_profiles
  LIBRARY=$2 install_board "$SIMDIR/ovacpi-board.json"
  start_railmind "railmind-$1" || return 0
  check "$1: start wrote the default profile" test -s "$PROFILES/Default.oc"
  check "$1: start wrote the ratio profile" test -s "$PROFILES/RatioDefault.oc"
  ctl suspend >/dev/null
  sim scramble >/dev/null
  ctl resume 18 >/dev/null
  ctl close >/dev/null || true
  local code=0
  wait_exit "$RAILMIND_PID" 20 || code=$?
  echo "$code" >"$out/exit-code"

  journal >"$out/journal"
  profile_records "$PROFILES/Default.oc" >"$out/profile"
  profile_records "$PROFILES/RatioDefault.oc" >"$out/ratio-profile"
  write_backs >"$out/write-backs"
  firmware_values >"$out/firmware"
  # The traces, without the lines that name this run's folders.
  traces "railmind-$1" | grep -vF "${WORK_WIN:-$WORK}" >"$out/traces" || true
}

cycle cdecl "$CDECL_LIBRARY"
cycle stdcall "$STDCALL_LIBRARY"

check_eq "cdecl: exit code after the close request" 0 "$(cat "$WORK/cdecl/exit-code")"
check_eq "cdecl: every value written back" 26 "$(grep -c ' Apply$' "$WORK/cdecl/traces")"
# Item 35 is the alternative that the mode entry's value leaves alone.
check_eq "cdecl: firmware holds the recorded values again" "" \
  "$(awk 'NR == FNR { fw[$1] = $2; next } fw[$1] != $2 { print $1 }' "$WORK/cdecl/firmware" "$WORK/cdecl/profile" |
     grep -v '^0x0E080023$' || true)"
for result in exit-code journal profile ratio-profile write-backs firmware traces; do
  check "stdcall: the same $result as cdecl" diff -u "$WORK/cdecl/$result" "$WORK/stdcall/$result"
done
finish
