#!/usr/bin/env bash
# Profiles written by one account are replaced by the instance of another
# account that starts later: the real native Railmind run as two accounts
# (uids 65533 and 65534, made with setpriv; needs root), one after the other.
# Without root the test checks what it can: the profile folders are created
# open to every account (mode 0777, no sticky bit) whatever the umask.
#   BIN=build/native tests/faults/profiles_two_accounts.sh
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e/lib.sh"

FIRST=65533
SECOND=65534
folder_mode() { stat -c '%a' "$1"; }
owner_of() { stat -c '%u' "$1"; }

install_board "$SIMDIR/ovacpi-board.json"

if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null; then
  echo "not root or no setpriv: checking the folder modes only"
  (umask 077 && start_railmind) || finish
  "$CTL" --wait 5000 close >/dev/null 2>&1 || true
  wait_exit "$RAILMIND_PID" || true
  check_eq "the profile folder is open to every account" 777 "$(folder_mode "$PROFILES/..")"
  check_eq "its Default folder too" 777 "$(folder_mode "$PROFILES")"
  finish
fi

# The system's shared folders as a system sets them up: the root and the
# install folder readable by all (the simulator keeps its state there, so
# writable too), the machine-wide data folder open to new folders of every
# account (as Windows' ProgramData is), each account's runtime folder its own.
chmod 755 "$WORK" "$RAILMIND_ROOT"
chmod -R a+rwX "$RAILMIND_ROOT/opt" "$RAILMIND_ROOT/etc"
mkdir -p "$RAILMIND_ROOT/var/lib" "$RAILMIND_ROOT/run/user"
chmod 755 "$RAILMIND_ROOT/var" "$RAILMIND_ROOT/run" "$RAILMIND_ROOT/run/user"
chmod 1777 "$RAILMIND_ROOT/var/lib"
# The programs where every account can run them (a build tree may lie in a
# private home folder).
mkdir -p "$WORK/bin"
cp "$RAILMIND" "$CTL" "$WORK/bin/"
chmod 755 "$WORK/bin" "$WORK/bin/"*
RAILMIND=$WORK/bin/$(basename "$RAILMIND")
CTL=$WORK/bin/$(basename "$CTL")
for uid in $FIRST $SECOND; do
  mkdir -p "$RAILMIND_ROOT/run/user/$uid"
  chown "$uid:$uid" "$RAILMIND_ROOT/run/user/$uid"
  chmod 700 "$RAILMIND_ROOT/run/user/$uid"
done

run_as() {  # uid: starts railmind as that account and closes it once it runs
  local uid=$1
  # Each account keeps its status file in a state folder of its own.
  export XDG_STATE_HOME=$RAILMIND_ROOT/run/user/$uid/state
  setpriv --reuid="$uid" --regid="$uid" --clear-groups -- bash -c 'umask 022; exec "$0"' "$RAILMIND" \
    >"$WORK/railmind-$uid.out" 2>"$WORK/railmind-$uid.err" &
  local pid=$!
  PIDS+=($pid)
  local ready=1
  for _ in $(seq 200); do
    setpriv --reuid="$uid" --regid="$uid" --clear-groups -- "$CTL" --wait 2000 status >/dev/null 2>&1 && {
      ready=0
      break
    }
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  setpriv --reuid="$uid" --regid="$uid" --clear-groups -- "$CTL" --wait 5000 close >/dev/null 2>&1 || true
  wait_exit "$pid" || true
  return $ready
}

check "account $FIRST runs railmind" run_as $FIRST
check_eq "the profile folder is open to every account" 777 "$(folder_mode "$PROFILES/..")"
check_eq "its Default folder too" 777 "$(folder_mode "$PROFILES")"
check_eq "account $FIRST wrote the profile" $FIRST "$(owner_of "$PROFILES/Default.oc")"
check_eq "and the ratio profile" $FIRST "$(owner_of "$PROFILES/RatioDefault.oc")"

sim set 32 45 >/dev/null
# The simulator's own files, made by whoever called it first, are the board's
# state; every account's library must change them.
chmod a+rw "$INSTALL"/ovacpi-*
check "account $SECOND runs railmind" run_as $SECOND
check_eq "account $SECOND replaced the profile" $SECOND "$(owner_of "$PROFILES/Default.oc")"
check_eq "and the ratio profile" $SECOND "$(owner_of "$PROFILES/RatioDefault.oc")"
check_eq "the profile holds the values of the later start" "" "$(firmware_differs_from "$PROFILES/Default.oc")"
check_eq "no new file is left" "" "$(find "$PROFILES" -name '*.tmp')"

finish
