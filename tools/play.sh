#!/bin/sh
# Configures, builds and starts the program with the given arguments.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
# The dump named first is translated into native code at build time.
dump=""
if [ -n "$1" ] && [ -f "$1" ]; then
    dump="-DNATIVE_DUMP=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
fi
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release $dump
cmake --build "$root/build/release" -j "$(nproc 2>/dev/null || echo 4)"
if [ -x "$root/build/release/host/corvanta" ]; then
    exec "$root/build/release/host/corvanta" "$@"
fi
exec "$root/build/release/tools/nes_headless" "$@"
