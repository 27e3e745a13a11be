#!/usr/bin/env bash
# The real program under a journal of the test's own: stderr is the stream
# JOURNAL_STREAM names, and a socket bound at <root>/run/systemd/journal/socket
# takes each event as one native entry, with PRIORITY, MESSAGE_ID,
# RAILMIND_EVENT and SYSLOG_IDENTIFIER, the text whole (line breaks kept); no
# event line goes to stderr then, and the traces still do.
source "$(dirname "$0")/lib.sh"

install_board "$SIMDIR/ovacpi-board.json"
entries=$WORK/journal.jsonl
socket=$RAILMIND_ROOT/run/systemd/journal/socket
python3 "$(dirname "$0")/journal_reader.py" "$socket" "$entries" "$WORK/journal.ready" "$WORK/journal.stop" &
PIDS+=($!)
reader=$!
for _ in $(seq 100); do [ -f "$WORK/journal.ready" ] && break; sleep 0.05; done
check "the test's journal socket is bound" test -S "$socket"

: >"$WORK/railmind.err"
JOURNAL_STREAM=$(stat -c '%d:%i' "$WORK/railmind.err")
export JOURNAL_STREAM
start_railmind
name=$(sim show | awk '$2 == "0x0E020020" { for (i = 8; i <= NF; i++) printf "%s%s", $i, (i < NF ? " " : "") }')
sim fault keep 32 45 >/dev/null
"$CTL" suspend
sim scramble >/dev/null
"$CTL" resume 18
"$CTL" close
wait_exit "$RAILMIND_PID" || true
sleep 0.3
: >"$WORK/journal.stop"
wait "$reader" 2>/dev/null || true

# One line per entry: its fields as "KEY=value" joined by " | ", line breaks as \n.
shown=$(python3 -c '
import json, sys
for line in open(sys.argv[1]):
    print(" | ".join("%s=%s" % (k, v.replace("\n", "\\n")) for k, v in json.loads(line)))
' "$entries")
items=$(profile_records "$PROFILES/Default.oc" | wc -l)
base=8a72e4ca311d4b00a78331bb6aa2
check_eq "three events, each one whole entry with its fields" \
  "MESSAGE=event 1: Railmind started: $items power items are carried across sleep. CPU ratio: 4 positions, taking part unless the system-control service looks after CPU ratio (it is asked at each suspend and resume). | PRIORITY=6 | MESSAGE_ID=${base}0001 | RAILMIND_EVENT=1 | SYSLOG_IDENTIFIER=railmind
MESSAGE=event 11: After resume not every setting came back: 26 written, 1 differ, 0 failed, 0 skipped. CPU ratio: 4 positions written.\n$name($((0x0E020020))): expected 41 (0.800), read back 45 (0.820) | PRIORITY=4 | MESSAGE_ID=${base}000b | RAILMIND_EVENT=11 | SYSLOG_IDENTIFIER=railmind
MESSAGE=event 4: Railmind closed on request. | PRIORITY=6 | MESSAGE_ID=${base}0004 | RAILMIND_EVENT=4 | SYSLOG_IDENTIFIER=railmind" \
  "$shown"
check "no event line on stderr" bash -c "! grep -aqE '^(<[0-9]>)?event [0-9]+' '$WORK/railmind.err'"
check "the traces still go to stderr" grep -q '^Restore: 26 written, 1 differ' "$WORK/railmind.err"
finish
