#!/usr/bin/env bash
# package-test.sh [build dir]: makes the Debian package and checks it without installing it:
# the declared dependencies (dpkg-deb -I), the files (dpkg-deb -x into a temporary folder), and
# that the unpacked program starts from its launcher under a virtual X server, shows its
# window with its run folder read-only, as under /usr (settings then go to the XDG config
# folder when they are written). Needs Xvfb and xdotool.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
cmake --build "$build" --target vidorra vidorra-pack vidorra-render vidorra_effect_library vidorra_skin_bitmaps
(cd "$build" && cpack -G DEB)
deb=$(ls -t "$build"/vidorra_*.deb | head -1)

fail() { echo "package-test: $*" >&2; exit 1; }
info=$(dpkg-deb -I "$deb")
depends=$(sed -n 's/^ Depends: //p' <<<"$info")
echo "Depends: $depends"
for needed in libqt6widgets6 libopencv-core libpng16 qt6-qpa-plugins fonts-dejavu-core; do
  grep -q "$needed" <<<"$depends" || fail "$needed is not among the dependencies"
done

root=$(mktemp -d)
display=:$((190 + RANDOM % 100))
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  chmod -R u+w "$root" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
dpkg-deb -x "$deb" "$root/unpacked"
run=$root/unpacked/usr/lib/vidorra
for file in usr/bin/vidorra usr/share/applications/vidorra.desktop usr/share/icons/hicolor/256x256/apps/vidorra.png \
    usr/lib/vidorra/vidorra usr/lib/vidorra/skin/back_ui.bmp usr/lib/vidorra/haarcascade_frontalface_alt.xml; do
  [ -e "$root/unpacked/$file" ] || fail "$file is missing"
done
for category in Animations Distortions Filters Scenes Faces Accessories Frames; do
  [ -n "$(ls "$run/Effects/$category/"*.eft 2>/dev/null)" ] || fail "no packages in Effects/$category"
  [ -n "$(ls "$run/EffectsBmps/$category/"*.bmp 2>/dev/null)" ] || fail "no thumbnails in EffectsBmps/$category"
done
chmod -R a-w "$run"

Xvfb "$display" -noreset -screen 0 1024x768x24 -nolisten tcp &
xvfb=$!
sleep 2
mkdir -p -m 700 "$root/home"
DISPLAY=$display HOME=$root/home XDG_CONFIG_HOME=$root/home/.config XDG_RUNTIME_DIR=$root/home \
  VIDORRA_CAMERAS="Astronaut=$PWD/content/photo/astronaut.png" "$root/unpacked/usr/bin/vidorra" &
app=$!
DISPLAY=$display timeout 30 xdotool search --sync --onlyvisible --name Vidorra >/dev/null || fail "no window appeared"
kill -0 "$app" || fail "the program ended"
[ -d "$root/home/VelorinOutput" ] || fail "no output folder in the home folder"
echo "package-test: $deb is good"
