#!/usr/bin/env bash
# The release of the committed HEAD, end to end (scripts/release):
# - a tree with uncommitted changes is refused;
# - reproducible: two unsigned releases from two clones in different folders,
#   one after the other, give the same Railmind.exe, uninstaller, setup
#   program, zip, SHA256SUMS and winget installer manifest, byte for byte,
#   and SHA256SUMS verifies; the zip holds the administrative templates and
#   the winget manifests match the setup program (tests/package/check_winget.py);
# - signed: with a throwaway certificate authority and code-signing
#   certificate made here, Railmind.exe (as shipped in the zip), the
#   uninstaller the setup program carries and the setup program pass
#   osslsigncode's check against that authority, and fail it after one
#   changed byte;
# - the signed setup program installs and uninstalls: the installer
#   scenarios (tests/installer) run against a signed build, which has to be
#   the 64-bit one where the kernel cannot start 32-bit programs (signing is
#   the same there), and the uninstaller the setup program wrote is the
#   signed one.
#   tests/package/check_release.sh [WORK_DIR]
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-$root/build/release-test}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }
check() {  # description, command...
  local what=$1; shift
  if "$@"; then ok "$what"; else fail "$what"; fi
}
elapsed() { echo "$(($(date +%s) - $1)) s"; }

rm -rf "$work"
mkdir -p "$work"
version=$(sed -nE 's/^project\(Railmind VERSION ([0-9.]+).*/\1/p' "$root/CMakeLists.txt")
name=Railmind-$version

# Two clones of HEAD; the second one's folder is longer and has a space.
one=$work/one/Railmind
two="$work/second place/x/Railmind"
git clone -q "$root" "$one" && git clone -q "$root" "$two" || { echo "FAIL: cloning $root"; exit 1; }

release() {  # clone, log name, [environment...]
  local clone=$1 label=$2 started; shift 2
  started=$(date +%s)
  if (cd "$clone" && env "$@" scripts/release) >"$work/$label.log" 2>&1; then
    echo "$label: $(elapsed "$started")"
    return 0
  fi
  fail "$label"; tail -n 30 "$work/$label.log"; return 1
}
built() { echo "$1/build/release/src/build/windows"; }  # clone: its release build folder

# --- reproducible ------------------------------------------------------------
release "$one" release-unsigned-1 || exit 1
grep -q "the release is unsigned" "$work/release-unsigned-1.log" && ok "an unsigned release says so" ||
  fail "the unsigned release does not say so"
sleep 1
release "$two" release-unsigned-2 || exit 1
out=build/release/src/build/windows
for file in "dist/$name-setup.exe" "dist/$name-win32.zip" dist/SHA256SUMS dist/winget/Railmind.Railmind.installer.yaml \
            "$out/host/Railmind.exe" "$out/packaging/windows/Uninstall.exe"; do
  check "$(basename "$file") is the same from both folders" cmp "$one/$file" "$two/$file"
done
echo "SHA256SUMS of both unsigned releases:"
sed 's/^/  /' "$one/dist/SHA256SUMS"
check "sha256sum -c SHA256SUMS" bash -c "cd '$one/dist' && sha256sum --quiet -c SHA256SUMS"
if grep -aq -e "$work" -e "$root" "$(built "$two")/host/Railmind.exe"; then
  fail "Railmind.exe holds a build folder"
else
  ok "Railmind.exe holds no build folder"
fi
stamp=$(TZ=UTC i686-w64-mingw32-objdump -p "$(built "$one")/host/Railmind.exe" | sed -n 's/^Time\/Date[[:space:]]*//p')
check "PE time stamp of Railmind.exe is the commit's ($stamp)" \
  test "$(TZ=UTC date -d "$stamp" +%s 2>/dev/null)" = "$(git -C "$root" log -1 --format=%ct)"
mkdir -p "$work/zip" && (cd "$work/zip" && cmake -E tar xf "$one/dist/$name-win32.zip")
check "the zip holds the built Railmind.exe" cmp "$work/zip/$name/Railmind.exe" "$(built "$one")/host/Railmind.exe"
check "the zip holds the built railmind-ctl.exe" cmp "$work/zip/$name/railmind-ctl.exe" "$(built "$one")/tools/railmind-ctl.exe"
check "the zip holds the text on the manual way" grep -q "The manual way" "$work/zip/$name/README.txt"
check "the zip holds the administrative templates" cmp "$work/zip/$name/PolicyDefinitions/Railmind.admx" \
  "$root/packaging/windows/Railmind.admx"
check "the zip holds their en-US strings" cmp "$work/zip/$name/PolicyDefinitions/en-US/Railmind.adml" \
  "$root/packaging/windows/en-US/Railmind.adml"
check "the winget manifests match the setup program" python3 "$root/tests/package/check_winget.py" \
  "$one/dist/winget" "$one/dist/$name-setup.exe" "$version"

# A release is a commit: a changed file is refused, and dist/ stays as it was.
echo "// changed" >>"$two/host/WinMain.cpp"
if (cd "$two" && scripts/release) >"$work/release-changed.log" 2>&1; then
  fail "a release of a tree with uncommitted changes was made"
else
  grep -q "uncommitted changes" "$work/release-changed.log" && ok "a tree with uncommitted changes is refused" ||
    { fail "a changed tree failed for another reason"; tail -n 20 "$work/release-changed.log"; }
fi
check "dist/ untouched by the refused release" cmp "$one/dist/SHA256SUMS" "$two/dist/SHA256SUMS"

# --- signed ------------------------------------------------------------------
ca=$work/ca
mkdir -p "$ca" && chmod 700 "$ca"
printf 'basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' \
  >"$ca/signing.ext"
openssl rand -hex 16 >"$ca/password" && chmod 600 "$ca/password"
if ! {
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$ca/ca.key" -out "$ca/ca.crt" -days 2 \
    -subj "/CN=Railmind Test CA" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" &&
  openssl req -newkey rsa:2048 -nodes -keyout "$ca/signing.key" -out "$ca/signing.csr" \
    -subj "/CN=Railmind Test Signing" &&
  openssl x509 -req -in "$ca/signing.csr" -CA "$ca/ca.crt" -CAkey "$ca/ca.key" -CAcreateserial \
    -out "$ca/signing.crt" -days 2 -extfile "$ca/signing.ext" &&
  openssl pkcs12 -export -inkey "$ca/signing.key" -in "$ca/signing.crt" -certfile "$ca/ca.crt" \
    -out "$ca/signing.p12" -passout "file:$ca/password"
} >"$work/ca.log" 2>&1; then
  cat "$work/ca.log"; echo "FAIL: making the test certificates"; exit 1
fi
sign_env=("RAILMIND_SIGN_PKCS12=$ca/signing.p12" "RAILMIND_SIGN_PASSWORD_FILE=$ca/password")

verify() { osslsigncode verify -CAfile "$ca/ca.crt" -in "$1" >"$work/verify.log" 2>&1; }
# One byte in the middle of the file (code or packed data), not the signature.
tampered() {  # file: prints the path of a changed copy
  local copy=$work/tampered-$(basename "$1") size offset byte
  cp "$1" "$copy"
  size=$(stat -c %s "$copy"); offset=$((size / 3))
  byte=$(od -An -tu1 -j "$offset" -N1 "$copy" | tr -d ' ')
  printf "$(printf '\\%03o' $(((byte + 1) % 256)))" | dd of="$copy" bs=1 seek="$offset" conv=notrunc status=none
  echo "$copy"
}

if release "$one" release-signed "${sign_env[@]}"; then
  grep -q "signing with" "$work/release-signed.log" && ok "the signed release says it signs" ||
    fail "the signed release does not say it signs"
  mkdir -p "$work/zip-signed" && (cd "$work/zip-signed" && cmake -E tar xf "$one/dist/$name-win32.zip")
  for file in "$work/zip-signed/$name/Railmind.exe" "$work/zip-signed/$name/railmind-ctl.exe" \
              "$(built "$one")/packaging/windows/Uninstall.exe" \
              "$one/dist/$name-setup.exe"; do
    what=$(basename "$file")
    if verify "$file"; then
      ok "$what: signature verifies against the test authority"
      grep -q "SHA256" "$work/verify.log" && ok "$what: SHA-256 digest" || fail "$what: not a SHA-256 digest"
    else
      fail "$what: signature does not verify"; tail -n 15 "$work/verify.log"
    fi
    if verify "$(tampered "$file")"; then fail "$what: verifies after one changed byte"; else
      ok "$what: one changed byte fails the check"; fi
  done
  check "sha256sum -c SHA256SUMS (signed)" bash -c "cd '$one/dist' && sha256sum --quiet -c SHA256SUMS"
  check "the winget manifests match the signed setup program" python3 "$root/tests/package/check_winget.py" \
    "$one/dist/winget" "$one/dist/$name-setup.exe" "$version"
fi

# --- the signed setup program installs and uninstalls -------------------------
preset=windows
if ! { [ -x /usr/lib/wine/wine ] && /usr/lib/wine/wine --version >/dev/null 2>&1; }; then
  preset=windows64
  echo "note: this kernel cannot run 32-bit programs; the installer scenarios run from a signed 64-bit build"
fi
bin=$work/$preset-signed
started=$(date +%s)
if (cd "$one" &&
    cmake --preset "$preset" -B "$bin" "-DRAILMIND_SIGN_PKCS12=$ca/signing.p12" \
      "-DRAILMIND_SIGN_PASSWORD_FILE=$ca/password" >"$work/configure-signed.log" 2>&1 &&
    cmake --build "$bin" -j "$(nproc)" --target installer-scenario-programs >"$work/build-signed.log" 2>&1); then
  echo "signed $preset build: $(elapsed "$started")"
  started=$(date +%s)
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  KEEP_WORK=1 xvfb-run -a ctest --test-dir "$bin" -L installer --output-on-failure >"$work/ctest-signed.log" 2>&1
  grep -E "Test +#|tests passed" "$work/ctest-signed.log"
  grep -q "100% tests passed" "$work/ctest-signed.log" && ok "installer scenarios with the signed setup program" ||
    { fail "installer scenarios with the signed setup program"; tail -n 40 "$work/ctest-signed.log"; }
  echo "installer scenarios: $(elapsed "$started")"
  installed=$(find "$bin/tests/installer/install.prefix/drive_c" -path '*/Railmind/Uninstall.exe' 2>/dev/null | head -n 1)
  if [ -n "$installed" ] && verify "$installed"; then
    ok "the uninstaller the setup program wrote is signed"
  else
    fail "the uninstaller the setup program wrote is not signed (${installed:-not found})"
  fi
  [ -n "$installed" ] && check "the written uninstaller is the one signed in the build" \
    cmp "$installed" "$bin/packaging/windows/Uninstall.exe"
  rm -rf "$bin"/tests/installer/*.prefix
else
  fail "building the signed $preset setup program"; tail -n 30 "$work/configure-signed.log" "$work/build-signed.log"
fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
