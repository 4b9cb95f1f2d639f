#!/usr/bin/env bash
# Builds kbexplain and starts it on the sample knowledge base: examples/bd.txt as the working directory's
# outline file, and examples/bd.ini copied beside the built executable.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh" run
cd "$root"
# A first configuration leaves the tests out, whose libraries only the test command installs; a build/ that the test
# command configured keeps them.
tests=()
[ -f build/CMakeCache.txt ] || tests=(-DKBEXPLAIN_BUILD_TESTS=OFF)
cmake --preset dev "${tests[@]}" >/dev/null
cmake --build --preset dev --target kbexplain
cp "$root/examples/bd.ini" "$root/build/bd.ini"
cd "$root/examples"
exec "$root/build/kbexplain"
