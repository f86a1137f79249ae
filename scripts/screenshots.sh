#!/usr/bin/env bash
# screenshots.sh [build dir] [output folder]: starts Vidorra under a virtual X server with the
# face photograph as its camera and takes pictures: the main window with the Faces category
# open and a mask on the face, and the webcam selection dialog. Needs Xvfb and xdotool.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
out=$(realpath -m "${2:-$build/screenshots}")
mkdir -p "$out"
source scripts/lib/virtual-desktop.sh

start_program "$PWD/content/photo/astronaut.png"

# Faces is the fifth category (40-pixel rows from y = 100); its first thumbnail sits at (651, 104).
at 580 $((100 + 4 * 40 + 20)) 2
at 690 130 4
grab "$out/main-window-faces.png"

# The webcam button opens the selection dialog.
at 38 55 2
grab "$out/webcam-dialog.png"
xdotool key Escape
echo "$out"
