#!/usr/bin/env bash
# measure-share-camera.sh [FORMAT] [SECONDS]: the program's CPU time while it offers its picture as
# a camera, without and then with one consumer reading FORMAT (I420, YUY2 or BGRx; default I420),
# each over SECONDS (default 30), as a share of one core. Starts its own session bus, PipeWire,
# WirePlumber and X server (xvfb-run) in a temporary folder and stops them by process id.
# The camera is a 640 x 480 still picture at the program's 20 frames a second.
set -euo pipefail
format=${1:-I420}
seconds=${2:-30}
run_dir=$(cd "$(dirname "$0")/.." && pwd)/build/bin
[ -x "$run_dir/vidorra" ] || { echo "build the program first ($run_dir/vidorra)" >&2; exit 1; }
work=$(mktemp -d)
pids=()
program=""
xvfb=""
cleanup() {
  # The program first; xvfb-run then stops its X server by itself.
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  [ -n "$xvfb" ] && wait "$xvfb" 2>/dev/null || true
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$work HOME=$work DBUS_SESSION_BUS_ADDRESS=unix:path=$work/bus
dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS" >"$work/session.log" 2>&1 &
pids+=($!); sleep 0.5
pipewire >>"$work/session.log" 2>&1 & pids+=($!); sleep 0.5
wireplumber >>"$work/session.log" 2>&1 & pids+=($!); sleep 2
gst-launch-1.0 -q videotestsrc num-buffers=1 ! video/x-raw,width=640,height=480 ! pngenc ! \
  filesink location="$work/camera.png"
VIDORRA_CAMERAS="Camera=$work/camera.png" xvfb-run -a "$run_dir/vidorra" >"$work/program.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do
  program=$(pgrep -f "^$run_dir/vidorra" | head -1 || true)
  [ -n "$program" ] && pw-cli ls Node 2>/dev/null | grep -q 'node.name = "Vidorra"' && break
  sleep 0.1
done
[ -n "$program" ] || { echo "the program did not start" >&2; exit 1; }
sleep 3
ticks() { awk '{print $14 + $15}' "/proc/$program/stat"; }
share() {  # CPU share of one core over $seconds
  local before after
  before=$(ticks); sleep "$seconds"; after=$(ticks)
  echo "scale=1; ($after - $before) * 100 / $(getconf CLK_TCK) / $seconds" | bc
}
echo "no consumer:        $(share) % of one core"
gst-launch-1.0 -q pipewiresrc target-object=Vidorra ! "video/x-raw,format=$format" ! fakesink &
pids+=($!); sleep 3
echo "one $format consumer: $(share) % of one core"
