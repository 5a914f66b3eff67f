#!/usr/bin/env bash
# Renders the PNG sizes of the icon from framecalc.svg (rsvg-convert,
# Debian: librsvg2-bin). The PNGs are kept in the repository so that the
# window and the Windows build need no SVG renderer; run this after
# changing the SVG. With --check, renders into a temporary folder and
# fails when a kept PNG differs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sizes=(16 24 32 48 64 128 256)
out=$here
if [ "${1:-}" = "--check" ]; then
    # shellcheck source=scripts/lib/cleanup.sh
    . "$here/../../scripts/lib/cleanup.sh"
    at_exit_temp_dir out
fi
for size in "${sizes[@]}"; do
    rsvg-convert -w "$size" -h "$size" "$here/framecalc.svg" -o "$out/framecalc-$size.png"
done
if [ "$out" != "$here" ]; then
    for size in "${sizes[@]}"; do
        cmp -s "$out/framecalc-$size.png" "$here/framecalc-$size.png" || {
            echo "packaging/icons/framecalc-$size.png is not the rendering of framecalc.svg" \
                 "(run packaging/icons/render.sh)" >&2
            exit 1
        }
    done
fi
