#!/usr/bin/env bash
# The Windows build's test file refused when it is a pipe on a drive path:
# under Wine a FIFO of the Linux side, reached through Z:, opens as a pipe.
# This script holds it open without writing, so a read of it would wait,
# and names it to the test.
set -euo pipefail
: "${TEST_EXE:?TEST_EXE must name PlatformTest.exe}" "${WINE_EXEC:?WINE_EXEC must name the Wine launcher}"
dir=$(mktemp -d)
trap 'exec 3>&-; rm -rf "$dir"' EXIT
mkfifo "$dir/fifo"
exec 3<>"$dir/fifo"
RAILMIND_TEST_HELD_FIFO="Z:${dir//\//\\}\\fifo" \
  "$WINE_EXEC" "$TEST_EXE" --gtest_filter='TestSleepFileTest.AFifoOnADrivePathFailsAtOnce'
