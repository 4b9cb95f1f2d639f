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
# Without a session bus (outside a desktop session), Qt's bus library would launch one through dbus-launch where it
# is installed, and leave it running with its address in ~/.dbus: the program gets a bus of its own for its run.
if [[ -z ${DBUS_SESSION_BUS_ADDRESS:-} && ! -S ${XDG_RUNTIME_DIR:-/nonexistent}/bus ]] &&
    command -v dbus-run-session >/dev/null; then
    exec dbus-run-session -- "$root/build/kbexplain"
fi
exec "$root/build/kbexplain"
