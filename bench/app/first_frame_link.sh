#!/usr/bin/env bash
# What the sibling-app link adds to start-up: the time from starting tovio_desktop to the first
# painted frame of the sign-in screen, with the link and without it (TOVIO_WITHOUT_LINK), run in
# turn so that both see the same machine load. The profile holds stored placements, so the
# link has its usual start-up work to do (it must all come after the first frame).
# Usage: bench/app/first_frame_link.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-21}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

once() {  # PROFILE [ENV=VALUE] → milliseconds from start to the first frame
  local start shown profile=$1
  shift
  start=$(date +%s%3N)
  shown=$(env "$@" TOVIO_FIRST_FRAME=1 "$build/bin/tovio_desktop" --profile "$profile" \
          --origin http://127.0.0.1:9 2>/dev/null | sed -n 's/^first frame //p')
  echo $((shown - start))
}
median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }

# Both profiles hold stored placements, as after an earlier run that reached the platform.
items='[{"id":"s1","pos":"top","title":"Welcome","text":"A strip"},{"id":"c1","pos":"popup","type":"cards","title":"Cards","items":[{"title":"One"},{"title":"Two"}]}]'
for profile in "$work/with" "$work/without"; do
  mkdir -p "$profile"
  printf '[General]\nvelk.places.en="%s"\n' "${items//\"/\\\"}" >"$profile/tovio.ini"
done
once "$work/with" >/dev/null  # files into the cache first
once "$work/without" TOVIO_WITHOUT_LINK=1 >/dev/null

with=() without=()
for _ in $(seq "$runs"); do
  with+=("$(once "$work/with")")
  without+=("$(once "$work/without" TOVIO_WITHOUT_LINK=1)")
done
mw=$(median "${with[@]}")
mo=$(median "${without[@]}")
echo "with the link    (ms): ${with[*]}"
echo "without the link (ms): ${without[*]}"
echo "median with: $mw ms, without: $mo ms, difference: $((mw - mo)) ms"
