#!/usr/bin/env bash
# measure-av-sync.sh [build dir] [seconds] [output folder]: how far sound and picture of a long
# recording lie apart. Vidorra runs from the run folder under a virtual X server with a private
# home; its camera is a clip that is black for one second and white the next, and its
# microphone is a private sound server's pipe source, fed in real time (ffmpeg -re) with a
# tone that sounds for one second and is silent the next. Record and Stop are clicked with
# xdotool; the recording lasts the given time (600 s by default). Then FFmpeg's blackdetect and
# silencedetect find each flash and each beep in the file, and every flash is paired with the
# nearest beep. Prints the offsets at the start, middle and end and the largest, and keeps
# offsets.csv and the recording in the output folder. Needs Xvfb, xdotool, ffmpeg, python3,
# strace and pulseaudio (scripts/setup-deps.sh).
#
# The two sources keep their own time: the clip plays by the program's steady clock from the
# moment the program opens it (its openat, stamped by strace), the tone by ffmpeg's wall-clock pacing
# (its time 0 found by a relay from when each block arrives). The tone is started about five periods after the
# clip opened; the remaining difference of the two sources' phases is measured and taken off,
# so an offset is the program's: the beep's lateness in the file against the flash's. What the
# rig cannot resolve: the clip's start after its open (the first picture's decoding, some
# milliseconds), and the pictures' 50 ms frame period.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
seconds=${2:-600}
out=$(realpath -m "${3:-$build/measurements}")
mkdir -p "$out"
source scripts/lib/virtual-desktop.sh
length=$((seconds + 120))  # both sources outlast the recording

work=$(mktemp -d)
home=$work/home
mkdir -p "$home/runtime"
chmod 700 "$home/runtime"
cleanup() {
  [ -n "${player:-}" ] && kill "$player" 2>/dev/null || true
  [ -n "${listener:-}" ] && kill "$listener" 2>/dev/null || true
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  [ -n "${tracer:-}" ] && kill "$tracer" 2>/dev/null || true
  [ -n "${pulse:-}" ] && kill "$pulse" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "making the sources ($length s)"
clip=$work/flashes.avi
ffmpeg -v error -f lavfi -i "color=c=black:s=640x480:r=20:d=$length" \
  -vf "drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='gte(mod(t,2),1)'" -c:v mpeg4 -q:v 4 "$clip"

# The sound server: a pipe source at 48 kHz, ALSA's default device reaching it.
export HOME=$home XDG_RUNTIME_DIR=$home/runtime XDG_CONFIG_HOME=$home/.config
unset PULSE_SERVER
printf 'pcm.!default { type pulse }\nctl.!default { type pulse }\n' >"$home/.asoundrc"
fifo=$work/beeps.fifo
pulseaudio -n --daemonize=no --exit-idle-time=-1 -L module-native-protocol-unix \
  -L "module-pipe-source source_name=beeps file=$fifo format=s16le rate=48000 channels=2" >"$work/pulse.log" 2>&1 &
pulse=$!
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null
# A listener that keeps the source reading its pipe: without one, the tone would pile up in
# the pipe until the program starts recording and reach it that much late.
pacat --record --device=beeps --latency-msec=20 >/dev/null &
listener=$!

start_x_server

# The clip's time starts when the program opens it (the last time, should it open it twice):
# strace stamps each openat of the program to the microsecond.
strace -f -qq --seccomp-bpf -ttt -e trace=openat -e signal=none -o "$work/opens" \
  env PULSE_SOURCE=beeps VIDORRA_CAMERAS="Flashes=$clip" "$build/bin/vidorra" &
tracer=$!
app=""
for _ in $(seq 100); do app=$(pgrep -P "$tracer" | head -1) && [ -n "$app" ] && break; sleep 0.05; done
[ -n "$app" ] || { echo "the program did not start" >&2; exit 1; }
sleep 8
opened=$(grep -F "$clip" "$work/opens" | grep -v ENOENT | tail -1 | awk '{ printf "%.0f", $2 * 1000 }')
[ -n "$opened" ] || { echo "the program did not open the clip" >&2; exit 1; }
now_ms() { date +%s%3N; }
# The tone, about 10 s (five periods) after the clip opened; ffmpeg takes some 0.5 s to start.
wait_ms=$((opened + 10000 - 500 - $(now_ms)))
sleep "$(awk -v ms="$wait_ms" 'BEGIN { printf "%.3f", ms / 1000 }')"
# 480-sample blocks, so that every beep starts on a block (the filter switches per block).
ffmpeg -v error -re -f lavfi -i "sine=f=1000:r=48000:samples_per_frame=480:d=$length" \
  -af "volume=volume=0:enable='lt(mod(t,2),1)',volume=volume=0.5" -ac 2 -flush_packets 1 -f s16le - |
  python3 -c '
import sys, time
# Where the tone'"'"'s time 0 lies on the wall clock: ffmpeg writes its first blocks in a burst
# ahead of time, then each block when it is due, so the earliest (arrival - tone time at the
# block'"'"'s end) is the origin. Written in ms whenever it moves.
out = open(sys.argv[1], "wb", buffering=0)
written = 0
origin = None
while True:
    block = sys.stdin.buffer.read1(65536)
    if not block:
        break
    out.write(block)
    written += len(block)
    start = time.time() - written / 192000.0
    if origin is None or start < origin:
        origin = start
        with open(sys.argv[2] + ".new", "w") as stamp:
            stamp.write(str(int(origin * 1000)))
        import os
        os.replace(sys.argv[2] + ".new", sys.argv[2])' "$fifo" "$work/toned" &
player=$!
for _ in $(seq 100); do [ -s "$work/toned" ] && break; sleep 0.05; done
echo "clip opened at $opened ms, tone started at about $(cat "$work/toned") ms"

find_window
sleep 2
# Record and Stop: the buttons at (77, 32) and (143, 32), 54 × 47.
at 104 55 0
recorded=$(now_ms)
echo "recording for $seconds s"
sleep 5
# What the sound server holds: the source's own latency and the program's record stream's.
pactl list sources | grep -E "Name:|Latency" | tee "$out/sound-latency.txt"
pactl list source-outputs | grep -E "application.name|Latency" | tee -a "$out/sound-latency.txt"
sleep "$((seconds - 5))"
at 170 55 3
toned=$(cat "$work/toned")

recording=$(find "$home" -name '*.avi' -newer "$clip" | head -1)
[ -n "$recording" ] || { echo "no recording was made" >&2; exit 1; }
cp "$recording" "$out/av-sync-recording.avi"
ffprobe -v error -show_entries stream=codec_type,duration -of csv=p=0 -count_packets "$recording"

# Each source's own delay: where its first flash or beep lies in the file against where its
# clock puts it, taking the Record click as the file's start (so both include the start-up of
# the recording; their difference does not).
delay() {  # delay <source start ms> <first event in the file, s>
  awk -v start="$1" -v rec="$recorded" -v t="$2" 'BEGIN {
    phase = ((rec - start) / 1000) % 2; expected = (3 - phase) % 2
    d = (t - expected) % 2; if (d >= 1) d -= 2; if (d < -1) d += 2; printf "%+d ms", d * 1000 }'
}

# Flash starts are the ends of black stretches, beep starts the ends of silences.
ffmpeg -nostats -i "$recording" -vf "blackdetect=d=0.5:pix_th=0.2" -af "silencedetect=n=-30dB:d=0.5" \
  -f null - 2>"$work/detect.log" || true
# A stretch that lasts to the end of the file is closed there by the filter: not an event.
end=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$recording")
events() { awk -v end="$end" '$1 < end - 0.3'; }
grep -o 'black_end:[0-9.]*' "$work/detect.log" | cut -d: -f2 | events >"$work/flashes"
grep -o 'silence_end: [0-9.]*' "$work/detect.log" | cut -d' ' -f2 | events >"$work/beeps"
echo "flashes: $(wc -l <"$work/flashes"), beeps: $(wc -l <"$work/beeps")"
echo "picture delay $(delay "$opened" "$(head -1 "$work/flashes")") against the clip's clock," \
  "sound delay $(delay "$toned" "$(head -1 "$work/beeps")") against the tone's clock"
# The sources' own phase difference (the tone's periods start this much after the clip's).
phase=$(awk -v a="$opened" -v b="$toned" 'BEGIN { d = ((b - a) / 1000) % 2; if (d >= 1) d -= 2; if (d < -1) d += 2; print d }')
echo "the tone runs $(awk -v d="$phase" 'BEGIN { printf "%+d", d * 1000 }') ms behind the clip; taken off below"
awk -v phase="$phase" 'NR == FNR { beep[n++] = $1; next }
     { best = ""; for (i = 0; i < n; i++) { d = beep[i] - $1 - phase; if (best == "" || (d < 0 ? -d : d) < (best < 0 ? -best : best)) best = d }
       if (best != "" && best > -1 && best < 1) printf "%.3f,%.0f\n", $1, best * 1000 }' "$work/beeps" "$work/flashes" >"$out/offsets.csv"
awk -F, '{ t[NR] = $1; o[NR] = $2; a = $2 < 0 ? -$2 : $2; if (a > max) { max = a; at = $1 } }
         END { if (NR == 0) { print "no flash was paired with a beep"; exit 1 }
               m = int((NR + 1) / 2)
               printf "offset (beep late +, early -): start %+d ms (t=%.1f s), middle %+d ms (t=%.1f s), end %+d ms (t=%.1f s); max |offset| %d ms (t=%.1f s); %d pairs\n",
                      o[1], t[1], o[m], t[m], o[NR], t[NR], max, at, NR }' "$out/offsets.csv"
