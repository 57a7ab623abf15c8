#!/usr/bin/env bash
# Our speed beside the peers installed from Debian, on generated meshes.
# Runs by hand, never in CI:
#
#   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DSV_BUILD_BENCH=ON -DSV_BUILD_TESTS=OFF
#   ninja -C build-rel repair_run stl_load_run cgal_self_intersect repair_bench \
#         zrmesh_holes_bench cut_bench label_bench footprint_bench bench_slicer_export \
#         zrslicer-dlp make_sphere_stl
#   bench/peers.sh [build-rel]
#   BEFORE=/path/to/older/build-rel bench/peers.sh build-rel
#
# Each row runs ours and the anchor alternately ROUNDS times (default 3) as
# whole processes and prints the medians and their ratio (ours / anchor).
# With BEFORE set to another Release build, that build's programs take their
# turn in the same alternation and their figure is printed beside ours.
# ONLY_GOALS=1 runs the rows from the self-intersection check on;
# ONLY_REPAIR=1 the check and repair rows alone; ONLY_LOADERS=1 the STL
# loader rows alone; ONLY_SMALL=1 the rows of the 65 small meshes alone.
# Rows without a peer print our figure beside its goal. Peers: admesh and
# prusa-slicer from Debian (apt-get install admesh prusa-slicer), CGAL
# through bench/repair/cgal_self_intersect.cpp; a missing one prints n/a.
# The machine's load is printed first and last: on a busy machine every
# figure is slower, ours and the anchors' alike. LOAD=N adds N busy loops of
# its own for the whole run, to measure on a machine as busy as a lab PC.
set -euo pipefail

build=${1:-build-rel}
bin=$(cd "$build/bin" && pwd)
rounds=${ROUNDS:-3}
before=""
if [ -n "${BEFORE:-}" ]; then before=$(cd "$BEFORE/bin" && pwd); fi
work=$(mktemp -d "${TMPDIR:-/tmp}/sv-peers.XXXXXX")
loops=()
cleanup() {
  for pid in "${loops[@]}"; do kill "$pid" 2> /dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq "${LOAD:-0}"); do
  sh -c 'while :; do :; done' &
  loops+=($!)
done

have() { command -v "$1" > /dev/null 2>&1; }
for p in repair_run stl_load_run; do
  if [ ! -x "$bin/$p" ]; then
    echo "peers.sh: $bin/$p is missing; build it first (see the top of this script)" >&2
    exit 2
  fi
done

# Wall seconds, peak kB and CPU seconds (user and system, every thread) of
# one whole process: "seconds kb cpu".
measure() {
  /usr/bin/time -f "%e %M %U %S" -o "$work/time" "$@" > /dev/null 2> "$work/err" || {
    echo "peers.sh: failed: $*" >&2
    cat "$work/err" >&2
    return 1
  }
  awk '{printf "%s %s %.2f\n", $1, $2, $3 + $4}' "$work/time"
}
median() { sort -g | awk '{a[NR] = $1} END {if (NR == 0) print "n/a"; else print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
med() { if [ -s "$1" ]; then cut -d' ' -f"$2" "$1" | median; else echo n/a; fi; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (a != "n/a" && b != "n/a" && b > 0) printf "%.2f", a / b; else print "n/a"}'; }
mb() { if [ "$1" = n/a ]; then echo n/a; else echo $(($1 / 1024)); fi; }

# name, ours, anchor, goal[, before]
row() {
  local extra=""
  if [ -n "$before" ]; then extra=$(printf '  before %9s (after/before %s)' "${5:-n/a}" "$(ratio "$2" "${5:-n/a}")"); fi
  printf '%-58s ours %9s  anchor %9s  ratio %6s  goal %-10s%s\n' "$1" "$2" "$3" "$(ratio "$2" "$3")" "$4" "$extra"
}

# Alternates our command (@BIN@ stands for the bin folder), the same command
# of the BEFORE build when there is one, and the anchor's; sets the medians
# A B (seconds of ours and the anchor), AK BK (their peak kB), AC BC (their
# CPU seconds), C CK CC (before).
alternate() {
  local ours=$1 theirs=$2
  : > "$work/a"
  : > "$work/b"
  : > "$work/c"
  for _ in $(seq "$rounds"); do
    eval "measure ${ours//@BIN@/$bin}" >> "$work/a"
    if [ -n "$before" ]; then eval "measure ${ours//@BIN@/$before}" >> "$work/c"; fi
    if [ -n "$theirs" ]; then eval "measure $theirs" >> "$work/b"; fi
  done
  A=$(med "$work/a" 1) AK=$(med "$work/a" 2) AC=$(med "$work/a" 3)
  B=$(med "$work/b" 1) BK=$(med "$work/b" 2) BC=$(med "$work/b" 3)
  C=$(med "$work/c" 1) CK=$(med "$work/c" 2) CC=$(med "$work/c" 3)
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; $rounds rounds, medians"

# 65 small broken meshes, a process each.
small_rows() {
  cat > "$work/small_ours.sh" << EOF
for f in $work/small/*.stl; do "\$1/repair_run" "\$f" "$work/out.stl" > /dev/null; done
EOF
  cat > "$work/small_theirs.sh" << EOF
for f in $work/small/*.stl; do admesh --write-binary-stl="$work/adm.stl" "\$f" > /dev/null; done
EOF
  alternate "bash $work/small_ours.sh @BIN@" "$(have admesh && echo "bash $work/small_theirs.sh")"
  row "check + repair of 65 small broken meshes (s)" "$A" "$B" "<= 1.0" "$C"
  row "  the same, CPU time (s)" "$AC" "$BC" "<= 1.0" "$CC"
}

if [ -n "${ONLY_SMALL:-}" ]; then
  mkdir -p "$work/small"
  "$bin/repair_run" --make-small="$work/small"
  small_rows
  echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
  exit 0
fi

"$bin/repair_run" --make-scan=5000000 "$work/scan5m.stl"
if [ -z "${ONLY_LOADERS:-}" ]; then
  "$bin/repair_run" --make-scan=1000000 "$work/scan1m.stl"
  mkdir -p "$work/small"
  "$bin/repair_run" --make-small="$work/small"
fi

if [ -z "${ONLY_GOALS:-}" ]; then
if [ -z "${ONLY_LOADERS:-}" ]; then
admesh_on() { if have admesh; then echo "admesh --write-binary-stl=$work/adm.stl $1"; fi; }

# Check and automatic repair, as the model manager runs them, against
# admesh with all its checks and repairs.
for size in 1m 5m; do
  alternate "@BIN@/repair_run $work/scan$size.stl $work/out.stl" "$(admesh_on "$work/scan$size.stl")"
  row "check + automatic repair, $size-face scan (s)" "$A" "$B" "<= 1.0" "$C"
  if [ "$size" = 5m ]; then
    row "  the same, CPU time on all threads (s)" "$AC" "$BC" "<= 1.2" "$CC"
    row "peak memory, check + repair of 5m (MB)" "$(mb "$AK")" "$(mb "$BK")" "<= 1.0" "$(mb "$CK")"
  fi
done
# One thread against admesh's one.
alternate "@BIN@/repair_run --threads=1 $work/scan5m.stl $work/out.stl" "$(admesh_on "$work/scan5m.stl")"
row "check + automatic repair, 5m-face scan, one thread (s)" "$A" "$B" "<= 1.0" "$C"

# The check alone against admesh's whole run.
for size in 1m 5m; do
  alternate "@BIN@/repair_run --check $work/scan$size.stl" "$(admesh_on "$work/scan$size.stl")"
  row "check alone, $size-face scan (s)" "$A" "$B" "<= 0.5" "$C"
done

small_rows
if [ -n "${ONLY_REPAIR:-}" ]; then
  echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
  exit 0
fi
fi

# The engine's STL load against the mesh core's loader on the same file,
# each timing its own load. A load that follows another pays for the memory
# the last one handed back: ours and the BEFORE build's take turns coming
# first.
# load_time engine|core BIN FILE: the seconds the load itself took.
load_time() { "$2/stl_load_run" "$1" "$3" 2> /dev/null | tail -1 | awk '{print $2}'; }
# ours_and_before ROUND engine|core FILE: ours into a, BEFORE's into c.
ours_and_before() {
  if [ -n "$before" ] && [ $(($1 % 2)) -eq 0 ]; then
    load_time "$2" "$before" "$3" >> "$work/c"
    load_time "$2" "$bin" "$3" >> "$work/a"
  else
    load_time "$2" "$bin" "$3" >> "$work/a"
    if [ -n "$before" ]; then load_time "$2" "$before" "$3" >> "$work/c"; fi
  fi
}
: > "$work/a"
: > "$work/b"
: > "$work/c"
for round in $(seq "$rounds"); do
  ours_and_before "$round" engine "$work/scan5m.stl"
  load_time core "$bin" "$work/scan5m.stl" >> "$work/b"
done
row "engine STL load (read, weld, adjacency), 5m (s)" "$(med "$work/a" 1)" "$(med "$work/b" 1)" "<= 1.0" "$(med "$work/c" 1)"

# The mesh core's loader against only reading the file out of the page
# cache (cat, a whole process), what no load can beat.
: > "$work/a"
: > "$work/b"
: > "$work/c"
for round in $(seq "$rounds"); do
  ours_and_before "$round" core "$work/scan5m.stl"
  measure cat "$work/scan5m.stl" | awk '{print $1}' >> "$work/b"
done
row "core STL load vs reading the file, 5m (s)" "$(med "$work/a" 1)" "$(med "$work/b" 1)" "<= 2.0" "$(med "$work/c" 1)"

# Both loaders must give the mesh the BEFORE build gives, array for array.
if [ -n "$before" ] && "$before/stl_load_run" core "$work/scan5m.stl" --digest 2> /dev/null | grep -q digest; then
  for mode in engine core; do
    for threads in 1 3 0; do
      ours=$("$bin/stl_load_run" "$mode" "$work/scan5m.stl" --threads=$threads --digest 2> /dev/null | tail -1 | awk '{print $NF}')
      theirs=$("$before/stl_load_run" "$mode" "$work/scan5m.stl" --threads=$threads --digest 2> /dev/null | tail -1 | awk '{print $NF}')
      if [ "$ours" = "$theirs" ]; then same=same; else same="DIFFERENT ($ours vs $theirs)"; fi
      printf '%-58s %s\n' "$mode STL load, 5m, $threads threads (0: all), vs before" "$same"
    done
  done
  # And every STL file of the tree, ASCII and binary alike.
  compared=0
  loaded=0
  different=()
  while IFS= read -r file; do
    for mode in engine core; do
      for threads in 1 3 0; do
        # A file one loader refuses gives no digest, in both builds alike.
        ours=$("$bin/stl_load_run" "$mode" "$file" --threads=$threads --digest 2> /dev/null | grep digest | awk '{print $NF}' || true)
        theirs=$("$before/stl_load_run" "$mode" "$file" --threads=$threads --digest 2> /dev/null | grep digest | awk '{print $NF}' || true)
        compared=$((compared + 1))
        if [ -n "$ours" ]; then loaded=$((loaded + 1)); fi
        if [ "$ours" != "$theirs" ]; then different+=("$mode/$threads $file"); fi
      done
    done
  done < <(git -C "$(dirname "$0")/.." ls-files -z '*.stl' '*.STL' | xargs -0 -I{} realpath "$(dirname "$0")/../{}")
  if [ ${#different[@]} -eq 0 ]; then same=same; else same="DIFFERENT: ${different[*]}"; fi
  printf '%-58s %s\n' "both STL loads, the tree's STL files, 1/3/all threads" "$same ($compared loads, $loaded of them a mesh)"
fi

# Loading beside PrusaSlicer, whole processes.
if have prusa-slicer; then
  alternate "@BIN@/stl_load_run engine $work/scan5m.stl" "prusa-slicer --info $work/scan5m.stl"
  row "engine STL load, process, vs prusa-slicer --info, 5m (s)" "$A" "$B" "(context)" "$C"
fi
if [ -n "${ONLY_LOADERS:-}" ]; then
  echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
  exit 0
fi

fi

# A benchmark's first time column: "dir program filter [args]".
bench_time() {
  local dir=$1 prog=$2 filter=$3
  shift 3
  if [ ! -x "$dir/$prog" ]; then
    echo n/a
    return
  fi
  "$dir/$prog" --benchmark_filter="$filter" "$@" 2> /dev/null | awk '/^BM_/ {print $2; exit}'
}
# Our benchmark and the BEFORE build's in turn; sets the medians A and C.
bench_pair() {
  : > "$work/a"
  : > "$work/c"
  for _ in $(seq "$rounds"); do
    bench_time "$bin" "$@" | grep -v n/a >> "$work/a" || true
    if [ -n "$before" ]; then bench_time "$before" "$@" | grep -v n/a >> "$work/c" || true; fi
  done
  A=$(med "$work/a" 1)
  C=$(med "$work/c" 1)
}

# The self-intersection check of the 5m scan; CGAL's test beside it.
bench_pair repair_bench 'BM_IntersectCheck/(0|8)/' --faces=5000000
B=n/a
if [ -x "$bin/cgal_self_intersect" ]; then
  B=$("$bin/cgal_self_intersect" "$work/scan5m.stl" 2> /dev/null | awk '/^seconds/ {print $2}' || true)
  B=${B:-n/a}
fi
row "self-intersection check, 5m-face scan (s; anchor CGAL)" "$A" "$B" "<= 1.5 s" "$C"

# Goals without a peer: our figure beside the goal.
peerless() {
  local name=$1 goal=$2
  shift 2
  bench_pair "$@"
  row "$name" "$A" - "$goal" "$C"
}
peerless "bore search, 5m-triangle plate (ms)" "<= 3000 ms" zrmesh_holes_bench BM_FindHoles
peerless "plane cut, 5m-triangle arch (ms)" "<= 1000 ms" cut_bench BM_CutArch
peerless "label placement on the arch wall, 5m triangles (ms)" "<= 30 ms" label_bench BM_LabelOnArchWall
peerless "label placement on the arch top, 5m triangles (ms)" "<= 30 ms" label_bench BM_LabelOnArchTop
peerless "footprint projection, 15 mm margin (ms)" "<= 30 ms" footprint_bench 'BM_RaftSteps/15'

# Layer images: 600 dense layers (two 20,000-point rings with 100 bores
# each) written to a wts file at 1920 x 1080 on every thread, as layers a
# second.
per_second() { awk -v ms="$1" 'BEGIN {if (ms != "n/a" && ms > 0) printf "%.0f", 600000 / ms; else print "n/a"}'; }
for grey in 2 16; do
  bench_pair bench_slicer_export "BM_Wts600DenseLayers/$grey/"
  row "layer images, wts 1920x1080 dense layer, grey $grey (layers/s)" "$(per_second "$A")" - ">= 3000" "$(per_second "$C")"
done

# Slicing: the 5 million triangle sphere (20 mm across, 400 layers) to SVG
# at 0.05 mm, the whole engine as a process, loading included.
if [ -x "$bin/make_sphere_stl" ]; then
  "$bin/make_sphere_stl" "$work/sphere5m.stl"
  printf 'layerHeight = 0.05\n[raft]\nenable = false\n' > "$work/sphere.cfg"
  alternate "@BIN@/zrslicer-dlp --config $work/sphere.cfg --model file:$work/sphere5m.stl --svg $work/sphere.svg" ""
  row "slicing the 5m sphere to SVG at 0.05 mm, process (s)" "$A" - "<= 0.3 s" "$C"
fi

echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
