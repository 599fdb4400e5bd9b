#!/usr/bin/env bash
# Renders the application icon (norvanenetwork.svg) into the committed PNG sizes and the
# Windows icon group. Run after changing the SVG; needs rsvg-convert and ImageMagick.
set -euo pipefail
cd "$(dirname "$0")"
sizes=(16 32 48 64 128 256)
mkdir -p png
for size in "${sizes[@]}"; do
    rsvg-convert -w "$size" -h "$size" norvanenetwork.svg -o "png/norvanenetwork-$size.png"
done
/usr/bin/convert $(printf 'png/norvanenetwork-%s.png ' "${sizes[@]}") norvanenetwork.ico
