#!/usr/bin/env bash
# settings-screenshot.sh [build dir] [output file] [unplugged]: starts Vidorra under a virtual X
# server with the face photograph as its camera and a sound server whose microphone plays a
# tone, opens the settings window with Ctrl+, and takes a picture of it (settings-window.png in
# the build folder by default). With "unplugged" there is no sound server and the system's
# default microphone cannot be opened, so the window shows why under the level meter. Needs
# Xvfb, xdotool, ffmpeg and pulseaudio. The run folder's settings file is put back as it was.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
out=$(realpath -m "${2:-$build/settings-window.png}")
microphone=${3:-tone}
photo=$PWD/content/photo/astronaut.png
source scripts/lib/virtual-desktop.sh

keep_run_settings

home=$(mktemp -d)
mkdir -p "$home/runtime" && chmod 700 "$home/runtime"
if [ "$microphone" = unplugged ]; then
  # ALSA's "default" captures from a file that is not there: it cannot be opened.
  printf 'pcm.!default { type file slave.pcm "null" file "/dev/null" infile "%s/missing.raw" format "raw" }\n' \
    "$home" >"$home/.asoundrc"
else
  # A sound server of its own: ALSA's "default" reaches it; its microphone is a 440 Hz tone.
  printf 'pcm.!default { type pulse }\nctl.!default { type pulse }\n' >"$home/.asoundrc"
  export PULSE_SOURCE=sine_input
  HOME=$home XDG_RUNTIME_DIR=$home/runtime pulseaudio -n --daemonize=yes --exit-idle-time=-1 \
    -L module-native-protocol-unix -L module-null-sink -L 'module-sine-source rate=48000 frequency=440' \
    >/dev/null 2>&1 </dev/null || echo "no sound server: the level meter says why" >&2
fi
cleanup() {
  HOME=$home XDG_RUNTIME_DIR=$home/runtime pulseaudio -k 2>/dev/null || true
  stop_program
  restore_run_settings
}
start_x_server
HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home/runtime VIDORRA_CAMERAS="Camera=$photo" \
  "$build/bin/vidorra" &
app=$!
trap cleanup EXIT
find_window
sleep 2
at 300 300 1  # the preview takes the focus
xdotool key ctrl+comma
settings_window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Vidorra settings$' | head -1)
xdotool windowmove "$settings_window" 40 20
sleep 2
eval "$(xdotool getwindowgeometry --shell "$settings_window")"
full=$(mktemp --suffix=.png)
grab "$full"
ffmpeg -loglevel error -y -i "$full" -vf "crop=$WIDTH:$HEIGHT:$X:$Y" "$out"
rm -f "$full"
echo "$out"
