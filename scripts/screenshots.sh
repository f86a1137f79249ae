#!/usr/bin/env bash
# screenshots.sh [build dir] [output folder]: starts Vidorra under a virtual X server with the
# face photograph as its camera and an output folder that already holds two recordings and two
# snapshots, and takes pictures of the screen:
#   main-window.png        effects on the face, the gallery filled, a snapshot just saved
#   flash/NN.png           the moments around a snapshot, one of them the white flash
#   recording.png          a recording running: Record pressed in, the red dot beside the clock
#   countdown.png          the snapshot countdown over the preview
#   fullscreen.png         the preview full screen (F11)
#   keyboard-focus.png     the focus ring after Tab (the category list's chosen item)
#   colour-chooser.png     the brush colour chooser, opening on the current colour
#   webcam-dialog.png      the webcam selection dialog
#   message-box.png        a message box (a camera that cannot be opened)
#   scale-2.png            the window at QT_SCALE_FACTOR=2
# Needs Xvfb, xdotool, ffmpeg. The run folder's settings file is put back as it was.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
out=$(realpath -m "${2:-$build/screenshots}")
mkdir -p "$out/flash"
photo=$PWD/content/photo/astronaut.png
source scripts/lib/virtual-desktop.sh

# The countdown switch is kept in the run folder's settings file: keep a copy to put back.
keep_run_settings

# An output folder with captures of earlier days, so the gallery has rows at start.
home=$(mktemp -d)
captures=$home/VelorinOutput
mkdir -p "$captures"
"$build/bin/vidorra-render" --frames 64 --fps 20 "$photo" "$captures/2026-12-14 18-04-11.avi" >/dev/null
"$build/bin/vidorra-render" --frames 145 --fps 20 "$photo" "$captures/2026-12-15 09-30-52.avi" >/dev/null
ffmpeg -loglevel error -y -i "$photo" -vf "hflip,scale=640:480" "$captures/2026-12-15 09-31-40.jpg"
ffmpeg -loglevel error -y -i "$photo" -vf "crop=iw/2:ih/2:iw/4:0,scale=640:480" "$captures/2026-12-15 12-02-05.jpg"
touch -d "2026-12-14 18:04:14" "$captures/2026-12-14 18-04-11.avi"
touch -d "2026-12-15 09:30:59" "$captures/2026-12-15 09-30-52.avi"
touch -d "2026-12-15 09:31:40" "$captures/2026-12-15 09-31-40.jpg"
touch -d "2026-12-15 12:02:05" "$captures/2026-12-15 12-02-05.jpg"

start_program "$photo"
trap 'stop_program; restore_run_settings' EXIT

# Faces is the fifth category (40-pixel rows from y = 100), Animations the first; the first
# thumbnail of a category sits at (690, 130).
at 580 $((100 + 4 * 40 + 20)) 2
at 690 130 2
at 580 120 2
at 775 130 2

# A snapshot, filmed at 25 pictures a second around the key press: one picture catches the flash.
ffmpeg -loglevel error -y -f x11grab -video_size "${screen_size:-1024x768}" -framerate 25 -i "$DISPLAY" \
  -frames:v 40 "$out/flash/%02d.png" &
grabber=$!
sleep 1  # the grabber starts
xdotool key --window "$window" space
wait "$grabber"
sleep 1
grab "$out/main-window.png"

# A recording: Record pressed in, the dot blinking, the clock running.
xdotool key --window "$window" r
sleep 2.2
grab "$out/recording.png"
xdotool key --window "$window" r
sleep 1

# The countdown: switched on in the window's menu (right click on the background, third
# entry), then a snapshot.
xdotool mousemove --window "$window" 940 300 click 3
sleep 0.5
xdotool key Down Down Down Return
sleep 0.5
xdotool key --window "$window" space
sleep 0.4
grab "$out/countdown.png"
sleep 3.5
xdotool mousemove --window "$window" 940 300 click 3
sleep 0.5
xdotool key Down Down Down Return
sleep 0.5

# Tab from the preview (which has the focus at start) goes to the category list.
xdotool key --window "$window" Tab
sleep 0.5
grab "$out/keyboard-focus.png"

# The preview full screen, and back.
xdotool key --window "$window" F11
sleep 1.5
grab "$out/fullscreen.png"
xdotool key Escape
sleep 1

# The colour button (529, 614) opens the colour chooser.
at 543 628 2
grab "$out/colour-chooser.png"
xdotool key Escape
sleep 0.5

# The webcam button opens the selection dialog.
at 38 55 2
grab "$out/webcam-dialog.png"
xdotool key Escape
sleep 0.5
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
app=

# A camera that cannot be opened: the message box shows before the window.
printf 'not a picture' >"$home/broken.png"
HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home VIDORRA_CAMERAS="Camera=$home/broken.png" \
  "$build/bin/vidorra" &
app=$!
timeout 30 xdotool search --sync --onlyvisible --name '^Vidorra$' >/dev/null
sleep 1
grab "$out/message-box.png"
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
app=
kill "$xvfb" 2>/dev/null || true
wait "$xvfb" 2>/dev/null || true

# The window at a device pixel ratio of 2 on a screen big enough for it.
screen_size=2048x1536
start_x_server
HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home VIDORRA_CAMERAS="Camera=$photo" QT_SCALE_FACTOR=2 \
  "$build/bin/vidorra" &
app=$!
find_window
# Window pixels are twice the layout's here.
at $((2 * 580)) $((2 * (100 + 4 * 40 + 20))) 2
at $((2 * 690)) $((2 * 130)) 2
grab "$out/scale-2.png"
echo "$out"
