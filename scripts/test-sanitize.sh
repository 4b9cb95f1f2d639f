#!/usr/bin/env bash
# Builds kbexplain and the whole test suite with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan,
# and runs the suite there. Any report fails the run: UBSan halts on its first finding, ASan and LeakSanitizer
# make the test program exit non-zero.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"

cd "$root"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"

export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
# Leaks inside the system's font and display libraries are theirs, not ours; see the file for each entry.
export LSAN_OPTIONS="suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --preset asan -j "$jobs"
