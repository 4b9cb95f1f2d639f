#!/usr/bin/env bash
# Installs what is missing, checks the format, builds kbexplain with its tests and runs the whole suite: the unit
# and window tests, then each further stage that scripts/ holds (sanitizers, fuzzing, end-to-end, installation).
# KBEXPLAIN_SKIP_STAGES, a list of stage names (format ctest clang sanitize fuzz e2e install), leaves those out.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh" test
jobs="$(nproc)"

skipped() { [[ " ${KBEXPLAIN_SKIP_STAGES:-} " == *" $1 "* ]] && echo "== $1: skipped"; }

# Every stage's temporary files and runtime folder (Qt's, the bus's, the screen reader's) live in a folder of this
# run, removed at its end.
run_dir="$(mktemp -d "${TMPDIR:-/tmp}/kbexplain-test.XXXXXX")"
trap 'rm -rf -- "$run_dir"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP
mkdir "$run_dir/tmp"
mkdir -m 700 "$run_dir/runtime"
export TMPDIR="$run_dir/tmp" XDG_RUNTIME_DIR="$run_dir/runtime"

cd "$root"
if ! skipped format; then
    echo "== format ($(clang-format --version))"
    git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
fi

cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"
skipped ctest || ctest --preset ci -j "$jobs"

for stage in clang sanitize fuzz e2e install; do
    script="$root/scripts/test-$stage.sh"
    if [ -f "$script" ] && ! skipped "$stage"; then
        echo "== $stage"
        bash "$script"
    fi
done
