#!/usr/bin/env bash
# The event forwarding query (packaging/windows/Railmind-subscription.xml)
# evaluated with xmllint's XPath against events rendered as Windows renders
# them (event XML: System/Provider Name, EventID with its Qualifiers, Level),
# one document per event as the event log evaluates it: it selects exactly
# Railmind's events 2, 11, 13, 14, 20 and 30, at whatever level, and nothing of
# another provider; every error and warning the program reports is among them
# but 3 (a fact of the board, at every start). packaging/windows/README.md
# gives the same query for wevtutil and Get-WinEvent. Windows matches the
# query's names without the event namespace; xmllint does not, so the
# rendered events are given here without their xmlns (the one difference).
#   tests/package/check_event_query.sh JOURNAL_IDS_PROGRAM (prints id, type per event)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
subscription=$root/packaging/windows/Railmind-subscription.xml
readme=$root/packaging/windows/README.md
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }
intended="2 11 13 14 20 30"
left_out="3"

xmllint --noout "$subscription" && ok "the subscription is well-formed" || fail "the subscription is not well-formed"
query_list=$(xmllint --xpath "string(/*[local-name()='Subscription']/*[local-name()='Query'])" "$subscription")
query=$(xmllint --xpath "string(/QueryList/Query[@Path='Application']/Select[@Path='Application'])" - <<<"$query_list")
[ -n "$query" ] && ok "the query list selects from the Application log: $query" || { fail "no query"; exit 1; }
check_in_readme() {  # what, text
  grep -qF -- "$2" "$readme" && ok "README gives the query $1" || fail "README lacks the query $1: $2"
}
check_in_readme "for wevtutil" "wevtutil qe Application /q:\"$query\""
check_in_readme "for Get-WinEvent" "Get-WinEvent -LogName Application -FilterXPath \"$query\""

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
render() {  # provider, event id, level: the event as the log renders it (without its xmlns)
  cat >"$tmp/event.xml" <<EOX
<Event>
  <System>
    <Provider Name="$1"/>
    <EventID Qualifiers="0">$2</EventID>
    <Version>0</Version>
    <Level>$3</Level>
    <Task>0</Task>
    <Opcode>0</Opcode>
    <Keywords>0x80000000000000</Keywords>
    <TimeCreated SystemTime="2026-12-31T12:00:00.0000000Z"/>
    <EventRecordID>42</EventRecordID>
    <Correlation/>
    <Execution ProcessID="1234" ThreadID="5678"/>
    <Channel>Application</Channel>
    <Computer>BOARD-7</Computer>
    <Security UserID="S-1-5-21-1-2-3-1001"/>
  </System>
  <EventData>
    <Data>EventID=$2</Data>
  </EventData>
</Event>
EOX
}
selected() { render "$@"; [ "$(xmllint --xpath "boolean($query)" "$tmp/event.xml")" = true ]; }

wrong=0
for provider in Railmind "Railmind Updater" Other; do
  for id in $(seq 0 40) 65535; do
    for level in 2 3 4; do
      want=false
      if [ "$provider" = Railmind ] && [[ " $intended " == *" $id "* ]]; then want=true; fi
      if selected "$provider" "$id" "$level"; then got=true; else got=false; fi
      if [ "$got" != "$want" ]; then
        fail "provider $provider, event $id, level $level: selected $got, intended $want"; wrong=$((wrong + 1))
      fi
    done
  done
done
[ "$wrong" -eq 0 ] && ok "exactly Railmind's events $intended are selected (of 3 providers, 42 ids, 3 levels)"

# Each error and warning the program reports is collected, or left out on purpose.
while IFS=$'\t' read -r id type _; do
  case "$type" in
    error | warning)
      if [[ " $intended $left_out " != *" $id "* ]]; then fail "the $type $id is neither collected nor left out"; fi ;;
  esac
done < <("$@")
ok "every error and warning the program reports is collected but $left_out"
echo "event forwarding query: $failures failed"
[ "$failures" -eq 0 ]
