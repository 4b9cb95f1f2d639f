#!/usr/bin/env bash
# Runs the end-to-end tests against a built kbexplain under a private Xvfb, D-Bus session
# and AT-SPI bus: first the cases of test_kbexplain.py, then, with Orca started in the same
# session, those of test_orca.py. Usage: run_e2e.sh PATH/TO/kbexplain [-k PATTERN]...
# Ends with the line "N passed, M failed" for both together; exits non-zero when any case
# failed, when no case ran, or when Orca could not start.
set -uo pipefail

E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=session.sh
source "$E2E_DIR/session.sh"

# The pyatspi bindings are Debian's, so the system interpreter, not whatever python3 is first.
PYTHON=/usr/bin/python3
# Bound of the whole python run; each case has its own, smaller one.
TOTAL_LIMIT=${E2E_TOTAL_LIMIT:-1500}

if (($# < 1)); then
    echo "usage: $0 PATH/TO/kbexplain [-k PATTERN]..." >&2
    echo "0 passed, 1 failed"
    exit 2
fi
exe=$1
shift
if [[ ! -x $exe || -d $exe ]]; then
    e2e_log "not an executable: $exe"
    echo "0 passed, 1 failed"
    exit 2
fi
exe=$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")

finish() {
    local status=$?
    trap - EXIT INT TERM HUP
    local passed=0 failed=0 p f stage
    for stage in results results-orca; do
        if [[ -n ${E2E_TMP:-} && -s $E2E_TMP/$stage ]]; then
            read -r p f _ <"$E2E_TMP/$stage"
            ((passed += p, failed += f))
        fi
    done
    e2e_cleanup
    ((status == 0 && failed > 0)) && status=1
    ((status == 0 && passed == 0)) && status=1
    ((status != 0 && failed == 0)) && failed=1
    echo "$passed passed, $failed failed"
    exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

e2e_require_debs "${E2E_DEBS[@]}" "${E2E_ORCA_DEBS[@]}" || exit 1
if ! "$PYTHON" -c 'import pyatspi' 2>/dev/null; then
    e2e_log "$PYTHON cannot import pyatspi"
    exit 1
fi
e2e_start_session || exit 1
e2e_log "display $DISPLAY, session bus $DBUS_SESSION_BUS_ADDRESS"

export E2E_CASE_DIR="$E2E_TMP"
# One copy for the whole run, so that a rebuild meanwhile cannot hand cases a half-written file.
mkdir "$E2E_TMP/under-test"
cp -- "$exe" "$E2E_TMP/under-test/kbexplain" || exit 1
exe=$E2E_TMP/under-test/kbexplain
# Runs one file of cases within what is left of the bound of the whole run. In the
# background, so that a signal to this script runs its traps at once.
started=$SECONDS
run_cases() {
    local left=$((TOTAL_LIMIT - (SECONDS - started)))
    ((left > 0)) || left=1
    timeout --kill-after=10 "$left" "$PYTHON" -u "$E2E_DIR/$1" --exe "$exe" --results "$E2E_TMP/$2" "${@:3}" </dev/null &
    E2E_PIDS+=($!)
    wait "$!"
    local code=$?
    ((code == 124)) && e2e_log "the test run exceeded $TOTAL_LIMIT s and was stopped"
    return "$code"
}

run_cases test_kbexplain.py results "$@"
status=$?

# The screen reader stage: each case starts an Orca of its own. Orca that does not start fails its case, here and
# in CI alike: a stage that cannot listen must never pass by saying nothing.
e2e_prepare_orca
e2e_log "screen reader cases: Orca $(/usr/bin/python3 -c 'from orca import orca_platform; print(orca_platform.version)')"
run_cases test_orca.py results-orca "$@" || status=1
exit "$status"
