# The "ok:"/"FAIL:" lines of the shell tests, and their counts in $passes
# and $failures. Source it; the test ends with the counts.
passes=0
failures=0
check() { # check DESCRIPTION COMMAND...: passes when the command succeeds
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"
        passes=$((passes + 1))
    else
        echo "FAIL: $what"
        failures=$((failures + 1))
    fi
}
same() { # same DESCRIPTION EXPECTED ACTUAL: passes when the texts are equal
    if [ "$2" = "$3" ]; then
        echo "ok: $1"
        passes=$((passes + 1))
    else
        echo "FAIL: $1"
        # diff's status 1 says they differ, which under errexit and
        # pipefail would end the test at its first difference.
        diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | head -20 || true
        failures=$((failures + 1))
    fi
}
