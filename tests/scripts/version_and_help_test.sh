#!/usr/bin/env bash
# Both programs answer --help and --version on standard output with status 0
# and nothing on standard error, without a display (the program answers
# before it starts its window system) and without reading a settings file of
# that name; man pages are made from these answers.
set -euo pipefail
version="$1"
shift
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"  # a settings file named --version here would be read by mistake
failed=0
for program in "$@"; do
  name="$(basename "$program")"
  for option in --version --help; do
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb \
      "$program" "$option" >out 2>err || status=$?
    first="$(head -n 1 out)"
    if [ "$status" -ne 0 ] || [ -s err ]; then
      echo "FAIL $name $option: status $status, standard error: $(cat err)"
      failed=1
    elif [ "$option" = --version ] && [ "$first" != "$name $version" ]; then
      echo "FAIL $name --version: '$first', expected '$name $version'"
      failed=1
    elif [ "$option" = --help ] && ! grep -q -- --version out; then
      echo "FAIL $name --help does not mention --version: $(cat out)"
      failed=1
    else
      echo "ok $name $option: $first"
    fi
  done
  [ ! -e ./--version ] && [ ! -e ./--help ] || { echo "FAIL $name made a file"; failed=1; }
done
exit "$failed"
