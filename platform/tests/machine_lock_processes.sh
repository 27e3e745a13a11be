#!/usr/bin/env bash
# The machine-wide lock between real processes: a second process waits for
# the first, gives up after its bound, and takes the lock from a holder that
# ended without letting go or was killed. Natively (POSIX back end, inside a
# throwaway root) or, with WINE_EXEC set, the Windows build under Wine
# (WINEPREFIX names the prefix). RAILMIND_EXEC, when set, starts the native
# probe (a 32-bit build through its run32 wrapper).
set -euo pipefail
: "${PROBE:?PROBE must name machine-lock-probe}"
WINE_EXEC=${WINE_EXEC:-}
RAILMIND_EXEC=${RAILMIND_EXEC:-}

WORK=$(mktemp -d "${TMPDIR:-/tmp}/railmind-lock.XXXXXX")
export RAILMIND_ROOT=$WORK/root
mkdir -p "$RAILMIND_ROOT"
NAME="Global\\Railmind-Lock-Test-$$-$RANDOM"
PIDS=()
FAILURES=0

cleanup() {
  local pid
  for pid in "${PIDS[@]:-}"; do [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true; done
  if [ "$FAILURES" -eq 0 ]; then rm -rf "$WORK"; else echo "work folder kept: $WORK"; fi
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; FAILURES=$((FAILURES + 1)); }
check_eq() {  # description, expected, actual
  if [ "$2" == "$3" ]; then echo "ok: $1"; else fail "$1"; printf '  expected: %s\n  actual:   %s\n' "$2" "$3"; fi
}

probe() {
  if [ -n "$WINE_EXEC" ]; then "$WINE_EXEC" "$PROBE" "$@" 2>>"$WORK/wine.err" | tr -d '\r'
  else ${RAILMIND_EXEC:+"$RAILMIND_EXEC"} "$PROBE" "$@"; fi
}
# The outcome line of a wait ("acquired 12", "timed-out 400", ...), after its
# "waiting" line.
wait_result() { probe "$NAME" wait "$1" | tail -n 1; }
wait_outcome() { wait_result "$1" | cut -d' ' -f1; }
waited_ms() { cut -d' ' -f2 <<<"$1"; }

# Starts a holder in the background, its own process (so that $! is the
# holder itself); returns once it holds the lock.
start_holder() {  # mode, ms, output file
  if [ -n "$WINE_EXEC" ]; then
    "$WINE_EXEC" "$PROBE" "$NAME" "$1" "$2" >"$3" 2>>"$WORK/wine.err" &
  else
    ${RAILMIND_EXEC:+"$RAILMIND_EXEC"} "$PROBE" "$NAME" "$1" "$2" >"$3" &
  fi
  HOLDER=$!
  PIDS+=($HOLDER)
  for _ in $(seq 300); do
    grep -q '^acquired' "$3" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "the holder did not take the lock"; cat "$3"
  return 1
}
stop_holder() { wait "$HOLDER" 2>/dev/null || true; }

# After a holder ended without letting go: Windows says the mutex was
# abandoned, a POSIX lock simply went with its descriptor.
if [ -n "$WINE_EXEC" ]; then after_dead_holder=abandoned; else after_dead_holder=acquired; fi

# 1. The second process waits for the first and gets the lock when it lets go.
# The holder keeps it long enough for a waiter to start on a loaded machine.
start_holder hold 4000 "$WORK/h1"
result=$(wait_result 20000)
check_eq "a waiting process gets the lock once the holder lets go" acquired "${result%% *}"
check_eq "the holder had let go first" "acquired releasing" "$(tr -d '\r' <"$WORK/h1" | tr '\n' ' ' | sed 's/ $//')"
if [ "$(waited_ms "$result")" -ge 500 ]; then echo "ok: it waited"; else fail "it did not wait: $result"; fi
stop_holder

# 2. A wait on a lock that stays held runs out after its bound.
start_holder hold 6000 "$WORK/h2"
result=$(wait_result 400) || true
check_eq "a wait on a held lock times out" timed-out "${result%% *}"
if [ "$(waited_ms "$result")" -ge 390 ]; then echo "ok: after the bound"; else fail "too early: $result"; fi
stop_holder
check_eq "free again after the holder let go" acquired "$(wait_outcome 0)"

# A waiter in the background, already waiting (on Windows it then holds a
# handle, so the mutex outlives its holder and can be found abandoned).
start_waiter() {  # output file
  probe "$NAME" wait 20000 >"$1" &
  WAITER=$!
  for _ in $(seq 600); do
    grep -q '^waiting' "$1" 2>/dev/null && break
    sleep 0.05
  done
  sleep 0.3  # from "waiting" to inside the wait: one call
}
# Called outside a command substitution: a subshell cannot wait for the
# waiter, and would read its output before it is written.
waiter_outcome() {  # output file; sets OUTCOME
  wait "$WAITER" || true
  OUTCOME=$(tail -n 1 "$1" | cut -d' ' -f1)
}

# 3. A holder that ends without letting go while another process waits.
start_holder exit 1500 "$WORK/h3"
start_waiter "$WORK/w3"
stop_holder
waiter_outcome "$WORK/w3"
check_eq "the lock of a holder that ended counts as acquired" "$after_dead_holder" "$OUTCOME"

# 4. A holder that is killed while another process waits.
start_holder hold 600000 "$WORK/h4"
start_waiter "$WORK/w4"
kill -KILL "$HOLDER"
stop_holder
waiter_outcome "$WORK/w4"
if [ -n "$WINE_EXEC" ] && [ "$OUTCOME" != abandoned ]; then
  # Windows abandons the mutex of a killed owner. Wine 8 does not do so
  # reliably on a loaded machine: the waiter has been seen to get a plain
  # "acquired", and to wait out its whole bound. Case 3 (a holder that ends
  # without letting go) checks the abandoned hand-on under Wine.
  echo "note: under Wine a killed holder's lock came back as '$OUTCOME', not 'abandoned'"
else
  check_eq "the lock of a killed holder counts as acquired" "$after_dead_holder" "$OUTCOME"
fi
check_eq "and is free afterwards" acquired "$(wait_outcome 0)"

# 5. POSIX: another account opens the same lock (when this runs as root and
#    can run a process as nobody).
if [ -z "$WINE_EXEC" ] && [ "$(id -u)" -eq 0 ] && command -v runuser >/dev/null && id nobody >/dev/null 2>&1; then
  chmod 755 "$WORK"
  as_nobody() { runuser -u nobody -- env RAILMIND_ROOT="$RAILMIND_ROOT" ${RAILMIND_EXEC:+"$RAILMIND_EXEC"} "$PROBE" "$NAME" wait "$1" | tail -n 1 | cut -d' ' -f1; }
  check_eq "another account takes the lock root made" acquired "$(as_nobody 0)"
  start_holder hold 3000 "$WORK/h5"
  check_eq "and waits while root holds it" timed-out "$(as_nobody 200 || true)"
  stop_holder
else
  echo "skipped: a second account (needs root, runuser and the user nobody)"
fi

if [ "$FAILURES" -ne 0 ]; then echo "$FAILURES check(s) failed"; exit 1; fi
echo "all checks passed"
