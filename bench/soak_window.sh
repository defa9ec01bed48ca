#!/bin/sh
# The window soak: the built program in a real X window (Xvfb), its music
# through a private PulseAudio daemon with a null sink (as the sound server
# test starts one), pressed through games with xdotool for a while: presses
# on random squares (a piece of the side to move selects, a ring moves) and
# New game every few hundred, each starting a tune. Resident memory, open
# descriptors and threads are read from /proc at the start (the first tune
# playing) and at the end; the program must still answer and end on Escape.
# Usage: bench/soak_window.sh [build-dir] [seconds]
set -eu
build=${1:-build}
seconds=${2:-600}
chess=$(cd "$build" && pwd)/chess
work=$(mktemp -d /tmp/soak_window.XXXXXX)
pulse_pid=""
chess_pid=""

finish() {
    [ -z "$chess_pid" ] || kill "$chess_pid" 2>/dev/null || true
    [ -z "$pulse_pid" ] || kill "$pulse_pid" 2>/dev/null || true
    xvfb_stop
    rm -rf "$work"
}
# shellcheck source=scripts/lib/xvfb.sh
. "$(dirname "$0")/../scripts/lib/xvfb.sh"
trap finish EXIT
trap 'exit 1' INT TERM
xvfb_start 1024x768x24 "$work/xvfb.log"
export DISPLAY="$XVFB_DISPLAY"

# The daemon of the run's own: its folders, no configuration read, one null sink.
mkdir -p "$work/run" "$work/home" "$work/config" "$work/state"
chmod 700 "$work/run"
echo "autospawn = no" > "$work/client.conf"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config"
export PULSE_RUNTIME_PATH="$work/run/pulse" PULSE_STATE_PATH="$work/state" PULSE_CLIENTCONFIG="$work/client.conf"
unset DBUS_SESSION_BUS_ADDRESS
pulseaudio --daemonize=no --exit-idle-time=-1 -n --use-pid-file=no --system=no --log-target=stderr \
    --load="module-null-sink sink_name=soak_sink" \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$work/native" >"$work/pulse.log" 2>&1 &
pulse_pid=$!
export PULSE_SERVER="unix:$work/native"
tries=100
until pactl info >/dev/null 2>&1; do
    tries=$((tries - 1))
    [ $tries -gt 0 ] || { echo "pulseaudio did not answer" >&2; cat "$work/pulse.log" >&2; exit 1; }
    sleep 0.1
done

cd "$work"
# A session of its own: no signal meant for this script's group reaches it.
SDL_AUDIODRIVER=pulseaudio SDL_VIDEODRIVER=x11 setsid "$chess" >"$work/chess.log" 2>&1 &
chess_pid=$!
tries=100
until xdotool search --onlyvisible --classname shakhmaty >/dev/null 2>&1; do
    tries=$((tries - 1))
    [ $tries -gt 0 ] || { echo "no window" >&2; exit 1; }
    sleep 0.1
done
sleep 3  # the first frame, the first tune loaded

held() {
    rss=$(awk '/VmRSS/ {print $2}' "/proc/$chess_pid/status")
    fds=$(ls "/proc/$chess_pid/fd" | wc -l)
    threads=$(ls "/proc/$chess_pid/task" | wc -l)
    streams=$(pactl list short sink-inputs | wc -l)
    printf '%-6s resident %6.1f MB, %3d descriptors, %2d threads, %d stream(s) on the server\n' \
        "$1" "$(echo "$rss" | awk '{print $1 / 1024}')" "$fds" "$threads" "$streams"
}
echo "window soak: $seconds s"
held start
start_rss=$rss start_fds=$fds start_threads=$threads

# Squares are 73 pixels from (98, 97) on the 1024 x 768 screen; New game is
# at (737, 21). Presses go in batches of a hundred, one xdotool each, with
# New game after every third.
seed=1
presses=0 games=0 batches=0
end=$(( $(date +%s) + seconds ))
while [ "$(date +%s)" -lt "$end" ]; do
    if ! kill -0 "$chess_pid" 2>/dev/null; then
        status=0
        wait "$chess_pid" || status=$?
        chess_pid=""
        echo "the program ended after $presses presses, status $status:" >&2
        cat "$work/chess.log" >&2
        exit 1
    fi
    batch=$(awk -v seed="$seed" 'BEGIN {
        srand(seed)
        for (i = 0; i < 100; i++)
            printf "mousemove %d %d click --delay 4 1 ", 98 + 73 * int(rand() * 8) + 36, 97 + 73 * int(rand() * 8) + 36
    }')
    # shellcheck disable=SC2086
    xdotool $batch
    presses=$((presses + 100))
    seed=$((seed + 1)) batches=$((batches + 1))
    if [ $((batches % 3)) -eq 0 ]; then
        xdotool mousemove 737 21 click 1
        presses=$((presses + 1)) games=$((games + 1))
    fi
done
held end
echo "$presses presses, $games New games"
echo "growth: resident $((rss - start_rss)) kB, descriptors $((fds - start_fds)), threads $((threads - start_threads))"

begin=$(date +%s%N)
xdotool key Escape
status=0
wait "$chess_pid" || status=$?
chess_pid=""
echo "exit status $status, $(( ($(date +%s%N) - begin) / 1000000 )) ms after Escape"
if grep -q Exception "$work/chess.log"; then
    echo "errors:" >&2
    cat "$work/chess.log" >&2
    exit 1
fi
[ "$status" -eq 0 ]
