#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the main job: the
# slicing engine on the sample dental arch, writing out/arch.svg.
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
"$root/scripts/slice-sample.sh" "$dir" "$root/out"
