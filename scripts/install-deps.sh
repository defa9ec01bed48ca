#!/bin/sh
# Installs the Debian packages a group of tasks needs; does nothing when all are there.
# Usage: install-deps.sh [build] [run] [test] [fuzz] [try]
set -eu

build="g++ cmake make pkg-config libsdl2-dev libegl-dev libgles-dev libfluidsynth-dev libfontconfig-dev libfreetype-dev libpixman-1-dev libpng-dev libx11-dev libglib2.0-dev libgtest-dev libgmock-dev libbenchmark-dev dpkg-dev file"
# The music plays through FluidSynth and a General MIDI sound font. Wayland
# has no window framebuffer: SDL presents through EGL, in software when there
# is no GPU.
run="libfluidsynth3 fonts-liberation2 fonts-dejavu-core timgm6mb-soundfont libegl1 libegl-mesa0 libgl1-mesa-dri libgles2"
# Real desktops and a real sound server, each started by the test that needs it.
test="xvfb xdotool xtrace xfonts-base x11-utils imagemagick dbus-daemon metacity xfwm4 tint2 sway xwayland grim wtype mutter pipewire wireplumber gstreamer1.0-tools gstreamer1.0-pipewire gstreamer1.0-plugins-base gstreamer1.0-plugins-good pulseaudio pulseaudio-utils lintian desktop-file-utils appstream man-db"

# libFuzzer targets: Debian's default clang with its sanitizer and fuzzer
# runtimes (the unversioned names follow each release's clang), and
# llvm-symbolizer for the reports.
fuzz="clang libclang-rt-dev llvm"

# Fresh Debian roots for trying a release and its package (scripts/try-release.sh).
try="debootstrap xvfb xdotool imagemagick"

# SDL 3 where the release has it (Debian 13 and later): the window system
# and the sound output are built on it there (CHESS_SDL=auto).
case "$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")" in
    "" | buster | bullseye | bookworm) ;;
    *) build="$build libsdl3-dev" ;;
esac

[ $# -gt 0 ] || set -- build run
want=""
for group in "$@"; do
    case "$group" in
        build) want="$want $build" ;;
        run) want="$want $run" ;;
        test) want="$want $test" ;;
        fuzz) want="$want $fuzz" ;;
        try) want="$want $try" ;;
        *) echo "install-deps.sh: unknown group '$group'" >&2; exit 2 ;;
    esac
done

missing=""
for pkg in $want; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
    [ "$status" = installed ] || missing="$missing $pkg"
done
[ -n "$missing" ] || exit 0

if [ "$(id -u)" -eq 0 ]; then
    sudo=""
elif command -v sudo >/dev/null 2>&1; then
    sudo="sudo"
else
    echo "install-deps.sh: need root or sudo to install:$missing" >&2
    exit 1
fi

echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
# shellcheck disable=SC2086
$sudo apt-get install -y -q --no-install-recommends $missing
