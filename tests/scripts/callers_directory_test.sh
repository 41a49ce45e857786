#!/usr/bin/env bash
# scripts/run and scripts/key build in the clone but start the program and
# the tool in the caller's directory, so a relative settings path or key file
# is the caller's own. Runs copies of the scripts in a stand-in clone whose
# setup, cmake and programs only report where they were started and with
# what argument.
set -euo pipefail
scripts="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

clone="$tmp/clone"
mkdir -p "$clone/scripts" "$clone/build/release/src/app" "$clone/build/release/src/cli" \
  "$tmp/bin" "$tmp/elsewhere"
cp "$scripts/run" "$scripts/key" "$clone/scripts/"
printf '#!/bin/sh\nexit 0\n' > "$clone/scripts/setup"
printf '#!/bin/sh\nexit 0\n' > "$tmp/bin/cmake"
for program in app/tarsel cli/tarsel-key; do
  printf '#!/bin/sh\necho "$(pwd) $*"\n' > "$clone/build/release/src/$program"
done
chmod +x "$clone/scripts/"* "$tmp/bin/cmake" "$clone/build/release/src/app/tarsel" \
  "$clone/build/release/src/cli/tarsel-key"

failed=0
check() {
  local what="$1" expected="$2" actual="$3"
  if [ "$expected" != "$actual" ]; then
    echo "FAIL $what: expected '$expected', got '$actual'"
    failed=1
  else
    echo "ok   $what"
  fi
}

cd "$tmp/elsewhere"
check "scripts/run rel.ini" "$tmp/elsewhere rel.ini" \
  "$(PATH="$tmp/bin:$PATH" ../clone/scripts/run rel.ini 2>/dev/null)"
check "scripts/key new trees.mdb" "$tmp/elsewhere new trees.mdb" \
  "$(PATH="$tmp/bin:$PATH" ../clone/scripts/key new trees.mdb 2>/dev/null)"
exit "$failed"
