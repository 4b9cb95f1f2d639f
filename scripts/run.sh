#!/usr/bin/env bash
# Builds kbexplain and starts it on the sample knowledge base: examples/bd.txt as the working directory's
# outline file, and examples/bd.ini copied beside the built executable.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
cd "$root"
cmake --preset dev >/dev/null
cmake --build --preset dev --target kbexplain
cp "$root/examples/bd.ini" "$root/build/bd.ini"
cd "$root/examples"
exec "$root/build/kbexplain"
