# An X server of a script's own: Xvfb on a display it picks itself
# (-displayfd), the shell twin of the tests' support/Xvfb.h. POSIX sh; source it:
#
#   . scripts/lib/xvfb.sh
#   trap xvfb_stop EXIT            # or call xvfb_stop from the script's own trap
#   xvfb_start 1024x768x24 "$work/xvfb.log" || exit 1
#   DISPLAY=$XVFB_DISPLAY xdotool ...
#
# Safe under set -eu.
#
# xvfb_start SIZE [LOG]: SIZE as -screen takes it (default 1024x768x24), the
# server's output to LOG (default /dev/null). Sets XVFB_DISPLAY (":N") and
# XVFB_PID and says "Xvfb on :N" on stderr; returns 1 when Xvfb does not come
# up within 10 s. xvfb_stop ends it by its pid; it does nothing when none runs.

XVFB_DISPLAY=""
XVFB_PID=""

xvfb_start() {
    _xvfb_file=$(mktemp) || return 1
    Xvfb -displayfd 3 -screen 0 "${1:-1024x768x24}" -nolisten tcp -noreset 3>"$_xvfb_file" >"${2:-/dev/null}" 2>&1 &
    XVFB_PID=$!
    _xvfb_tries=100
    while ! grep -q . "$_xvfb_file" && [ "$_xvfb_tries" -gt 0 ] && kill -0 "$XVFB_PID" 2>/dev/null; do
        sleep 0.1
        _xvfb_tries=$((_xvfb_tries - 1))
    done
    _xvfb_number=$(head -n 1 "$_xvfb_file")
    rm -f "$_xvfb_file"
    if [ -z "$_xvfb_number" ]; then
        echo "Xvfb did not start" >&2
        xvfb_stop
        return 1
    fi
    XVFB_DISPLAY=:$_xvfb_number
    echo "Xvfb on $XVFB_DISPLAY" >&2
}

xvfb_stop() {
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
    fi
    XVFB_PID=""
    XVFB_DISPLAY=""
    return 0
}
