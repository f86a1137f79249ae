#!/usr/bin/env bash
# measure-program.sh [options]: what the whole program costs while it previews, measured from
# outside. Vidorra runs from a private copy of the run folder (hard links; its own settings
# file) on a virtual X server with a private home, session bus, PipeWire (the shared camera)
# and sound server (the microphone of a recording). For each camera and case it waits until
# the picture runs, then takes the process's CPU time (user + system, /proc/PID/stat) over the
# given time as a share of one core, and its resident memory (VmRSS, /proc/PID/status) at the
# end. With a video camera it also measures the decoder's own cost the same way:
# `ffmpeg -re -i CLIP -f null -` on the same clip.
#
# Cameras (640 x 480): still (a picture of the face photograph: no decoding) and video (an
# MJPEG clip at 20 frames/s of the face moving over a wall, looping). Cases: none (no effect);
# typical (two animated overlays, a colour filter and a face mask, switched on by clicking
# their thumbnails); record (typical, while recording with sound); share (typical, while a
# consumer reads the shared camera in I420); startup (the verbose log's start-up timeline: the
# milliseconds from the process's start to each step, up to the first camera picture in the
# preview; not in the default list); hidden (no effect, the window sent to the tray with its
# button, or minimised where the desktop has no tray; not in the default list).
#
#   --build DIR      build folder (default: build)
#   --seconds N      measuring time of each run (default 30)
#   --cameras LIST   still,video (default both)
#   --cases LIST     none,typical,record,share (default all)
#   --runs N         runs of each case; the summary gives the median (default 1)
#   --out DIR        results.csv, summary.txt and a picture of each case (default BUILD/measurements)
#   --env NAME=VALUE extra environment for the program (repeatable), e.g. VIDORRA_VERBOSE=1
#   --smaps          also keep the program's /proc/PID/smaps at the end of each run (OUT/smaps-*.txt)
#
# Needs Xvfb, xdotool, ffmpeg, dbus-daemon, pipewire, wireplumber, gst-launch-1.0 (the
# consumer) and pulseaudio; without PipeWire the share case is skipped, without pulseaudio
# recordings have no sound. The machine's load average is written beside every figure: on a
# shared machine compare figures taken in the same minute.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
seconds=30
cameras=still,video
cases=none,typical,record,share
runs=1
out=""
extra_env=()
keep_smaps=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --cameras) cameras=$2; shift 2 ;;
    --cases) cases=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --env) extra_env+=("$2"); shift 2 ;;
    --smaps) keep_smaps=1; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option $1 (--help lists them)" >&2; exit 2 ;;
  esac
done
build=$(realpath "$build")
out=$(realpath -m "${out:-$build/measurements}")
[ -x "$build/bin/vidorra" ] || { echo "build the program first ($build/bin/vidorra)" >&2; exit 1; }
mkdir -p "$out"
source scripts/lib/virtual-desktop.sh

work=$(mktemp -d)
home=$work/home
mkdir -p "$home/runtime"
chmod 700 "$home/runtime"
pids=()
app=""
consumer=""
cleanup() {
  [ -n "$consumer" ] && kill "$consumer" 2>/dev/null || true
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work" "${run_dir:-}"
}
trap cleanup EXIT

# The program's own copy of the run folder: its settings file stays private (a settings file
# beside the program wins over the home's).
run_dir=$build/measure-program-run.$$
cp -al "$build/bin" "$run_dir" 2>/dev/null || cp -a "$build/bin" "$run_dir"
rm -f "$run_dir/Vidorra.ini" "$run_dir"/*.log*

# The cameras: the face photograph, still and moving.
still=$work/still.png
video=$work/face.avi
photo=content/photo/astronaut.png
ffmpeg -v error -i "$photo" -vf "scale=400:400,pad=640:480:120:40:0x506070" "$still"
ffmpeg -v error -f lavfi -i "color=c=0x506070:s=640x480:r=20:d=8" -i "$photo" -filter_complex \
  "[1:v]scale=400:400[face];[0:v][face]overlay=x='120+100*sin(2*PI*t/8)':y='40+20*sin(2*PI*t/4)'" \
  -c:v mjpeg -q:v 3 -pix_fmt yuvj420p "$video"

export HOME=$home XDG_RUNTIME_DIR=$home/runtime XDG_CONFIG_HOME=$home/.config
export DBUS_SESSION_BUS_ADDRESS=unix:path=$home/runtime/bus
unset PULSE_SERVER WAYLAND_DISPLAY
have() { command -v "$1" >/dev/null 2>&1; }
share_ok=0
if have dbus-daemon && have pipewire && have wireplumber && have gst-launch-1.0; then
  dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS" >"$work/session.log" 2>&1 &
  pids+=($!); sleep 0.5
  pipewire >>"$work/session.log" 2>&1 & pids+=($!); sleep 0.5
  wireplumber >>"$work/session.log" 2>&1 & pids+=($!); sleep 2
  share_ok=1
fi
if have pulseaudio; then
  printf 'pcm.!default { type pulse }\nctl.!default { type pulse }\n' >"$home/.asoundrc"
  pulseaudio -n --daemonize=no --exit-idle-time=-1 -L module-native-protocol-unix \
    -L "module-null-sink sink_name=silence" -L "module-always-sink" >"$work/pulse.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
fi
start_x_server

load() { cut -d' ' -f1 /proc/loadavg; }
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# share PID: CPU share of one core of PID over $seconds.
share() {
  local before after
  before=$(ticks "$1"); sleep "$seconds"; after=$(ticks "$1")
  awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v s="$seconds" 'BEGIN { printf "%.1f", t * 100 / hz / s }'
}
rss_mb() { awk '/^VmRSS:/ { printf "%.0f", $2 / 1024 }' "/proc/$1/status"; }

# The typical stack: categories are 40-pixel rows from y = 100 (Animations, Distortions,
# Filters, Scenes, Faces, ...); thumbnails 80 x 60 cells from (651, 104), three a row.
typical_stack() {
  at 580 120 1.5; at 690 130 1.5; at 770 130 1.5   # Animations: the page's first two cells (the catalogue's order decides which)
  at 580 200 1.5; at 770 130 1.5                   # Filters: Cool
  at 580 280 1.5; at 690 130 1.5                   # Faces: Carnival Mask
}

results=$out/results.csv
echo "camera,case,run,cpu_percent,rss_mb,decoder_percent,load_start,load_end,first_picture_ms" >"$results"
: >"$out/startup.txt"
stop_app() {
  kill "$app" 2>/dev/null || true
  for _ in $(seq 150); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  app=""
}

for camera in ${cameras//,/ }; do
  case "$camera" in
    still) source_file=$still ;;
    video) source_file=$video ;;
    *) echo "unknown camera $camera" >&2; exit 2 ;;
  esac
  for case_name in ${cases//,/ }; do
    if [ "$case_name" = share ] && [ "$share_ok" = 0 ]; then
      echo "$camera/share: skipped (no PipeWire)"; continue
    fi
    if [ "$case_name" = startup ]; then
      for run in $(seq "$runs"); do
        rm -f "$run_dir"/vidorra.log*
        env "${extra_env[@]}" VIDORRA_VERBOSE=1 VIDORRA_CAMERAS="Camera=$source_file" "$run_dir/vidorra" \
          >"$work/program.log" 2>&1 &
        app=$!
        for _ in $(seq 300); do grep -qs 'first camera picture shown' "$run_dir/vidorra.log" && break; sleep 0.1; done
        grep 'start-up:' "$run_dir/vidorra.log" | sed "s/^/$camera run $run: /" | tee -a "$out/startup.txt" || true
        first=$(awk '/first camera picture shown/ { print $2 }' "$run_dir/vidorra.log")
        stop_app
        echo "$camera,startup,$run,,,,$(load),$(load),${first:-none}" >>"$results"
      done
      continue
    fi
    for run in $(seq "$runs"); do
      decoder=""
      if [ "$camera" = video ]; then
        ffmpeg -v error -nostdin -re -stream_loop -1 -i "$video" -f null - &
        decoder_pid=$!
        sleep 2
        decoder=$(share "$decoder_pid")
        kill "$decoder_pid"; wait "$decoder_pid" 2>/dev/null || true
      fi
      env "${extra_env[@]}" VIDORRA_CAMERAS="Camera=$source_file" "$run_dir/vidorra" >"$work/program.log" 2>&1 &
      app=$!
      find_window
      sleep 2
      [ "$case_name" = hidden ] && at 865 14 1   # the tray button
      [ "$case_name" != none ] && [ "$case_name" != hidden ] && typical_stack
      [ "$case_name" = record ] && at 104 55 1
      if [ "$case_name" = share ]; then
        gst-launch-1.0 -q pipewiresrc target-object=Vidorra ! video/x-raw,format=I420 ! fakesink &
        consumer=$!
      fi
      sleep 5
      kill -0 "$app" 2>/dev/null || { echo "the program ended during the run" >&2; cat "$work/program.log" >&2; exit 1; }
      if [ -n "$consumer" ] && ! kill -0 "$consumer" 2>/dev/null; then
        echo "the consumer of the shared camera ended (is Vidorra shared?)" >&2; exit 1
      fi
      load_start=$(load)
      cpu=$(share "$app")
      rss=$(rss_mb "$app")
      [ "$keep_smaps" = 1 ] && cp "/proc/$app/smaps" "$out/smaps-$camera-$case_name-$run.txt"
      load_end=$(load)
      grab "$out/program-$camera-$case_name.png"
      if [ -n "$consumer" ]; then kill "$consumer" 2>/dev/null || true; wait "$consumer" 2>/dev/null || true; consumer=""; fi
      [ "$case_name" = record ] && at 170 55 2   # Stop: the file is completed
      stop_app
      echo "$camera,$case_name,$run,$cpu,$rss,$decoder,$load_start,$load_end" | tee -a "$results"
    done
  done
done

awk -F, '$2 == "startup" { print $1 " start-up, run " $3 ": first picture at " $9 " ms (load " $7 ")" }' "$results" |
  tee "$out/summary.txt"
awk -F, 'NR > 1 && $2 != "startup" {
  key = $1 "," $2; if (!(key in n)) order[++k] = key
  n[key]++; cpu[key, n[key]] = $4; rss[key, n[key]] = $5; dec[key, n[key]] = $6; ld[key] = ld[key] " " $7 "-" $8
}
function median(a, key, m,   i, j, t, v) {
  for (i = 1; i <= m; i++) v[i] = a[key, i] + 0
  for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
  return m % 2 ? v[(m + 1) / 2] : (v[m / 2] + v[m / 2 + 1]) / 2
}
END {
  printf "%-16s %10s %8s %12s  %s\n", "camera/case", "CPU %", "RSS MB", "decoder %", "load (start-end of each run)"
  for (i = 1; i <= k; i++) {
    key = order[i]; m = n[key]; split(key, p, ",")
    d = dec[key, 1] == "" ? "" : sprintf("%.1f", median(dec, key, m))
    printf "%-16s %10.1f %8.0f %12s %s\n", p[1] "/" p[2], median(cpu, key, m), median(rss, key, m), d, ld[key]
  }
}' "$results" | tee -a "$out/summary.txt"
