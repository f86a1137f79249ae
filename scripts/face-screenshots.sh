#!/usr/bin/env bash
# face-screenshots.sh [build dir] [output folder]: the program under a virtual X server with a
# face effect on pictures made from the face photograph, to see where the masks land:
#   two-faces.png      two faces side by side, each with its own mask
#   tilted-head.png    the head tilted by 20 degrees, the mask turned with it
# Needs Xvfb, xdotool, ffmpeg and the face model in the run folder (scripts/setup-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
out=$(realpath -m "${2:-$build/screenshots}")
mkdir -p "$out"
photo=$PWD/content/photo/astronaut.png
source scripts/lib/virtual-desktop.sh

pictures=$(mktemp -d)
# Two heads cut from the photograph, side by side, the second a little smaller and turned the
# other way.
ffmpeg -loglevel error -y -i "$photo" -i "$photo" -filter_complex \
  "color=c=0x707880:s=640x480[bg];[0]crop=260:300:125:20,scale=300:346[a];[1]crop=260:300:125:20,scale=260:300,hflip[b];[bg][a]overlay=10:70[ab];[ab][b]overlay=360:110" \
  -frames:v 1 "$pictures/two-faces.png"
ffmpeg -loglevel error -y -i "$photo" -vf "rotate=20*PI/180:fillcolor=0x707880,scale=480:480,pad=640:480:80:0:0x707880" \
  -frames:v 1 "$pictures/tilted-head.png"

for name in two-faces tilted-head; do
  home=
  start_program "$pictures/$name.png"
  # Faces is the fifth category (40-pixel rows from y = 100); its first thumbnail sits at
  # (690, 130).
  at 580 $((100 + 4 * 40 + 20)) 2
  at 690 130 3
  grab "$out/$name.png"
  stop_program
  wait 2>/dev/null || true
  app=
  xvfb=
done
rm -rf "$pictures"
echo "pictures in $out"
