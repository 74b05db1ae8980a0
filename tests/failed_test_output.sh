#!/bin/sh
# scripts/failed-test-output, which ./test runs after a failed run, lists the failed tests
# and the end of their output; a log that a full disk left missing is named with the
# reason and the failed tests are still listed, with no Python traceback.
#   failed_test_output.sh SCRIPT
set -u
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "$1"; echo "--- its output:"; cat "$work/out"; status=1; }

# A whole run: both logs.
printf '3:Suite.Broken\n' > "$work/LastTestsFailed.log"
printf '3/9 Test: Suite.Broken\nCommand: x\nOutput:\n----\nfirst line\nthe last words\n<end of output>\n' \
    > "$work/LastTest.log"
"$script" "$work" > "$work/out" 2>&1 || fail "the script failed on a whole run"
grep -q '^==== Suite.Broken: the end of its output' "$work/out" || fail "a whole run: the failed test is not named"
grep -q '^the last words$' "$work/out" || fail "a whole run: the test's last words are not shown"

# The disk filled: the run's output log is missing.
rm "$work/LastTest.log"
"$script" "$work" > "$work/out" 2>&1 || fail "the script failed without the output log"
grep -q 'Traceback' "$work/out" && fail "without the output log: a traceback"
grep -q 'cannot read .*LastTest.log' "$work/out" || fail "without the output log: it does not say what it could not read"
grep -q '^==== Suite.Broken' "$work/out" || fail "without the output log: the failed test is not named"

# The list of failed tests is a folder (unreadable): said, not a traceback.
rm "$work/LastTestsFailed.log"
mkdir "$work/LastTestsFailed.log"
"$script" "$work" > "$work/out" 2>&1 || fail "the script failed on an unreadable list"
grep -q 'Traceback' "$work/out" && fail "an unreadable list: a traceback"
grep -q 'cannot read .*LastTestsFailed.log' "$work/out" || fail "an unreadable list: it does not say what it could not read"
exit "$status"
