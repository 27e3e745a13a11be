#!/usr/bin/env bash
# The product itself against the same board behind ovacpi.dll built two ways:
# entry points that leave their arguments to the caller (cdecl) and entry
# points that pop them themselves (stdcall, exported under the plain names as
# a module-definition file exports them). Railmind.exe must start, walk,
# record, restore and close the same with either: same calls in the journal,
# same profiles, same values written back, same traces, same exit code.
#
# Only the 32-bit build has two conventions, and it runs only where the kernel
# runs 32-bit programs; elsewhere the scenario says why and is skipped.
: "${STDCALL_DLL:=}"
if [ -z "$STDCALL_DLL" ]; then
  echo "skipped: only the 32-bit build (windows preset) has a stdcall ovacpi.dll; this is a 64-bit build"
  exit 77
fi
code=0
"$WINE_EXEC" "${CTL_EXE:-$BIN/tools/railmind-ctl.exe}" status >/dev/null 2>&1 || code=$?
if [ "$code" -eq 126 ]; then
  echo "skipped: this kernel cannot run 32-bit programs (booted without ia32 emulation), so neither can Wine"
  exit 77
fi

source "$(dirname "$0")/winlib.sh"
CDECL_DLL=$OVACPI_DLL

# The stdcall build really pops its arguments: AcpiSetItem returns with "ret $0xc".
objdump=$(command -v i686-w64-mingw32-objdump || command -v objdump || true)
if [ -n "$objdump" ]; then
  check "the stdcall build's AcpiSetItem pops its 12 bytes of arguments" \
    grep -q 'ret *\$0xc' <("$objdump" -d "$STDCALL_DLL" | sed -n '/<_\?AcpiSetItem\(@12\)\?>:/,/^$/p')
  check "the cdecl build's does not" \
    test -z "$("$objdump" -d "$CDECL_DLL" | sed -n '/<_\?AcpiSetItem>:/,/^$/p' | grep 'ret *\$')"
fi

# One sleep: start (walk and profiles), suspend, the board loses its
# settings, resume (restore), close. Results go to $WORK/$1/.
cycle() {  # name, library
  local out=$WORK/$1
  mkdir -p "$out"
  remove_profiles
  OVACPI_DLL=$2 install_board "$SIMDIR/ovacpi-board.json"
  start_railmind "railmind-$1" || return 0
  check "$1: start wrote the default profile" test -s "$PROFILES/Default.oc"
  check "$1: start wrote the ratio profile" test -s "$PROFILES/RatioDefault.oc"
  win "$CTL_EXE" suspend >/dev/null
  sim scramble >/dev/null
  win "$CTL_EXE" resume 18 >/dev/null
  win "$CTL_EXE" close >/dev/null || true
  local code=0
  wait_exit "$RAILMIND_PID" 20 || code=$?
  echo "$code" >"$out/exit-code"

  tr -d '\r' <"$JOURNAL" >"$out/journal"
  profile_records "$PROFILES/Default.oc" >"$out/profile"
  profile_records "$PROFILES/RatioDefault.oc" >"$out/ratio-profile"
  write_backs >"$out/write-backs"
  firmware_values "$(firmware_show)" >"$out/firmware"
  # The traces, without the lines that name this run's folders.
  debug_lines "railmind-$1" | grep -vF "$WORK_WIN" >"$out/traces" || true
}

cycle cdecl "$CDECL_DLL"
cycle stdcall "$STDCALL_DLL"

check_eq "cdecl: exit code after the close request" 0 "$(cat "$WORK/cdecl/exit-code")"
check_eq "cdecl: every value written back" 26 "$(grep -c ' Apply$' "$WORK/cdecl/traces")"
for result in exit-code journal profile ratio-profile write-backs firmware traces; do
  check "stdcall: the same $result as cdecl" diff -u "$WORK/cdecl/$result" "$WORK/stdcall/$result"
done
finish
