#!/usr/bin/env bash
# The real native Railmind killed (SIGKILL) at random moments of its start,
# many times over, while it writes the default profiles and its status file
# (before and after the start sequence): no profile and no status file is
# ever torn, the new files of interrupted writes do not pile up (each start removes
# those of earlier writes of the profile it writes), and a clean start leaves
# none. A new file that a live writer still holds is never removed.
#   BIN=build/native tests/faults/interrupted_profile_writes.sh [KILLS]
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e/lib.sh"

KILLS=${1:-${KILLS:-80}}

# New files of a profile's writes: ".<name>.<pid>-<n>.tmp" beside it.
# Counted without a process of its own: this runs after every kill.
count_temp_files() {  # profile file name: sets TEMP_FILES
  local pattern="/\.${1//./\\.}\.[0-9]+-[0-9]+\.tmp\$" path
  TEMP_FILES=0
  for path in "$PROFILES"/.*.tmp; do
    [[ $path =~ $pattern ]] && TEMP_FILES=$((TEMP_FILES + 1))
  done
  return 0
}
temp_files() {  # profile file name
  count_temp_files "$1"
  echo "$TEMP_FILES"
}
profiles_whole() {
  local file
  for file in "$PROFILES"/*.oc; do
    [ -e "$file" ] || continue
    "$PROFILE" "$file" >/dev/null 2>&1 || { echo "torn: $file"; return 1; }
  done
}
now_ms() { date +%s%3N; }
STATUS=$XDG_STATE_HOME/railmind/status.json
# The status file, when there is one, is a whole one: railmind-ctl reads it.
status_whole() {
  [ -e "$STATUS" ] || return 0
  ! "$CTL" --wait 100 status --json 2>&1 >/dev/null | grep -q 'is not valid'
}
status_temp_files() {
  local path count=0
  for path in "$XDG_STATE_HOME"/railmind/.status.json.*.tmp; do [ -e "$path" ] && count=$((count + 1)); done
  echo "$count"
}

install_board "$SIMDIR/ovacpi-board.json"

# How long a start takes until both profiles are written (the message loop
# runs after them): the kills fall at random moments within that span.
started=$(now_ms)
start_railmind || finish
span=$(($(now_ms) - started))
"$CTL" --wait 5000 close >/dev/null 2>&1 || true
wait_exit "$RAILMIND_PID" || true
check "a clean start writes both profiles" test -s "$PROFILES/Default.oc" -a -s "$PROFILES/RatioDefault.oc"
[ "$span" -ge 5 ] || span=5
echo "a start takes about $span ms; $KILLS kills: half at random within $((span * 3 / 2)) ms of the start," \
  "half as soon as the start's own new file shows (a loaded machine moves the moment of the writes)"

# Files that are not new files of these profiles' writes stay whatever happens.
for name in notes.txt .Default.oc.bak .Default.oc.12-x.tmp Default.oc.tmp .Other.oc.1-1.tmp; do
  echo keep >"$PROFILES/$name"
done

hits=0
loop_started=$(now_ms)
most=0
torn=0
torn_status=0
piled_status=0
status_hits=0
for _ in $(seq "$KILLS"); do
  "$RAILMIND" >/dev/null 2>&1 &
  pid=$!
  if ((RANDOM % 2)); then
    delay=$((RANDOM % (span * 3 / 2 + 1)))
    sleep "$((delay / 1000)).$(printf '%03d' $((delay % 1000)))"
  else
    # Its new files carry its pid; watched without a process of its own, for
    # at most twice a start's time.
    until_us=$((${EPOCHREALTIME/./} + span * 2000))
    while kill -0 "$pid" 2>/dev/null && ((${EPOCHREALTIME/./} < until_us)); do
      seen=
      for path in "$PROFILES"/.*.oc."$pid"-*.tmp; do [ -e "$path" ] && seen=1; done
      [ -n "$seen" ] && break
    done
  fi
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  count_temp_files Default.oc
  power=$TEMP_FILES
  count_temp_files RatioDefault.oc
  ratio=$TEMP_FILES
  left=$((power + ratio))
  [ "$left" -gt 0 ] && hits=$((hits + 1))
  [ "$left" -gt "$most" ] && most=$left
  # At most the new file of the one write the kill cut short, per profile.
  if [ "$power" -gt 1 ] || [ "$ratio" -gt 1 ]; then
    fail "new files pile up: $power of Default.oc, $ratio of RatioDefault.oc"
    break
  fi
  profiles_whole || torn=$((torn + 1))
  status_whole || torn_status=$((torn_status + 1))
  status_left=$(status_temp_files)
  [ "$status_left" -le 1 ] || piled_status=$((piled_status + 1))
  [ "$status_left" -eq 0 ] || status_hits=$((status_hits + 1))
done
echo "kills that left a new file behind: $hits of $KILLS (at most $most at once) in $(($(now_ms) - loop_started)) ms"
echo "kills that fell inside a status file write: $status_hits"
check "some kills fell inside a profile write" [ "$hits" -gt 0 ]
check_eq "no profile was ever torn" 0 "$torn"
check_eq "no status file was ever torn" 0 "$torn_status"
check_eq "the status file's new files never piled up" 0 "$piled_status"

# A new file that a writer of another instance still holds: this script holds
# the writer's lock on a file of the writer's name (not handed to railmind).
held="$PROFILES/.RatioDefault.oc.999999-0.tmp"
exec 9<>"$held"
flock -x 9

start_railmind 9<&- || finish
check_eq "a clean start leaves no new file of Default.oc" 0 "$(temp_files Default.oc)"
check "the held new file is left alone" test -e "$held"
check_eq "and no other new file of RatioDefault.oc" 1 "$(temp_files RatioDefault.oc)"
check "every profile is whole" profiles_whole
for name in notes.txt .Default.oc.bak .Default.oc.12-x.tmp Default.oc.tmp .Other.oc.1-1.tmp; do
  check "$name is kept" test -e "$PROFILES/$name"
done
check_eq "the profile holds the board's values" "" "$(firmware_differs_from "$PROFILES/Default.oc")"
"$CTL" --wait 5000 close >/dev/null 2>&1 || true
wait_exit "$RAILMIND_PID" || true

exec 9<&-
start_railmind || finish
check "once released, the next start removes it" test ! -e "$held"
check_eq "no new file remains" 0 "$(($(temp_files Default.oc) + $(temp_files RatioDefault.oc)))"
check_eq "no new file of the status file remains" 0 "$(status_temp_files)"
check "the status file is whole after a clean start" status_whole
"$CTL" --wait 5000 close >/dev/null 2>&1 || true
wait_exit "$RAILMIND_PID" || true

finish
