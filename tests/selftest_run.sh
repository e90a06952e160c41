#!/bin/sh
# Runs one self-test of the program and checks its outcome:
#   selftest_run.sh EXPECT [--pattern TEXT] [--no-file PATH] [--file PATH] -- PROGRAM ARGS...
# EXPECT is 0 (must pass) or 1 (must fail with exit code 1, not crash).
# The program runs from a scratch folder (its data folder) holding a
# settings file, which must be byte-identical afterwards; --pattern TEXT
# must appear in the output; --file PATH must exist afterwards and
# --no-file PATH must not.
expect=$1
shift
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
prog=$1
shift
scratch=$(mktemp -d /tmp/corvanta_selftest_XXXXXX) || exit 2
trap 'rm -rf "$scratch"' EXIT
cp "$prog" "$scratch/corvanta" || exit 2
ini="$scratch/corvanta.ini"
printf '; settings of a self-test run\nvolume=40\nstate_slot=3\n' > "$ini"
before=$(cksum < "$ini")
[ -n "$nofile" ] && rm -f "$nofile"
[ -n "$file" ] && rm -f "$file"
out=$("$scratch/corvanta" "$@" 2>&1)
rc=$?
printf '%s\n' "$out"
after=absent
[ -f "$ini" ] && after=$(cksum < "$ini")
fail=0
if [ "$rc" != "$expect" ]; then
    echo "selftest_run: exit code $rc, expected $expect"
    fail=1
fi
case "$out" in
*"data folder: $scratch/"*) ;;
*) echo "selftest_run: the program did not use its scratch data folder"; fail=1 ;;
esac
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
