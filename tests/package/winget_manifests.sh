#!/usr/bin/env bash
# packaging/windows/winget-manifests on a stand-in setup program: the
# manifests it writes pass check_winget.py, with the address from
# RAILMIND_DOWNLOAD_URL and with the placeholder; a changed setup program no
# longer matches its manifest; an address that is not an https folder of
# printable ASCII is refused, and one of YAML's own characters is one value.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
setup=$tmp/Railmind-9.8.7-setup.exe
head -c 4096 /dev/urandom >"$setup"

RAILMIND_DOWNLOAD_URL=https://downloads.example.com/railmind/9.8.7/ \
  "$root/packaging/windows/winget-manifests" 9.8.7 "$setup" "$tmp/given" >/dev/null || fail "writing with an address"
python3 "$root/tests/package/check_winget.py" "$tmp/given" "$setup" 9.8.7 \
  https://downloads.example.com/railmind/9.8.7/Railmind-9.8.7-setup.exe || fail "the manifests with an address"
env -u RAILMIND_DOWNLOAD_URL "$root/packaging/windows/winget-manifests" 9.8.7 "$setup" "$tmp/placeholder" >/dev/null ||
  fail "writing without an address"
python3 "$root/tests/package/check_winget.py" "$tmp/placeholder" "$setup" 9.8.7 \
  https://example.invalid/railmind/9.8.7/Railmind-9.8.7-setup.exe || fail "the manifests with the placeholder"

printf 'x' >>"$setup"
if python3 "$root/tests/package/check_winget.py" "$tmp/given" "$setup" 9.8.7 >"$tmp/changed.log"; then
  fail "a changed setup program still matches its manifest"
else
  grep -q "FAIL: installer: SHA256" "$tmp/changed.log" && echo "ok: a changed setup program fails the hash" ||
    fail "the changed setup program failed for another reason"
fi
# Addresses that would cut the installer's address or add keys to the YAML,
# or that are no https folder: each refused with a reason, exit 2, nothing
# written; --check-address (the release's check before its build) refuses it
# too.
refused_rows=(
  "http://downloads.example.com/x"
  "https://"
  "https:///railmind/"
  "https://downloads.example.com/railmind/#/"
  "https://downloads.example.com/railmind?v=1/"
  $'https://downloads.example.com/railmind/\nInstallerSha256: 00'
  $'https://downloads.example.com/railmind/\n'
  $'https://downloads.example.com/rail\rmind/'
  $'https://downloads.example.com/rail\tmind/'
  "https://downloads.example.com/rail mind/"
  "https://downloads.example.com/it's/"
  'https://downloads.example.com/"x"/'
  $'https://downloads.example.com/caf\xc3\xa9/'
  $'https://downloads.example.com/\x7f/'
)
n=0
for address in "${refused_rows[@]}"; do
  n=$((n + 1))
  shown=$(printf '%q' "$address")
  code=0
  RAILMIND_DOWNLOAD_URL=$address "$root/packaging/windows/winget-manifests" 9.8.7 "$setup" "$tmp/refused$n" \
    >/dev/null 2>"$tmp/refused$n.err" || code=$?
  check_code=0
  RAILMIND_DOWNLOAD_URL=$address "$root/packaging/windows/winget-manifests" --check-address 2>/dev/null ||
    check_code=$?
  if [ "$code" -eq 2 ] && [ "$check_code" -eq 2 ] && [ ! -e "$tmp/refused$n" ] &&
    grep -q "RAILMIND_DOWNLOAD_URL must be an https:// folder address" "$tmp/refused$n.err"; then
    echo "ok: refused: $shown"
  else
    fail "address $shown: exit $code (--check-address $check_code), $(cat "$tmp/refused$n.err")"
  fi
done
# Characters that an address may hold and YAML would take for syntax come
# out as the one scalar they are.
odd='https://downloads.example.com/a&b/*c/!d/[e]/{f},g/%41/~h:8/\x/`y`/^z|$/-@=;<>'
RAILMIND_DOWNLOAD_URL=$odd "$root/packaging/windows/winget-manifests" 9.8.7 "$setup" "$tmp/odd" >/dev/null ||
  fail "writing with an address of YAML's characters"
python3 "$root/tests/package/check_winget.py" "$tmp/odd" "$setup" 9.8.7 "$odd/Railmind-9.8.7-setup.exe" ||
  fail "an address of YAML's characters is one scalar"
echo "winget manifest writer: $failures failed"
[ "$failures" -eq 0 ]
