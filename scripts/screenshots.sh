#!/usr/bin/env bash
# screenshots.sh [build dir] [output folder]: starts Vidorra under a virtual X server with the
# face photograph as its camera and takes pictures: the main window with the Faces category
# open and a mask on the face, and the webcam selection dialog. Needs Xvfb and xdotool.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
out=$(realpath -m "${2:-$build/screenshots}")
mkdir -p "$out"
grab() { QT_QPA_PLATFORM=xcb "$build/content/vidorra-content-generator" grab "$1"; }

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp &
xvfb=$!
home=$(mktemp -d)
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT
export DISPLAY=$display
sleep 2

# A private home and runtime folder, so no settings or lock of the user are touched.
HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home \
  VIDORRA_CAMERAS="Astronaut=$PWD/content/photo/astronaut.png" "$build/bin/vidorra" &
app=$!
sleep 6
window=$(xdotool search --sync --onlyvisible --name Vidorra | head -1)
xdotool windowmove "$window" 0 0
sleep 1
at() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep "${3:-1}"; }

# Faces is the fifth category (40-pixel rows from y = 100); its first thumbnail sits at (651, 104).
at 580 $((100 + 4 * 40 + 20)) 2
at 690 130 4
grab "$out/main-window-faces.png"

# The webcam button opens the selection dialog.
at 38 55 2
grab "$out/webcam-dialog.png"
xdotool key Escape
echo "$out"
