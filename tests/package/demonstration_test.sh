#!/usr/bin/env bash
# Placeholder contacts cannot reach a shop by accident: scripts/package.sh
# refuses to build without the shop's contacts or with a placeholder among
# them, and a build with the placeholders calls itself a demonstration
# build in framecalc-quote --settings and in its metainfo (configured and
# built in build/package-test/demonstration).
set -uo pipefail
source_root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$source_root"
work=$source_root/build/package-test/demonstration
# shellcheck source=scripts/lib/checks.sh
. "$(dirname "$0")/../../scripts/lib/checks.sh"
refuses() {  # refuses MESSAGE-PART ARGS...: exit 2 with that message, no build
    local want=$1 out status
    shift
    out=$(scripts/package.sh "$@" 2>&1 >/dev/null)
    status=$?
    [ "$status" = 2 ] && grep -qF -- "$want" <<<"$out" || { echo "    exit $status: $out"; return 1; }
}
check "package.sh without contacts refuses and names --demonstration" \
    refuses "--demonstration"
check "package.sh with a placeholder among the contacts refuses" \
    refuses "placeholder" --settings tests/data/shop.conf --order-mailbox orders@shop.example
check "package.sh with a contact missing refuses" \
    refuses "consult_phone is missing" --site-base-url http://a.test --site-display-name a.test \
    --order-mailbox z@a.test
check "package.sh with --demonstration and contacts refuses" \
    refuses "give no contacts" --demonstration --settings tests/data/shop.conf

cmake -S . -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFRAMECALC_BUILD_TESTS=OFF \
    -DFRAMECALC_BUILD_BENCH=OFF -DFRAMECALC_BUILD_UI=OFF -DFRAMECALC_OFFICE_MODULE=OFF >/dev/null &&
    cmake --build "$work" -j "${FRAMECALC_JOBS:-2}" --target framecalc-quote >/dev/null ||
    { echo "FAIL: the demonstration build"; exit 1; }
settings=$("$work/bin/framecalc-quote" --settings)
check "framecalc-quote --settings of a build with the placeholders says DemonstrationBuild true" \
    grep -q '"DemonstrationBuild":true}$' <<<"$settings"
metainfo=$(ls "$work"/packaging/*.metainfo.xml)
check "its metainfo says it is a demonstration build" grep -q "demonstration build" "$metainfo"
check "and still validates" appstreamcli validate --no-net "$metainfo"
echo "demonstration builds: $passes passed, $failures failed"
[ "$failures" = 0 ]
