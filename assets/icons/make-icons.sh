#!/usr/bin/env bash
# Draws the program icon (the same shapes as tarno.svg) at every size the
# desktop asks for. Run once by hand from this folder; the results are
# committed, so the build needs no ImageMagick.
set -euo pipefail
cd "$(dirname "$0")"

# Points of an open arc (ImageMagick's own arcs close with a chord) around
# the speaker's mouth, radii $1 x $2, from -50 to 50 degrees.
arc() {
  awk -v rx="$1" -v ry="$2" 'BEGIN { for (a = -50; a <= 50; a += 5) {
    t = a * 3.14159265 / 180; printf "%d,%d ", 640 + rx * cos(t), 512 + ry * sin(t) } }'
}

# Drawn large, then scaled down, so the small sizes are smooth.
convert -size 1024x1024 gradient:'#ff7a45'-'#d9363e' \
  \( -size 1024x1024 xc:none -fill white -draw 'roundrectangle 48,48 975,975 192,192' \) \
  -alpha off -compose CopyOpacity -composite -compose Over \
  -fill white -stroke none -draw "path 'M 256,352 L 480,352 L 656,208 L 656,816 L 480,672 L 256,672 Z'" \
  -fill none -stroke white -strokewidth 56 \
  -draw "stroke-linecap round stroke-linejoin round polyline $(arc 130 150)" \
  -draw "stroke-linecap round stroke-linejoin round polyline $(arc 250 270)" \
  PNG32:/tmp/tarno-icon-1024.png
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "${size}x${size}"
  convert /tmp/tarno-icon-1024.png -filter Lanczos -resize "${size}x${size}" PNG32:"${size}x${size}/tarno.png"
done
rm -f /tmp/tarno-icon-1024.png
