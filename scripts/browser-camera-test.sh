#!/usr/bin/env bash
# browser-camera-test.sh [build dir] [shot.png]: a real browser uses the shared camera. In a
# private desktop session (session bus, PipeWire, WirePlumber, the desktop portal with its GTK
# backend and permission store, a virtual X server) it offers a picture as the "Vidorra"
# camera (build/tests/vidorra-camera-feed: the program's camera node alone), and headless
# Chromium with PipeWire cameras turned on opens a page on 127.0.0.1 that lists the cameras,
# opens "Vidorra" with getUserMedia and counts the frames it shows. Prints the browser's
# version, the camera list and the frame rate; fails when "Vidorra" is not listed or shows
# fewer than 10 frames a second. With a second argument the page's picture of the camera is
# saved there. Exit status 77 (skipped) when chromium or the portal is not installed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
shot=${2:-}
feed=$build/tests/vidorra-camera-feed
for tool in chromium Xvfb dbus-daemon pipewire wireplumber gdbus python3 /usr/libexec/xdg-desktop-portal \
    /usr/libexec/xdg-desktop-portal-gtk /usr/libexec/xdg-permission-store; do
  command -v "$tool" >/dev/null || { echo "browser-camera-test: $tool is not installed: skipped"; exit 77; }
done
[ -x "$feed" ] || { echo "browser-camera-test: $feed is not built" >&2; exit 1; }

work=$(mktemp -d)
chmod 700 "$work"
pids=()
cleanup() {
  local pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "browser-camera-test: $*" >&2
  for log in "$work"/*.log; do echo "--- $(basename "$log")" >&2; tail -n 15 "$log" >&2; done
  exit 1
}
# wait_for SECONDS COMMAND...: polls COMMAND every 0.1 s.
wait_for() {
  local tries=$(($1 * 10))
  shift
  for ((i = 0; i < tries; i++)); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}
start() {  # start LOG COMMAND...: in the background, its id kept for the cleanup
  local log=$1
  shift
  "$@" >"$work/$log.log" 2>&1 &
  pids+=($!)
}

export HOME=$work XDG_RUNTIME_DIR=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/bus
unset PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR WAYLAND_DISPLAY
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for 10 test -s "$work/display" || fail "the virtual X server did not start"
export DISPLAY=:$(head -1 "$work/display")
start bus dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS"
wait_for 10 test -S "$work/bus" || fail "the session bus did not start"
start pipewire pipewire
wait_for 10 test -S "$work/pipewire-0" || fail "PipeWire did not start"
start wireplumber wireplumber
wait_for 10 sh -c 'pw-cli ls Client | grep -q WirePlumber' || fail "WirePlumber did not start"
start permission-store /usr/libexec/xdg-permission-store --replace
start portal-gtk /usr/libexec/xdg-desktop-portal-gtk -r
wait_for 10 sh -c 'gdbus introspect --session -d org.freedesktop.impl.portal.desktop.gtk -o /org/freedesktop/portal/desktop' ||
  fail "the portal's GTK backend did not start"
start portal /usr/libexec/xdg-desktop-portal -r
wait_for 10 sh -c 'gdbus introspect --session -d org.freedesktop.portal.Desktop -o /org/freedesktop/portal/desktop | grep -q portal.Camera' ||
  fail "the desktop portal offers no Camera interface"
# Programs outside a sandbox (app id "") may use cameras without the portal's dialog.
gdbus call --session -d org.freedesktop.impl.portal.PermissionStore -o /org/freedesktop/impl/portal/PermissionStore \
  -m org.freedesktop.impl.portal.PermissionStore.SetPermission devices true camera "" "['yes']" >/dev/null

start feed "$feed" content/photo/astronaut.png
wait_for 10 sh -c 'pw-cli ls Node | grep -q "node.name = \"Vidorra\""' || fail "the Vidorra node did not appear"

# The page reports to the server that served it; the server writes what it is sent to files.
mkdir "$work/site"
cat >"$work/site/index.html" <<'EOF'
<!doctype html><html><body><video id="v" autoplay muted playsinline width="640" height="480"></video>
<script>
const post = (name, body) => fetch('/' + name, {method: 'POST', body});
const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
async function run() {
  let stream = null, labels = [], error = '';
  // The first scan may not have the cameras yet: try again a few times.
  for (let attempt = 0; attempt < 10 && !stream; attempt++) {
    try {
      const any = await navigator.mediaDevices.getUserMedia({video: true});
      const devices = await navigator.mediaDevices.enumerateDevices();
      labels = devices.filter(d => d.kind === 'videoinput').map(d => d.label);
      const camera = devices.find(d => d.kind === 'videoinput' && d.label.startsWith('Vidorra'));
      if (camera && any.getVideoTracks()[0].getSettings().deviceId === camera.deviceId) {
        stream = any;
      } else {
        any.getTracks().forEach(t => t.stop());
        if (camera) stream = await navigator.mediaDevices.getUserMedia({video: {deviceId: {exact: camera.deviceId}}});
      }
    } catch (e) {
      error = e.name + ': ' + e.message;
    }
    if (!stream) await sleep(1000);
  }
  await post('devices', labels.join('\n'));
  if (!stream) { await post('result', 'no stream: ' + error); return; }
  const video = document.getElementById('v');
  video.srcObject = stream;
  await video.play();
  let frames = 0, first = 0, last = 0;
  const count = (now, meta) => {
    if (frames === 0) first = now;
    last = now;
    frames++;
    video.requestVideoFrameCallback(count);
  };
  video.requestVideoFrameCallback(count);
  await sleep(6000);
  const rate = frames > 1 ? (frames - 1) * 1000 / (last - first) : 0;
  const canvas = document.createElement('canvas');
  canvas.width = video.videoWidth;
  canvas.height = video.videoHeight;
  canvas.getContext('2d').drawImage(video, 0, 0);
  await post('picture', canvas.toDataURL('image/png'));
  await post('result', `frames ${frames} rate ${rate.toFixed(1)} size ${video.videoWidth}x${video.videoHeight} ` +
                       `track ${stream.getVideoTracks()[0].label}`);
}
run();
</script></body></html>
EOF
cat >"$work/server.py" <<'EOF'
import http.server, os, sys
site = sys.argv[1]
class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=site, **kwargs)
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get('Content-Length', 0)))
        name = os.path.basename(self.path)
        with open(os.path.join(site, name + '.part'), 'wb') as out:
            out.write(body)
        os.rename(os.path.join(site, name + '.part'), os.path.join(site, name + '.txt'))
        self.send_response(204)
        self.end_headers()
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(('127.0.0.1', 0), Handler)
with open(os.path.join(site, 'port'), 'w') as out:
    out.write(str(server.server_port))
server.serve_forever()
EOF
start server python3 "$work/server.py" "$work/site"
wait_for 10 test -s "$work/site/port" || fail "the page server did not start"
version=$(chromium --version 2>/dev/null | head -1)
start chromium chromium --headless=new --no-sandbox --enable-features=WebRtcPipeWireCamera \
  --use-fake-ui-for-media-stream --autoplay-policy=no-user-gesture-required --user-data-dir="$work/profile" \
  "http://127.0.0.1:$(cat "$work/site/port")/index.html"
wait_for 40 test -e "$work/site/result.txt" || fail "the page reported nothing"

result=$(cat "$work/site/result.txt")
echo "browser: $version"
echo "cameras listed: $(tr '\n' ';' <"$work/site/devices.txt")"
echo "page: $result"
if [ -n "$shot" ] && [ -s "$work/site/picture.txt" ]; then
  sed 's/^data:image\/png;base64,//' "$work/site/picture.txt" | base64 -d >"$shot"
fi
grep -q '^Vidorra' "$work/site/devices.txt" || fail "Vidorra is not among the browser's cameras"
rate=$(sed -n 's/.* rate \([0-9.]*\) .*/\1/p' <<<"$result")
[ -n "$rate" ] || fail "no frames: $result"
awk -v rate="$rate" 'BEGIN { exit !(rate >= 10) }' || fail "only $rate frames a second"
echo "browser-camera-test: Chromium streams the Vidorra camera at $rate frames a second"
