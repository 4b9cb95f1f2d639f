#!/usr/bin/env bash
# Runs a README command as a newcomer would on a fresh Debian release: makes a minimal root of SUITE with mmdebstrap
# (the base system and git) from the Debian mirror that this machine's apt uses, clones the commit under test (HEAD;
# committed files only) into it, and runs the command there as root with an empty environment (no LANG, a PATH only).
# Needs root. The root lives under build-debian/ and is removed at the end, with every mount and process inside it,
# also when interrupted.
#
# Usage: scripts/test-debian.sh SUITE [test|run]     (bookworm for Debian 12, trixie for Debian 13)
#   test  bash scripts/test.sh (the default)
#   run   bash scripts/run.sh on the offscreen platform: passes when the program is built and still running after
#         5 seconds
# KBEXPLAIN_DEBIAN_MIRROR names the mirror in place of the machine's. For one's own iterations, KBEXPLAIN_SKIP_STAGES
# and KBEXPLAIN_FUZZ_SECONDS are passed on to scripts/test.sh where set, and KBEXPLAIN_DEBIAN_LANG sets LANG inside
# the root (to tell locale failures from others); CI sets none of them.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
suite="${1:?usage: $0 SUITE [test|run]}"
command="${2:-test}"
[[ $command == test || $command == run ]] || { echo "usage: $0 SUITE [test|run]" >&2; exit 2; }
[[ $(id -u) == 0 ]] || { echo "test-debian: needs root, for mmdebstrap and chroot" >&2; exit 1; }

say() { printf 'test-debian: %s\n' "$*" >&2; }

# mirror_lines SUITE: the machine's Debian sources, each as "deb URI SUITE[-updates|-security] COMPONENT", with the
# machine's own release replaced by SUITE.
mirror_lines() {
    local own
    own="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
    [[ -n $own ]] || return 0
    apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT) $(ORIGIN)' 'Created-By: Packages' |
        awk -v own="$own" -v suite="$1" '$4 == "Debian" && ($2 == own || index($2, own "-") == 1) {
            sub("^" own, suite, $2); print "deb " $1 " " $2 " " $3 }' | sort -u
}

if [[ -n ${KBEXPLAIN_DEBIAN_MIRROR:-} ]]; then
    mirrors=("deb $KBEXPLAIN_DEBIAN_MIRROR $suite main")
else
    mapfile -t mirrors < <(mirror_lines "$suite")
fi
((${#mirrors[@]})) || { say "no Debian mirror in this machine's apt sources; set KBEXPLAIN_DEBIAN_MIRROR"; exit 1; }
command -v mmdebstrap >/dev/null || bash "$repo/scripts/setup.sh" debian

mkdir -p "$repo/build-debian"
work="$(mktemp -d "$repo/build-debian/$suite.XXXXXX")"
rootfs="$work/root"
runner=""

# Stops the run inside the root, then unmounts what is still mounted under it, deepest first, and removes it.
cleanup() {
    local status=$? mount i
    trap - EXIT INT TERM HUP
    if [[ -n $runner ]]; then
        # The root's processes live in a PID namespace of their own: ending its first process ends them all.
        kill -TERM "$runner" 2>/dev/null || true
        for ((i = 0; i < 50; i++)); do
            kill -0 "$runner" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$runner" 2>/dev/null || true
        wait "$runner" 2>/dev/null || true
    fi
    # The mounts were made in a mount namespace that ended with the run; none should be left, but a root with a
    # mount under it is never removed.
    while read -r mount; do
        umount -l "$mount" 2>/dev/null || true
    done < <(awk -v root="$rootfs" 'index($2, root) == 1 { print $2 }' /proc/self/mounts | sort -r)
    if awk -v root="$rootfs" 'index($2, root) == 1 { found = 1 } END { exit !found }' /proc/self/mounts; then
        say "mounts are left under $rootfs; it is not removed"
    else
        rm -rf --one-file-system -- "$work"
        rmdir "$repo/build-debian" 2>/dev/null || true
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

say "making a minimal $suite root from ${mirrors[*]}"
started=$SECONDS
mkdir "$work/tmp"
TMPDIR="$work/tmp" mmdebstrap --quiet --variant=minbase --include=git "$suite" "$rootfs" "${mirrors[@]}" </dev/null
say "root made in $((SECONDS - started)) s"

# The commit under test, with nothing of the work tree.
head="$(git -C "$repo" rev-parse HEAD)"
git clone --quiet --no-checkout --no-hardlinks "$repo" "$rootfs/root/kbexplain"
git -C "$rootfs/root/kbexplain" fetch --quiet "$repo" "$head"
git -C "$rootfs/root/kbexplain" -c advice.detachedHead=false checkout --quiet --detach "$head"
say "cloned $head into /root/kbexplain"

if [[ $command == test ]]; then
    # Then the clone is as it was cloned, and the root's temporary folder as empty as mmdebstrap left it, but for the
    # X servers' socket folder, empty again, which Xvfb makes where the system has not (a booted one makes it at start).
    inner='cd /root/kbexplain && bash scripts/test.sh &&
        { git status --porcelain --ignored=no | grep . && echo "test-debian: FAIL: the clone changed" && exit 1;
          [ -z "$(ls -A /tmp | grep -vx .X11-unix; ls -A /tmp/.X11-unix 2>/dev/null)" ] ||
              { ls -lA /tmp; echo "test-debian: FAIL: files left in /tmp"; exit 1; };
          echo "test-debian: the clone is clean and /tmp is empty"; }'
else
    # run.sh ends by turning into the program: it passes when that process still runs 5 s later.
    inner='cd /root/kbexplain && { QT_QPA_PLATFORM=offscreen bash scripts/run.sh </dev/null & pid=$!; } &&
        while kill -0 "$pid" 2>/dev/null && [ "$(readlink /proc/$pid/exe)" != /root/kbexplain/build/kbexplain ]; do
            sleep 1; done &&
        sleep 5 && kill -0 "$pid" 2>/dev/null && echo "test-debian: kbexplain is running" && kill "$pid"'
fi
passed=()
for name in KBEXPLAIN_SKIP_STAGES KBEXPLAIN_FUZZ_SECONDS; do
    [[ -z ${!name:-} ]] || passed+=("$name=${!name}")
done
[[ -z ${KBEXPLAIN_DEBIAN_LANG:-} ]] || passed+=("LANG=$KBEXPLAIN_DEBIAN_LANG")
cp /etc/resolv.conf "$rootfs/etc/resolv.conf" 2>/dev/null || true
# A mount and PID namespace of the run's own: its mounts and processes go when it ends.
unshare --mount --pid --fork --kill-child --propagation private bash -euc '
    rootfs=$1 inner=$2
    shift 2
    mount -t proc proc "$rootfs/proc"
    mount -t sysfs sysfs "$rootfs/sys" 2>/dev/null || mount --rbind /sys "$rootfs/sys"
    mount -t tmpfs -o mode=755,nosuid dev "$rootfs/dev"
    for node in null zero full random urandom tty; do
        touch "$rootfs/dev/$node"
        mount --bind "/dev/$node" "$rootfs/dev/$node"
    done
    mkdir "$rootfs/dev/pts" "$rootfs/dev/shm"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$rootfs/dev/pts"
    ln -s pts/ptmx "$rootfs/dev/ptmx"
    mount -t tmpfs -o mode=1777,nosuid,nodev shm "$rootfs/dev/shm"
    ln -s /proc/self/fd "$rootfs/dev/fd"
    ln -s /proc/self/fd/0 "$rootfs/dev/stdin"
    ln -s /proc/self/fd/1 "$rootfs/dev/stdout"
    ln -s /proc/self/fd/2 "$rootfs/dev/stderr"
    exec chroot "$rootfs" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@" \
        /bin/bash -c "$inner"
' test-debian "$rootfs" "$inner" "${passed[@]}" </dev/null &
runner=$!
status=0
wait "$runner" || status=$?
runner=""
say "the $command command in $suite ended with status $status after $((SECONDS - started)) s in all"
exit "$status"
