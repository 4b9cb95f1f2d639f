#!/usr/bin/env bash
# Saves a screenshot of kbexplain running under a private Xvfb.
# Usage: screenshot.sh PATH/TO/kbexplain OUT.png [FOLDER] [--load] [--search TEXT] [--keep-box] [--window]
# FOLDER (default: the repository's examples/) is the working folder, holding bd.txt; its
# bd.ini is put beside a copy of the program. --keep-box shoots with the last box still open.
set -uo pipefail

E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=session.sh
source "$E2E_DIR/session.sh"

if (($# < 2)); then
    sed -n '3,5p' "${BASH_SOURCE[0]}" >&2
    exit 2
fi
exe=$(realpath -- "$1")
out=$(realpath -m -- "$2")
shift 2
folder="$E2E_DIR/../../examples"
if (($# > 0)) && [[ $1 != --* ]]; then
    folder=$1
    shift
fi
folder=$(realpath -- "$folder") || exit 2

trap e2e_cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

e2e_require_debs "${E2E_DEBS[@]}" imagemagick || exit 1
e2e_start_session || exit 1
export E2E_CASE_DIR="$E2E_TMP"
# In the background, so that a signal to this script runs its traps at once.
timeout --kill-after=10 300 /usr/bin/python3 -u "$E2E_DIR/shot.py" \
    --exe "$exe" --out "$out" --folder "$folder" "$@" </dev/null &
E2E_PIDS+=($!)
wait "$!"
