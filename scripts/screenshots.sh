#!/usr/bin/env bash
# Makes the pictures of the program's windows: runs the window tests that
# walk the roads a technician takes, on a virtual X server, with SV_SHOT_DIR
# set, so each walk saves what its windows show as PNG files there.
# Usage: scripts/screenshots.sh [build-dir] [out-dir] [ctest regex]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build}"
out="${2:-$root/out/shots}"
regex="${3:-Shots|Walk}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
SV_SHOT_DIR="$out" "$root/scripts/with-xvfb.sh" \
  ctest --test-dir "$dir" --output-on-failure -R "$regex" -j "${SV_JOBS:-4}"
echo "Pictures in $out:"
ls "$out"
