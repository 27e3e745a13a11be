#!/usr/bin/env bash
# scripts/check-includes against small trees made here: a tree that keeps
# every rule passes, and each planted fault of the table fails with its rule
# named, while each allowed case of the table still passes.
#   tests/conventions/check_includes_test.sh [CHECKER]
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
checker=${1:-$root/scripts/check-includes}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

put() {  # tree, file, lines...
  local tree=$1 file=$2; shift 2
  mkdir -p "$(dirname "$tree/$file")"
  printf '%s\n' "$@" >"$tree/$file"
}

# A tree that keeps every rule: an interface with both back ends, a private
# back-end part, each layer on the ones below, tests and harnesses that reach
# anything.
base() {
  local t=$1
  put "$t" platform/Clock.h '#pragma once' '#include <cstdint>'
  put "$t" platform/Status.h '#pragma once'
  put "$t" platform/win32/WindowsSupport.h '#pragma once' '#include <windows.h>'
  put "$t" platform/win32/Clock.cpp '#include "platform/Clock.h"' '#include "platform/win32/WindowsSupport.h"' \
    '#include <shlobj.h>'
  put "$t" platform/posix/Root.h '#pragma once'
  put "$t" platform/posix/Root.cpp '#include "platform/posix/Root.h"' '#include <sys/stat.h>'
  put "$t" platform/posix/Clock.cpp '#include "platform/Clock.h"' '#include "Root.h"' '#include <unistd.h>'
  put "$t" events/Events.h '#pragma once' '#include "platform/Status.h"'
  put "$t" firmware/Acpi.h '#pragma once' '#include "events/Events.h"' '#include "platform/Clock.h"'
  put "$t" mura/Pipe.h '#pragma once' '#include "platform/Clock.h"'
  put "$t" settings/Items.h '#pragma once' '#include "firmware/Acpi.h"'
  put "$t" sysctrl/Client.h '#pragma once' '#include "mura/Pipe.h"' '#include "events/Events.h"'
  put "$t" profiles/Writer.h '#pragma once' '#include "settings/Items.h"'
  put "$t" host/Main.cpp '#include "profiles/Writer.h"' '#include "sysctrl/Client.h"' '#include "Main.h"'
  put "$t" host/Main.h '#pragma once'
  put "$t" host/tests/MainTest.cpp '#include "host/Main.h"' '#include "tests/support/Doubles.h"'
  put "$t" tests/support/Doubles.h '#pragma once' '#include "platform/Clock.h"'
  put "$t" tests/e2e/win32/Probe.cpp '#include "platform/win32/WindowsSupport.h"'
  put "$t" platform/tests/ClockTest.cpp '#include "platform/posix/Root.h"' '#include "platform/win32/WindowsSupport.h"'
  put "$t" sim/lib/Sim.cpp '#include "lib/Sim.h"' '#include <unistd.h>'
  put "$t" sim/lib/Sim.h '#pragma once'
  put "$t" sysctrl/tests/Spawn.cpp '#include <process.h>' '#include <spawn.h>'
  put "$t" build/native/generated.cpp '#include <windows.h>' '#include "host/Main.h"'
}

# name | file | its lines (separated by ";") | expected: pass, or the words of the report
cases='
the tree as it is|||pass
windows.h in a layer|firmware/Load.cpp|#include <windows.h>|Windows header
Windows.h in any case, in a test|tests/support/Win.cpp|#include <Windows.h>|Windows header
another SDK header|host/Folders.cpp|#include <ShlObj.h>|Windows header
an SDK header through a win prefix|sysctrl/Sec.cpp|#include <winsvc.h>|Windows header
a layer includes one above it|firmware/Up.cpp|#include "settings/Items.h"|a layer includes only the layers below it
a layer includes one beside it|mura/Side.cpp|#include "firmware/Acpi.h"|a layer includes only the layers below it
the platform includes a layer|platform/Up.h|#pragma once;#include "events/Events.h"|a layer includes only the layers below it
a layer includes test code|host/Uses.cpp|#include "tests/support/Doubles.h"|the layers include no test
a layer includes its own tests|firmware/Uses.cpp|#include "firmware/tests/FakeBoard.h"|the layers include no test
(its header)|firmware/tests/FakeBoard.h|#pragma once|
a layer reaches into a back end|host/Direct.cpp|#include "platform/win32/WindowsSupport.h"|belongs to the win32 back end
one back end reaches into the other|platform/posix/Mix.h|#pragma once;#include "platform/win32/WindowsSupport.h"|belongs to the win32 back end
POSIX header in a layer|settings/Wait.cpp|#include <unistd.h>|POSIX header
POSIX sys/ header in the portable platform|platform/Stat.h|#pragma once;#include <sys/stat.h>|POSIX header
an interface with one back end only|platform/win32/Timer.cpp|#include "platform/Timer.h"|no platform/posix/Timer.cpp
(its header)|platform/Timer.h|#pragma once|no platform/posix/Timer.cpp
a back end without its interface|platform/posix/Orphan.cpp|#include <unistd.h>|back-end source without platform/Orphan.h
a folder in no layer|extras/Tool.cpp|#include "host/Main.h"|is in no layer
a test reaches any layer|firmware/tests/T.cpp|#include "host/Main.h";#include "platform/Clock.h";#include <unistd.h>|pass
a test reaches into a back end|firmware/tests/T.cpp|#include "platform/posix/Root.h"|belongs to the posix back end
a harness reaches into a back end|tests/support/Doubles.h|#pragma once;#include "platform/posix/Root.h"|belongs to the posix back end
a simulator reaches into a back end|sim/lib/Sim.cpp|#include "platform/posix/UniqueFd.h"|belongs to the posix back end
(its header)|platform/posix/UniqueFd.h|#pragma once;#include <unistd.h>|
a tool reaches into a back end, relative|tools/Ctl.cpp|#include "../platform/posix/Root.h"|belongs to the posix back end
a layer reaches up, relative|firmware/Up.cpp|#include "./../settings/Items.h"|a layer includes only the layers below it
a Windows-only harness past the door|tests/e2e/win32/Probe.cpp|#include "platform/win32/DllSearch.h"|belongs to the win32 back end
(its header)|platform/win32/DllSearch.h|#pragma once|
a Windows-only simulator part through the door|sim/lib/SimWin32.cpp|#include "platform/win32/WindowsSupport.h"|pass
a layer on a lower one, relative|profiles/Two.cpp|#include "Writer.h";#include "platform/Status.h"|pass
an interface without a back end|platform/Codes.h|#pragma once|pass
a private back-end part|platform/win32/Helper.cpp|#include "platform/win32/Helper.h"|pass
(its header)|platform/win32/Helper.h|#pragma once|pass
'

# Rows whose name is "(...)" add one more file to the case above them.
run_case() {  # name expected, files in $pending
  local name=$1 expect=$2 tree=$work/tree-$3 out rc
  rm -rf "$tree"; base "$tree"
  local row file lines parts
  for row in "${pending[@]}"; do
    IFS='|' read -r file lines <<<"$row"
    [ -n "$file" ] || continue
    IFS=';' read -ra parts <<<"$lines"
    put "$tree" "$file" "${parts[@]}"
  done
  out=$("$checker" "$tree" 2>&1); rc=$?
  if [ "$expect" = pass ]; then
    [ $rc -eq 0 ] || { echo "FAIL: $name: expected to pass, got rc=$rc:"; echo "$out"; failures=$((failures + 1)); return; }
  else
    if [ $rc -ne 1 ] || ! grep -qF -- "$expect" <<<"$out"; then
      echo "FAIL: $name: expected rc=1 and \"$expect\", got rc=$rc:"; echo "$out"; failures=$((failures + 1)); return
    fi
  fi
  echo "ok: $name"
}

pending=(); current=""; current_expect=""; index=0
while IFS='|' read -r name file lines expect; do
  [ -n "$name" ] || continue
  if [[ $name == \(*\) ]]; then pending+=("$file|$lines"); continue; fi
  [ -n "$current" ] && run_case "$current" "$current_expect" $index
  index=$((index + 1)); current=$name; current_expect=$expect; pending=("$file|$lines")
done <<<"$cases"
[ -n "$current" ] && run_case "$current" "$current_expect" $index

# The report names the file and line of the planted include.
tree=$work/tree-line
base "$tree"; put "$tree" settings/Line.cpp '#include "settings/Items.h"' '' '#include "host/Main.h"'
out=$("$checker" "$tree" 2>&1)
if grep -q '^settings/Line.cpp:3: ' <<<"$out"; then echo "ok: the report gives file and line"
else echo "FAIL: the report does not say settings/Line.cpp:3"; failures=$((failures + 1)); fi

[ $failures -eq 0 ] && echo "check-includes: every case as expected" || echo "check-includes: $failures case(s) failed"
[ $failures -eq 0 ]
