#!/usr/bin/env bash
# Installs what is missing, checks the format, builds kbexplain with its tests and runs the whole suite: the unit
# and window tests, then each further stage that scripts/ holds (sanitizers, fuzzing, end-to-end, installation).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
jobs="$(nproc)"

cd "$root"
echo "== format"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs"

for stage in sanitize fuzz e2e install; do
    script="$root/scripts/test-$stage.sh"
    if [ -f "$script" ]; then
        echo "== $stage"
        bash "$script"
    fi
done
