#!/usr/bin/env bash
# Runs the README's commands as a newcomer would on a fresh Debian release: makes a minimal root of SUITE with
# mmdebstrap (the base system, git and sudo) from the Debian mirror that this machine's apt uses, clones the commit
# under test (HEAD; committed files only) into it, and runs the commands there, one after the other, with an empty
# environment (no LANG; a PATH and HOME only): as root, or with --user as an ordinary user with sudo and the umask 0002 that
# Debian 13 gives users, from a clone in that user's home folder. Needs root. The root lives under build-debian/ and
# is removed at the end, with every mount and process inside it, also when interrupted.
#
# Usage: scripts/test-debian.sh SUITE [--user] [run] [test]   (bookworm, trixie, testing; the default command: test)
#   test  bash scripts/test.sh; passes when it passes and leaves the clone as it was and /tmp empty
#   run   bash scripts/run.sh on the offscreen platform: passes when the program is built and still running after
#         5 seconds, and when, once it is stopped, no process of it (a bus, a bus launcher) and no ~/.dbus is left
# KBEXPLAIN_DEBIAN_MIRROR names the mirror in place of the machine's. For one's own iterations, KBEXPLAIN_SKIP_STAGES
# and KBEXPLAIN_FUZZ_SECONDS are passed on to scripts/test.sh where set, and KBEXPLAIN_DEBIAN_LANG sets LANG inside
# the root (to tell locale failures from others); CI sets none of them.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
usage="usage: $0 SUITE [--user] [run] [test]"
suite="${1:?$usage}"
shift
user=""
commands=()
for argument in "$@"; do
    case $argument in
    --user) user=newcomer ;;
    run | test) commands+=("$argument") ;;
    *) echo "$usage" >&2 && exit 2 ;;
    esac
done
((${#commands[@]})) || commands=(test)
[[ $(id -u) == 0 ]] || { echo "test-debian: needs root, for mmdebstrap and chroot" >&2; exit 1; }
# A suite that moves on, whose mirror's Release file may have outlived its Valid-Until date, and which has no
# -updates suite.
moving=0
[[ $suite == testing || $suite == unstable || $suite == sid ]] && moving=1

say() { printf 'test-debian: %s\n' "$*" >&2; }

# mirror_lines SUITE: the machine's Debian sources, each as "deb URI SUITE[-updates|-security] COMPONENT", with the
# machine's own release replaced by SUITE.
mirror_lines() {
    local own
    own="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
    [[ -n $own ]] || return 0
    apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT) $(ORIGIN)' 'Created-By: Packages' |
        awk -v own="$own" -v suite="$1" '$4 == "Debian" && ($2 == own || index($2, own "-") == 1) {
            sub("^" own, suite, $2); print "deb " $1 " " $2 " " $3 }' | sort -u |
        if ((moving)); then grep -v -- "-updates "; else cat; fi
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
aptopts=()
((moving)) && aptopts=(--aptopt='Acquire::Check-Valid-Until "false"')
TMPDIR="$work/tmp" mmdebstrap --quiet --variant=minbase --include=git,sudo "${aptopts[@]}" "$suite" "$rootfs" \
    "${mirrors[@]}" </dev/null
say "root made in $((SECONDS - started)) s"

home=/root
if [[ -n $user ]]; then
    # An ordinary user, in a group of its own, with a home folder that only it reads, and sudo without a password
    # (there is no terminal to type one at).
    home=/home/$user
    chroot "$rootfs" useradd --create-home --user-group --shell /bin/bash "$user"
    chmod 700 "$rootfs$home"
    printf '%s ALL=(ALL:ALL) NOPASSWD: ALL\n' "$user" >"$rootfs/etc/sudoers.d/$user"
    chmod 440 "$rootfs/etc/sudoers.d/$user"
fi

# The commit under test, with nothing of the work tree.
head="$(git -C "$repo" rev-parse HEAD)"
clone="$home/kbexplain"
git clone --quiet --no-checkout --no-hardlinks "$repo" "$rootfs$clone"
git -C "$rootfs$clone" fetch --quiet "$repo" "$head"
git -C "$rootfs$clone" -c advice.detachedHead=false checkout --quiet --detach "$head"
[[ -z $user ]] || chroot "$rootfs" chown -R "$user:$user" "$clone"
say "cloned $head into $clone${user:+, for the user $user with sudo and umask 0002}"

umask=0022
[[ -z $user ]] || umask=0002
inner="umask $umask && cd $clone"
for command in "${commands[@]}"; do
    if [[ $command == test ]]; then
        # Then the clone is as it was cloned, but for the build folders that the README names (no byte code, no
        # package build), and the root's temporary folder as empty as mmdebstrap left it, but for the X servers'
        # socket folders, empty again: Xvfb makes .X11-unix where the system has not (a booted one makes it at
        # start), and x11-common of Debian testing makes all four of its tmpfiles.d when it is installed.
        inner+=' && bash scripts/test.sh &&
        { git status --porcelain --ignored | grep -vxE "!! build(-clang|-asan|-fuzz)?/" | grep . &&
              echo "test-debian: FAIL: the clone changed" && exit 1;
          [ -z "$(ls -A /tmp | grep -vxE "\.(X11|ICE|XIM|font)-unix";
                  find /tmp/.X11-unix /tmp/.ICE-unix /tmp/.XIM-unix /tmp/.font-unix -mindepth 1 2>/dev/null)" ] ||
              { ls -lA /tmp; echo "test-debian: FAIL: files left in /tmp"; exit 1; };
          echo "test-debian: the clone is clean and /tmp is empty"; }'
    else
        # run.sh ends by starting the program: it passes when the program still runs 5 s later and, once stopped,
        # has left no process (a session bus, a bus launcher) and no ~/.dbus behind.
        inner+=' && { QT_QPA_PLATFORM=offscreen bash scripts/run.sh </dev/null & pid=$!; } &&
        program="" && while kill -0 "$pid" 2>/dev/null && [ -z "$program" ]; do sleep 1;
            for exe in /proc/[0-9]*/exe; do if [ "$(readlink "$exe")" = "$PWD/build/kbexplain" ]; then
                program=${exe%/exe} && program=${program#/proc/}; fi; done; done &&
        [ -n "$program" ] && sleep 5 && kill -0 "$program" && echo "test-debian: kbexplain is running" &&
        kill "$program" && { wait "$pid" || true; } && sleep 1 &&
        left=$(cat /proc/[0-9]*/comm 2>/dev/null | grep -x "dbus-daemon\\|dbus-launch\\|kbexplain" || true) &&
        { [ -z "$left" ] || { echo "test-debian: FAIL: run.sh left $left behind"; exit 1; }; } &&
        { [ ! -e "$HOME/.dbus" ] || { echo "test-debian: FAIL: run.sh left $HOME/.dbus"; exit 1; }; } &&
        echo "test-debian: run.sh left no process and no ~/.dbus behind"'
    fi
done
passed=()
for name in KBEXPLAIN_SKIP_STAGES KBEXPLAIN_FUZZ_SECONDS; do
    [[ -z ${!name:-} ]] || passed+=("$name=${!name}")
done
[[ -z ${KBEXPLAIN_DEBIAN_LANG:-} ]] || passed+=("LANG=$KBEXPLAIN_DEBIAN_LANG")
cp /etc/resolv.conf "$rootfs/etc/resolv.conf" 2>/dev/null || true
# A mount and PID namespace of the run's own: its mounts and processes go when it ends.
unshare --mount --pid --fork --kill-child --propagation private bash -euc '
    rootfs=$1 inner=$2 user=$3 home=$4
    shift 4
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
    if [[ -n $user ]]; then
        exec chroot "$rootfs" setpriv --reuid "$user" --regid "$user" --init-groups /usr/bin/env -i \
            PATH=/usr/local/bin:/usr/bin:/bin HOME="$home" USER="$user" LOGNAME="$user" "$@" /bin/bash -c "$inner"
    fi
    exec chroot "$rootfs" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        HOME="$home" "$@" /bin/bash -c "$inner"
' test-debian "$rootfs" "$inner" "$user" "$home" "${passed[@]}" </dev/null &
runner=$!
status=0
wait "$runner" || status=$?
runner=""
say "${commands[*]} in $suite${user:+ as $user} ended with status $status after $((SECONDS - started)) s in all"
exit "$status"
