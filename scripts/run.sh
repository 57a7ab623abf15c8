#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the main job.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$root/build"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$dir" -DSV_BUILD_TESTS=OFF
echo "Built into $dir/bin"
