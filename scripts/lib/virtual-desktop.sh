# Sourced by the scripts that drive the real program on a virtual X server (screenshots and
# measurements). Needs Xvfb and xdotool; $build is the build folder.

# start_x_server: an Xvfb of 1024 × 768 (or $screen_size, "WxH") on a display it picks itself
# (-displayfd); exports DISPLAY and sets xvfb to its process id, for the caller's cleanup to stop.
start_x_server() {
  local number_file
  number_file=$(mktemp)
  Xvfb -displayfd 3 -noreset -screen 0 "${screen_size:-1024x768}x24" -nolisten tcp 3>"$number_file" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$number_file" ] && break; sleep 0.1; done
  [ -s "$number_file" ] || { echo "the virtual X server did not start" >&2; return 1; }
  export DISPLAY=:$(head -1 "$number_file")
  rm -f "$number_file"
}

# find_window: waits (30 s at most) for the program's window and moves it to the screen's
# corner, so that window and screen coordinates agree; sets window.
find_window() {
  window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Vidorra [0-9]' | head -1)
  [ -n "$window" ] || { echo "the program's window did not appear" >&2; return 1; }
  xdotool windowmove "$window" 0 0
  sleep 1
}

# at X Y [SECONDS]: a click at window coordinates, then a pause (1 s by default).
at() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep "${3:-1}"; }

# grab FILE: a picture of the whole screen.
grab() { QT_QPA_PLATFORM=xcb "$build/content/vidorra-content-generator" grab "$1"; }

# start_program CAMERA: the whole set-up of the simple scripts: a private home and runtime
# folder (so no settings or lock of the user are touched; a home the caller made and filled
# already is taken), the X server, and the program from the run folder with CAMERA (a picture
# or video file) as its camera; everything is stopped and removed on exit. Sets home, app and
# window.
start_program() {
  home=${home:-$(mktemp -d)}
  trap 'stop_program' EXIT
  start_x_server
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home VIDORRA_CAMERAS="Camera=$1" \
    "$build/bin/vidorra" &
  app=$!
  find_window
}
stop_program() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$home"
}

# keep_run_settings / restore_run_settings: a copy of the run folder's settings file (the
# program writes its switches there) is kept and put back, or the file removed if it had none.
keep_run_settings() {
  settings=$build/bin/Vidorra.ini
  saved_settings=$(mktemp)
  had_settings=0
  if [ -f "$settings" ]; then cp "$settings" "$saved_settings" && had_settings=1; fi
}
restore_run_settings() {
  if ((had_settings)); then cp "$saved_settings" "$settings"; else rm -f "$settings"; fi
  rm -f "$saved_settings"
}
