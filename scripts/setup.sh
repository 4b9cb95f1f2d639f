#!/usr/bin/env bash
# Installs the Debian packages that kbexplain needs, where they are missing, on Debian 12 or 13, as root or through
# sudo. Usage: scripts/setup.sh [run|test|debian]
#   run     building and running the program (scripts/run.sh)
#   test    that, and the test tools: clang and its sanitizer and fuzzing runtimes, clang-format, Xvfb, AT-SPI,
#           Orca, and the packaging tools and checks: debhelper, lintian, hardening-check (devscripts), faketime
#           (scripts/test.sh); the default
#   debian  mmdebstrap, which scripts/test-debian.sh makes a fresh Debian root with
set -euo pipefail

# Each name exists on both releases.
run_packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev fonts-dejavu-core
)
test_packages=(
    "${run_packages[@]}" git
    libgtest-dev
    clang clang-format libclang-rt-dev
    xvfb xauth x11-utils imagemagick
    dbus dbus-x11 at-spi2-core python3 python3-pyatspi python3-gi gir1.2-atspi-2.0 orca xdotool
    desktop-file-utils dpkg-dev file librsvg2-bin lintian appstream man-db
    debhelper devscripts faketime
)
debian_packages=(mmdebstrap)

case "${1:-test}" in
run) packages=("${run_packages[@]}") ;;
test) packages=("${test_packages[@]}") ;;
debian) packages=("${debian_packages[@]}") ;;
*)
    echo "usage: $0 [run|test|debian]" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
