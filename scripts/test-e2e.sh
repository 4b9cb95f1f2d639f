#!/usr/bin/env bash
# Runs the end-to-end tests of tests/e2e on the kbexplain that scripts/test.sh built in build/, under a private
# X server and accessibility bus. Evidence of failed cases is kept in build/e2e-artifacts.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
exe="$root/build/kbexplain"
[ -x "$exe" ] || cmake --build "$root/build" --target kbexplain
# The cases check the program's and Orca's English texts, in whatever locale the suite is run: C.UTF-8 is built
# into glibc (2.35 on), and LANGUAGE would still pick translations.
export LC_ALL=C.UTF-8
unset LANGUAGE
export E2E_ARTIFACTS="${E2E_ARTIFACTS:-$root/build/e2e-artifacts}"
# The cases' temporary files and a runtime folder for what starts before the session has its own, removed at the end.
run_dir="$(mktemp -d "${TMPDIR:-/tmp}/kbexplain-e2e-run.XXXXXX")"
trap 'rm -rf -- "$run_dir"' EXIT
mkdir "$run_dir/tmp"
mkdir -m 700 "$run_dir/runtime"
export TMPDIR="$run_dir/tmp" XDG_RUNTIME_DIR="$run_dir/runtime"
bash "$root/tests/e2e/run_e2e.sh" "$exe"
