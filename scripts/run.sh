#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the main job: the
# slicing engine on the sample dental arch, writing out/arch.svg.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$root/build"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$dir" -DSV_BUILD_TESTS=OFF
"$root/scripts/slice-sample.sh" "$dir" "$root/out"
