#!/usr/bin/env bash
# The engine's outputs of two builds, byte for byte: a change that only
# costs time must leave every SVG and wts file as it was.
#
#   bench/compare_outputs.sh BEFORE_BUILD AFTER_BUILD [model.stl ...]
#
# Slices the first sample (or model given) alone and all of them together to SVG and to wts files at grey
# levels 2, 16 and 256, plain and flipped, hollowed with infill once, at 1,
# 3 and all threads (taskset), with each build's zrslicer-dlp, and compares
# the files with cmp, and the progress lines each run printed. The slice
# time in the SVG header is left out.
# Prints one line per difference and a count; exits 1 when any differ.
set -euo pipefail

before=$(cd "$1/bin" && pwd)
after=$(cd "$2/bin" && pwd)
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
models=("$@")
if [ ${#models[@]} -eq 0 ]; then models=("$root"/samples/arch.stl "$root"/samples/example/*.stl); fi
work=$(mktemp -d "${TMPDIR:-/tmp}/sv-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT

printf '\x89PNG\r\n\x1a\nthumbnail' > "$work/thumb.png"
cores=$(nproc)
threads=("0" "0-2" "0-$((cores - 1))")

run() {  # bin cpus out-file kind cfg model...
  local bin=$1 cpus=$2 out=$3 kind=$4 cfg=$5
  shift 5
  local args=(--config "$cfg")
  for m in "$@"; do args+=(--model "file:$m"); done
  if [ "$kind" = svg ]; then
    args+=(--svg "$out")
  else
    args+=(--wts "$out" --small-thumb "$work/thumb.png" --normal-thumb "$work/thumb.png")
  fi
  taskset -c "$cpus" "$bin/zrslicer-dlp" "${args[@]}" > "$out.log" 2>&1 || { echo "failed: $bin $cpus $kind $cfg"; cat "$out.log"; return 1; }
  if [ "$kind" = svg ]; then sed -i 's/slicetime="[^"]*"/slicetime=""/' "$out"; fi
}

configs=()
for grey in 2 16 256; do
  for flip in false true; do
    cfg="$work/g${grey}_${flip}.cfg"
    printf 'layerHeight = 0.05\n[poly2img]\ngrayLevel = %s\nflipXy = %s\n' "$grey" "$flip" > "$cfg"
    configs+=("$cfg")
  done
done
printf 'layerHeight = 0.05\n[infill]\nenable = true\ndensity = 0.2\n[poly2img]\ngrayLevel = 16\n' > "$work/infill.cfg"
configs+=("$work/infill.cfg")

differ=0
same=0
for cpus in "${threads[@]}"; do
  for cfg in "${configs[@]}"; do
    for kind in svg wts; do
      # The first model alone, then all of them in one slice.
      sets=("${models[0]}" "${models[*]}")
      for set in "${sets[@]}"; do
        # shellcheck disable=SC2086
        run "$before" "$cpus" "$work/a.$kind" "$kind" "$cfg" $set
        # shellcheck disable=SC2086
        run "$after" "$cpus" "$work/b.$kind" "$kind" "$cfg" $set
        if cmp -s "$work/a.$kind" "$work/b.$kind" &&
          cmp -s <(grep '^progress' "$work/a.$kind.log") <(grep '^progress' "$work/b.$kind.log"); then
          same=$((same + 1))
        else
          differ=$((differ + 1))
          echo "DIFFER: cpus $cpus $(basename "$cfg") $kind $(basename -a $set | tr '\n' ' ')"
        fi
      done
    done
  done
done
echo "compare_outputs: $same identical, $differ different"
[ "$differ" -eq 0 ]
