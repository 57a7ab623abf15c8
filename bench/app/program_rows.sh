#!/usr/bin/env bash
# The program's rows of the speed issue, two builds side by side: runs the
# program_rows_bench of each build alternately, one program run at a time,
# and prints the medians of each and their ratios (after / before).
#
#   bench/app/program_rows.sh BEFORE_BUILD AFTER_BUILD [rounds] [load]
#
# A load of N runs N busy processes beside the runs (N about the number of
# cores gives a busy lab PC). Needs Xvfb (scripts/with-xvfb.sh is used).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
before="$1/bin/program_rows_bench"
after="$2/bin/program_rows_bench"
rounds="${3:-5}"
load="${4:-0}"
work="$(mktemp -d)"
busy=()
cleanup() {
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
for i in $(seq 1 "$load"); do
  ( while :; do :; done ) &
  busy+=($!)
done
export SV_ROWS_STL="$work/sphere.stl"
for r in $(seq 1 "$rounds"); do
  for side in before after; do
    bin="$before"; [ "$side" = after ] && bin="$after"
    "$root/scripts/with-xvfb.sh" "$bin" 1 2>/dev/null | grep '^ROWS ' | sed "s/^ROWS /$side /" >> "$work/rows" || true
  done
done
python3 - "$work/rows" "$load" <<'PY'
import statistics, sys
rows = {"before": [], "after": []}
for line in open(sys.argv[1]):
    f = line.split()
    rows[f[0]].append([float(x) for x in f[1:8]] + [float(f[8])])
names = ["start -> first frame with the model (ms)", "start -> frame with the check's marks (ms)",
         "Print -> slice file (ms)", "  Print -> engine started (ms)", "  engine's own run (ms)",
         "memory held by the model (B a triangle)", "memory a slice left behind (MB)"]
print("busy processes beside: %s; load average over the runs: %.1f-%.1f; runs: %d before, %d after" % (
    sys.argv[2], min(r[7] for v in rows.values() for r in v), max(r[7] for v in rows.values() for r in v),
    len(rows["before"]), len(rows["after"])))
print("%-44s %10s %10s %8s" % ("row (medians)", "before", "after", "ratio"))
for i, name in enumerate(names):
    b = statistics.median(r[i] for r in rows["before"])
    a = statistics.median(r[i] for r in rows["after"])
    print("%-44s %10.1f %10.1f %8.2f" % (name, b, a, a / b if b else float("nan")))
PY
