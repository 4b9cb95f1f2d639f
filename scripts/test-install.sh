#!/usr/bin/env bash
# Installs kbexplain from a built tree into a temporary prefix and checks what a desktop needs of it: the desktop
# entry validates and runs the installed program, the icons are in place, and the installed program starts and
# ends with status 0, both on the offscreen platform and on an X server. Then builds the Debian package with CPack,
# inspects it, and when run as root on Debian installs it, starts the program from it and removes it again.
#
# Usage: scripts/test-install.sh [BUILD_DIR]     (default: build/ in the repository, already built)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
app_id=io.github.kbexplain.Kbexplain
python=/usr/bin/python3

say() { printf 'test-install: %s\n' "$*"; }
fail() {
    printf 'test-install: FAIL: %s\n' "$*" >&2
    exit 1
}

apt_get() {
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@" </dev/null
}

[[ -x $build/kbexplain ]] || fail "no built program at $build/kbexplain; build first"
for tool in desktop-file-validate cpack dpkg-deb dpkg-shlibdeps compare rsvg-convert xprop Xvfb g++ pkg-config; do
    command -v "$tool" >/dev/null || fail "$tool is missing; scripts/setup.sh installs it"
done

tmp="$(mktemp -d /tmp/kbexplain-install.XXXXXX)"
# apt-get reads the package as the user _apt.
chmod 755 "$tmp"
started=()
system_package=0
cleanup() {
    local pid
    for pid in "${started[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
    done
    for pid in "${started[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    if ((system_package)); then
        say "removing the package after a failure"
        apt_get remove --purge -y kbexplain >/dev/null 2>&1 || true
    fi
    rm -rf -- "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# Nothing the program does may touch the invoking user's runtime folder, caches or settings.
mkdir -m 700 "$tmp/runtime"
export XDG_RUNTIME_DIR="$tmp/runtime" XDG_CACHE_HOME="$tmp/cache" XDG_CONFIG_HOME="$tmp/config"
unset WAYLAND_DISPLAY SESSION_MANAGER
# A bus that is not there: without any address libdbus would start one of its own for the X display.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/no-bus"

# Reads the entry as a desktop would: the value of KEY in [Desktop Entry], with the string escapes undone, or Exec
# split into its arguments by the quoting rules of freedesktop.org desktop entries, one per line.
cat >"$tmp/entry.py" <<'EOF'
import sys

ESCAPES = {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}
RESERVED = set(" \t\n\"'\\><~|&;$*?#()`")


def unescape(value):
    out, i = [], 0
    while i < len(value):
        c = value[i]
        if c == "\\" and i + 1 < len(value) and value[i + 1] in ESCAPES:
            out.append(ESCAPES[value[i + 1]])
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def group(path):
    entries, current = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if not line or line.startswith("#"):
                continue
            if line.startswith("["):
                current = line
                continue
            if current == "[Desktop Entry]":
                key, _, value = line.partition("=")
                entries[key.strip()] = value.strip()
    return entries


def split_exec(command):
    args, arg, quoted, started, i = [], [], False, False, 0
    while i < len(command):
        c = command[i]
        if quoted:
            if c == "\\" and i + 1 < len(command) and command[i + 1] in "\"`$\\":
                arg.append(command[i + 1])
                i += 1
            elif c == '"':
                quoted = False
            else:
                arg.append(c)
        elif c == " ":
            if started:
                args.append("".join(arg))
                arg, started = [], False
        elif c == '"':
            quoted = started = True
        elif c in RESERVED:
            sys.exit(f"Exec holds an unquoted {c!r}: {command!r}")
        else:
            arg.append(c)
            started = True
        i += 1
    if quoted:
        sys.exit(f"Exec has an unclosed quote: {command!r}")
    if started:
        args.append("".join(arg))
    result = []
    for a in args:
        if "%" in a.replace("%%", ""):
            sys.exit(f"Exec holds a field code, but the program takes no arguments: {command!r}")
        result.append(a.replace("%%", "%"))
    return result


path, key = sys.argv[1], sys.argv[2]
entries = group(path)
if key not in entries:
    sys.exit(f"{path} has no {key}")
value = unescape(entries[key])
print("\n".join(split_exec(value)) if key == "Exec" else value)
EOF
entry_value() { "$python" "$tmp/entry.py" "$1" "$2"; }

# check_entry ENTRY PROGRAM: the entry validates, and runs PROGRAM with no arguments under our icon's name.
check_entry() {
    local entry=$1 program=$2 exec
    [[ -f $entry ]] || fail "no desktop entry at $entry"
    desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
    exec="$(entry_value "$entry" Exec)" || fail "cannot read Exec of $entry"
    [[ $exec == "$program" ]] || fail "Exec of $entry runs [$exec], not [$program]"
    [[ "$(entry_value "$entry" TryExec)" == "$program" ]] || fail "TryExec of $entry is not $program"
    [[ "$(entry_value "$entry" Icon)" == "$app_id" ]] || fail "Icon of $entry is not $app_id"
    [[ "$(entry_value "$entry" Type)" == Application ]] || fail "$entry is not an application"
}

# check_icons SHARE: the three icons under SHARE/icons/hicolor are the program's picture.
check_icons() {
    local hicolor=$1/icons/hicolor size png
    for size in 32 48; do
        png="$hicolor/${size}x${size}/apps/$app_id.png"
        [[ -f $png ]] || fail "no ${size}x${size} icon at $png"
        [[ "$(file -b "$png")" == "PNG image data, $size x $size,"* ]] || fail "$png is not a $size by $size PNG"
    done
    [[ -f $hicolor/scalable/apps/$app_id.svg ]] || fail "no scalable icon"
    # The 32 by 32 icon is the picture the window itself carries; the 48 by 48 one is the SVG drawn at that size.
    compare -metric AE "$root/platform/ProgramIcon.xpm" "$hicolor/32x32/apps/$app_id.png" null: 2>/dev/null ||
        fail "the 32x32 icon differs from platform/ProgramIcon.xpm"
    rsvg-convert -w 48 -h 48 "$hicolor/scalable/apps/$app_id.svg" -o "$tmp/svg48.png" ||
        fail "the scalable icon does not render"
    compare -metric AE -fuzz 2% "$tmp/svg48.png" "$hicolor/48x48/apps/$app_id.png" null: 2>/dev/null ||
        fail "the 48x48 icon differs from the scalable icon drawn at 48 pixels"
}

# On the offscreen platform nothing outside the process can reach the window, so a preloaded helper asks the main
# window to close once it has been painted, as a click on its close button would. The program itself has no hook.
cat >"$tmp/close_on_paint.cpp" <<'EOF'
#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <cstdio>

namespace {

class CloseOnFirstPaint : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!closing_ && event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* window = static_cast<QWidget*>(watched);
            if (window->isWindow() && window->isVisible()) {
                closing_ = true;
                std::fprintf(stderr, "close_on_paint: closing \"%s\"\n", qPrintable(window->windowTitle()));
                QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    bool closing_ = false;
};

void Install() { QCoreApplication::instance()->installEventFilter(new CloseOnFirstPaint); }

} // namespace

Q_COREAPP_STARTUP_FUNCTION(Install)
EOF
# shellcheck disable=SC2046 # pkg-config prints several flags
g++ -std=c++17 -shared -fPIC -o "$tmp/close_on_paint.so" "$tmp/close_on_paint.cpp" \
    $(pkg-config --cflags --libs Qt6Widgets) || fail "cannot build the offscreen close helper"

# start_offscreen PROGRAM: it shows its window, closes when asked and ends with status 0.
start_offscreen() {
    local program=$1 work status=0
    work="$(mktemp -d "$tmp/work.XXXXXX")"
    (cd "$work" && QT_QPA_PLATFORM=offscreen LD_PRELOAD="$tmp/close_on_paint.so" \
        timeout --kill-after=10 120 "$program" </dev/null >"$work/out" 2>&1) || status=$?
    ((status == 0)) || { cat "$work/out" >&2; fail "$program on the offscreen platform ended with status $status"; }
    grep -qx 'close_on_paint: closing "Form1"' "$work/out" ||
        { cat "$work/out" >&2; fail "$program ended without showing its window Form1"; }
    say "ok: $program starts on the offscreen platform and ends with status 0"
}

# On an X server the window is closed the way a window manager does it: WM_DELETE_WINDOW, sent by the helper of
# the end-to-end tests. Before that, its class must be the StartupWMClass of the entry, which docks match it by.
cat >"$tmp/x11run.py" <<'EOF'
import subprocess
import sys
import time

sys.path.insert(0, sys.argv[1])
import x11close

program, work, wm_class = sys.argv[2], sys.argv[3], sys.argv[4]
LIMIT = 120  # only a hang reaches it
proc = subprocess.Popen([program], cwd=work, stdin=subprocess.DEVNULL)
try:
    deadline = time.monotonic() + LIMIT
    while not (windows := [w for w, title in x11close.top_level_windows(proc.pid) if title == "Form1"]):
        if proc.poll() is not None:
            sys.exit(f"{program} ended with status {proc.returncode} before it showed Form1")
        if time.monotonic() > deadline:
            sys.exit(f"{program} showed no window Form1")
        time.sleep(0.05)
    prop = subprocess.run(["xprop", "-id", str(windows[0]), "WM_CLASS"], capture_output=True, text=True, check=True)
    classes = [part.strip().strip('"') for part in prop.stdout.partition("=")[2].split(",")]
    if len(classes) != 2 or classes[1] != wm_class:
        sys.exit(f"the window's WM_CLASS is {prop.stdout.strip()!r}, the entry's StartupWMClass {wm_class!r}")
    if not x11close.close_window(proc.pid, "Form1"):
        sys.exit("Form1 went away before it could be closed")
    status = proc.wait(timeout=LIMIT)
    if status != 0:
        sys.exit(f"{program} ended with status {status} after WM_DELETE_WINDOW")
finally:
    if proc.poll() is None:
        proc.kill()
        proc.wait()
EOF

display=""
start_x_server() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
    started+=($!)
    local i
    for ((i = 0; i < 300; i++)); do
        [[ -s $tmp/display ]] && break
        kill -0 "${started[-1]}" 2>/dev/null || break
        sleep 0.1
    done
    [[ -s $tmp/display ]] || { cat "$tmp/xvfb.log" >&2; fail "Xvfb did not start"; }
    display=":$(tr -dc 0-9 <"$tmp/display")"
}

# start_x11 PROGRAM ENTRY: it maps Form1 with the entry's window class, and ends with status 0 when closed.
start_x11() {
    local program=$1 entry=$2 work wm_class
    wm_class="$(entry_value "$entry" StartupWMClass)" || fail "$entry names no StartupWMClass"
    [[ -n $display ]] || start_x_server
    work="$(mktemp -d "$tmp/work.XXXXXX")"
    DISPLAY=$display QT_QPA_PLATFORM=xcb timeout --kill-after=10 300 "$python" "$tmp/x11run.py" "$root/tests/e2e" \
        "$program" "$work" "$wm_class" </dev/null ||
        fail "$program on the X server did not start and end cleanly"
    say "ok: $program maps its window on an X server and ends with status 0 when it is closed"
}

# A blank in the prefix, as in a home folder with one, makes the entry quote the program's path.
prefix="$tmp/pre fix"
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log" >&2; fail "cmake --install"; }
entry="$prefix/share/applications/$app_id.desktop"
[[ -x $prefix/bin/kbexplain ]] || fail "no program at $prefix/bin/kbexplain"
[[ ! -e $prefix/bin/bd.ini ]] || fail "the install put a bd.ini beside the program, where the user keeps theirs"
for example in bd.txt bd.ini; do
    cmp -s "$root/examples/$example" "$prefix/share/doc/kbexplain/examples/$example" ||
        fail "the sample $example is not installed under share/doc/kbexplain/examples"
done
check_entry "$entry" "$prefix/bin/kbexplain"
check_icons "$prefix/share"
say "ok: cmake --install puts the program, a valid desktop entry, the icons and the samples under the prefix"
start_offscreen "$prefix/bin/kbexplain"
start_x11 "$prefix/bin/kbexplain" "$entry"

mkdir -m 755 "$tmp/package"
(cd "$tmp/package" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/package" </dev/null) \
    >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log" >&2; fail "cpack -G DEB"; }
shopt -s nullglob
debs=("$tmp/package"/kbexplain_*.deb)
shopt -u nullglob
((${#debs[@]} == 1)) || { cat "$tmp/cpack.log" >&2; fail "cpack made ${#debs[@]} packages named kbexplain_*.deb"; }
deb=${debs[0]}
chmod 644 "$deb"

dpkg-deb -I "$deb" >"$tmp/info" || fail "dpkg-deb -I cannot read $deb"
dpkg-deb -c "$deb" >"$tmp/contents" || fail "dpkg-deb -c cannot list $deb"
[[ "$(dpkg-deb -f "$deb" Package)" == kbexplain ]] || fail "the package is not named kbexplain"
[[ "$(dpkg-deb -f "$deb" Architecture)" == "$(dpkg --print-architecture)" ]] || fail "the package's architecture"
depends="$(dpkg-deb -f "$deb" Depends)"
# Computed by dpkg-shlibdeps from the libraries that the executable links.
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
    [[ $depends =~ (^|, )"$library"( |,|$) ]] || fail "the package does not depend on $library: $depends"
done
for path in ./usr/bin/kbexplain ./usr/share/applications/$app_id.desktop \
    ./usr/share/icons/hicolor/32x32/apps/$app_id.png ./usr/share/icons/hicolor/48x48/apps/$app_id.png \
    ./usr/share/icons/hicolor/scalable/apps/$app_id.svg ./usr/share/doc/kbexplain/examples/bd.ini; do
    awk -v path="$path" '$6 == path { found = 1 } END { exit !found }' "$tmp/contents" || { cat "$tmp/contents" >&2; fail "the package does not hold $path"; }
done
dpkg-deb -x "$deb" "$tmp/unpacked"
check_entry "$tmp/unpacked/usr/share/applications/$app_id.desktop" /usr/bin/kbexplain
check_icons "$tmp/unpacked/usr/share"
say "ok: $(basename "$deb") holds the program, entry and icons; Depends: $depends"

if [[ $(id -u) != 0 || ! -f /etc/debian_version ]] || ! command -v apt-get >/dev/null; then
    say "not root on Debian: the package was built and inspected, not installed"
    exit 0
fi
# Runs of this script on one machine take turns at the system's package.
exec 9>"/tmp/kbexplain-test-install.lock"
flock -w 1200 9 || fail "another run holds /tmp/kbexplain-test-install.lock"
if dpkg-query -W -f='${Status}' kbexplain 2>/dev/null | grep -q 'ok installed'; then
    say "kbexplain is installed on this system already; the package is not installed over it"
    exit 0
fi
system_package=1
apt_get install -y --no-install-recommends "$deb" >"$tmp/apt.log" 2>&1 ||
    { cat "$tmp/apt.log" >&2; fail "apt-get install $deb"; }
dpkg-query -W -f='${Status}' kbexplain | grep -q 'ok installed' || fail "apt-get did not install kbexplain"
check_entry /usr/share/applications/$app_id.desktop /usr/bin/kbexplain
start_offscreen /usr/bin/kbexplain
start_x11 /usr/bin/kbexplain /usr/share/applications/$app_id.desktop
apt_get remove --purge -y kbexplain >"$tmp/apt.log" 2>&1 || { cat "$tmp/apt.log" >&2; fail "apt-get remove kbexplain"; }
system_package=0
[[ ! -e /usr/bin/kbexplain && ! -e /usr/share/applications/$app_id.desktop ]] ||
    fail "removing the package left its files behind"
say "ok: the package installs with apt-get, the program starts from it, and it removes cleanly"
