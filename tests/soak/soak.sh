#!/usr/bin/env bash
# Soak: runs the native program through CYCLES suspend/resume cycles against
# the simulated board. Before each suspend the board's values are scrambled
# (the values to be recorded), between suspend and resume they are scrambled
# again (a board that lost its settings); after every resume each carried item
# and every ratio position must hold the recorded value again. Resident memory
# and open descriptors are reported after the first cycle and at the end; any
# descriptor growth or more than RSS_NOISE_KB of memory growth fails.
#   BIN=build/native tests/soak/soak.sh [CYCLES]     (default 10000)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e/lib.sh"
CYCLES=${1:-10000}
RSS_NOISE_KB=${RSS_NOISE_KB:-128}

rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
fd_count() { ls "/proc/$1/fd" | wc -l; }
switches() { awk '/ctxt_switches/ {n += $2} END {print n}' "/proc/$1/status"; }

# "id value" of every group-14 item, and the ratio positions, as the board holds them now.
values_now() {
  sim show | awk '$1 == 14 {print $2, $6} /^ratio item/ {sub(/.*positions /, "positions "); sub(/; active.*/, ""); print}'
}
# The recorded values of the items written back by the last resume, and the
# ratio positions.
expected_of() {  # recorded values
  local written
  written=$(write_backs | awk '{print $1}' | sort -u | tr '\n' ' ')
  awk -v ids="$written" 'BEGIN {split(ids, a, " "); for (i in a) want[a[i]] = 1} $1 in want || /^positions/' <<<"$1"
}

install_board "$SIMDIR/ovacpi-board.json"
start_railmind || finish

# The first cycle finds out which items every resume writes back: all but the
# mode alternatives, of which only the one the mode value selects is written.
sim scramble >/dev/null
sim clear-journal >/dev/null
"$CTL" suspend >/dev/null || fail "suspend not handled in cycle 1"
sim scramble >/dev/null
"$CTL" resume >/dev/null || fail "resume not handled in cycle 1"
CARRIED=$(write_backs | awk '{print $1}' | sort -u)
[ -n "$CARRIED" ] || { fail "the first resume wrote nothing back"; finish; }
echo "items written back by the first resume: $(wc -l <<<"$CARRIED")"

rss_start=$(rss_kb "$RAILMIND_PID")
fd_start=$(fd_count "$RAILMIND_PID")
bad=0
start_time=$(date +%s)
for ((cycle = 2; cycle <= CYCLES; cycle++)); do
  sim scramble >/dev/null
  recorded=$(values_now)
  "$CTL" suspend >/dev/null || { fail "suspend not handled in cycle $cycle"; break; }
  sim scramble >/dev/null
  # The program is idle between handled messages: nobody writes the journal.
  : >"$INSTALL/ovacpi-journal.log"
  "$CTL" resume >/dev/null || { fail "resume not handled in cycle $cycle"; break; }
  expected=$(expected_of "$recorded")
  actual=$(expected_of "$(values_now)")
  missing=$(comm -23 <(echo "$CARRIED") <(write_backs | awk '{print $1}' | sort -u) | grep -v -E '^0x0E0.0023$|^0x0E0.0025$' || true)
  if [ "$actual" != "$expected" ] || [ -n "$missing" ]; then
    bad=$((bad + 1))
    if [ $bad -le 3 ]; then
      fail "cycle $cycle: the firmware does not hold the recorded values"
      diff <(echo "$expected") <(echo "$actual") | head -n 10 || true
      [ -z "$missing" ] || echo "  not written back: $missing"
    fi
  fi
  if ((cycle % 500 == 0)); then
    echo "cycle $cycle: rss $(rss_kb "$RAILMIND_PID") kB, fds $(fd_count "$RAILMIND_PID")"
  fi
done
[ $bad -le 3 ] || echo "($bad cycles in all did not hold the recorded values)"

rss_end=$(rss_kb "$RAILMIND_PID")
fd_end=$(fd_count "$RAILMIND_PID")
elapsed=$(($(date +%s) - start_time))
printf 'cycles: %d in %d s\nresident memory: %d kB at the start, %d kB at the end\nopen descriptors: %d at the start, %d at the end\n' \
  "$CYCLES" "$elapsed" "$rss_start" "$rss_end" "$fd_start" "$fd_end"
check "no descriptor growth" [ "$fd_end" -le "$fd_start" ]
check "memory growth within ${RSS_NOISE_KB} kB" [ $((rss_end - rss_start)) -le "$RSS_NOISE_KB" ]

"$CTL" close >/dev/null || fail "close not handled"
wait_exit "$RAILMIND_PID"
check_eq "railmind exit status after the soak" 0 "$?"
finish
