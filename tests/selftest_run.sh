#!/bin/sh
# Runs one self-test of the program and checks its outcome:
#   selftest_run.sh EXPECT DATA_DIR [--pattern TEXT] [--no-file PATH] [--file PATH] -- PROGRAM ARGS...
# EXPECT is 0 (must pass) or 1 (must fail with exit code 1, not crash).
# The settings file in DATA_DIR must be byte-identical afterwards (or still
# absent); --pattern TEXT must appear in the output; --file PATH must exist
# afterwards and --no-file PATH must not.
expect=$1
data=$2
shift 2
pattern=""
nofile=""
file=""
while [ "$1" != "--" ]; do
    case "$1" in
    --pattern) pattern=$2; shift 2 ;;
    --no-file) nofile=$2; shift 2 ;;
    --file) file=$2; shift 2 ;;
    *) echo "selftest_run: bad option $1"; exit 2 ;;
    esac
done
shift
ini="$data/corvanta.ini"
before=absent
[ -f "$ini" ] && before=$(cksum < "$ini")
[ -n "$nofile" ] && rm -f "$nofile"
[ -n "$file" ] && rm -f "$file"
out=$("$@" 2>&1)
rc=$?
printf '%s\n' "$out"
after=absent
[ -f "$ini" ] && after=$(cksum < "$ini")
fail=0
if [ "$rc" != "$expect" ]; then
    echo "selftest_run: exit code $rc, expected $expect"
    fail=1
fi
if [ "$before" != "$after" ]; then
    echo "selftest_run: the settings file changed"
    fail=1
fi
if [ -n "$pattern" ]; then
    case "$out" in
    *"$pattern"*) ;;
    *) echo "selftest_run: missing in the output: $pattern"; fail=1 ;;
    esac
fi
if [ -n "$nofile" ] && [ -e "$nofile" ]; then
    echo "selftest_run: $nofile was written"
    fail=1
fi
if [ -n "$file" ] && [ ! -s "$file" ]; then
    echo "selftest_run: $file was not written"
    fail=1
fi
exit $fail
