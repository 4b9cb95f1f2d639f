#!/usr/bin/env bash
# Builds kbexplain and the whole test suite with clang in build-clang, warnings as errors, and runs the suite
# there: the two compilers optimise differently around running out of memory, and the memory-limit cases only run
# without the sanitizers.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"

cd "$root"
cmake --preset clang >/dev/null
cmake --build --preset clang -j "$jobs"
ctest --preset clang -j "$jobs"
