# A virtual X display (Xvfb) for the scripts that show the window without a
# desktop. Sourced; the server ends with the script (scripts/lib/cleanup.sh).
#
# start_virtual_display HIGHEST LOWEST SCREEN [XVFB-OPTION...]
#   starts Xvfb with the SCREEN geometry (for example 1280x800x24), and any
#   further options given (such as -fbdir DIR), on the
#   first display number from HIGHEST down to LOWEST that has neither a
#   socket nor a lock file and that its server could take, ends it at
#   exit, exports DISPLAY once the server accepts connections. Returns 1,
#   with a message on standard error, when no number is free or a server
#   neither answers nor ends within 10 s (it is then ended). Each script
#   uses a range of its own, so that runs of different scripts at once never
#   meet; two runs of one script (or another user's server) may still look
#   at the same number together, and the one whose server fails to take it
#   goes on to the next, never using the other's display.
# shellcheck source=scripts/lib/cleanup.sh
. "$(dirname "${BASH_SOURCE[0]}")/cleanup.sh"

start_virtual_display() {
    local highest=$1 lowest=$2 screen=$3 n pid ready
    shift 3
    ready=$(mktemp)
    for n in $(seq "$highest" -1 "$lowest"); do
        if [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; then continue; fi
        # Xvfb writes the number to -displayfd once it accepts connections;
        # a server that could not take the display ends without a word.
        : >"$ready"
        Xvfb ":$n" -displayfd 3 -screen 0 "$screen" -nolisten tcp "$@" 3>"$ready" >/dev/null 2>&1 &
        pid=$!
        for _ in $(seq 1 200); do
            if [ -s "$ready" ] || ! kill -0 "$pid" 2>/dev/null; then break; fi
            sleep 0.05
        done
        if [ ! -s "$ready" ] && kill -0 "$pid" 2>/dev/null; then
            kill -KILL "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
            rm -f "$ready"
            echo "Xvfb on :$n neither answered nor ended within 10 s" >&2
            return 1
        fi
        if [ -s "$ready" ]; then
            at_exit_end_process "$pid"
            rm -f "$ready"
            export DISPLAY=":$n"
            return 0
        fi
        wait "$pid" 2>/dev/null || true
    done
    rm -f "$ready"
    echo "no free X display number from :$highest down to :$lowest" >&2
    return 1
}

# start_window_manager
#   starts openbox on DISPLAY, ends it at exit and waits until it manages
#   the screen; returns 1 when openbox is not installed or never answers.
start_window_manager() {
    command -v openbox >/dev/null || return 1
    openbox --sm-disable >/dev/null 2>&1 &
    at_exit_end_process $!
    for _ in $(seq 1 50); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done
    return 1
}

# wait_for_window CAPTION SECONDS [PID]
#   prints the id of the first visible window whose title is exactly
#   CAPTION, waiting up to SECONDS for it; returns 1 when none appears, at
#   once when the process PID (the program showing it) has ended.
wait_for_window() {
    local tries=$(($2 * 10)) pid=${3:-} window
    for _ in $(seq 1 "$tries"); do
        window=$(xdotool search --onlyvisible --name "^${1}\$" 2>/dev/null | head -n 1 || true)
        [ -n "$window" ] && { echo "$window"; return 0; }
        [ -z "$pid" ] || kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
