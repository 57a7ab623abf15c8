#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the main job: the
# program with the sample dental arch loaded when a display is there, else
# the slicing engine on the arch, writing out/arch.svg.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$root/build"
"$root/scripts/install-deps.sh"
# A fresh build folder leaves the test suites out; one already configured
# keeps its choice, so that the test command's suites stay built.
options=()
if [ ! -f "$dir/CMakeCache.txt" ]; then
  options=(-DSV_BUILD_TESTS=OFF)
fi
"$root/scripts/build.sh" "$dir" "${options[@]}"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$dir/bin/Sorrelvaunt" "$root/samples/arch.stl"
fi
echo "No display: the window cannot open, so the engine slices the sample instead."
"$root/scripts/slice-sample.sh" "$dir" "$root/out"
