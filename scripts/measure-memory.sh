#!/usr/bin/env bash
# measure-memory.sh [build dir] [seconds] [output folder]: starts Vidorra from the run folder
# under a virtual X server with a private home and the face photograph as its camera, switches
# three effects on from three categories by clicking their thumbnails (xdotool), then samples
# the program's resident memory (VmRSS in /proc) every 5 seconds for the given time (120 by
# default). Prints each sample and then the first, last and largest; writes memory.csv and a
# picture of the window with the three effects in the output folder. Needs Xvfb and xdotool.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
seconds=${2:-120}
out=$(realpath -m "${3:-$build/measurements}")
mkdir -p "$out"
source scripts/lib/virtual-desktop.sh

start_program "$PWD/content/photo/astronaut.png"
rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$app/status"; }

echo "before effects: $(rss) kB"
# Categories are 40-pixel rows from y = 100; each category's first thumbnail sits at (651, 104).
# The first, second and fifth categories: an animation, a distortion and a face mask.
for row in 0 1 4; do
  at 580 $((100 + row * 40 + 20)) 2
  at 690 130 3
done
grab "$out/memory-three-effects.png"

echo "second,rss_kb" >"$out/memory.csv"
start=$SECONDS
while :; do
  elapsed=$((SECONDS - start))
  kill -0 "$app" 2>/dev/null || { echo "the program ended during the run" >&2; exit 1; }
  echo "$elapsed,$(rss)" | tee -a "$out/memory.csv"
  [ "$elapsed" -ge "$seconds" ] && break
  sleep 5
done
awk -F, 'NR == 2 { first = $2 } NR > 1 { last = $2; if ($2 > max) max = $2 }
         END { printf "RSS start %d kB, end %d kB, max %d kB, end - start %+d kB\n", first, last, max, last - first }' \
  "$out/memory.csv"
