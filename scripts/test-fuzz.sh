#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz, replays the seed corpora in fuzz/corpus as a regression,
# then fuzzes each target from those seeds for KBEXPLAIN_FUZZ_SECONDS (60 by default).
# A failing input is saved as build-fuzz/findings/TARGET-crash-*; replay it with build-fuzz/fuzz/TARGET_fuzzer FILE.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
seconds="${KBEXPLAIN_FUZZ_SECONDS:-60}"

cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
mkdir -p "$build/findings"
status=0
for target in outline ini; do
    fuzzer="$build/fuzz/${target}_fuzzer"
    seeds="$root/fuzz/corpus/$target"
    log="$build/findings/$target.log"

    echo "-- $target: seed corpus"
    if ! "$fuzzer" "$seeds"/* >"$log" 2>&1; then
        tail -n 40 "$log"
        status=1
        continue
    fi

    echo "-- $target: fuzzing for ${seconds}s"
    # New inputs go to a corpus of the build, never into the repository's seeds.
    mkdir -p "$build/corpus-$target"
    if "$fuzzer" "$build/corpus-$target" "$seeds" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
        -dict="$root/fuzz/$target.dict" -artifact_prefix="$build/findings/$target-" -print_final_stats=1 \
        >"$log" 2>&1; then
        grep -E '^stat::(number_of_executed_units|new_units_added)' "$log" || true
    else
        tail -n 60 "$log"
        status=1
    fi
done
exit "$status"
