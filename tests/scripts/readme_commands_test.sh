#!/usr/bin/env bash
# Every line of the README's block of tool commands works as written, in
# order, from a folder laid out as the clone (its data folder), with the
# built tool standing in for scripts/key (which builds it first). identify
# gets an empty standard input, which ends its run at once.
set -euo pipefail
readme="$1"
tool="$2"
data="$3"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
ln -s "$data" "$tmp/data"
mkdir "$tmp/scripts"
printf '#!/bin/sh\nexec "%s" "$@"\n' "$tool" > "$tmp/scripts/key"
chmod +x "$tmp/scripts/key"

# The fenced block that follows "From the clone".
commands="$(awk '/^From the clone/ { want = 1 } want && /^```/ { if (inside) exit; inside = 1; next }
                 inside { print }' "$readme")"
[ -n "$commands" ] || { echo "FAIL no command block found in $readme"; exit 1; }
cd "$tmp"
failed=0
count=0
while IFS= read -r line; do
  command="${line%%#*}"  # the comment goes
  [ -n "${command// /}" ] || continue
  count=$((count + 1))
  if ! bash -c "$command" </dev/null >out 2>err; then
    echo "FAIL: $command"
    cat err
    failed=1
  else
    echo "ok: $command"
  fi
done <<< "$commands"
[ "$count" -gt 5 ] || { echo "FAIL only $count commands found"; failed=1; }
exit "$failed"
