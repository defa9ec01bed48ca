#!/bin/sh
# Runs one fuzz target for a while on its kept corpus and seeds, inputs it
# finds going to a work folder in the build; with --merge, the kept corpus
# becomes the least set of inputs that covers all of them (SECONDS 0: only that).
# Usage: run.sh BUILD_DIR TARGET SECONDS [--merge] [libFuzzer options...]
set -eu
build=$(cd "$1" && pwd); target=$2; seconds=$3; shift 3
merge=no
if [ "${1:-}" = --merge ]; then merge=yes; shift; fi
here=$(cd "$(dirname "$0")" && pwd)
corpus=$here/corpus/$target
work=$build/fuzz/$target
mkdir -p "$work/new" "$work/artifacts"

case $target in
    tune_fuzz) dict=midi.dict; seeds="$build/MUSIC"; more="" ;;
    bmp_fuzz) dict=bmp.dict; seeds="$work/board"
        # The generated board, whole: libFuzzer cuts it to -max_len, which
        # keeps each input quick (a 64 kB bitmap is some 150 x 150 pixels).
        mkdir -p "$seeds"; cp "$build/!Поле.bmp" "$seeds/board.bmp"; more="-max_len=65536" ;;
    *) echo "run.sh: unknown target $target" >&2; exit 2 ;;
esac

# A quarantine smaller than ASan's 256 MB of freed memory, so that the RSS
# limit measures what an input makes the target hold (a bitmap of a few
# bytes may decode to 128 MB of pixels).
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=32}"
# ASan's leak check at each input's end; one report stops the run.
opts="-dict=$here/$dict -timeout=1 -rss_limit_mb=512 -max_total_time=$seconds -print_final_stats=1 $more"
opts="$opts -artifact_prefix=$work/artifacts/"
# In the work folder: -jobs writes its fuzz-N.log files where it runs.
cd "$work"
if [ "$seconds" -gt 0 ]; then
    # shellcheck disable=SC2086
    "$build/$target" $opts "$@" "$work/new" "$corpus" $seeds
fi

if [ $merge = yes ]; then
    # The regression inputs stay as they are; the rest is merged anew.
    rm -rf "$work/merged"; mkdir -p "$work/merged"
    # shellcheck disable=SC2086
    "$build/$target" -merge=1 -timeout=1 -rss_limit_mb=512 $more "$work/merged" "$corpus" "$work/new" $seeds
    # libFuzzer names what it keeps by its SHA-1: kept seeds are not copied twice.
    for kept in "$corpus/seeds" "$corpus/regressions"; do
        [ -d "$kept" ] || continue
        find "$kept" -type f -exec sha1sum {} + | while read -r sum _; do rm -f "$work/merged/$sum"; done
    done
    rm -rf "$corpus/merged"; mkdir -p "$corpus/merged"
    cp "$work/merged"/* "$corpus/merged/"
fi
