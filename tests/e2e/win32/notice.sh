#!/usr/bin/env bash
# The notice through the real shell call, in a Wine desktop that draws a
# notification area: Show returns at once, the notice's icon is added, and it
# is deleted again by itself (Wine's balloon does not report that it has
# gone, so the icon's own time bound ends it here).
source "$(dirname "$0")/../lib.sh"
: "${NOTICE_PROBE_EXE:?NOTICE_PROBE_EXE must name the notice probe}"

out=$(timeout 120 "$WINE_EXEC" explorer /desktop=railmind-notice,1024x768 "$NOTICE_PROBE_EXE" \
  "Railmind: not every setting came back after sleep" "CPU Core Voltage. railmind-ctl status shows the rest." \
  90000 2>>"$WORK/wine.err" | tr -d '\r')
echo "$out"
check "the notice is shown" grep -q '^shown, returned after ' <<<"$out"
check "its icon is added" grep -qx 'icon up' <<<"$out"
check "its icon is deleted by itself" grep -q '^icon gone after ' <<<"$out"
finish
