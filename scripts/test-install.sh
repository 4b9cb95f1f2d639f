#!/usr/bin/env bash
# Checks what installing kbexplain gives, without touching the system's packages: cmake --install into a temporary
# prefix (a hardened and stripped program, desktop entry, icons, AppStream metadata, manual page, and the program
# started on an X server), then the Debian package that debian/ builds with dpkg-buildpackage from copies of the tree:
# hardened, reproducible from two builds, lintian --pedantic clean, and unpacked into a temporary root, where the
# program answers --version and --help without a display and starts on the offscreen platform. Only where CI is set
# and the script runs as root is the package also installed with apt-get and removed again.
#
# Usage: scripts/test-install.sh [BUILD_DIR]     (default: build/ in the repository, already built)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
app_id=io.github.kbexplain.Kbexplain

say() { printf 'test-install: %s\n' "$*"; }
fail() {
    printf 'test-install: FAIL: %s\n' "$*" >&2
    exit 1
}

[[ -x $build/kbexplain ]] || fail "no built program at $build/kbexplain; build first"
for tool in desktop-file-validate appstreamcli lintian man lexgrog dpkg-buildpackage dh hardening-check faketime dpkg-deb file \
    compare rsvg-convert xwininfo; do
    command -v "$tool" >/dev/null || fail "$tool is missing; scripts/setup.sh installs it"
done

package_state() { dpkg-query -W -f='${db:Status-Abbrev} ${Version}' kbexplain 2>/dev/null || echo "not known"; }
state_before="$(package_state)"

E2E_DIR="$root/tests/e2e"
# shellcheck source=SCRIPTDIR/../tests/e2e/session.sh
source "$E2E_DIR/session.sh"
tmp="$(mktemp -d "${TMPDIR:-/tmp}/kbexplain-install.XXXXXX")"
# apt-get reads the package as the user _apt, and man reads pages as the user man.
chmod 755 "$tmp"
system_package=0
cleanup() {
    e2e_cleanup
    if ((system_package)); then
        say "removing the package after a failure"
        DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y kbexplain </dev/null >/dev/null 2>&1 || true
    fi
    rm -rf -- "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# Nothing here may touch the invoking user's runtime folder, caches or settings; lintian keeps a cache too.
mkdir -m 700 "$tmp/runtime"
export XDG_RUNTIME_DIR="$tmp/runtime" XDG_CACHE_HOME="$tmp/cache" XDG_CONFIG_HOME="$tmp/config" HOME="$tmp/home"
mkdir "$HOME" "$tmp/tmp"
# lintian, cpack and dpkg-deb leave their temporary files here, removed with the rest.
export TMPDIR="$tmp/tmp"
# The X server is always the private one of session.sh, never the invoking user's.
unset WAYLAND_DISPLAY SESSION_MANAGER DISPLAY

# check_entry ENTRY EXEC PROGRAM: the entry validates and runs PROGRAM, written as EXEC, with no arguments.
check_entry() {
    local entry=$1 exec=$2 program=$3
    desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
    grep -qxF "Exec=$exec" "$entry" || fail "$entry has no line Exec=$exec"
    grep -qxF "TryExec=$program" "$entry" || fail "$entry has no line TryExec=$program"
    grep -qxF "Icon=$app_id" "$entry" || fail "$entry has no line Icon=$app_id"
}

# validate_metainfo FILE: strict validation. AppStream before 1.0 (Debian 12's 0.16) does not know the <developer>
# tag yet, which 1.0 asks for in place of the <developer_name> it deprecates: there, that one finding alone passes.
validate_metainfo() {
    local file=$1 log=$tmp/appstream.log findings
    appstreamcli validate --no-net --strict "$file" >"$log" 2>&1 && return 0
    findings="$(grep -E '^[EWI]: ' "$log" || true)"
    if [[ "$(appstreamcli --version)" == *"version: 0."* && -n $findings ]] &&
        ! grep -qvE '^I: [^ ]+:[0-9]+: unknown-tag developer$' <<<"$findings"; then
        return 0
    fi
    cat "$log" >&2
    fail "appstreamcli rejects the metainfo $file"
}

# check_share SHARE: the icons are the program's picture, the metadata validates, the manual page reads cleanly.
check_share() {
    local share=$1 size png page=$1/man/man1/kbexplain.1.gz
    for size in 32 48; do
        png="$share/icons/hicolor/${size}x${size}/apps/$app_id.png"
        [[ "$(file -b "$png")" == "PNG image data, $size x $size,"* ]] || fail "$png is not a $size by $size PNG"
    done
    # The 32 by 32 icon is the picture the window itself carries; the 48 by 48 one is the SVG drawn at that size.
    compare -metric AE "$root/widgets/ProgramIcon.xpm" "$share/icons/hicolor/32x32/apps/$app_id.png" null: \
        2>/dev/null || fail "the 32x32 icon differs from widgets/ProgramIcon.xpm"
    rsvg-convert -w 48 -h 48 "$share/icons/hicolor/scalable/apps/$app_id.svg" -o "$tmp/svg48.png" ||
        fail "the scalable icon does not render"
    compare -metric AE -fuzz 2% "$tmp/svg48.png" "$share/icons/hicolor/48x48/apps/$app_id.png" null: 2>/dev/null ||
        fail "the 48x48 icon differs from the scalable icon drawn at 48 pixels"
    validate_metainfo "$share/metainfo/$app_id.metainfo.xml"
    lexgrog "$page" >/dev/null || fail "lexgrog finds no NAME section in $page"
    MANWIDTH=80 man --warnings -l "$page" >"$tmp/man.txt" 2>"$tmp/man.err" || fail "man -l $page"
    [[ ! -s $tmp/man.err ]] || { cat "$tmp/man.err" >&2; fail "man warns about $page"; }
    grep -q '^SYNOPSIS' "$tmp/man.txt" || fail "man -l $page shows no SYNOPSIS"
}

# start_x11 PROGRAM ENTRY: it maps Form1 with the entry's window class, and ends with status 0 when the window is
# closed the way a window manager does it, by WM_DELETE_WINDOW.
start_x11() {
    local program=$1 entry=$2 work wm_class pid line i status=0
    wm_class="$(sed -n 's/^StartupWMClass=//p' "$entry")"
    if [[ -z ${DISPLAY:-} ]]; then
        e2e_require_debs "${E2E_DEBS[@]}" || fail "the X session lacks packages"
        e2e_start_session || fail "the X session did not start"
    fi
    work="$(mktemp -d "$tmp/work.XXXXXX")"
    (cd "$work" && exec "$program" </dev/null >"$work/out" 2>&1) &
    pid=$!
    E2E_PIDS+=("$pid")
    for ((i = 0; i < 600; i++)); do
        line="$(xwininfo -root -children 2>/dev/null | grep -F ' "Form1": (' || true)"
        [[ -n $line ]] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    [[ -n $line ]] || { cat "$work/out" >&2; fail "$program showed no window Form1 on the X server"; }
    [[ $line == *" \"$wm_class\")"* ]] || fail "the window's class in [$line] is not the entry's $wm_class"
    /usr/bin/python3 "$E2E_DIR/x11close.py" "$pid" Form1 || fail "Form1 went away before it could be closed"
    timeout 60 tail --pid="$pid" -f /dev/null || fail "$program did not end when its window was closed"
    wait "$pid" || status=$?
    ((status == 0)) || { cat "$work/out" >&2; fail "$program ended with status $status after WM_DELETE_WINDOW"; }
    say "ok: $program maps Form1 of class $wm_class on an X server and ends with status 0 when it is closed"
}

# check_hardened PROGRAM BUILD_DIR: hardened as Debian hardens (scripts/check-hardening.py) and stripped.
check_hardened() {
    /usr/bin/python3 "$root/scripts/check-hardening.py" "$1" "$2" || fail "$1 lacks some of the hardening"
    [[ "$(file -b "$1")" == *", stripped"* ]] || fail "$1 is not stripped: $(file -b "$1")"
    say "ok: $1 is hardened and stripped ($(stat -c %s "$1") bytes)"
}

# A blank in the prefix, as in a home folder with one, makes the entry quote the program's path.
prefix="$tmp/pre fix"
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" ||
    { cat "$tmp/install.log" >&2; fail "cmake --install"; }
[[ -x $prefix/bin/kbexplain ]] || fail "no program at $prefix/bin/kbexplain"
check_hardened "$prefix/bin/kbexplain" "$build"
[[ ! -e $prefix/bin/bd.ini ]] || fail "the install put a bd.ini beside the program, where the user keeps theirs"
for example in bd.txt bd.ini; do
    cmp -s "$root/examples/$example" "$prefix/share/doc/kbexplain/examples/$example" ||
        fail "the sample $example is not installed under share/doc/kbexplain/examples"
done
entry="$prefix/share/applications/$app_id.desktop"
check_entry "$entry" "\"$prefix/bin/kbexplain\"" "$prefix/bin/kbexplain"
check_share "$prefix/share"
say "ok: cmake --install gives a valid desktop entry and metadata, the icons, the manual page and the samples"
start_x11 "$prefix/bin/kbexplain" "$entry"

# The package, built the Debian way from copies of the tree, which stays as it was: twice, in different folders at
# different times (nine days on, through faketime), with different umasks and numbers of jobs, the first with the
# tests that dh_auto_test runs and the second without; the packages must be the same byte for byte. dpkg takes
# SOURCE_DATE_EPOCH from debian/changelog.
version="$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)"
arch="$(dpkg-architecture -qDEB_HOST_ARCH)"
jobs="$(nproc)"
((jobs <= 8)) || jobs=8
copy_source() {
    mkdir -p "$1"
    if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        (cd "$root" && git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' file; do
            [[ -e $file ]] && printf '%s\0' "$file"
        done | tar --null -T - -cf -) | tar -xf - -C "$1"
    else
        (cd "$root" && tar --exclude='./build*' --exclude='./obj-*' -cf - .) | tar -xf - -C "$1"
    fi
}
# build_package DIR [VARIABLE=VALUE...] [-- COMMAND PREFIX...]: the source in DIR/kbexplain-VERSION, the .debs in DIR.
build_package() {
    local dir=$1 log=$1/build.log started=$SECONDS
    shift
    local settings=() prefix=()
    while (($#)) && [[ $1 != -- ]]; do settings+=("$1") && shift; done
    (($#)) && shift && prefix=("$@")
    copy_source "$dir/kbexplain-$version"
    (cd "$dir/kbexplain-$version" && "${prefix[@]}" env "${settings[@]}" dpkg-buildpackage -us -uc -b </dev/null) \
        >"$log" 2>&1 || { tail -n 80 "$log" >&2; fail "dpkg-buildpackage -us -uc -b in $dir"; }
    say "built $(cd "$dir" && echo *.deb) in $dir in $((SECONDS - started)) s (${settings[*]}${prefix:+ under ${prefix[*]}})"
}
first="$tmp/package"
second="$tmp/again/in/another/folder"
mkdir -p "$first"
build_package "$first" DEB_BUILD_OPTIONS="parallel=$jobs"
(umask 0002 && build_package "$second" DEB_BUILD_OPTIONS="parallel=$(((jobs + 1) / 2)) nocheck" \
    DEB_BUILD_PROFILES=nocheck -- faketime -f +9d env FAKETIME_DONT_FAKE_MONOTONIC=1)
deb="$first/kbexplain_${version}_$arch.deb"
[[ -f $deb ]] || fail "dpkg-buildpackage made no $(basename "$deb")"
for built in "$first"/*.deb; do
    again="$second/$(basename "$built")"
    cmp -s "$built" "$again" || {
        diff <(dpkg-deb -c "$built") <(dpkg-deb -c "$again") >&2 || true
        fail "$(basename "$built") differs between the two builds"
    }
    say "ok: reproducible: $(basename "$built") is the same byte for byte from both builds ($(sha256sum <"$built" | cut -c1-16)...)"
done
[[ "$(cd "$first" && echo *.deb)" == "$(cd "$second" && echo *.deb)" ]] || fail "the two builds made different packages"

# lintian carries the checks of the package's form: fields, copyright, changelog, manual page, file permissions;
# on the source package too, made from a copy of its own.
copy_source "$tmp/source/kbexplain-$version"
(cd "$tmp/source" && dpkg-source --build "kbexplain-$version" </dev/null) >"$tmp/source.log" 2>&1 ||
    { cat "$tmp/source.log" >&2; fail "dpkg-source --build"; }
lintian_status=0
lintian --pedantic --display-experimental --fail-on none "$first/kbexplain_${version}_$arch.changes" \
    "$tmp/source/kbexplain_$version.dsc" >"$tmp/lintian.log" 2>&1 || lintian_status=$?
grep -v 'running with root privileges is not recommended' "$tmp/lintian.log" >"$tmp/lintian.tags" || true
# Lintian newer than Debian 13's asks for what Debian 12 cannot give: compat level 14, which Debian 12's debhelper
# lacks, and no Priority and Rules-Requires-Root fields, which Debian 12's and 13's lintian ask for. An override of
# a tag that it does not know is an error to Debian 12's lintian, so these are let pass here, where they come.
newer='^P: kbexplain source: (package-uses-old-debhelper-compat-version 13|redundant-priority-optional-field'
newer+=' \[debian/control:[0-9]+\]|redundant-rules-requires-root-no-field \[debian/control:[0-9]+\])$'
grep -E "$newer" "$tmp/lintian.tags" | sed 's/^/test-install: let pass, for Debian 12: /' || true
if ((lintian_status)) || grep -vE "$newer" "$tmp/lintian.tags" | grep -q .; then
    grep -vE "$newer" "$tmp/lintian.tags" >&2
    fail "lintian --pedantic reports on $(basename "$deb") or the other files of the build"
fi
say "ok: lintian $(lintian --version | awk '{print $2}') --pedantic --display-experimental reports nothing on the source and binary packages"
unpacked="$tmp/unpacked"
dpkg-deb -x "$deb" "$unpacked"
check_entry "$unpacked/usr/share/applications/$app_id.desktop" /usr/bin/kbexplain /usr/bin/kbexplain
check_share "$unpacked/usr/share"
program="$unpacked/usr/bin/kbexplain"
depends="$(dpkg-deb -f "$deb" Depends)"
# Computed by dpkg-shlibdeps from the libraries that the executable links; Debian 13 names Qt's libraries with the
# suffix t64 (64-bit time_t). Qt's platform plugins are a library's recommendation only, and the program needs them.
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins; do
    [[ $depends =~ (^|, )"$library"(t64)?( |,|$) ]] || fail "the package does not depend on $library: $depends"
done
check_hardened "$program" "$first/kbexplain-$version/obj-$(dpkg-architecture -qDEB_HOST_GNU_TYPE)"
# The release named by the program, the manual page, the metadata and the changelog is the package's.
[[ "$(env -u DISPLAY "$program" --version)" == "kbexplain $version" ]] || fail "--version does not say $version"
zgrep -q "^\.TH KBEXPLAIN 1 .* \"kbexplain $version\"" "$unpacked/usr/share/man/man1/kbexplain.1.gz" ||
    fail "the manual page is not of $version"
grep -qF "<release version=\"$version\"" "$unpacked/usr/share/metainfo/$app_id.metainfo.xml" ||
    fail "the metainfo has no release $version"
[[ "$(zcat "$unpacked/usr/share/doc/kbexplain/changelog.gz" | head -n 1)" == "kbexplain ($version) "* ]] ||
    fail "the changelog does not begin with $version"
help="$(cd "$tmp" && env -u DISPLAY "$program" --help)" || fail "--help ended with an error"
[[ $help == "Usage: kbexplain"* && $help == *"$tmp/bd.txt"* && $help == *"$unpacked/usr/bin/bd.ini"* ]] ||
    { printf '%s\n' "$help" >&2; fail "--help names neither the usage nor the two files' paths"; }

# Started on the offscreen platform it shows its window and waits; only a failure to start would end it.
(cd "$tmp" && exec env -u DISPLAY QT_QPA_PLATFORM=offscreen "$program" </dev/null >"$tmp/offscreen.log" 2>&1) &
offscreen=$!
E2E_PIDS+=("$offscreen")
sleep 3
kill -0 "$offscreen" 2>/dev/null ||
    { cat "$tmp/offscreen.log" >&2; fail "the unpacked program ended at once offscreen"; }
kill -TERM "$offscreen"
say "ok: unpacked, the program of $(basename "$deb") answers --version and --help and starts offscreen"

[[ "$(package_state)" == "$state_before" ]] || fail "the system's package kbexplain changed during this test"
if [[ -z ${CI:-} || $(id -u) != 0 ]] || ! command -v apt-get >/dev/null; then
    say "the package was checked without installing it (set CI=true, as root, to install it with apt-get too)"
    exit 0
fi
# Runs of this script on one machine take turns at the system's package.
lock=/run/lock/kbexplain-test-install.lock
mkdir -p /run/lock
exec 9>"$lock"
flock -w 1200 9 || fail "another run holds $lock"
if [[ "$(package_state)" == "ii "* ]]; then
    say "kbexplain is installed on this system already; the package is not installed over it"
    exit 0
fi
system_package=1
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "$deb" \
    </dev/null >"$tmp/apt.log" 2>&1 || { cat "$tmp/apt.log" >&2; fail "apt-get install $deb"; }
[[ "$(/usr/bin/kbexplain --version)" == "kbexplain $version" ]] || fail "the installed program does not run"
start_x11 /usr/bin/kbexplain "/usr/share/applications/$app_id.desktop"
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 remove --purge -y kbexplain \
    </dev/null >"$tmp/apt.log" 2>&1 || { cat "$tmp/apt.log" >&2; fail "apt-get remove kbexplain"; }
system_package=0
[[ ! -e /usr/bin/kbexplain && ! -e /usr/share/man/man1/kbexplain.1.gz ]] || fail "removing the package left files"
say "ok: the package installs with apt-get, the program starts from it, and it removes cleanly"
