# shellcheck shell=bash
# What the service benchmarks share (sourced, not run): their requests and
# the start of the service on a free loopback port.

# Writes 1000 requests of all three tabs, one a line, to the file $1.
serve_requests() {
    local i
    for i in $(seq 1000); do
        case $((i % 3)) in
            0) printf '{"tab":"frame","WidthText":"%d","HeightText":"%d","QuantityText":"%d","FrameMaterial":"Silver","Steklo":true}\n' \
                   $((100 + i)) $((50 + i * 3 % 900)) $((1 + i % 40)) ;;
            1) printf '{"tab":"pocket","WidthText":"%d","HeightText":"%d","QuantityText":"%d","PocketKind":"Deep"}\n' \
                   $((80 + i % 500)) $((60 + i * 7 % 400)) $((1 + i % 90)) ;;
            2) printf '{"tab":"torn","FramesText":"%d","QuantityText":"%d","TornFormat":"A3"}\n' \
                   $((1 + i % 30)) $((1 + i % 20)) ;;
        esac
    done > "$1"
}

# web_copy WEB_DIR FOLDER: the built widget's files that the service serves,
# copied into FOLDER with each one's brotli and gzip beside it, as a shop's
# package has them.
web_copy() {
    local file
    for file in "$1"/*.html "$1"/*.js "$1"/*.mjs "$1"/*.css "$1"/*.wasm "$1"/*.json "$1"/*.txt; do
        [ -f "$file" ] || continue
        cp -p "$file" "$2/"
        brotli -q 11 -k "$2/${file##*/}"
        gzip -9 -k "$2/${file##*/}"
    done
}

# serve_start LOG COMMAND...: runs COMMAND (framecalc-quote, its options,
# perhaps behind taskset) with --serve on a free loopback port and its
# standard error in LOG, and waits until it listens. Sets `service` to its
# process and `url` to its address; exits with the log if it never listens.
serve_start() {
    local log=$1
    shift
    "$@" --serve 127.0.0.1:0 2> "$log" &
    # shellcheck disable=SC2034 # the caller's
    service=$!
    for _ in $(seq 100); do
        grep -q "serving on" "$log" && break
        sleep 0.1
    done
    url=$(sed -n 's|.*serving on \(http://[^ ]*/\).*|\1|p' "$log")
    [ -n "$url" ] || { cat "$log" >&2; exit 1; }
}
