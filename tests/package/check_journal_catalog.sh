#!/usr/bin/env bash
# The journal message catalog (packaging/linux/railmind.catalog) against the
# program's events: exactly one entry per event, under the MESSAGE_ID the
# program sends, each with a subject; and journalctl itself compiles it and
# lists every entry (when journalctl is installed).
#   tests/package/check_journal_catalog.sh JOURNAL_IDS_PROGRAM (with the command that starts it, if any)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
ids_program=("$@")
catalog=$root/packaging/linux/railmind.catalog
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }

expected=$("${ids_program[@]}" | cut -f3 | sort)
[ -n "$expected" ] || { echo "FAIL: ${ids_program[*]} printed no events"; exit 1; }
found=$(sed -n 's/^-- \([0-9a-f]\{32\}\)$/\1/p' "$catalog" | sort)
if [ "$found" = "$expected" ]; then
  ok "one catalog entry per event, under its MESSAGE_ID ($(wc -l <<<"$expected") events)"
else
  fail "catalog ids differ from the program's:"; diff <(echo "$expected") <(echo "$found")
fi
dups=$(sed -n 's/^-- //p' "$catalog" | sort | uniq -d)
[ -z "$dups" ] && ok "no id twice" || fail "ids twice: $dups"
# Each entry's header: the id line, then Subject.
missing=$(awk '/^-- /{id=$2; getline; if ($0 !~ /^Subject: ./) print id}' "$catalog")
[ -z "$missing" ] && ok "every entry has a subject" || fail "entries without a subject: $missing"

if command -v journalctl >/dev/null; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  mkdir -p "$tmp/usr/lib/systemd/catalog"
  cp "$catalog" "$tmp/usr/lib/systemd/catalog/"
  if journalctl --root="$tmp" --update-catalog 2>"$tmp/err" && [ ! -s "$tmp/err" ]; then
    ok "journalctl compiles the catalog without a complaint"
  else
    fail "journalctl --update-catalog: $(cat "$tmp/err")"
  fi
  listed=$(journalctl --root="$tmp" --list-catalog | awk '$2 == "railmind:" {print $1}' | sort)
  [ "$listed" = "$expected" ] && ok "journalctl lists every event's entry" ||
    { fail "journalctl lists other entries:"; diff <(echo "$expected") <(echo "$listed"); }
else
  echo "skip: no journalctl here, the catalog was not compiled"
fi
echo "journal catalog: $failures failed"
[ "$failures" -eq 0 ]
