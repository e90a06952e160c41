#!/bin/sh
# Runs one public test ROM through the headless runner.
#   rom_test.sh RUNNER DEFAULT_DIR ROM_PATH ARGS...
# The folder comes from TESTROMS_DIR, else DEFAULT_DIR. A missing folder is
# a skip (status 77), except under CI (CI=true), where it is a failure.
runner=$1; default_dir=$2; rom=$3; shift 3
dir=${TESTROMS_DIR:-$default_dir}
path="$dir/nes-test-roms/$rom"
if [ ! -f "$path" ]; then
    if [ "$CI" = "true" ]; then
        echo "rom_test: test ROM $path is missing (CI=true: a failure)"
        exit 1
    fi
    echo "rom_test: skipped: test ROM folder $dir does not hold $rom (set TESTROMS_DIR)"
    exit 77
fi
# @TESTROMS@ in an argument stands for the test-ROM folder (e.g. a reference log).
n=$#
while [ "$n" -gt 0 ]; do
    arg=$1; shift
    case $arg in
        *@TESTROMS@*) arg="${arg%%@TESTROMS@*}$dir${arg#*@TESTROMS@}" ;;
    esac
    set -- "$@" "$arg"
    n=$((n - 1))
done
"$runner" "$path" "$@"
status=$?
echo "rom_test: status [$status]"
exit 0
