#!/usr/bin/env bash
# Slices the sample dental arch (samples/arch.stl) with the engine's default
# configuration into an SVG layer file and says where it is.
# Usage: scripts/slice-sample.sh <build-dir> <out-dir>
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 <build-dir> <out-dir>" >&2
  exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ ! -x "$1/bin/zrslicer-dlp" ]; then
  echo "no engine at $1/bin/zrslicer-dlp; build first: scripts/build.sh $1" >&2
  exit 1
fi
engine="$(cd "$1/bin" && pwd)/zrslicer-dlp"
mkdir -p "$2"
out="$(cd "$2" && pwd)"
svg="$out/arch.svg"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# An empty configuration file leaves every setting at its default.
: > "$work/default.cfg"
if ! (cd "$work" && "$engine" -C default.cfg -M "file:$root/samples/arch.stl" \
        --material-name "sample resin" --svg "$svg" > engine.log 2>&1); then
  cat "$work/engine.log" >&2
  echo "slicing failed" >&2
  exit 1
fi
layers="$(grep -o 'layercount="[0-9]*"' "$svg" | head -n 1 | tr -dc '0-9')"
echo "Sliced samples/arch.stl into $layers layers: $svg"
