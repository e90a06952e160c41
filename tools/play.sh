#!/bin/sh
# Configures, builds and starts the program with the given arguments.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$root/build/release" -j "$(nproc 2>/dev/null || echo 4)"
if [ -x "$root/build/release/host/corvanta" ]; then
    exec "$root/build/release/host/corvanta" "$@"
fi
exec "$root/build/release/tools/nes_headless" "$@"
