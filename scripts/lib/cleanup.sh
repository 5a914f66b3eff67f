# What a script leaves behind (processes it started, temporary folders, a
# Wine server) undone once when it exits, however it exits. Source it
# instead of setting an EXIT trap of one's own: it sets the only one. The
# script's exit status stays its own.
#
# at_exit_end_process PID...
#   at exit each is sent SIGTERM, the latest added first, before the
#   commands below run, and waited for after them: up to 10 s, with
#   SIGTERM sent again each second, then SIGKILL.
# at_exit COMMAND-TEXT
#   the shell text runs at exit, the latest added first; a failure stops
#   none of the others.
# at_exit_temp_dir NAME
#   makes a temporary folder, puts its path in the variable NAME and
#   removes the folder at exit.

if [ -z "${at_exit_installed:-}" ]; then
    at_exit_installed=1
    at_exit_pids=()
    at_exit_commands=()
    trap at_exit_run EXIT
fi

at_exit_end_process() {
    at_exit_pids=("$@" "${at_exit_pids[@]}")
}

at_exit() {
    at_exit_commands=("$1" "${at_exit_commands[@]}")
}

at_exit_temp_dir() {
    local dir
    dir=$(mktemp -d)
    printf -v "$1" '%s' "$dir"
    at_exit "rm -rf $(printf %q "$dir")"
}

at_exit_run() {
    local status=$? pid command
    trap - EXIT
    for pid in "${at_exit_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for command in "${at_exit_commands[@]}"; do eval "$command" || true; done
    for pid in "${at_exit_pids[@]}"; do at_exit_wait_for "$pid"; done
    return "$status"
}

# A SIGTERM that reaches a child after its fork and before its exec runs
# the shell's own handler there and is lost, so the child lives on: it is
# sent again each second, and a process that will not end is killed, so
# the script never waits for ever.
at_exit_wait_for() {
    local pid=$1 tenths
    for ((tenths = 1; tenths <= 100; tenths++)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
        if ((tenths % 10 == 0)); then kill "$pid" 2>/dev/null || true; fi
    done
    # Only a process still there: once one has ended, its number may
    # already be another's.
    if ((tenths > 100)); then kill -KILL "$pid" 2>/dev/null || true; fi
    wait "$pid" 2>/dev/null || true
}
