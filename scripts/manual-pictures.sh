#!/usr/bin/env bash
# Refreshes the user manual's pictures (docs/manual/images/) from the program
# as it is: runs the walk tests that take them (scripts/screenshots.sh), then
# makes each picture the manual names small (scaled to at most 760 pixels
# wide, an 8-bit palette PNG). The next build puts them into the manual's PDF.
# Usage: scripts/manual-pictures.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build}"
shots="$root/out/manual-shots"
images="$root/docs/manual/images"
tool="$dir/tools/sv_doctool"
[ -x "$tool" ] || { echo "no $tool: build first (scripts/build.sh $dir)" >&2; exit 1; }
rm -rf "$shots"
"$root/scripts/screenshots.sh" "$dir" "$shots" "ManualWalk|HelpWalk|MessagesWalk"
mkdir -p "$images"
# The pictures the chapters show, each once.
names=$(grep -oh 'images/[A-Za-z0-9_-]*\.png' "$root"/docs/manual/*.md | sed 's|images/||' | sort -u)
missing=0
for name in $names; do
  if [ ! -f "$shots/$name" ]; then
    echo "no walk took $name" >&2
    missing=1
    continue
  fi
  QT_QPA_PLATFORM=offscreen "$tool" picture "$shots/$name" "$images/$name" 760
done
# Pictures no chapter shows any more go.
for file in "$images"/*.png; do
  [ -e "$file" ] || continue
  grep -qx "$(basename "$file")" <<<"$names" || rm -f "$file"
done
du -ch "$images"/*.png | tail -1
exit "$missing"
