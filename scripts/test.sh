#!/usr/bin/env bash
# Installs what is needed, builds and runs the whole test suite.
# Exits non-zero on any failure, and when the build holds no test.
# Usage: scripts/test.sh [build-dir] [extra cmake options...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build}"
shift || true
"$root/scripts/install-deps.sh"
# The suites are built whatever an earlier configure (scripts/run.sh) chose.
"$root/scripts/build.sh" "$dir" -DSV_BUILD_TESTS=ON "$@"
jobs="${SV_JOBS:-$(nproc)}"
# GL tests render through Mesa's software OpenGL on a virtual X server of
# this run's own.
"$root/scripts/with-xvfb.sh" \
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" --timeout 600
