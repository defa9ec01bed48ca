#!/bin/sh
# CPU the program takes while a tune plays and nobody touches the board:
# the real program in a real X window (Xvfb), audio through SDL's dummy
# driver, which still runs the synthesizer in real time.
# Usage: bench/idle_cpu.sh [build-dir] [seconds]
set -eu
build=${1:-build}
seconds=${2:-10}
chess=$(cd "$build" && pwd)/chess
ticks=$(getconf CLK_TCK)

# shellcheck source=scripts/lib/xvfb.sh
. "$(dirname "$0")/../scripts/lib/xvfb.sh"
trap xvfb_stop EXIT
xvfb_start 1024x768x24
export DISPLAY="$XVFB_DISPLAY"

SDL_AUDIODRIVER=dummy "$chess" &
pid=$!
sleep 3  # start-up and the first tune loaded

cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
threads() { ls "/proc/$pid/task" | wc -l; }
before=$(cpu)
sleep "$seconds"
after=$(cpu)
echo "threads: $(threads)"
echo "cpu: $(echo "$before $after $ticks $seconds" | awk '{printf "%.1f%% of one core over %d s\n", 100 * ($2 - $1) / $3 / $4, $4}')"
echo "rss: $(awk '/VmRSS/ {print $2, $3}' "/proc/$pid/status")"

start=$(date +%s%N)
DISPLAY=$DISPLAY xdotool key Escape
wait $pid
status=$?
end=$(date +%s%N)
echo "exit status $status, $(( (end - start) / 1000000 )) ms after Escape"
