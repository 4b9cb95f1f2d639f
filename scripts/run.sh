#!/usr/bin/env bash
# Builds kbexplain and starts it on the sample knowledge base: examples/bd.txt as the working directory's
# outline file, and examples/bd.ini copied beside the built executable.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" --target kbexplain
cp "$root/examples/bd.ini" "$root/build/bd.ini"
cd "$root/examples"
exec "$root/build/kbexplain"
