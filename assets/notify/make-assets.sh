#!/usr/bin/env bash
# Draws the four toast pictures and makes the chime. Run once by hand from this
# folder; the results are committed, so the build needs neither ImageMagick nor sox.
set -euo pipefail
cd "$(dirname "$0")"

# 1: green cloud carrying a white check mark (128 x 128)
convert -size 128x128 xc:none \
  -fill '#2fb457' -stroke none \
  -draw 'circle 44,70 44,44' -draw 'circle 76,58 76,24' -draw 'circle 100,78 100,58' \
  -draw 'roundrectangle 18,62 116,104 20,20' \
  -fill none -stroke white -strokewidth 11 -draw 'stroke-linecap round stroke-linejoin round polyline 44,74 60,90 88,56' \
  PNG32:icon-done.png

# 2: red disc with a white cross (512 x 512)
convert -size 512x512 xc:none \
  -fill '#e0342f' -draw 'circle 256,256 256,16' \
  -stroke white -strokewidth 56 -draw 'stroke-linecap round line 166,166 346,346' -draw 'stroke-linecap round line 346,166 166,346' \
  PNG32:icon-error.png

# 3: yellow warning triangle with a black exclamation mark (811 x 720)
convert -size 811x720 xc:none \
  -fill '#f7c518' -stroke '#f7c518' -strokewidth 60 -draw 'stroke-linejoin round polygon 405,40 771,680 40,680' \
  -fill '#1a1a1a' -stroke none -draw 'roundrectangle 370,230 440,500 30,30' -draw 'circle 405,590 405,548' \
  PNG32:icon-warning.png

# 4: open red envelope with a letter (512 x 512)
convert -size 512x512 xc:none \
  -fill '#c9302c' -draw 'polygon 56,230 256,80 456,230' \
  -fill white -stroke '#d8d8d8' -strokewidth 4 -draw 'rectangle 116,120 396,380' \
  -stroke '#9a9a9a' -strokewidth 14 -draw 'line 156,180 356,180' -draw 'line 156,230 356,230' -draw 'line 156,280 300,280' \
  -stroke none -fill '#e0433e' -draw 'polygon 56,230 256,360 456,230 456,456 56,456' \
  -fill '#b52a26' -draw 'polygon 56,456 220,330 256,352 292,330 456,456' \
  PNG32:icon-mail.png

# Chime: two soft bell tones, 48474 frames of 16-bit stereo at 22050 Hz
# (about 2.2 s; 193940 bytes with the 44-byte header).
sox -r 22050 -c 2 -n -b 16 /tmp/tarno-chime-a.wav synth 48474s sine 1046.5 fade q 0.004 48474s 2.1 vol 0.45
sox -r 22050 -c 2 -n -b 16 /tmp/tarno-chime-b.wav synth 46000s sine 1568 fade q 0.004 46000s 1.9 vol 0.35 pad 2474s 0
sox -m /tmp/tarno-chime-a.wav /tmp/tarno-chime-b.wav -r 22050 -c 2 -b 16 chime.wav trim 0 48474s
rm -f /tmp/tarno-chime-a.wav /tmp/tarno-chime-b.wav
