#!/usr/bin/env bash
# The tools read regular files only. A FIFO, which any account may put in
# the shared profile folder, or a folder in place of a file they read makes
# them finish at once and say that it is not a regular file. Every run is
# bounded, so a tool that waits on a FIFO fails here instead of holding the
# test.
set -euo pipefail
: "${BIN:?BIN must name the build tree}"

CTL=$BIN/tools/railmind-ctl
PROFILE=$BIN/tools/railmind-profile
# A 32-bit build starts its programs through its run32 wrapper.
EXEC=()
[ ! -x "$BIN/run32" ] || EXEC=("$BIN/run32")

WORK=$(mktemp -d "${TMPDIR:-/tmp}/railmind-special-files.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export RAILMIND_ROOT=$WORK/root
export XDG_STATE_HOME=$WORK/state
PROFILES="$RAILMIND_ROOT/var/lib/ORVEL Voltwise Profiles/Default"
INSTALL=$RAILMIND_ROOT/opt/railmind
KEY="$RAILMIND_ROOT/etc/registry/HKEY_LOCAL_MACHINE/Software/Orvel/Kestrel/VOLTARA Power Control"
STATUS=$XDG_STATE_HOME/railmind/status.json
mkdir -p "$PROFILES" "$INSTALL" "$KEY" "$(dirname "$STATUS")"
printf '%s\0' "$INSTALL" | iconv -f UTF-8 -t UTF-32LE >"$KEY/AppSetup"

FAILURES=0
fail() { echo "FAIL: $*"; FAILURES=$((FAILURES + 1)); }
check() {  # description, command...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else fail "$what"; fi
}
# Runs a tool with a bound far above what reading a few small files takes,
# even under an emulator on a loaded machine; sets OUT and CODE (124: it
# was still running at the bound).
bounded() {
  CODE=0
  OUT=$(timeout -k 5 30 "${EXEC[@]}" "$@" 2>&1 </dev/null) || CODE=$?
}
not_held() {  # description
  if [ "$CODE" -eq 124 ] || [ "$CODE" -eq 137 ]; then
    fail "$1: still running after 30 s"
    return 1
  fi
  echo "ok: $1 ends at once (exit $CODE)"
}

for kind in fifo folder; do
  for file in "$PROFILES/Default.oc" "$PROFILES/RatioDefault.oc" "$INSTALL/libovacpi.so" "$STATUS"; do
    rm -rf "$file"
    if [ "$kind" = fifo ]; then mkfifo "$file"; else mkdir "$file"; fi
  done

  bounded "$CTL" report
  if not_held "report over a $kind"; then
    check "report over a $kind: exit 0" test "$CODE" -eq 0
    check "report over a $kind: the library is not read" \
      grep -qxF '  not a regular file, not read' <<<"$(grep -A1 '^Library ' <<<"$OUT")"
    check "report over a $kind: neither profile is read" \
      test "$(grep -A1 '^Profile ' <<<"$OUT" | grep -cxF '  not a regular file, not read')" -eq 2
    check "report over a $kind: the status file is not read" grep -q '^Status file .*: not a regular file, not read$' <<<"$OUT"
  fi

  bounded "$CTL" --wait 1000 status
  if not_held "status over a $kind"; then
    # Not running (3) wins over a status file that cannot be shown.
    check "status over a $kind: exit 3" test "$CODE" -eq 3
    check "status over a $kind: says why" grep -q 'status file .* is not valid: not a regular file, not read$' <<<"$OUT"
  fi

  bounded "$PROFILE" "$PROFILES/Default.oc"
  if not_held "railmind-profile over a $kind"; then
    check "railmind-profile over a $kind: exit 2" test "$CODE" -eq 2
    check "railmind-profile over a $kind: says why" grep -q ': not a regular file$' <<<"$OUT"
  fi
done

if [ "$FAILURES" -ne 0 ]; then echo "$FAILURES check(s) failed"; exit 1; fi
echo "all checks passed"
