# Sourced by run_e2e.sh and screenshot.sh: a private X display, D-Bus session bus and
# AT-SPI bus for one run, torn down on every way out. Nothing here may block without a bound.
#
# Needs: E2E_DIR (this folder). Sets: E2E_TMP, DISPLAY, DBUS_SESSION_BUS_ADDRESS and the
# variables that make Qt publish its widgets over AT-SPI; e2e_prepare_orca, the preferences of the screen reader.

# Debian packages the session needs; installed when missing (the machine may be fresh).
E2E_DEBS=(xvfb dbus-daemon dbus-bin at-spi2-core python3-pyatspi python3-gi gir1.2-atspi-2.0 libx11-6 coreutils)
# What the screen reader stage needs besides: Orca itself, and xdotool to type and to focus windows.
E2E_ORCA_DEBS=(orca xdotool)

e2e_log() { printf 'e2e: %s\n' "$*" >&2; }

e2e_missing_debs() {
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null | grep -q '^install ok installed$' || printf '%s\n' "$pkg"
    done
}

# Installs the packages given that are missing. E2E_NO_INSTALL=1 only reports them.
e2e_require_debs() {
    local missing
    mapfile -t missing < <(e2e_missing_debs "$@")
    ((${#missing[@]} == 0)) && return 0
    if [[ ${E2E_NO_INSTALL:-0} == 1 || $(id -u) != 0 ]]; then
        e2e_log "missing packages: ${missing[*]}"
        return 1
    fi
    e2e_log "installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    timeout 300 apt-get update -qq >/dev/null 2>&1 || true
    timeout 600 apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null 2>&1 || {
        e2e_log "apt-get install failed for: ${missing[*]}"
        return 1
    }
}

E2E_PIDS=()

# Stops what this run started: first the processes it started itself, then anything they
# spawned (bus activations, the AT-SPI registry), found by the run token in their environment.
e2e_cleanup() {
    local pid i
    for pid in "${E2E_PIDS[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
    done
    for ((i = 0; i < 30; i++)); do
        local alive=0
        for pid in "${E2E_PIDS[@]}"; do
            kill -0 "$pid" 2>/dev/null && alive=1
        done
        ((alive)) || break
        sleep 0.1
    done
    for pid in "${E2E_PIDS[@]}"; do
        kill -KILL "$pid" 2>/dev/null || true
    done
    if [[ -n ${KBEXPLAIN_E2E_RUN:-} ]]; then
        local env_file
        for env_file in /proc/[0-9]*/environ; do
            pid=${env_file#/proc/}
            pid=${pid%/environ}
            [[ $pid == "$$" || $pid == "$BASHPID" ]] && continue
            if grep -qzx "KBEXPLAIN_E2E_RUN=$KBEXPLAIN_E2E_RUN" "$env_file" 2>/dev/null; then
                kill -KILL "$pid" 2>/dev/null || true
            fi
        done
    fi
    E2E_PIDS=()
    if [[ -n ${E2E_TMP:-} && -d $E2E_TMP && ${E2E_KEEP_TMP:-0} != 1 ]]; then
        rm -rf -- "$E2E_TMP"
    fi
}

# Waits up to $1 tenths of a second for the file $2 to be non-empty.
e2e_wait_file() {
    local i
    for ((i = 0; i < $1; i++)); do
        [[ -s $2 ]] && return 0
        sleep 0.1
    done
    return 1
}

e2e_start_session() {
    E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/kbexplain-e2e.XXXXXX")
    # A token in the environment of every process of this run, so that cleanup finds them all.
    export KBEXPLAIN_E2E_RUN
    KBEXPLAIN_E2E_RUN="$(basename "$E2E_TMP")-$$"
    mkdir -m 700 "$E2E_TMP/runtime"
    export XDG_RUNTIME_DIR="$E2E_TMP/runtime"
    export XDG_CONFIG_HOME="$E2E_TMP/config" XDG_CACHE_HOME="$E2E_TMP/cache" XDG_DATA_HOME="$E2E_TMP/data"
    unset WAYLAND_DISPLAY SESSION_MANAGER
    export QT_QPA_PLATFORM=xcb
    # The cases' modules are imported from the source tree, which must stay as it was.
    export PYTHONDONTWRITEBYTECODE=1

    # -displayfd lets the server choose a free display itself, so parallel runs never collide.
    export E2E_SCREEN=1280x1024
    Xvfb -displayfd 3 -screen 0 "${E2E_SCREEN}x24" -nolisten tcp -noreset \
        3>"$E2E_TMP/display" >"$E2E_TMP/xvfb.log" 2>&1 &
    E2E_PIDS+=($!)
    if ! e2e_wait_file 100 "$E2E_TMP/display"; then
        e2e_log "Xvfb did not start; see its log:"
        cat "$E2E_TMP/xvfb.log" >&2
        return 1
    fi
    export DISPLAY=":$(tr -dc 0-9 <"$E2E_TMP/display")"

    # A private session bus: the AT-SPI bus launcher registers on it and Qt asks it for the bus.
    dbus-daemon --session --nofork --nopidfile --print-address=3 \
        3>"$E2E_TMP/bus" >"$E2E_TMP/dbus.log" 2>&1 &
    E2E_PIDS+=($!)
    if ! e2e_wait_file 100 "$E2E_TMP/bus"; then
        e2e_log "dbus-daemon did not start; see its log:"
        cat "$E2E_TMP/dbus.log" >&2
        return 1
    fi
    export DBUS_SESSION_BUS_ADDRESS
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$E2E_TMP/bus")
    unset AT_SPI_BUS_ADDRESS

    /usr/libexec/at-spi-bus-launcher --launch-immediately >"$E2E_TMP/atspi.log" 2>&1 &
    E2E_PIDS+=($!)
    local i owned=0
    for ((i = 0; i < 100; i++)); do
        if timeout 5 dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true'; then
            owned=1
            break
        fi
        sleep 0.1
    done
    if ((!owned)); then
        e2e_log "the AT-SPI bus launcher did not register; see its log:"
        cat "$E2E_TMP/atspi.log" >&2
        return 1
    fi
    # What a screen reader does when it starts; Qt's bridge also follows the variables below.
    timeout 5 dbus-send --session --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
        string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null 2>&1 || true
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
}

# Writes the preferences that every screen-reader case starts Orca with (tests/e2e/orcaspeech.py): no speech
# synthesizer, no braille display, no sounds and no key echo. Every utterance still goes to Orca's debug file as a line
# "SPEECH OUTPUT: '...'". Sets E2E_ORCA_PREFS to their folder.
e2e_prepare_orca() {
    export E2E_ORCA_PREFS="$E2E_TMP/orca-prefs"
    mkdir -p "$E2E_ORCA_PREFS"
    # Orca runs this file at start. Without a speech factory it neither starts speech-dispatcher nor needs a sound
    # device. Orca 51 keeps its settings in GSettings, where a value set for the run overrides the stored one.
    cat >"$E2E_ORCA_PREFS/orca-customizations.py" <<'PY'
try:
    import orca.settings as s
except ImportError:
    from orca import gsettings_registry, speech_manager

    for schema, key, value in (("speech", "speech-server-factory", ""), ("braille", "enabled", False),
                               ("sound", "enabled", False), ("typing-echo", "key-echo", False)):
        gsettings_registry.get_registry().set_runtime_value(schema, key, value)
    # It tries every factory that it knows where the chosen one gives no server.
    speech_manager.SPEECH_FACTORY_MODULES = []
else:
    s.speechServerFactory = ""
    s.enableBraille = False
    s.enableSound = False
    s.enableKeyEcho = False
PY
}
