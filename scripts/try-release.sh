#!/bin/sh
# Tries the current commit on one Debian release as a new user would: in a
# fresh minimal root (debootstrap minbase with only make and git, as root,
# no locale set) it runs `make test` and `make package`; then it installs
# that package with apt in a second fresh root of the same release, starts
# the command of its desktop entry as a user there on an X server of ours,
# looks for the board, listens for the music, presses Escape and purges the
# package, which must leave none of its files behind.
#
# Usage: scripts/try-release.sh RELEASE   (bookworm, trixie or forky)
#
# Needs root, the network to a Debian mirror (MIRROR, default
# http://deb.debian.org/debian) and `sh scripts/install-deps.sh try`.
# The pristine root of each release is made once and kept in CACHE (default
# /var/cache/shakhmaty-try); every run works on copies of it. KEEP=1 keeps
# the run's roots; STEPS="test package trial" picks steps (default all).
# The trial's screenshot is left in /tmp/shakhmaty-try-RELEASE.png.
set -eu

release=${1:-}
case "$release" in
    bookworm | trixie | forky) ;;
    *) echo "usage: $0 bookworm|trixie|forky" >&2; exit 2 ;;
esac
[ "$(id -u)" -eq 0 ] || { echo "try-release: needs root (debootstrap, chroot, mount)" >&2; exit 2; }
here=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$here" rev-parse HEAD)
mirror=${MIRROR:-http://deb.debian.org/debian}
cache=${CACHE:-/var/cache/shakhmaty-try}
steps=${STEPS:-test package trial}

work=$(mktemp -d /var/tmp/shakhmaty-try-$release.XXXXXX)
roots=""     # roots made for this run, each with its mounts
. "$here/scripts/lib/xvfb.sh"

# Every process whose root is one of ours, by process id.
processes_in() {
    for p in /proc/[0-9]*; do
        [ "$(readlink "$p/root" 2>/dev/null)" = "$1" ] && echo "${p#/proc/}"
    done
    return 0
}

cleanup() {
    status=$?
    trap - EXIT INT TERM
    xvfb_stop
    for root in $roots; do
        pids=$(processes_in "$root")
        # shellcheck disable=SC2086 # a list of ids
        [ -z "$pids" ] || { kill $pids 2>/dev/null || true; sleep 1; kill -9 $(processes_in "$root") 2>/dev/null || true; }
        for m in proc dev/shm dev/pts dev; do
            if mountpoint -q "$root/$m"; then umount "$root/$m" 2>/dev/null || umount -l "$root/$m" || true; fi
        done
    done
    if [ "${KEEP:-0}" = 1 ]; then
        echo "try-release: kept $work"
    else
        for root in $roots; do
            # Never follow a mount that would not go.
            mountpoint -q "$root/dev" || mountpoint -q "$root/proc" || rm -rf "$root"
        done
        rm -rf "$work" 2>/dev/null || true
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

step() { echo "== [$release] $*"; }
fail() { echo "try-release [$release]: FAILED: $*" >&2; exit 1; }
# A command in a root with an environment of its own: no locale, no display.
in_root() {
    root=$1
    shift
    chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        HOME=/root TERM=dumb DEBIAN_FRONTEND=noninteractive "$@"
}

# The pristine root, made once: debootstrap knows testing by the name sid
# until it learns the new name.
pristine=$cache/$release
if [ ! -d "$pristine" ]; then
    step "debootstrap $release (minbase, make, git) into $pristine"
    mkdir -p "$cache"
    script=/usr/share/debootstrap/scripts/$release
    [ -e "$script" ] || script=/usr/share/debootstrap/scripts/sid
    rm -rf "$pristine.new"
    debootstrap --variant=minbase --include=make,git "$release" "$pristine.new" "$mirror" "$script" \
        >"$work/debootstrap.log" 2>&1 || { tail -n 20 "$work/debootstrap.log"; fail "debootstrap"; }
    mv "$pristine.new" "$pristine"
fi

# A copy of the pristine root with the mounts a desktop session has.
new_root() {
    root=$work/$1
    cp -a "$pristine" "$root"
    roots="$root $roots"
    mount -t proc proc "$root/proc"
    mount --bind /dev "$root/dev"
    mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
    mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
    # Nothing in the root starts services.
    printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
    chmod 755 "$root/usr/sbin/policy-rc.d"
    echo "deb $mirror $release main" >"$root/etc/apt/sources.list"
    # The mirror's testing may carry a Release file past its date.
    [ "$release" != forky ] || echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/99valid-until"
    cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
}

deb=""
case " $steps " in *" test "* | *" package "*)
    new_root build
    build=$work/build
    step "clone $commit"
    git clone -q --no-local "$here" "$build/root/shakhmaty"
    git -C "$build/root/shakhmaty" checkout -q "$commit"
    case " $steps " in *" test "*)
        step "make test (no locale set)"
        start=$(date +%s)
        if ! in_root "$build" sh -c 'cd /root/shakhmaty && make test' >"$work/test.log" 2>&1; then
            grep -E '^(The following tests FAILED|[[:space:]]+[0-9]+ - )|tests passed|error:' "$work/test.log" | tail -n 40
            cp "$work/test.log" "/tmp/shakhmaty-try-$release-test.log"
            fail "make test (log in /tmp/shakhmaty-try-$release-test.log)"
        fi
        grep -nE '^[^ ]+:[0-9]+:[0-9]+: warning:' "$work/test.log" | head -n 20 >"$work/warnings" || true
        [ ! -s "$work/warnings" ] || { cat "$work/warnings"; fail "the build gave warnings"; }
        echo "make test: $(grep 'tests passed' "$work/test.log" | tr '\n' ';') in $(($(date +%s) - start)) s"
        ;;
    esac
    step "make package (no locale set)"
    in_root "$build" sh -c 'cd /root/shakhmaty && make package' >"$work/package.log" 2>&1 ||
        { tail -n 30 "$work/package.log"; fail "make package"; }
    for f in "$build"/root/shakhmaty/build/shakhmaty_*.deb; do deb=$f; done
    [ -f "$deb" ] || fail "make package made no .deb"
    cp "$deb" "$work/"
    deb=$work/$(basename "$deb")
    echo "package: $(basename "$deb") ($(dpkg-deb -f "$deb" Depends))"
    ;;
esac

case " $steps " in *" trial "*) ;; *) echo "try-release [$release]: OK"; exit 0 ;; esac
[ -n "$deb" ] || { for f in "$here"/build/shakhmaty_*.deb; do deb=$f; done; }
[ -f "$deb" ] || fail "no package to try"

new_root trial
trial=$work/trial
step "apt-get install ./$(basename "$deb") in a fresh $release"
cp "$deb" "$trial/tmp/"
in_root "$trial" apt-get update -q >"$work/apt.log" 2>&1 || { tail -n 20 "$work/apt.log"; fail "apt-get update"; }
in_root "$trial" apt-get install -y -q "/tmp/$(basename "$deb")" >>"$work/apt.log" 2>&1 ||
    { tail -n 30 "$work/apt.log"; fail "apt-get install"; }
echo "packages set up: $(grep -c '^Setting up ' "$work/apt.log")"
# shellcheck disable=SC2016 # dpkg-query's own format
installed() { in_root "$trial" dpkg-query -W -f='${Status}' shakhmaty 2>/dev/null | grep -q ' installed$'; }
installed || fail "shakhmaty is not installed"

desktop=$trial/usr/share/applications/shakhmaty.desktop
exec_line=$(sed -n 's/^Exec=//p' "$desktop" | head -n 1 | sed 's/ *%[fFuUick]//g')
[ -n "$exec_line" ] || fail "no Exec line in the desktop entry"
step "start '$exec_line' as a user of the new root"
in_root "$trial" useradd -m player
# An X server of ours; the root's clients reach it through its abstract socket.
xvfb_start 1024x768x24 "$work/xvfb.log" || fail "Xvfb did not start"
display=$XVFB_DISPLAY
# A login shell, so the PATH is the one a desktop session has (/usr/games).
# The music goes to a file: what the synthesizer played, sample by sample.
chroot "$trial" /usr/bin/env -i TERM=dumb su - player -c \
    "cd /tmp && DISPLAY=$display SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/tmp/music.raw exec $exec_line" \
    >"$work/game.log" 2>&1 &
game=$!

# The board's light and dark squares, counted on the screen.
squares() {
    import -display "$display" -window root "$work/shot.png" 2>/dev/null || { echo 0; return; }
    light=$(convert "$work/shot.png" -fill black +opaque 'rgb(225,224,224)' -fill white -opaque 'rgb(225,224,224)' \
        -format '%[fx:int(mean*w*h)]' info:)
    dark=$(convert "$work/shot.png" -fill black +opaque 'rgb(117,116,116)' -fill white -opaque 'rgb(117,116,116)' \
        -format '%[fx:int(mean*w*h)]' info:)
    [ "$light" -lt "$dark" ] && echo "$light" || echo "$dark"
}
seen=0
for _ in $(seq 50); do
    kill -0 "$game" 2>/dev/null || { cat "$work/game.log"; fail "the game ended by itself"; }
    seen=$(squares)
    # 16 empty squares of each colour, 73 x 73 pixels.
    [ "$seen" -gt 80000 ] && break
    sleep 0.2
done
cp "$work/shot.png" "/tmp/shakhmaty-try-$release.png" 2>/dev/null || true
[ "$seen" -gt 80000 ] || fail "no board on the screen (/tmp/shakhmaty-try-$release.png)"
echo "board on the screen: $seen pixels of the rarer square colour"

# Two seconds of music, then the samples that are not near silence. Read as
# 16-bit words, a float stream's silence is zeros too.
sleep 2
music=$trial/tmp/music.raw
[ -s "$music" ] || { cat "$work/game.log"; fail "no sound was played"; }
loud=$(od -An -v -td2 -w2 "$music" | awk '{ v = $1 < 0 ? -$1 : $1; if (v > 300) n++ } END { print n + 0 }')
echo "music: $(wc -c <"$music") bytes, $loud samples above silence"
[ "$loud" -gt 10000 ] || fail "the music is silent"

step "Escape"
DISPLAY=$display xdotool key Escape
status=""
for _ in $(seq 50); do
    if ! kill -0 "$game" 2>/dev/null; then
        wait "$game" && status=0 || status=$?
        break
    fi
    sleep 0.1
done
[ "$status" = 0 ] || { cat "$work/game.log"; fail "the game did not end with status 0 (${status:-still running})"; }
echo "ended with status 0"

step "apt-get purge shakhmaty"
dpkg-deb -c "$deb" | awk '{ p = $6; sub(/^\./, "", p); if ($1 !~ /^d/ || p ~ /shakhmaty/) print p }' | sed 's,/$,,' >"$work/files"
in_root "$trial" apt-get purge -y -q shakhmaty >"$work/purge.log" 2>&1 || { tail -n 20 "$work/purge.log"; fail "apt-get purge"; }
left=""
while IFS= read -r f; do
    if [ -e "$trial$f" ] || [ -L "$trial$f" ]; then left="$left $f"; fi
done <"$work/files"
[ -z "$left" ] || fail "left after the purge:$left"
! installed || fail "still installed"
echo "no file of the package is left ($(wc -l <"$work/files") checked)"
echo "try-release [$release]: OK"
