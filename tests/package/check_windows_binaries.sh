#!/usr/bin/env bash
# Checks the shipped Windows binaries of a build as files: machine type,
# subsystem, that they need nothing beside them but Windows' own libraries,
# the version resource, manifest and event message table of Railmind.exe, and the thirteen plain
# exports of the simulated ovacpi.dll, and the setup program: machine type,
# a manifest that asks for administrator rights, and the version of the
# project that Railmind.exe carries too. This is what can be checked of the
# 32-bit product on a machine that cannot run 32-bit programs.
#   tests/package/check_windows_binaries.sh BUILD_DIR TOOL_PREFIX [PE32|PE32+]
set -uo pipefail
build=$1
prefix=$2
magic=${3:-PE32}
objdump=$prefix-objdump
windres=$prefix-windres
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }

system_dlls='^(ADVAPI32|KERNEL32|msvcrt|SHELL32|USER32|SHFOLDER|ole32|WS2_32|api-ms-win-crt-[a-z0-9-]+)\.dll$'

check_pe() {  # file, subsystem text
  local file=$1 subsystem=$2 headers imports
  [ -f "$file" ] || { fail "$file is missing"; return; }
  headers=$("$objdump" -p "$file")
  grep -qE "^Magic[[:space:]]+[0-9a-f]+[[:space:]]+\($(sed 's/+/\\+/' <<<"$magic")\)" <<<"$headers" &&
    ok "$(basename "$file") is $magic" || fail "$(basename "$file") is not $magic"
  if [ -n "$subsystem" ]; then
    grep -q "Subsystem.*($subsystem)" <<<"$headers" &&
      ok "$(basename "$file") subsystem: $subsystem" || fail "$(basename "$file") subsystem is not $subsystem"
  fi
  imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | sort -u)
  local others
  others=$(grep -viE "$system_dlls" <<<"$imports" || true)
  [ -z "$others" ] && ok "$(basename "$file") needs only Windows' own libraries" ||
    fail "$(basename "$file") needs libraries that do not ship with Windows: $others"
}

check_pe "$build/host/Railmind.exe" "Windows GUI"
check_pe "$build/tools/railmind-ctl.exe" "Windows CUI"
check_pe "$build/tools/railmind-profile.exe" "Windows CUI"
check_pe "$build/sim/ovacpi/ovacpi.dll" ""

resources=$("$windres" -i "$build/host/Railmind.exe" -O rc 2>/dev/null)
grep -q 'VALUE "ProductName", "Railmind"' <<<"$resources" && ok "Railmind.exe has its version resource" ||
  fail "Railmind.exe has no version resource"
grep -q 'requestedExecutionLevel' <<<"$resources" && ok "Railmind.exe has its manifest" ||
  fail "Railmind.exe has no manifest"

# The message table of the events: one block header per run of ids (low id,
# high id, offset) after the count of blocks, all 32-bit words as windres
# prints them; US English, as Event Viewer asks first.
event_ids="1 2 3 4 10 11 12 13 14 20 21 30"
table=$(awk '/^LANGUAGE/ { lang = $0 } /^1 11 / { inside = 1; next } inside && /^END/ { exit }
             inside { print lang "|" $0 }' <<<"$resources")
words=($(cut -d'|' -f2- <<<"$table" | grep -oE '0x[0-9a-fA-F]+L' | tr -d L | head -n 64))
ids=""
if [ "${#words[@]}" -gt 0 ] && [ $((words[0])) -le 20 ]; then
  for ((b = 0; b < words[0]; b++)); do
    for ((id = words[1 + 3 * b]; id <= words[2 + 3 * b]; id++)); do ids+="${ids:+ }$id"; done
  done
fi
[ "$ids" = "$event_ids" ] && ok "Railmind.exe has a message for each event id ($event_ids)" ||
  fail "Railmind.exe message table ids: '${ids:-none}', expected '$event_ids'"
grep -q '^LANGUAGE 9, 1|' <<<"$table" && ok "the message table is US English" ||
  fail "the message table language: $(head -n 1 <<<"$table" | cut -d'|' -f1)"

expected="AcpiCallMethod AcpiFirstArg AcpiGGrp AcpiGetArgCount AcpiGetArgData AcpiGetArgType AcpiGetItem AcpiGetItemBuffer AcpiGetItemEx AcpiInit AcpiMbif AcpiNextArg AcpiSetItem"
exports=$("$objdump" -p "$build/sim/ovacpi/ovacpi.dll" |
  sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -nE 's/^[[:space:]]*\[[[:space:]]*[0-9]+\][[:space:]]+([A-Za-z_@0-9]+)$/\1/p' | sort | paste -sd' ')
[ "$exports" = "$expected" ] && ok "ovacpi.dll exports the thirteen plain names" ||
  fail "ovacpi.dll exports: $exports"
# The 32-bit build's stdcall library: the same plain names, undecorated.
if [ "$magic" = PE32 ]; then
  stdcall=$build/sim/ovacpi/stdcall/ovacpi.dll
  check_pe "$stdcall" ""
  exports=$("$objdump" -p "$stdcall" |
    sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -nE 's/^[[:space:]]*\[[[:space:]]*[0-9]+\][[:space:]]+([A-Za-z_@0-9]+)$/\1/p' | sort | paste -sd' ')
  [ "$exports" = "$expected" ] && ok "stdcall/ovacpi.dll exports the thirteen plain names" ||
    fail "stdcall/ovacpi.dll exports: $exports"
fi

# The setup program: the project version is the one of the build tree.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
setup=$build/packaging/windows/Railmind-$version-setup.exe
if [ -z "$version" ]; then
  fail "no project version in $build/CMakeCache.txt"
elif [ ! -f "$setup" ]; then
  fail "$setup is missing"
else
  name=$(basename "$setup")
  case $magic in PE32) format=pei-i386 ;; *) format=pei-x86-64 ;; esac
  "$objdump" -f "$setup" | grep -q "file format $format\$" && ok "$name is $format" ||
    fail "$name is not $format: $("$objdump" -f "$setup" | grep -o 'file format.*')"
  grep -qE "^Magic[[:space:]]+[0-9a-f]+[[:space:]]+\($(sed 's/+/\\+/' <<<"$magic")\)" <<<"$("$objdump" -p "$setup")" &&
    ok "$name is $magic" || fail "$name is not $magic"
  # The manifest is stored as plain text among the resources.
  level=$(LC_ALL=C grep -aoE '<requestedExecutionLevel level="[A-Za-z]+"' "$setup" | sed -E 's/.*"(.*)"/\1/' | sort -u)
  [ "$level" = requireAdministrator ] && ok "$name asks for administrator rights" ||
    fail "$name manifest execution level: '${level:-none}'"
  setup_rc=$("$windres" -i "$setup" -O rc 2>/dev/null)
  dotted=${version//./, }
  grep -q "^ *FILEVERSION $dotted, 0\$" <<<"$setup_rc" &&
    grep -q "VALUE \"ProductVersion\", \"$version\"" <<<"$setup_rc" && ok "$name has version $version" ||
    fail "$name version: $(grep -E 'FILEVERSION|ProductVersion' <<<"$setup_rc" | paste -sd' ')"
  grep -q "^ *FILEVERSION $dotted, 0\$" <<<"$resources" &&
    grep -q "VALUE \"ProductVersion\", \"$version.0\"" <<<"$resources" && ok "Railmind.exe has version $version" ||
    fail "Railmind.exe version: $(grep -E 'FILEVERSION|ProductVersion' <<<"$resources" | paste -sd' ')"
fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
