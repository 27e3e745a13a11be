#!/usr/bin/env bash
# packaging/windows/winget-manifests on a stand-in setup program: the
# manifests it writes pass check_winget.py, with the address from
# RAILMIND_DOWNLOAD_URL and with the placeholder; a changed setup program no
# longer matches its manifest; an address that is not https is refused.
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
if RAILMIND_DOWNLOAD_URL=http://downloads.example.com/x "$root/packaging/windows/winget-manifests" 9.8.7 "$setup" \
  "$tmp/http" 2>/dev/null; then
  fail "an http address was taken"
else
  echo "ok: an http address is refused"
fi
echo "winget manifest writer: $failures failed"
[ "$failures" -eq 0 ]
