#!/usr/bin/env bash
# Checks that a change to the check and repair kept every output: runs
# repair_run of two Release builds on the generated scans and the small
# broken meshes at 1, 3 and all threads, and compares the repaired meshes,
# the progress values and the digests of every check record byte for byte.
# Runs by hand, never in CI:
#
#   bench/repair_compare.sh /path/to/before/build-rel build-rel [faces]
#
# faces is the size of the large scan (default 1000000). Prints one line per
# difference and exits 1 when there is any.
set -euo pipefail

before=$(cd "${1:?before build}/bin" && pwd)
after=$(cd "${2:?after build}/bin" && pwd)
faces=${3:-1000000}
work=$(mktemp -d "${TMPDIR:-/tmp}/sv-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT

for b in "$before" "$after"; do
  if [ ! -x "$b/repair_run" ]; then
    echo "repair_compare.sh: $b/repair_run is missing" >&2
    exit 2
  fi
done

"$after/repair_run" --make-scan="$faces" "$work/scan.stl" > /dev/null
"$after/repair_run" --make-scan-holes="$faces" "$work/holes.stl" > /dev/null
mkdir "$work/small"
"$after/repair_run" --make-small="$work/small" > /dev/null

differ=0
runs=0
one() {
  local mesh=$1 threads=$2 b
  for b in before after; do
    local bin=$before
    if [ "$b" = after ]; then bin=$after; fi
    "$bin/repair_run" --threads="$threads" --records="$work/$b.rec" "$mesh" "$work/$b.stl" > "$work/$b.out" 2> /dev/null
    # The figures line less its times and peak.
    awk '{print $5, $6, $7, $8}' "$work/$b.out" > "$work/$b.sum"
  done
  runs=$((runs + 1))
  for part in stl rec sum; do
    # A binary STL's 80-byte header carries the time it was written.
    local skip=0
    if [ "$part" = stl ]; then skip=80; fi
    if ! cmp -s -i "$skip" "$work/before.$part" "$work/after.$part"; then
      echo "differs: $(basename "$mesh") --threads=$threads ($part)"
      differ=1
    fi
  done
}

for threads in 1 3 0; do
  one "$work/scan.stl" "$threads"
  one "$work/holes.stl" "$threads"
  for mesh in "$work"/small/*.stl; do
    one "$mesh" "$threads"
  done
done

if [ "$differ" = 0 ]; then
  echo "repair_compare.sh: $runs runs, meshes, progress and check records identical"
fi
exit "$differ"
