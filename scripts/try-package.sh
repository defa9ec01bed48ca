#!/bin/sh
# Tries the package on a fresh Debian 12: a minimal root made with
# debootstrap, the .deb installed there with apt (which brings its
# dependencies and nothing else), the command from the desktop entry started
# by a user of that root on an X server of ours, a look at the screen,
# Escape, then a purge that must leave none of the package's files behind.
#
# Usage: scripts/try-package.sh [PACKAGE.deb]   (default: build/shakhmaty_*.deb)
# Needs root, the network to a Debian mirror (MIRROR, default
# http://deb.debian.org/debian) and `sh scripts/install-deps.sh try`.
# KEEP=1 keeps the root afterwards; the screenshot is left in
# /tmp/shakhmaty-try-shot.png. Takes a few minutes.
set -eu

deb=${1:-}
if [ -z "$deb" ]; then
    for f in build/shakhmaty_*.deb; do deb=$f; done
fi
[ -f "$deb" ] || { echo "try-package: no package; run 'make package' first" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "try-package: needs root (debootstrap, chroot)" >&2; exit 2; }
deb=$(readlink -f "$deb")
mirror=${MIRROR:-http://deb.debian.org/debian}

work=$(mktemp -d /tmp/shakhmaty-try.XXXXXX)
root=$work/root
xvfb=""
game=""
mounted=""

cleanup() {
    status=$?
    [ -z "$game" ] || kill "$game" 2>/dev/null || true
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    for m in $mounted; do umount -l "$root/$m" 2>/dev/null || true; done
    if [ "${KEEP:-0}" = 1 ]; then
        echo "try-package: root kept in $root"
    else
        rm -rf "$work"
    fi
    exit $status
}
trap cleanup EXIT INT TERM

step() { echo "== $*"; }
fail() { echo "try-package: FAILED: $*" >&2; exit 1; }
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }

step "debootstrap bookworm (minbase) into $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -n 20 "$work/debootstrap.log"; fail "debootstrap"; }

for m in proc dev dev/pts; do
    case $m in
        proc) mount -t proc proc "$root/proc" ;;
        dev) mount --bind /dev "$root/dev" ;;
        dev/pts) mount -t devpts devpts "$root/dev/pts" ;;
    esac
    mounted="$m $mounted"
done
# Nothing in the root starts services.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
EOF

step "apt-get install ./$(basename "$deb")"
cp "$deb" "$root/tmp/"
in_root apt-get update -q >"$work/apt.log" 2>&1 || { tail -n 20 "$work/apt.log"; fail "apt-get update"; }
in_root apt-get install -y -q "/tmp/$(basename "$deb")" >>"$work/apt.log" 2>&1 ||
    { tail -n 30 "$work/apt.log"; fail "apt-get install"; }
echo "packages set up: $(grep -c '^Setting up ' "$work/apt.log")"
# shellcheck disable=SC2016 # dpkg-query's own format
installed() { in_root dpkg-query -W -f='${Status}' shakhmaty 2>/dev/null | grep -q ' installed$'; }
installed || fail "shakhmaty is not installed"

desktop=$root/usr/share/applications/shakhmaty.desktop
exec_line=$(sed -n 's/^Exec=//p' "$desktop" | head -n 1 | sed 's/ *%[fFuUick]//g')
[ -n "$exec_line" ] || fail "no Exec line in the desktop entry"
step "start '$exec_line' as a user of the new root"
in_root useradd -m player
# An X server of ours; the root's clients reach it through its abstract socket.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(cat "$work/display")
# A login shell, so the PATH is the one a desktop session has (/usr/games).
chroot "$root" /usr/bin/env -i TERM=dumb su - player -c \
    "cd /tmp && DISPLAY=$display SDL_AUDIODRIVER=dummy exec $exec_line" >"$work/game.log" 2>&1 &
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
[ "$seen" -gt 80000 ] || { cp "$work/shot.png" /tmp/shakhmaty-try-shot.png; fail "no board on the screen (/tmp/shakhmaty-try-shot.png)"; }
echo "board on the screen: $seen pixels of the rarer square colour"
cp "$work/shot.png" /tmp/shakhmaty-try-shot.png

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
in_root apt-get purge -y -q shakhmaty >"$work/purge.log" 2>&1 || { tail -n 20 "$work/purge.log"; fail "apt-get purge"; }
left=""
while IFS= read -r f; do
    if [ -e "$root$f" ] || [ -L "$root$f" ]; then left="$left $f"; fi
done <"$work/files"
[ -z "$left" ] || fail "left after the purge:$left"
! installed || fail "still installed"
echo "no file of the package is left ($(wc -l <"$work/files") checked)"
echo "try-package: OK"
