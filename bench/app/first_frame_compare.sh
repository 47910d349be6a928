#!/usr/bin/env bash
# Start-up time of two builds side by side (e.g. before and after a change): runs them in turn,
# so that both see the same machine load, and prints each median and their ratio.
# Usage: bench/app/first_frame_compare.sh BUILD_BEFORE BUILD_AFTER [RUNS]
set -euo pipefail
before=${1:?usage: first_frame_compare.sh BUILD_BEFORE BUILD_AFTER [RUNS]}
after=${2:?usage: first_frame_compare.sh BUILD_BEFORE BUILD_AFTER [RUNS]}
runs=${3:-21}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

once() {  # BUILD PROFILE → milliseconds from start to the first frame
  local start shown
  start=$(date +%s%3N)
  shown=$(TOVIO_FIRST_FRAME=1 "$1/bin/tovio_desktop" --profile "$2" --origin http://127.0.0.1:9 \
          2>/dev/null | sed -n 's/^first frame //p')
  echo $((shown - start))
}
median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }

a=() b=()
once "$before" "$work/a" >/dev/null  # files into the cache first
once "$after" "$work/b" >/dev/null
for _ in $(seq "$runs"); do
  a+=("$(once "$before" "$work/a")")
  b+=("$(once "$after" "$work/b")")
done
ma=$(median "${a[@]}")
mb=$(median "${b[@]}")
echo "before (ms): ${a[*]}"
echo "after  (ms): ${b[*]}"
echo "median before: $ma ms, after: $mb ms, ratio: $(awk -v a="$ma" -v b="$mb" 'BEGIN { printf "%.2f", b / a }')"
