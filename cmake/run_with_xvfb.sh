#!/usr/bin/env bash
# run_with_xvfb.sh [--window-manager] <program> [arguments]: runs the program on a private Xvfb display. Xvfb
# picks a free display and writes its number on a pipe (-displayfd) once it accepts clients: no fixed
# number, no sleep. It listens on no TCP port and is stopped by its pid. Without Xvfb the run is skipped
# (exit 77, CTest's SKIP_RETURN_CODE) with its reason, except under CI=true, where a missing Xvfb fails.
# --window-manager starts openbox on the display as well (the program waits for it to manage windows);
# without openbox likewise skipped, or failed under CI=true.
set -u
# Ends the run when the program is missing: skipped (77), or failed under CI=true.
need() {
  command -v "$1" >/dev/null 2>&1 && return
  if [ "${CI:-}" = "true" ]; then
    echo "error: $1 is not installed (make deps installs $2)" >&2
    exit 1
  fi
  echo "skipped: $1 is not installed (make deps installs $2)"
  exit 77
}
manager=""
if [ "${1:-}" = "--window-manager" ]; then
  shift
  manager=openbox
  need openbox openbox
fi
need Xvfb xvfb
dir=$(mktemp -d)
mkfifo "$dir/display"
# -noreset: by default the server resets when its last client leaves, and a test that connects during
# that reset is refused ("x11 not available") — tests close all windows between them.
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x800x24 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
xvfb=$!
wm=""
trap '[ -n "$wm" ] && kill "$wm" 2>/dev/null; kill "$xvfb" 2>/dev/null; wait 2>/dev/null; rm -rf "$dir"' EXIT
number=""
read -r -t 60 number <"$dir/display"
if [ -z "$number" ]; then
  echo "error: Xvfb did not start:" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
if [ -n "$manager" ]; then
  # openbox runs its start-up command once it manages the display; a window mapped while it is still
  # taking over may never be reported mapped, and SDL waits for that for ever.
  mkfifo "$dir/wm"
  exec 4<>"$dir/wm"
  DISPLAY=":$number" openbox --sm-disable --startup "sh -c 'echo ready >$dir/wm'" >"$dir/wm.log" 2>&1 &
  wm=$!
  ready=""
  read -r -t 60 ready <&4
  if [ -z "$ready" ]; then
    echo "error: openbox did not start:" >&2
    cat "$dir/wm.log" >&2
    exit 1
  fi
fi
DISPLAY=":$number" "$@"
