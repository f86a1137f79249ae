#!/usr/bin/env bash
# clean-install-test.sh [build dir] [screenshot.png]: installs the Debian package on a Debian 12
# that has nothing else and runs it there, as a new user would.
#   1. a clean root: debootstrap --variant=minbase bookworm from the mirror in this machine's
#      apt sources, kept as a tarball in $VIDORRA_CLEAN_ROOT_CACHE (default
#      ~/.cache/vidorra/clean-root) and unpacked afresh for every run;
#   2. apt install ./vidorra_*.deb inside it (with the recommended packages, as apt does);
#   3. vidorra --version, vidorra-render --help and vidorra-pack --help from PATH;
#   4. the installed launcher, as a user of the root, on a virtual X server of this machine
#      with a picture as its camera: its window must show the picture (a screen grab, kept
#      as screenshot.png when given).
# Needs root, debootstrap, Xvfb, xdotool and the network to the Debian mirror. Not part of the
# test command: making the clean root took 3.5 minutes here (once), and each run installs
# about 480 packages into a fresh copy of it, 5 to 9 minutes on a busy 2-core machine.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
shot=${2:-}
started=$(date +%s)
say() { echo "clean-install-test [$(($(date +%s) - started)) s]: $*"; }
fail() { say "FAILED: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap, chroot)"
for tool in debootstrap Xvfb xdotool chroot; do command -v "$tool" >/dev/null || fail "$tool is not installed"; done

# ---- the package ----
cmake --build "$build" --target vidorra vidorra-pack vidorra-render vidorra_effect_library vidorra_skin_bitmaps \
  vidorra-content-generator >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/vidorra_*.deb | head -1)
say "package $(basename "$deb") ($(du -h "$deb" | cut -f1))"

# ---- the clean root, made once ----
mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | grep -v security | head -1)
[ -n "$mirror" ] || mirror=$(sed -n 's/^deb \(\[[^]]*\] \)\?\(http[^ ]*\) bookworm .*/\2/p' /etc/apt/sources.list 2>/dev/null | head -1)
[ -n "$mirror" ] || mirror=http://deb.debian.org/debian
cache=${VIDORRA_CLEAN_ROOT_CACHE:-$HOME/.cache/vidorra/clean-root}
tarball=$cache/bookworm-minbase.tar
mkdir -p "$cache"
if [ ! -s "$tarball" ]; then
  say "making the clean root from $mirror (once; cached in $tarball)"
  fresh=$(mktemp -d "$cache/root.XXXXXX")
  debootstrap --variant=minbase bookworm "$fresh" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
    { tail -20 "$cache/debootstrap.log" >&2; rm -rf "$fresh"; fail "debootstrap failed"; }
  tar -C "$fresh" -cf "$tarball.part" . && mv "$tarball.part" "$tarball"
  rm -rf "$fresh"
fi

root=$(mktemp -d /tmp/vidorra-clean-root.XXXXXX)
mounted=()
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT
tar -C "$root" -xf "$tarball"
chmod 755 "$root"  # the root folder of a system, which every user passes through
say "clean root unpacked in $root"
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
mount --bind /dev "$root/dev" && mounted+=("$root/dev")
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix" && mounted+=("$root/tmp/.X11-unix")
cp /etc/resolv.conf "$root/etc/resolv.conf"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }

# ---- the installation ----
cp "$deb" "$root/tmp/"
in_root apt-get update >"$root/tmp/apt.log" 2>&1 || { tail -20 "$root/tmp/apt.log" >&2; fail "apt-get update failed"; }
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y "/tmp/$(basename "$deb")" >>"$root/tmp/apt.log" 2>&1 ||
  { tail -30 "$root/tmp/apt.log" >&2; fail "apt install failed"; }
say "installed: $(grep -c '^Setting up' "$root/tmp/apt.log") packages set up ($(in_root dpkg-query -W -f='${Version}' vidorra))"

# ---- the tools from PATH ----
in_root vidorra --version || fail "vidorra --version"
in_root vidorra-render --help | head -1 || fail "vidorra-render --help"
in_root vidorra-pack --help | head -1 || fail "vidorra-pack --help"
for tool in vidorra vidorra-render vidorra-pack; do
  [ "$(in_root sh -c "command -v $tool")" = "/usr/bin/$tool" ] || fail "$tool is not in /usr/bin"
done

# ---- the program, as a user, on this machine's virtual X server ----
in_root useradd --create-home --uid 4242 viewer
in_root install -d -o viewer -m 700 /run/user/4242
cp content/photo/astronaut.png "$root/home/viewer/astronaut.png"
number_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number_file" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$number_file" ] && break; sleep 0.1; done
display=:$(head -1 "$number_file")
rm -f "$number_file"
chroot --userspec=4242:4242 "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/home/viewer USER=viewer LANG=C.UTF-8 \
  XDG_RUNTIME_DIR=/run/user/4242 DISPLAY="$display" VIDORRA_CAMERAS="Astronaut=/home/viewer/astronaut.png" \
  vidorra >"$root/tmp/vidorra.txt" 2>&1 &
app=$!
window=$(DISPLAY=$display timeout 60 xdotool search --sync --onlyvisible --name '^Vidorra [0-9]' | head -1) ||
  { cat "$root/tmp/vidorra.txt" >&2; fail "no window appeared"; }
DISPLAY=$display xdotool windowmove "$window" 0 0
sleep 3
kill -0 "$app" 2>/dev/null || { cat "$root/tmp/vidorra.txt" >&2; fail "the program ended"; }
grab=$(mktemp --suffix=.png)
DISPLAY=$display QT_QPA_PLATFORM=xcb "$build/content/vidorra-content-generator" grab "$grab"
[ -n "$shot" ] && cp "$grab" "$shot"
# The preview (window coordinates 16,101, 480 × 360) shows the photograph: bright and varied.
python3 - "$grab" <<'EOF' || fail "the window does not show the picture"
import sys, zlib, struct
data = open(sys.argv[1], 'rb').read()
width, height = struct.unpack('>II', data[16:24])
depth, colour = data[24], data[25]
chunks, pos = b'', 8
while pos < len(data):
    length = struct.unpack('>I', data[pos:pos + 4])[0]
    if data[pos + 4:pos + 8] == b'IDAT':
        chunks += data[pos + 8:pos + 8 + length]
    pos += 12 + length
raw = zlib.decompress(chunks)
channels = {2: 3, 6: 4}[colour]
stride = width * channels
rows, previous = [], bytearray(stride)
for y in range(height):
    kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for x in range(stride):
        a = line[x - channels] if x >= channels else 0
        b, c = previous[x], previous[x - channels] if x >= channels else 0
        if kind == 1: line[x] = (line[x] + a) & 255
        elif kind == 2: line[x] = (line[x] + b) & 255
        elif kind == 3: line[x] = (line[x] + (a + b) // 2) & 255
        elif kind == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line)
    previous = line
values = [rows[y][x * channels + k] for y in range(101, 461, 4) for x in range(16, 496, 4) for k in range(3)]
mean = sum(values) / len(values)
spread = (sum((v - mean) ** 2 for v in values) / len(values)) ** 0.5
print(f"preview: mean {mean:.0f}, spread {spread:.0f}")
sys.exit(0 if mean > 40 and spread > 30 else 1)
EOF
say "the window shows the camera's picture"
echo "--- the program's output (stderr and stdout):"
cat "$root/tmp/vidorra.txt"
echo "--- its log: $(ls "$root"/home/viewer/.local/state/vidorra/ 2>/dev/null | tr '\n' ' ')"
cat "$root"/home/viewer/.local/state/vidorra/*.log 2>/dev/null || true
kill "$app"
wait "$app" 2>/dev/null || true
app=
say "done"
