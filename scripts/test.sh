#!/usr/bin/env bash
# Installs what is needed, builds and runs the whole test suite.
# Exits non-zero on any failure.
# Usage: scripts/test.sh [build-dir] [extra cmake options...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build}"
shift || true
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$dir" "$@"
jobs="${SV_JOBS:-$(nproc)}"
# GL tests render through Mesa's software OpenGL on a virtual X server.
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600
