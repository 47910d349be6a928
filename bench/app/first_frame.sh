#!/usr/bin/env bash
# Start-up time: from starting tovio_desktop to the first painted frame of the sign-in screen.
# Usage: bench/app/first_frame.sh [BUILD_DIR] [RUNS]   (offscreen unless QT_QPA_PLATFORM is set)
set -euo pipefail
build=${1:-build}
runs=${2:-10}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
times=()
# One run first, so every measured run starts with the files in the cache.
TOVIO_FIRST_FRAME=1 "$build/bin/tovio_desktop" --profile "$profile" --origin http://127.0.0.1:9 \
  >/dev/null 2>&1
for _ in $(seq "$runs"); do
  start=$(date +%s%3N)
  shown=$(TOVIO_FIRST_FRAME=1 "$build/bin/tovio_desktop" --profile "$profile" \
          --origin http://127.0.0.1:9 2>/dev/null | sed -n 's/^first frame //p')
  times+=($((shown - start)))
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "runs (ms): ${times[*]}"
echo "median (ms): ${sorted[$((runs / 2))]}"
