#!/bin/bash
# Runs the window tests named by a filter on a virtual X screen (Xvfb) under
# Debian's twm window manager: ARGS are the test program and its filter.
# Exits 77 (skipped), saying why, where Xvfb or twm is missing.
set -u
tests=$1
filter=$2
for program in Xvfb twm; do
  if ! command -v "$program" >/dev/null; then
    echo "skipped: $program is not installed (scripts/setup installs it)"
    exit 77
  fi
done
# A display number of our own: the first free one from 90 on.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
  display=$((display + 1))
done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT
for _ in $(seq 50); do
  [ -e "/tmp/.X11-unix/X$display" ] && break
  sleep 0.1
done
# twm places new windows where they ask to be (no interactive placement),
# with the server's built-in font (the default fontset needs font packages).
rc=$(mktemp)
printf '%s\n' 'RandomPlacement' 'UsePPosition "on"' 'NoGrabServer' 'TitleFont "fixed"' \
  'ResizeFont "fixed"' 'MenuFont "fixed"' 'IconFont "fixed"' 'IconManagerFont "fixed"' >"$rc"
DISPLAY=":$display" LC_ALL=C twm -f "$rc" >/dev/null 2>&1 &
wm=$!
sleep 1
if ! kill -0 "$wm" 2>/dev/null; then
  echo "twm did not start on :$display"
  exit 1
fi
DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$tests" --gtest_filter="$filter"
status=$?
rm -f "$rc"
exit $status
